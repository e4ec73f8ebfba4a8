#pragma once

#include "GLOwner.h"

// An owned program object.
class GLProgram : public GLOwner<GLDelete::program, CurrentGLContext::Scope::ShareGroup> {
public:
    // Creates the object; needs a current context.
    GLProgram();
    explicit GLProgram(NoCreateT) noexcept : GLOwner(NoCreate) {}
};
