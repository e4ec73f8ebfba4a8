#include "GLFramebuffer.h"

GLFramebuffer::GLFramebuffer() : GLOwner(generated(glGenFramebuffers), 1) {}
