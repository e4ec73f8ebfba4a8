// The GL frame base: mouse and key camera control, the hooks that let a
// subclass take events first, the frustum, and the animation tick.
#include "GLTestSupport.h"
#include "ZymGLFrame.h"

#include <GL/glew.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the calls that the base class makes to its hooks and, by the take flags, decides whether
// a hook claims the event. A hook that returns true keeps the event from the camera.
class HookFrame : public ZymGLFrame {
public:
    HookFrame() : ZymGLFrame(nullptr, nullptr) {}
    // All false at first, so events reach the camera until a test sets a flag.
    bool takeButtons = false, takeMoves = false, takeKeys = false;
    int buttonHookCalls = 0, moveHookCalls = 0, animateCalls = 0, stateCalls = 0;
    bool mouseButtonHook(QMouseEvent*) override {
        ++buttonHookCalls;
        return takeButtons;
    }
    bool mouseMoveHook(int, int) override {
        ++moveHookCalls;
        return takeMoves;
    }
    // Claims key presses only; every other event goes on to the base class even when takeKeys is
    // set.
    bool eventHook(QEvent* e) override { return takeKeys && e->type() == QEvent::KeyPress; }
    void animate() override { ++animateCalls; }
    void updateFrameState() override { ++stateCalls; }
    using ZymGLFrame::setupCamera;
    using ZymGLFrame::viewAll;
};

// Delivers the event synchronously, so its effect can be checked as soon as this returns. held is
// the set of buttons down after the event: the button itself for a press, none for the release.
void send(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint p, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Moves in two steps, so (100, 100) to (150, 100) passes through (125, 100). One drag therefore
// makes two button events and two move events, the counts the hook test relies on.
void drag(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to) {
    send(w, QEvent::MouseButtonPress, button, from, button);
    // A move is caused by no button, so the dragging button appears only among the held ones.
    send(w, QEvent::MouseMove, Qt::NoButton, (from + to) / 2, button);
    send(w, QEvent::MouseMove, Qt::NoButton, to, button);
    send(w, QEvent::MouseButtonRelease, button, to, Qt::NoButton);
}

// Where the object's front point (0, 0, 1) is seen after the user's rotation.
CVector front(const ZymGLFrame& f) {
    // The fourth component 0 makes this a direction, unaffected by translation. Without any
    // rotation the result is (0, 0, 1), so a third component of 1 means that the view has not
    // turned.
    return f.camera().arcBall.getRotatonMatrix().getInverse() * CVector(0, 0, 1, 0);
}

class GLFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.resize(200, 200);
        frame.show();
        // The GL context comes with the shown window; tests that make it current need it exposed
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
    HookFrame frame;
};

TEST_F(GLFrameTest, MouseTurnsZoomsAndPans) {
    drag(&frame, Qt::LeftButton, {100, 100}, {150, 100});
    EXPECT_GT(front(frame)[0], 0.3) << "dragging right turns the front to the right";

    // Also the value that the reset at the end has to restore.
    const double zoom = frame.camera().zoom;
    drag(&frame, Qt::RightButton, {100, 150}, {100, 100});
    EXPECT_GT(frame.camera().zoom, zoom) << "dragging up zooms in";
    const double dragged = frame.camera().zoom;
    // An angle delta of 120 is one notch of a common wheel; the negative sign turns it back, and
    // the zoom is divided by 1.1.
    QWheelEvent wheel(QPointF(100, 100), frame.mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&frame, &wheel);
    EXPECT_NEAR(frame.camera().zoom, dragged / 1.1, 1e-9) << "a wheel notch back zooms out by 10%";

    // Widget y grows downwards, so going from 100 to 90 is a drag upwards and must give a positive
    // panY.
    drag(&frame, Qt::MiddleButton, {100, 100}, {120, 90});
    EXPECT_GT(frame.camera().panX, 0.0);
    EXPECT_GT(frame.camera().panY, 0.0) << "dragging up moves the scene up";

    // The R key undoes the rotation, the pan and the zoom together.
    QTest::keyClick(&frame, Qt::Key_R);
    EXPECT_NEAR(front(frame)[2], 1.0, 1e-12);
    EXPECT_EQ(frame.camera().panX, 0.0);
    EXPECT_EQ(frame.camera().panY, 0.0);
    EXPECT_EQ(frame.camera().zoom, zoom);
}

TEST_F(GLFrameTest, HooksThatUseAnEventLeaveTheCameraAlone) {
    frame.takeButtons = true;
    drag(&frame, Qt::LeftButton, {100, 100}, {150, 100});
    EXPECT_EQ(frame.buttonHookCalls, 2) << "press and release reach the hook";
    EXPECT_EQ(frame.moveHookCalls, 2);
    // The move hook claimed nothing here, yet the view did not turn: without an accepted press the
    // moves have no effect.
    EXPECT_NEAR(front(frame)[2], 1.0, 1e-12);

    frame.takeButtons = false;
    frame.takeMoves = true;
    drag(&frame, Qt::LeftButton, {100, 100}, {150, 100});
    EXPECT_NEAR(front(frame)[2], 1.0, 1e-12) << "moves used by the hook do not turn";

    frame.takeMoves = false;
    // With both flags off this drag does turn the view, so a reset by the key below would be
    // visible as a third component back at 1.
    drag(&frame, Qt::LeftButton, {100, 100}, {150, 100});
    frame.takeKeys = true;
    QTest::keyClick(&frame, Qt::Key_R);
    EXPECT_LT(front(frame)[2], 0.99) << "a key used by the hook does not reset";
}

