#pragma once

#include "GLOwner.h"

// An owned framebuffer object. Contexts do not share framebuffer objects: it
// is deleted only while the very context that made it is current.
class GLFramebuffer : public GLOwner<GLDelete::framebuffer, CurrentGLContext::Scope::Context> {
public:
    // Generates a name; needs a current context.
    GLFramebuffer();
    explicit GLFramebuffer(NoCreateT) noexcept : GLOwner(NoCreate) {}
};
