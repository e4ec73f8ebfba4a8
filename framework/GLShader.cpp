/*
 * Creates one GL shader object and hands it to the owning base.
 */
#include "GLShader.h"

GLShader::GLShader(GLenum stage) : GLOwner(glCreateShader(stage), 1) {}
