#pragma once

#include "CurrentGLContext.h"
#include "GLOwner.h"

#include <vector>

// Many owned texture names, made and deleted together (one per camera of an
// image set, one per colour target of a framebuffer). Deleted under the same
// rule as GLOwner's; move-only, a moved-from set is empty.
class GLTextures {
public:
    // Generates `count` names; needs a current context unless count is 0.
    explicit GLTextures(GLsizei count);
    explicit GLTextures(NoCreateT) noexcept {}
    ~GLTextures();

    GLTextures(GLTextures&& other) noexcept;
    GLTextures& operator=(GLTextures&& other) noexcept;
    GLTextures(const GLTextures&) = delete;
    GLTextures& operator=(const GLTextures&) = delete;

    const std::vector<GLuint>& ids() const { return m_ids; }
    GLuint operator[](size_t i) const { return m_ids[i]; }
    size_t size() const { return m_ids.size(); }
    bool empty() const { return m_ids.empty(); }

    // The names, no longer owned: the caller deletes them.
    std::vector<GLuint> release();

private:
    void destroy();

    std::vector<GLuint> m_ids;
    CurrentGLContext::Lifetime m_lifetime;
};
