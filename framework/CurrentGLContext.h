#pragma once

// Facts about the current GL context, for code that uses GLEW: Qt's
// qopenglcontext.h does not mix with glew.h in one translation unit.
namespace CurrentGLContext {
// An identity of the current context (null without one).
const void* id();
} // namespace CurrentGLContext
