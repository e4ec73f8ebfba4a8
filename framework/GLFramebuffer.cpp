/*
 * Creates framebuffer names and gives a framebuffer its colour and depth storage.
 */
#include "GLFramebuffer.h"

GLFramebuffer::GLFramebuffer() : GLOwner(generated(glGenFramebuffers), 1) {}

GLenum attachColourAndDepth(const GLFramebuffer& framebuffer, const GLRenderbuffer& colour,
                            const GLRenderbuffer& depth, int width, int height) {
    glBindRenderbuffer(GL_RENDERBUFFER, colour.id());
    // Storage is allocated anew on each call, so calling again with another size resizes the
    // attachments and discards their contents.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.id());
    // One renderbuffer serves both depth and stencil, which its packed format allows.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth.id());
    return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}
