/*
 * Generates one query name, tied to the context current now.
 */
#include "GLQuery.h"

GLQuery::GLQuery() : GLOwner(generated(glGenQueries), 1) {}
