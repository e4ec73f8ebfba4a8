/*
 * Generates one renderbuffer name; storage has to be allocated separately.
 */
#include "GLRenderbuffer.h"

GLRenderbuffer::GLRenderbuffer() : GLOwner(generated(glGenRenderbuffers), 1) {}
