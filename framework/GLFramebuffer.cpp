#include "GLFramebuffer.h"

namespace {
GLuint generateFramebuffer() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return id;
}
} // namespace

GLFramebuffer::GLFramebuffer() : GLOwner(generateFramebuffer(), 1) {}
