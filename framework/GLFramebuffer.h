#pragma once

#include "GLOwner.h"
#include "GLRenderbuffer.h"

// An owned framebuffer object. Contexts do not share framebuffer objects: it
// is deleted only while the very context that made it is current.
class GLFramebuffer : public GLOwner<GLDelete::framebuffer, CurrentGLContext::Scope::Context> {
public:
    // Generates a name; needs a current context.
    GLFramebuffer();
    explicit GLFramebuffer(NoCreateT) noexcept : GLOwner(NoCreate) {}
};

// Gives `colour` RGBA8 and `depth` 24-bit depth with 8-bit stencil storage of
// width × height and attaches them to `framebuffer`, which is left bound.
// Returns the framebuffer's status (GL_FRAMEBUFFER_COMPLETE when it can draw).
GLenum attachColourAndDepth(const GLFramebuffer& framebuffer, const GLRenderbuffer& colour,
                            const GLRenderbuffer& depth, int width, int height);
