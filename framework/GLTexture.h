#pragma once

#include "GLOwner.h"

// One owned texture name (any target: bind it as GL_TEXTURE_2D, a cube map …).
class GLTexture : public GLOwner<GLDelete::texture, CurrentGLContext::Scope::ShareGroup> {
public:
    // Generates a name; needs a current context.
    GLTexture();
    explicit GLTexture(NoCreateT) noexcept : GLOwner(NoCreate) {}
};
