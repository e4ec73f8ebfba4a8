/*
 * Generates a buffer name and fills it through a binding target; each fill replaces the whole
 * storage.
 */
#include "GLBuffer.h"

GLBuffer::GLBuffer() : GLOwner(generated(glGenBuffers), 1) {}

void GLBuffer::setData(GLenum target, GLsizeiptr bytes, const void* data) {
    glBindBuffer(target, id());
    glBufferData(target, bytes, data, GL_STATIC_DRAW);
}
