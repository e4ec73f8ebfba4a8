#pragma once

#include "GLOwner.h"

// An owned sampler object: sampling state of its own for a texture unit, in
// place of the bound texture's filters and wrapping. Samplers are shared in a
// share group.
class GLSampler : public GLOwner<GLDelete::sampler, CurrentGLContext::Scope::ShareGroup> {
public:
    // Generates a name; needs a current context.
    GLSampler();
    explicit GLSampler(NoCreateT) noexcept : GLOwner(NoCreate) {}
};
