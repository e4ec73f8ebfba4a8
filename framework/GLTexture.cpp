/*
 * Generates one texture name and hands it to the owning base.
 */
#include "GLTexture.h"

GLTexture::GLTexture() : GLOwner(generated(glGenTextures), 1) {}
