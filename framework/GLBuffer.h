#pragma once

#include "GLOwner.h"

// One owned buffer object (vertex data and the like).
class GLBuffer : public GLOwner<GLDelete::buffer, CurrentGLContext::Scope::ShareGroup> {
public:
    // Generates a name; needs a current context.
    GLBuffer();
    explicit GLBuffer(NoCreateT) noexcept : GLOwner(NoCreate) {}

    // Fills the buffer with `bytes` of `data` (GL_STATIC_DRAW), leaving it bound
    // to `target`.
    void setData(GLenum target, GLsizeiptr bytes, const void* data);
};
