#include "ZymGLFrame.h"

#include "CMatrix.h"
#include "GLContextGuard.h"
#include "GlewEntryPoints.h"
#include "LoadCameraView.h"
#include "QException.h"
#include "QOpenGLDatabase.h"

#include <GL/glew.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

ZymGLFrame::ZymGLFrame(QWidget* parent, QDomElement* /*config*/, ViewCamera* camera)
    : QOpenGLWidget(parent), m_ownCamera(camera ? nullptr : std::make_unique<ViewCamera>()),
      m_camera(camera ? camera : m_ownCamera.get()), m_manipulator(*m_camera) {
    setFocusPolicy(Qt::StrongFocus);
    // A subclass's camera is not made yet: the subclass sets it up.
    if (m_ownCamera) m_ownCamera->viewAll();
}

// The context goes in QOpenGLWidget's destructor, which frees its framebuffer
// objects through releaseDatabaseGL().
ZymGLFrame::~ZymGLFrame() = default;

void ZymGLFrame::releaseDatabaseGL(const void* context) {
    // Framebuffer objects live only in this widget's context: free them while it
    // exists. What contexts share stays for the others of the share group.
    QOpenGLDatabase::database()->releaseTargetsOf(context);
}

std::function<void()>& ZymGLFrame::initializeHook() {
    static std::function<void()> hook;
    return hook;
}

void ZymGLFrame::updateGL() {
    // A render-to-texture widget paints when its window handles the update
    // request; deliver that request now instead of at the next event loop pass.
    update();
    if (isVisible()) {
        QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    }
}

QImage ZymGLFrame::grabFrameBuffer(bool withAlpha) {
    // Qt labels the read-back pixels premultiplied, but what the view draws has
    // straight alpha (the clear colour's alpha need not be 1): take the bytes as
    // they are, so dropping alpha keeps the colours exactly.
    QImage image = grabFramebuffer();
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
        image.reinterpretAsFormat(QImage::Format_ARGB32);
        break;
    case QImage::Format_RGBA8888_Premultiplied:
        image.reinterpretAsFormat(QImage::Format_RGBA8888);
        break;
    case QImage::Format_RGBA64_Premultiplied:
        image.reinterpretAsFormat(QImage::Format_RGBA64);
        break;
    default:
        break;
    }
    return image.convertToFormat(withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void ZymGLFrame::initializeGL() {
    resolveGlewEntryPoints();
    if (initializeHook()) initializeHook()();
    // Runs with the context current. It captures no member of this class: the
    // context also goes in QOpenGLWidget's destructor, after this class's.
    GLContextGuard::onContextDestroyed(this, [widget = static_cast<QOpenGLWidget*>(this)] {
        releaseDatabaseGL(widget->context());
    });
    m_frameClock = GLFrameClock(); // the last context's query went with it
    glEnable(GL_DEPTH_TEST);
    m_manipulator.setHomeZoom(m_camera->zoom);
}

int ZymGLFrame::pixelWidth() const {
    return int(std::lround(width() * devicePixelRatioF()));
}
int ZymGLFrame::pixelHeight() const {
    return int(std::lround(height() * devicePixelRatioF()));
}

void ZymGLFrame::resizeGL(int, int) {
    glViewport(0, 0, pixelWidth(), pixelHeight());
}

void ZymGLFrame::paintGL() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupCamera();
}

void ZymGLFrame::setupCamera() {
    applyCamera();
}

void ZymGLFrame::applyCamera() {
    loadCameraView(camera().view(width(), height()));
}

void ZymGLFrame::setCamera(const ViewCamera& camera) {
    *m_camera = camera;
    cameraChanged();
}

template <typename Step> void ZymGLFrame::manipulate(Step step) {
    m_manipulator.setViewport(width(), height());
    step(m_manipulator);
    cameraChanged();
}

void ZymGLFrame::cameraChanged() {}

bool ZymGLFrame::mouseButtonHook(QMouseEvent*) {
    return false;
}
bool ZymGLFrame::mouseMoveHook(int, int) {
    return false;
}
bool ZymGLFrame::eventHook(QEvent*) {
    return false;
}
void ZymGLFrame::startAnimation() {}
void ZymGLFrame::stopAnimation() {}
void ZymGLFrame::readScene(QDomElement) {}

