/*
 * Reserves the lists; a count of zero or less skips glGenLists and leaves the owner empty.
 */
#include "GLDisplayLists.h"

GLDisplayLists::GLDisplayLists(GLsizei count) : GLOwner(count > 0 ? glGenLists(count) : 0, count) {}
