#include "GLTexture.h"

namespace {
GLuint generateTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
}
} // namespace

GLTexture::GLTexture() : GLOwner(generateTexture(), 1) {}
