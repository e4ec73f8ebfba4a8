#pragma once

#include <QPointer>

#include <functional>

class QObject;
class QOpenGLWidget;
class QSurface;

// Makes a widget's GL context current for GL work outside paintGL() and, however
// the work ends, makes current again what was current before: that context and
// surface, or none. A widget that has no context yet (not shown) gets nothing
// made current. Free of Qt's GL headers so that GLEW code can use it.
class GLContextGuard {
public:
    explicit GLContextGuard(QOpenGLWidget* widget);
    ~GLContextGuard();
    GLContextGuard(const GLContextGuard&) = delete;
    GLContextGuard& operator=(const GLContextGuard&) = delete;

    // The widget's context is current (it has one).
    bool isCurrent() const;

    // Calls `release` with the widget's context current whenever that context is
    // about to be destroyed: the widget goes, or moves to another window and gets
    // a new one. Connect once the context exists (initializeGL).
    static void onContextDestroyed(QOpenGLWidget* widget, std::function<void()> release);

private:
    QOpenGLWidget* m_widget;
    QPointer<QObject> m_previous; // the QOpenGLContext current before
    QSurface* m_previousSurface = nullptr;
};
