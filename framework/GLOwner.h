#pragma once

#include "CurrentGLContext.h"

#include <GL/glew.h>

#include <utility>

// Empty construction of a GL owner: no GL call, no name (`GLTexture texture{NoCreate};`).
struct NoCreateT {
    explicit constexpr NoCreateT() = default;
};
inline constexpr NoCreateT NoCreate{};

// How each kind of GL object is deleted: `count` consecutive names from `id`.
namespace GLDelete {
inline void texture(GLuint id, GLsizei) {
    glDeleteTextures(1, &id);
}
inline void framebuffer(GLuint id, GLsizei) {
    glDeleteFramebuffers(1, &id);
}
inline void buffer(GLuint id, GLsizei) {
    glDeleteBuffers(1, &id);
}
inline void renderbuffer(GLuint id, GLsizei) {
    glDeleteRenderbuffers(1, &id);
}
inline void lists(GLuint id, GLsizei count) {
    glDeleteLists(id, count);
}
inline void shader(GLuint id, GLsizei) {
    glDeleteShader(id);
}
inline void program(GLuint id, GLsizei) {
    glDeleteProgram(id);
}
inline void query(GLuint id, GLsizei) {
    glDeleteQueries(1, &id);
}
inline void sampler(GLuint id, GLsizei) {
    glDeleteSamplers(1, &id);
}
} // namespace GLDelete

// The common part of the GL owners: `count` consecutive names from `id()`, made
// in the current context. The owner deletes them when it goes, but only while
// the context that made them (for objects that contexts share: a context of its
// share group) is current. Once that context is gone its objects went with it
// and no GL is called; with another context current they are out of reach and
// dropped. Free them between makeCurrent() and doneCurrent(), for instance when
// the context announces aboutToBeDestroyed.
//
// Move-only: a moved-from owner is empty; move assignment deletes what the
// target held first. release() hands the name over and deletes nothing.
template <void (*Delete)(GLuint, GLsizei), CurrentGLContext::Scope Where> class GLOwner {
public:
    explicit GLOwner(NoCreateT) noexcept {}
    ~GLOwner() { destroy(); }

    GLOwner(GLOwner&& other) noexcept
        : m_id(std::exchange(other.m_id, 0)), m_count(std::exchange(other.m_count, 0)),
          m_lifetime(std::exchange(other.m_lifetime, {})) {}
    GLOwner& operator=(GLOwner&& other) noexcept {
        if (this == &other) return *this;
        destroy();
        m_id = std::exchange(other.m_id, 0);
        m_count = std::exchange(other.m_count, 0);
        m_lifetime = std::exchange(other.m_lifetime, {});
        return *this;
    }
    GLOwner(const GLOwner&) = delete;
    GLOwner& operator=(const GLOwner&) = delete;

    GLuint id() const { return m_id; }
    explicit operator bool() const { return m_id != 0; }

    // The name, no longer owned: the caller deletes it.
    GLuint release() {
        m_lifetime = {};
        m_count = 0;
        return std::exchange(m_id, 0);
    }

protected:
    // Takes over names just made in the current context.
    GLOwner(GLuint id, GLsizei count)
        : m_id(id), m_count(id ? count : 0), m_lifetime(CurrentGLContext::lifetime(Where)) {}
    GLsizei count() const { return m_count; }
    // One name from a glGen* function.
    static GLuint generated(void(GLAPIENTRY* generate)(GLsizei, GLuint*)) {
        GLuint id = 0;
        generate(1, &id);
        return id;
    }

private:
    void destroy() {
        if (m_id && CurrentGLContext::isCurrent(m_lifetime)) Delete(m_id, m_count);
        m_id = 0;
        m_count = 0;
    }

    GLuint m_id = 0;
    GLsizei m_count = 0;
    CurrentGLContext::Lifetime m_lifetime;
};
