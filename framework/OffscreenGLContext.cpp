/*
 * Creates an offscreen surface and a GL context, makes the context current on it and only then
 * resolves GLEW's entry points, because that needs a current context.
 */
#include "OffscreenGLContext.h"

#include "GlewEntryPoints.h"
#include "QException.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

// Members are destroyed in reverse order, so the context goes before the surface it was current
// on.
struct OffscreenGLContext::Parts {
    QOffscreenSurface surface;
    QOpenGLContext context;
};

OffscreenGLContext::OffscreenGLContext() : m_parts(std::make_unique<Parts>()) {
    m_parts->surface.create();
    if (!m_parts->surface.isValid() || !m_parts->context.create() ||
        !m_parts->context.makeCurrent(&m_parts->surface))
        throw QException(
            QStringLiteral("no OpenGL context can be made on Qt's '%1' platform: this needs an X "
                           "display with OpenGL (run it on a desktop or under "
                           "scripts/with-display)")
                .arg(QGuiApplication::platformName()));
    resolveGlewEntryPoints();
}

OffscreenGLContext::~OffscreenGLContext() {
    m_parts->context.doneCurrent();
}

// Both strings come from glGetString, so the context must still be current when this is called.
QString OffscreenGLContext::description() const {
    QOpenGLFunctions* gl = m_parts->context.functions();
    return QStringLiteral("%1, %2").arg(
        QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER))),
        QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_VERSION))));
}
