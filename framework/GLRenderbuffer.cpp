#include "GLRenderbuffer.h"

namespace {
GLuint generateRenderbuffer() {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    return id;
}
} // namespace

GLRenderbuffer::GLRenderbuffer() : GLOwner(generateRenderbuffer(), 1) {}
