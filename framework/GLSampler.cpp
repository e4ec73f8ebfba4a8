/*
 * Generates one sampler name, with GL's default sampling state.
 */
#include "GLSampler.h"

GLSampler::GLSampler() : GLOwner(generated(glGenSamplers), 1) {}
