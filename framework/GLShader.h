#pragma once

#include "GLOwner.h"

// An owned shader object of one stage (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER …).
class GLShader : public GLOwner<GLDelete::shader, CurrentGLContext::Scope::ShareGroup> {
public:
    // Creates the object; needs a current context.
    explicit GLShader(GLenum stage);
    explicit GLShader(NoCreateT) noexcept : GLOwner(NoCreate) {}
};
