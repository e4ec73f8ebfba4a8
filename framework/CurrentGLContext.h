#pragma once

#include <memory>

// Facts about the current GL context, for code that uses GLEW: Qt's
// qopenglcontext.h does not mix with glew.h in one translation unit.
namespace CurrentGLContext {

// An identity of the current context (null without one).
const void* id();

// Where a GL object lives: framebuffer objects in the one context that made them,
// everything else (textures, lists, shaders, programs, renderbuffers) in that
// context's share group.
enum class Scope { Context, ShareGroup };

// The context (or share group) that was current when an object was made, for as
// long as it exists: `alive` expires when it is destroyed.
struct Lifetime {
    std::weak_ptr<const void> alive;
    const void* key = nullptr;
    Scope scope = Scope::ShareGroup;
};

// Of the current context; empty without one.
Lifetime lifetime(Scope scope);
// The recorded context still exists and is current (for Scope::ShareGroup: a
// context of that share group is current), so GL calls reach its objects.
bool isCurrent(const Lifetime& lifetime);

} // namespace CurrentGLContext
