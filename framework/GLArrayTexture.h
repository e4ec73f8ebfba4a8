#pragma once

#include "GLOwner.h"

// An owned 2D array texture (GL_TEXTURE_2D_ARRAY) with storage for `layers`
// images of width × height at level 0; sampled without mipmaps, edges clamped.
class GLArrayTexture : public GLOwner<GLDelete::texture, CurrentGLContext::Scope::ShareGroup> {
public:
    // Needs a current context; the array texture binding is left as it was.
    GLArrayTexture(GLenum internalFormat, GLsizei width, GLsizei height, GLsizei layers,
                   GLint filter = GL_LINEAR);
    explicit GLArrayTexture(NoCreateT) noexcept : GLOwner(NoCreate) {}

    // Uploads one layer's pixels (tightly packed rows of the given format and type).
    void setLayer(GLsizei layer, GLenum format, GLenum type, const void* pixels);

    GLsizei width() const { return m_width; }
    GLsizei height() const { return m_height; }
    GLsizei layers() const { return m_layers; }

private:
    GLsizei m_width = 0;
    GLsizei m_height = 0;
    GLsizei m_layers = 0;
};
