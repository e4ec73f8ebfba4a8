#pragma once

#include <QString>

#include <memory>

// A GL context of the viewer's format (QGLApplication::prepareOpenGL, called
// before the application object), current on an offscreen surface of its own,
// with GLEW's entry points resolved: for drawing without a window. Needs Qt's
// xcb platform on an X server with GLX. Free of Qt's GL headers, so GLEW code
// can use it.
class OffscreenGLContext {
public:
    // Throws QException saying why when no context can be made current.
    OffscreenGLContext();
    ~OffscreenGLContext();
    OffscreenGLContext(const OffscreenGLContext&) = delete;
    OffscreenGLContext& operator=(const OffscreenGLContext&) = delete;

    // The driver's GL_RENDERER and GL_VERSION.
    QString description() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