void ZymGLFrame::viewAll() {
    m_camera->viewAll();
    cameraChanged();
}

void ZymGLFrame::animate() {}
void ZymGLFrame::updateFrameState() {}

void ZymGLFrame::timeOut() {
    updateFrameState();
    animate();
    update();
}

void ZymGLFrame::displayFPS() {
    m_frameTimes.add(m_paintMilliseconds);
    emit frameTimed(m_paintMilliseconds);
}

void ZymGLFrame::paintEvent(QPaintEvent* event) {
    finishFrame(); // a frame not yet reported goes first
    // Only a paint that drew counts: QOpenGLWidget draws once it is set up and
    // while updates are enabled.
    const bool timed = isValid() && updatesEnabled();
    if (timed) {
        makeCurrent();
        m_frameClock.start();
    }
    QOpenGLWidget::paintEvent(event);
    if (!timed || !isValid()) return;
    makeCurrent();
    m_frameClock.stop();
    // A frame is drawn when the GL has finished it, not when its commands are
    // queued: its time is taken once the window has shown it (or at the next
    // paint), so that the paint itself never waits for the GL.
    QMetaObject::invokeMethod(this, &ZymGLFrame::finishFrame, Qt::QueuedConnection);
    emit frameDrawn(lastFrameMilliseconds());
}

void ZymGLFrame::finishFrame() {
    if (!m_frameClock.pending() || !isValid()) return;
    GLContextGuard current(this);
    m_paintMilliseconds = m_frameClock.take();
    displayFPS();
}

void ZymGLFrame::resetView() {
    manipulate([](CameraManipulator& m) { m.reset(); });
}

bool ZymGLFrame::event(QEvent* event) {
    if (eventHook(event)) return true;
    return QOpenGLWidget::event(event);
}

void ZymGLFrame::mousePressEvent(QMouseEvent* event) {
    if (mouseButtonHook(event)) return;
    CameraManipulator::Grab grab;
    switch (event->button()) {
    case Qt::LeftButton:
        grab = CameraManipulator::Grab::Rotate;
        break;
    case Qt::RightButton:
        grab = CameraManipulator::Grab::Zoom;
        break;
    case Qt::MiddleButton:
        grab = CameraManipulator::Grab::Pan;
        break;
    default:
        return;
    }
    const QPoint p = event->position().toPoint();
    manipulate([&](CameraManipulator& m) { m.grabBegin(p.x(), p.y(), grab); });
}

void ZymGLFrame::mouseReleaseEvent(QMouseEvent* event) {
    mouseButtonHook(event);
    manipulate([](CameraManipulator& m) { m.grabEnd(); });
}

void ZymGLFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (mouseMoveHook(p.x(), p.y())) return;
    bool moved = false;
    manipulate([&](CameraManipulator& m) { moved = m.grabUpdate(p.x(), p.y()); });
    if (moved) update();
}

void ZymGLFrame::wheelEvent(QWheelEvent* event) {
    // One notch is 120.
    manipulate([&](CameraManipulator& m) { m.scroll(event->angleDelta().y() / 120.0); });
    update();
}

void ZymGLFrame::keyPressEvent(QKeyEvent* event) {
    // Ctrl and Alt keys belong to the menus and their shortcuts.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    const auto turn = [this](double yaw, double pitch) {
        m_camera->orbit(yaw, pitch);
        cameraChanged();
    };
    const auto zoomBy = [this](double notches) {
        manipulate([&](CameraManipulator& m) { m.scroll(notches); });
    };
    switch (event->key()) {
    case Qt::Key_R:
    case Qt::Key_Home:
        resetView();
        break;
    case Qt::Key_Left:
        turn(-kKeyTurnDegrees, 0);
        break;
    case Qt::Key_Right:
        turn(kKeyTurnDegrees, 0);
        break;
    case Qt::Key_Up:
        turn(0, -kKeyTurnDegrees);
        break;
    case Qt::Key_Down:
        turn(0, kKeyTurnDegrees);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on many layouts
        zoomBy(kKeyZoomNotches);
        break;
    case Qt::Key_Minus:
        zoomBy(-kKeyZoomNotches);
        break;
    case Qt::Key_F:
        m_showFrameRate = !m_showFrameRate;
        break;
    default:
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    update();
}
