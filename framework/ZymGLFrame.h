#pragma once

// GLEW must come before any header that includes GL/gl.h (QOpenGLWidget does).
#include <GL/glew.h>

#include "CameraManipulator.h"
#include "FrameTimes.h"
#include "GLFrameClock.h"
#include "ViewCamera.h"

#include <QDomElement>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QPoint>

#include <functional>
#include <memory>

class QMouseEvent;

// The OpenGL view base: a compatibility-profile widget with depth buffer and GLEW,
// a camera driven by mouse and keys (left drag turns with the arcball, right drag
// and the wheel zoom, middle drag pans; the arrow keys turn by fixed steps, + and
// - zoom, R or Home resets the view, F switches the frame rate display) and hooks
// through which subclasses can take mouse and other events first. A hook that
// returns true has used the event. Keys held with Ctrl or Alt are left to the
// window's menus.
class ZymGLFrame : public QOpenGLWidget {
    Q_OBJECT
public:
    // `camera`: the camera shown and driven by input, kept by a subclass (which
    // sets it up); null for a camera of the frame's own, fitted to the unit sphere.
    ZymGLFrame(QWidget* parent, QDomElement* config, ViewCamera* camera = nullptr);
    ~ZymGLFrame() override;

    // The size of the widget's framebuffer: its size in device pixels.
    int pixelWidth() const;
    int pixelHeight() const;

    // Repaints now when visible (otherwise when it is shown).
    void updateGL();
    // The picture in the widget's framebuffer, with or without its alpha channel.
    QImage grabFrameBuffer(bool withAlpha = false);

    // Frames painted since construction (a subclass's paint counts them).
    int frameCount() const { return m_frameCount; }

    // Drawing time of the last frame painted on screen, and the frame rate that
    // the recent frames' drawing times give (time between frames not counted).
    double lastFrameMilliseconds() const { return m_frameTimes.lastMilliseconds(); }
    double framesPerSecond() const { return m_frameTimes.framesPerSecond(); }
    // Whether the frame rate is to be shown; F switches it.
    bool frameRateShown() const { return m_showFrameRate; }

    // What one arrow key turns and one + or - key zooms.
    static constexpr double kKeyTurnDegrees = 15.0;
    static constexpr double kKeyZoomNotches = 1.0; // as many as wheel notches

    // Returns the camera to the state of the last viewAll() with no rotation or pan.
    void resetView();

    // Called in every frame's initializeGL() once GLEW is ready, the new context
    // current (tests install their GL error checks here).
    static std::function<void()>& initializeHook();

    // The camera the view is drawn with, and a new one for it (input goes on
    // from there).
    const ViewCamera& camera() const { return *m_camera; }
    void setCamera(const ViewCamera& camera);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    virtual void setupCamera();
    // Loads the camera's projection for the widget's size and its model-view.
    void applyCamera();
    virtual bool mouseButtonHook(QMouseEvent* event);
    virtual bool mouseMoveHook(int x, int y);
    virtual bool eventHook(QEvent* event);
    virtual void startAnimation();
    virtual void stopAnimation();
    virtual void readScene(QDomElement scene);
    virtual void viewAll();
    virtual void animate();
    virtual void updateFrameState();
    // After any change of the camera, by input or setCamera().
    virtual void cameraChanged();
    int m_frameCount = 0;

public slots:
    // One tick of an animation timer: advances the frame state and repaints.
    virtual void timeOut();

public:
    // Takes the drawing time of a frame painted on screen into the rate.
    virtual void displayFPS();

signals:
    // A frame was painted on screen, with the drawing time known so far (that of
    // the frame before, until frameTimed gives this one's).
    void frameDrawn(double milliseconds);
    // The drawing time of the frame last painted on screen, in milliseconds, once
    // the GL has finished it: from the event loop right after the paint.
    void frameTimed(double milliseconds);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs one step of mouse or key input on the camera state.
    template <typename Step> void manipulate(Step step);
    static void releaseDatabaseGL(const void* context);
    // Reports the last frame painted on screen once its time is known.
    void finishFrame();

    std::unique_ptr<ViewCamera> m_ownCamera; // null when a subclass keeps the camera
    ViewCamera* m_camera;                    // not owned: m_ownCamera's or the subclass's
    CameraManipulator m_manipulator;         // works on *m_camera
    bool m_showFrameRate = false;
    FrameTimes m_frameTimes;
    GLFrameClock m_frameClock;
    double m_paintMilliseconds = 0.0; // the drawing time of the frame being reported
};
