/*
 * Remembers the current context and surface, switches to the widget's context, and switches back
 * on destruction. The release hook uses the same guard, so clean-up code runs under the same
 * rules.
 */
#include "GLContextGuard.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>

GLContextGuard::GLContextGuard(QOpenGLWidget* widget) : m_widget(widget) {
    if (QOpenGLContext* previous = QOpenGLContext::currentContext()) {
        m_previous = previous;
        m_previousSurface = previous->surface();
    }
    m_widget->makeCurrent();
}

GLContextGuard::~GLContextGuard() {
    // The QPointer is null if the earlier context was destroyed meanwhile; doneCurrent() then runs
    // instead.
    auto* previous = qobject_cast<QOpenGLContext*>(m_previous.data());
    // Also returns when both are null: nothing was current and the widget has no context.
    if (previous == m_widget->context()) return; // it was current already: it stays so
    if (previous && m_previousSurface)
        previous->makeCurrent(m_previousSurface);
    else
        m_widget->doneCurrent();
}

bool GLContextGuard::isCurrent() const {
    return m_widget->context() && QOpenGLContext::currentContext() == m_widget->context();
}

void GLContextGuard::onContextDestroyed(QOpenGLWidget* widget, std::function<void()> release) {
    // With the widget as receiver, the connection ends when the widget does.
    QObject::connect(widget->context(), &QOpenGLContext::aboutToBeDestroyed, widget,
                     [widget, release = std::move(release)] {
                         GLContextGuard current(widget);
                         release();
                     });
}
