/*
 * Creates an empty program object, owned until destroyed or released.
 */
#include "GLProgram.h"

GLProgram::GLProgram() : GLOwner(glCreateProgram(), 1) {}