TEST_F(GLFrameTest, ViewAllFitsTheSphereAndTheFrustumSpansTheShorterSide) {
    ViewCamera radius2 = frame.camera();
    radius2.sceneRadius = 2.0;
    frame.setCamera(radius2);
    frame.viewAll();
    // A sphere of radius r touches a 45 degree view cone at distance r / sin(22.5°), here 2 /
    // 0.3827, about 5.23. Dividing by 57.29... converts degrees to radians.
    EXPECT_NEAR(frame.camera().viewDistance, 2.0 / std::sin(22.5 / 57.29577951308232), 1e-9);

    // Wide, tall and square, so both branches of the aspect rule and their boundary are covered.
    const struct { int w, h; } sizes[] = {{400, 200}, {200, 400}, {200, 200}};
    for (const auto& s : sizes) {
        frame.resize(s.w, s.h);
        ViewCamera c = frame.camera();
        c.viewDistance = 5.0;
        c.sceneRadius = 1.1;
        c.zoom = 1.5;
        frame.setCamera(c);
        // setupCamera and the read-back of the matrix both work on the current context.
        frame.makeCurrent();
        frame.setupCamera();
        double p[16];
        glGetDoublev(GL_PROJECTION_MATRIX, p);
        frame.doneCurrent();
        // The near plane lies at viewDistance - sceneRadius = 5 - 1.1 = 3.9 and the far plane at 5
        // + 1.1 = 6.1. Zoom divides the tangent of the half angle: 0.4142 / 1.5 = 0.2761.
        const double nearPlane = 3.9, t = std::tan(45.0 / 57.29577951308232 * 0.5) / 1.5;
        const double aspect = double(s.w) / s.h;
        // The field of view belongs to the shorter side and the longer one is widened by the
        // aspect. For 400x200, right is 2 * t * near, so p[0] is about 1.81 and p[5] about 3.62;
        // for 200x400 the two swap.
        const double right = aspect > 1 ? aspect * t * nearPlane : t * nearPlane;
        const double top = aspect > 1 ? t * nearPlane : right / aspect;
        EXPECT_NEAR(p[0], nearPlane / right, 1e-6) << s.w << "x" << s.h;
        EXPECT_NEAR(p[5], nearPlane / top, 1e-6) << s.w << "x" << s.h;
        // The depth term -(far + near) / (far - near) = -10 / 2.2, about -4.55, confirms both
        // planes.
        EXPECT_NEAR(p[10], -(6.1 + 3.9) / (6.1 - 3.9), 1e-5);
    }
}

TEST_F(GLFrameTest, TimeOutAdvancesTheFrameStateAndRepaints) {
    int swaps = 0;
    QObject::connect(&frame, &QOpenGLWidget::frameSwapped, [&] { ++swaps; });
    frame.timeOut();
    // The two hooks run inside timeOut, so their counts are checked at once; the repaint comes
    // later from the event loop and has to be waited for.
    EXPECT_EQ(frame.animateCalls, 1);
    EXPECT_EQ(frame.stateCalls, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return swaps > 0; }, 2000)) << "timeOut repaints";
}

TEST_F(GLFrameTest, GrabsTheFramebufferWithAndWithoutAlpha) {
    frame.makeCurrent();
    // The clear colour is state of the context, so it is set while the frame's own context is
    // current; the grabs below then show it as background.
    glClearColor(0.2f, 0.4f, 0.6f, 0.5f);
    frame.doneCurrent();
    const QImage opaque = frame.grabFrameBuffer(false);
    // The image is in device pixels, which outnumber widget units on a scaled display.
    EXPECT_EQ(opaque.size(), frame.size() * frame.devicePixelRatio());
    EXPECT_FALSE(opaque.hasAlphaChannel());
    const QRgb p = opaque.pixel(10, 10);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(qRed(p), 51, 1);
    EXPECT_NEAR(qGreen(p), 102, 1);
    EXPECT_NEAR(qBlue(p), 153, 1);
    const QImage withAlpha = frame.grabFrameBuffer(true);
    ASSERT_TRUE(withAlpha.hasAlphaChannel());
    // 0.5 * 255 = 127.5, so 127 and 128 are both accepted. Red divided by this alpha would come
    // out near 102 instead of 51.
    EXPECT_NEAR(qAlpha(withAlpha.pixel(10, 10)), 128, 1);
    EXPECT_NEAR(qRed(withAlpha.pixel(10, 10)), 51, 1) << "colours are not divided by alpha";
}

} // namespace
