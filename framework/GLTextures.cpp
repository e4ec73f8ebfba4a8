/*
 * Makes a set of texture names in one call and deletes them in one call, provided the lifetime
 * recorded at creation is still current; moving from a set or calling release() empties it, so its
 * destructor then deletes nothing.
 */
#include "GLTextures.h"

#include <utility>

// A negative count is treated as 0, and an empty set needs no context.
GLTextures::GLTextures(GLsizei count) : m_ids(size_t(count > 0 ? count : 0), 0) {
    if (m_ids.empty()) return;
    glGenTextures(count, m_ids.data());
    m_lifetime = CurrentGLContext::lifetime(CurrentGLContext::Scope::ShareGroup);
}

GLTextures::~GLTextures() {
    destroy();
}

GLTextures::GLTextures(GLTextures&& other) noexcept
    : m_ids(std::exchange(other.m_ids, {})), m_lifetime(std::exchange(other.m_lifetime, {})) {}

GLTextures& GLTextures::operator=(GLTextures&& other) noexcept {
    if (this == &other) return *this;
    destroy();
    m_ids = std::exchange(other.m_ids, {});
    m_lifetime = std::exchange(other.m_lifetime, {});
    return *this;
}

std::vector<GLuint> GLTextures::release() {
    m_lifetime = {};
    return std::exchange(m_ids, {});
}

void GLTextures::destroy() {
    if (!m_ids.empty() && CurrentGLContext::isCurrent(m_lifetime))
        glDeleteTextures(GLsizei(m_ids.size()), m_ids.data());
    m_ids.clear();
}
