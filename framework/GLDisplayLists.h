#pragma once

#include "GLOwner.h"

// An owned range of consecutive display lists: id() is the first, id() + i the
// i-th. A range that GL could not make (glGenLists gave 0) is empty.
class GLDisplayLists : public GLOwner<GLDelete::lists, CurrentGLContext::Scope::ShareGroup> {
public:
    // Generates `count` lists; needs a current context.
    explicit GLDisplayLists(GLsizei count);
    explicit GLDisplayLists(NoCreateT) noexcept : GLOwner(NoCreate) {}

    using GLOwner::count;
};
