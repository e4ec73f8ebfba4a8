#pragma once

#include "GLOwner.h"

// An owned renderbuffer.
class GLRenderbuffer : public GLOwner<GLDelete::renderbuffer, CurrentGLContext::Scope::ShareGroup> {
public:
    // Generates a name; needs a current context.
    GLRenderbuffer();
    explicit GLRenderbuffer(NoCreateT) noexcept : GLOwner(NoCreate) {}
};
