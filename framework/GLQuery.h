#pragma once

#include "GLOwner.h"

// An owned query object; queries belong to the context that made them.
class GLQuery : public GLOwner<GLDelete::query, CurrentGLContext::Scope::Context> {
public:
    // Generates a name; needs a current context.
    GLQuery();
    explicit GLQuery(NoCreateT) noexcept : GLOwner(NoCreate) {}
};
