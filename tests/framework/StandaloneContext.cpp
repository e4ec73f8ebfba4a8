/*
 * Wraps a Qt OpenGL context and the offscreen surface it draws on, and lets the context be
 * destroyed while the wrapper lives on.
 */
#include "StandaloneContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

struct StandaloneContext::Parts {
    // Declared before the context so that it outlives it: members are destroyed in reverse order.
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLContext> context = std::make_unique<QOpenGLContext>();
    bool valid = false;
};

StandaloneContext::StandaloneContext() : m_parts(std::make_unique<Parts>()) {
    m_parts->surface.create();
    m_parts->valid = m_parts->context->create();
}

StandaloneContext::~StandaloneContext() = default;

bool StandaloneContext::isValid() const {
    // The flag stays true after destroy(), so the pointer is tested as well.
    return m_parts->valid && m_parts->context;
}

void StandaloneContext::makeCurrent() {
    if (isValid()) m_parts->context->makeCurrent(&m_parts->surface);
}

void StandaloneContext::doneCurrent() {
    if (isValid()) m_parts->context->doneCurrent();
}

void StandaloneContext::destroy() {
    m_parts->context.reset();
}
