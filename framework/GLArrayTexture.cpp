#include "GLArrayTexture.h"

namespace {

// Binds an array texture for the lifetime of the scope, then restores the previous one.
class ArrayBinding {
public:
    explicit ArrayBinding(GLuint texture) {
        glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &m_previous);
        glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    }
    ~ArrayBinding() { glBindTexture(GL_TEXTURE_2D_ARRAY, GLuint(m_previous)); }

private:
    GLint m_previous = 0;
};

} // namespace

GLArrayTexture::GLArrayTexture(GLenum internalFormat, GLsizei width, GLsizei height, GLsizei layers,
                               GLint filter)
    : GLOwner(generated(glGenTextures), 1), m_width(width), m_height(height), m_layers(layers) {
    ArrayBinding binding(id());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    // Storage only: the pixel format and type of a null upload do not matter,
    // but must suit the internal format (depth formats take depth components).
    const bool depth = internalFormat == GL_DEPTH_COMPONENT16 ||
                       internalFormat == GL_DEPTH_COMPONENT24 ||
                       internalFormat == GL_DEPTH_COMPONENT32F;
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GLint(internalFormat), width, height, layers, 0,
                 depth ? GL_DEPTH_COMPONENT : GL_RGBA, GL_FLOAT, nullptr);
}

void GLArrayTexture::setLayer(GLsizei layer, GLenum format, GLenum type, const void* pixels) {
    ArrayBinding binding(id());
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, m_width, m_height, 1, format, type,
                    pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
