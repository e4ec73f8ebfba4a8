#include "ZymGLFrame.h"

#include "CMatrix.h"
#include "GLContextGuard.h"
#include "QException.h"
#include "QOpenGLDatabase.h"

#include <GL/glew.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMinZoom = 0.05, kMaxZoom = 50.0;

// GLEW's entry points are process-wide; resolve them once, with the first context.
void initGlew() {
    static bool done = false;
    if (done) return;
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK)
        throw QException(QStringLiteral("OpenGL extensions cannot be loaded: %1")
                             .arg(QString::fromLatin1(
                                 reinterpret_cast<const char*>(glewGetErrorString(result)))));
    glGetError(); // glewInit may leave GL_INVALID_ENUM behind
    if (!GLEW_VERSION_2_1 || !GLEW_ARB_framebuffer_object)
        throw QException(
            QStringLiteral("OpenGL 2.1 with framebuffer objects is needed, the driver offers %1!")
                .arg(QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VERSION)))));
    done = true;
}
} // namespace

ZymGLFrame::ZymGLFrame(QWidget* parent, QDomElement* /*config*/)
    : QOpenGLWidget(parent), arcBall(std::make_unique<CArcBall>()) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QOpenGLWidget::frameSwapped, this, &ZymGLFrame::displayFPS);
    viewAll();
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
    initGlew();
    if (initializeHook()) initializeHook()();
    // Runs with the context current. It captures no member of this class: the
    // context also goes in QOpenGLWidget's destructor, after this class's.
    GLContextGuard::onContextDestroyed(this, [widget = static_cast<QOpenGLWidget*>(this)] {
        releaseDatabaseGL(widget->context());
    });
    glEnable(GL_DEPTH_TEST);
    m_homeZoom = zoom;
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
    applyCamera(kDegreesPerRadian);
}

void ZymGLFrame::applyCamera(double degreesPerRadian, double* rotationOut) {
    const double aspect = double(width()) / std::max(height(), 1);
    const double nearPlane = viewDistance - sceneRadius;
    const double farPlane = viewDistance + sceneRadius;
    const double t = std::tan(fieldOfView / degreesPerRadian * 0.5) / zoom;
    double top, right;
    if (aspect > 1.0) {
        top = t * nearPlane;
        right = aspect * top;
    } else {
        right = t * nearPlane;
        top = right / aspect;
    }
    double rotation[16];
    arcBall->getRotatonMatrix().getInverse().getColumnMajor(rotation);
    if (rotationOut) std::copy(rotation, rotation + 16, rotationOut);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-right, right, -top, top, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(panX * sceneRadius / zoom, panY * sceneRadius / zoom, -viewDistance);
    glMultMatrixd(rotation);
    glTranslated(sceneCenter[0], sceneCenter[1], sceneCenter[2]);
}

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
    // Distance at which the bounding sphere just fills the field of view.
    viewDistance = sceneRadius / std::sin(fieldOfView / kDegreesPerRadian * 0.5);
    zoom = 1.0;
    panX = panY = 0.0;
}

void ZymGLFrame::animate() {}
void ZymGLFrame::updateFrameState() {}

void ZymGLFrame::timeOut() {
    updateFrameState();
    animate();
    update();
}

void ZymGLFrame::displayFPS() {
    if (!m_fpsClock.isValid()) m_fpsClock.start();
    ++m_fpsFrames;
    const qint64 elapsed = m_fpsClock.elapsed();
    if (elapsed < 1000) return;
    m_framesPerSecond = m_fpsFrames * 1000.0 / double(elapsed);
    m_fpsFrames = 0;
    m_fpsClock.restart();
    if (showFrameRate) {
        const QString rate = QStringLiteral("%1 fps").arg(m_framesPerSecond, 0, 'f', 1);
        window()->setWindowTitle(
            m_plainTitle.isEmpty() ? rate : m_plainTitle + QStringLiteral(" - ") + rate);
    }
}

void ZymGLFrame::resetView() {
    arcBall->reset();
    panX = panY = 0.0;
    zoom = m_homeZoom;
}

bool ZymGLFrame::event(QEvent* event) {
    if (eventHook(event)) return true;
    return QOpenGLWidget::event(event);
}

void ZymGLFrame::normalizedPosition(const QPoint& p, double* x, double* y) const {
    const double half = 0.5 * std::max(std::min(width(), height()), 1);
    *x = (p.x() - 0.5 * width()) / half;
    *y = (0.5 * height() - p.y()) / half;
}

void ZymGLFrame::mousePressEvent(QMouseEvent* event) {
    if (mouseButtonHook(event)) return;
    m_lastMouse = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton: {
        double x, y;
        normalizedPosition(m_lastMouse, &x, &y);
        arcBall->beginDrag(x, y);
        m_drag = Drag::Rotate;
        break;
    }
    case Qt::RightButton:
        m_drag = Drag::Zoom;
        break;
    case Qt::MiddleButton:
        m_drag = Drag::Pan;
        break;
    default:
        break;
    }
}

void ZymGLFrame::mouseReleaseEvent(QMouseEvent* event) {
    mouseButtonHook(event);
    if (m_drag == Drag::Rotate) arcBall->endDrag();
    m_drag = Drag::None;
}

void ZymGLFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (mouseMoveHook(p.x(), p.y())) return;
    const QPoint delta = p - m_lastMouse;
    m_lastMouse = p;
    switch (m_drag) {
    case Drag::Rotate: {
        double x, y;
        normalizedPosition(p, &x, &y);
        arcBall->drag(x, y);
        break;
    }
    case Drag::Zoom:
        // Dragging up zooms in, by a factor e per 100 pixels.
        zoom = std::clamp(zoom * std::exp(-delta.y() / 100.0), kMinZoom, kMaxZoom);
        break;
    case Drag::Pan: {
        // Keep the scene centre under the mouse: one pixel is this many units of
        // sceneRadius / zoom at the centre's distance.
        const double half = 0.5 * std::max(std::min(width(), height()), 1);
        const double perPixel =
            viewDistance * std::tan(fieldOfView / kDegreesPerRadian * 0.5) / (half * sceneRadius);
        panX += delta.x() * perPixel;
        panY -= delta.y() * perPixel;
        break;
    }
    case Drag::None:
        return;
    }
    update();
}

void ZymGLFrame::wheelEvent(QWheelEvent* event) {
    // One notch (120) zooms by 10%.
    zoom = std::clamp(zoom * std::pow(1.1, event->angleDelta().y() / 120.0), kMinZoom, kMaxZoom);
    update();
}

void ZymGLFrame::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_R:
    case Qt::Key_Home:
        resetView();
        update();
        break;
    case Qt::Key_F:
        showFrameRate = !showFrameRate;
        // The title shows the rate after its own text while the display is on.
        if (showFrameRate)
            m_plainTitle = window()->windowTitle();
        else
            window()->setWindowTitle(m_plainTitle);
        break;
    default:
        QOpenGLWidget::keyPressEvent(event);
    }
}
