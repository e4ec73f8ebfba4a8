// The camera type and its manipulator without any window or GL: projection,
// model-view with the stereo turn, grab and scroll input, the camera file.
#include "CMatrix.h"
#include "CameraManipulator.h"
#include "QException.h"
#include "ViewCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The viewer's pose of the frustum examples: near 3.9, far 6.1.
ViewCamera viewerPose() {
    // The depth range follows from the distance and the radius: near is 5 - 1.1 = 3.9 and far is 5
    // + 1.1 = 6.1. The divisor 57.295 is a shortened 180/pi, so expected values that come from the
    // projection must use it too.
    ViewCamera c;
    c.fieldOfView = 45;
    c.degreesPerRadian = 57.295;
    c.zoom = 1.5;
    c.viewDistance = 5;
    c.sceneRadius = 1.1;
    return c;
}

// p needs w = 1 for the translation column to move it; with w = 0 it would only be turned.
CVector mapPoint(const std::array<double, 16>& columnMajor, const CVector& p) {
    return CMatrix::fromColumnMajor(columnMajor.data()) * p;
}

// All four components are compared, so a wrong w fails as well as a wrong position.
void expectNear(const CVector& actual, const CVector& expected, double tol) {
    for (unsigned short i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

// The difference is absolute, not relative. A tol of 0.0 therefore demands equal values, which the
// tests use where two calls must give the very same matrix.
void expectSameMatrix(const std::array<double, 16>& a, const std::array<double, 16>& b,
                      double tol) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[size_t(i)], b[size_t(i)], tol) << "entry " << i;
}

// Where the object's front point (0, 0, 1) is seen after the pose's rotation.
CVector front(const ViewCamera& c) {
    // With w = 0 this is a direction, so only the turn shows in it, not the pan or the distance.
    return c.arcBall.objectRotation() * CVector(0, 0, 1, 0);
}

TEST(ViewCamera, ProjectionIsTheFrustumOverTheShorterSide) {
    // t with the viewer's 57.295, not 180/pi: the figures differ by about 2e-5.
    const double t = std::tan(45.0 / 57.295 * 0.5) / 1.5 * 3.9;
    // The half-extents at the near plane. For 400 x 200, t is 0.4142 / 1.5 * 3.9 = 1.077, the
    // half-height, and the half-width is 400 / 200 times that, 2.154. For 0 x 100 the width counts
    // as 1, so the half-height is 100 times t.
    const struct {
        int width, height;
        double right, top;
    } cases[] = {
        {400, 200, 2 * t, t},               // wide: the field of view spans the height
        {200, 400, t, 2 * t},               // tall: it spans the width
        {300, 300, t, t},     {0, 0, t, t}, // an empty viewport counts as 1 x 1
        {0, 100, t, 100 * t},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::array<double, 16> p = viewerPose().projection(c.width, c.height);
        const double n = 3.9, f = 6.1;
        // glFrustum(-right, right, -top, top, near, far), column-major.
        const std::array<double, 16> expected = {
            n / c.right,          0, 0, 0, 0, n / c.top, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0,
            -2 * f * n / (f - n), 0};
        expectSameMatrix(p, expected, 1e-12);
    }
    // The rounded figures of the wide view: top 1.08, right 2.15.
    const std::array<double, 16> wide = viewerPose().projection(400, 200);
    // The diagonal entries are near over half-extent, so dividing 3.9 by one gives the half-extent
    // back: entry 5 for y and entry 0 for x.
    EXPECT_NEAR(3.9 / wide[5], 1.077, 1e-3);
    EXPECT_NEAR(3.9 / wide[0], 2.154, 1e-3);

    ViewCamera exact = viewerPose();
    exact.degreesPerRadian = ViewCamera::kDegreesPerRadian;
    // The two divisors differ by about 1.4e-5 of their size, which moves the top by about 1.6e-5.
    // The bound lies just below that, so a projection tied to 57.295 would fail here.
    EXPECT_GT(std::fabs(3.9 / exact.projection(300, 300)[5] - t), 1e-5)
        << "the divisor reaches the projection";
}

TEST(ViewCamera, ModelViewIsPanAndDistanceTimesRotationTimesSceneCentre) {
    ViewCamera c = viewerPose();
    c.panX = 1;
    c.panY = -0.5;
    c.sceneCenter = CVector(0.2, 0.3, 0.4);
    c.orbit(90, 0); // the object's x axis turns to the view's -z
    const std::array<double, 16> m = c.modelView();
    // Rotation columns: x -> -z, y -> y, z -> x; the translation carries the pan
    // (in sceneRadius / zoom), the distance and the turned scene centre.
    const double tx = 1.1 / 1.5 + 0.4, ty = -0.5 * 1.1 / 1.5 + 0.3, tz = -5 - 0.2;
    const std::array<double, 16> expected = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, tx, ty, tz, 1};
    expectSameMatrix(m, expected, 1e-12);
    // The point the scene centre moves to the origin is seen at the pan, at the distance.
    expectNear(mapPoint(m, CVector(-0.2, -0.3, -0.4, 1)), CVector(1.1 / 1.5, -0.55 / 1.5, -5, 1),
               1e-12);
    // The same turn as in the model-view, but with an empty translation: neither pan, distance nor
    // scene centre may reach rotation().
    expectSameMatrix(c.rotation(), {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 1e-12);
}

TEST(ViewCamera, OrbitTurnsByYawThenPitch) {
    ViewCamera c;
    c.orbit(90, 90);
    // Yaw takes x to -z, then pitch takes -z to +y; the other order would leave x at -z.
    expectNear(c.arcBall.objectRotation() * CVector(1, 0, 0, 0), CVector(0, 1, 0, 0), 1e-12);
}

TEST(ViewCamera, StereoTurnsAboutTheVerticalThroughTheSceneCentre) {
    ViewCamera c = viewerPose();
    c.panX = 0.3;
    c.panY = 0.1;
    c.sceneCenter = CVector(0.1, -0.2, 0.05);
    c.orbit(35, 20);
    // The model-view adds sceneCenter to a point before turning it, so the negated centre lands on
    // the origin, the one point that no turn moves.
    const CVector centre(-0.1, 0.2, -0.05, 1); // where the scene centre puts the origin
    const CVector seen = mapPoint(c.modelView(), centre);
    for (double degrees : {3.0, -3.0}) {
        SCOPED_TRACE(degrees);
        // Both eyes see the scene centre where the mono view does: the pan moves them alike.
        expectNear(mapPoint(c.modelView(degrees), centre), seen, 1e-12);
        // The turn is an extra yaw of the pose.
        ViewCamera turned = c;
        // The pose is already yawed and pitched here, so this also fixes where the stereo turn
        // enters: like a later orbit() call, on top of the turns made so far.
        turned.orbit(degrees, 0);
        expectSameMatrix(c.modelView(degrees), turned.modelView(), 1e-12);
    }
    ViewCamera plain = viewerPose();
    // Without pan or scene centre the result can be written down: a positive angle takes the point
    // at x = 1 to (cos a, 0, -sin a), away from the viewer, and the distance of 5 is then taken
    // from z.
    const CVector right = mapPoint(plain.modelView(3.0), CVector(1, 0, 0, 1));
    const double a = 3.0 * ViewCamera::kRadiansPerDegree;
    expectNear(right, CVector(std::cos(a), 0, -5 - std::sin(a), 1), 1e-12);
    // A turn of zero must equal the call without an argument exactly, hence the tolerance of 0.0.
    expectSameMatrix(plain.modelView(0.0), plain.modelView(), 0.0);
}

TEST(ViewCamera, ViewAllFitsTheSphereAndClearsZoomAndPan) {
    ViewCamera c;
    c.sceneRadius = 2;
    // Zoom and pan start away from their cleared values, so that viewAll() has something to clear.
    c.zoom = 3;
    c.panX = 1;
    c.degreesPerRadian = 57.295; // the distance is always taken with 180/pi
    c.viewAll();
    // A sphere of radius r touches the sides of a 45 degree view at distance r / sin(22.5
    // degrees), here 2 / 0.3827 = 5.226. Using the tangent instead would put the viewer too near,
    // and the sphere's edge would be cut off.
    EXPECT_DOUBLE_EQ(c.viewDistance, 2 / std::sin(M_PI / 8));
    EXPECT_EQ(c.zoom, 1.0);
    EXPECT_EQ(c.panX, 0.0);
}

// ---------------------------------------------------------------- manipulator

struct Step {
    // One scripted input to the manipulator. The kind decides which of the other fields run()
    // reads: Update uses x and y alone, Scroll only the notches, End and Reset none.
    enum Kind { Begin, Update, End, Scroll, Reset } kind;
    // The helpers below fill a Step by position, so the order of these fields matters; the
    // defaults let them leave off the trailing ones.
    int x = 0, y = 0;
    CameraManipulator::Grab grab = CameraManipulator::Grab::Rotate;
    double notches = 0;
};

Step begin(int x, int y, CameraManipulator::Grab g) {
    return {Step::Begin, x, y, g};
}
Step update(int x, int y) {
    return {Step::Update, x, y};
}
Step end() {
    return {Step::End};
}
Step scroll(double n) {
    // The zeros and the grab kind only fill the places before notches; run() doesn't read them for
    // a scroll.
    return {Step::Scroll, 0, 0, CameraManipulator::Grab::Rotate, n};
}
Step reset() {
    return {Step::Reset};
}

// Plays the steps in order on a fresh manipulator that starts from viewerPose(), and returns the
// resulting camera by value, so it outlives the manipulator.
ViewCamera run(int width, int height, std::initializer_list<Step> steps) {
    ViewCamera camera = viewerPose();
    CameraManipulator m(camera);
    // The viewport is set before any step because the grabs measure mouse movement against its
    // size.
    m.setViewport(width, height);
    // The zoom a reset returns to. It equals the starting zoom of viewerPose(), so the reset cases
    // expect 1.5 again.
    m.setHomeZoom(1.5);
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::Begin:
            m.grabBegin(s.x, s.y, s.grab);
            break;
        case Step::Update:
            m.grabUpdate(s.x, s.y);
            break;
        case Step::End:
            m.grabEnd();
            break;
        case Step::Scroll:
            m.scroll(s.notches);
            break;
        case Step::Reset:
            m.reset();
            break;
        }
    }
    return m.camera();
}

using Grab = CameraManipulator::Grab;

TEST(CameraManipulator, GrabsAndScrollsGiveTheExpectedPoses) {
    // One pixel of pan at the scene centre in a 200 px view, in sceneRadius / zoom.
    const double perPixel = 5 * std::tan(M_PI / 8) / (100 * 1.1);
    const CVector turned30(0.5, 0, std::sqrt(0.75), 0); // the front after a 30 degree turn right
    const CVector ahead(0, 0, 1, 0);
    const struct {
        const char* what;
        int width, height;
        // The list only points at its steps. They live as long as cases because the braces below
        // initialise this member directly; a list copied out of a case would not keep them alive.
        std::initializer_list<Step> steps;
        CVector front;
        // Dragging up raises the zoom by a factor e for 100 px, so 50 px give 1.5 * e^0.5 = 2.473.
        // A scroll notch is a factor 1.1, so +1 and -3 leave 1.5 / 1.21 = 1.240. Window y grows
        // downwards, so a move from 100 to 90 pans up. In the pan that goes on after a reset, only
        // the 20 px from 110 to 130 count, as the earlier 10 px are cleared.
        double zoom, panX, panY;
    } cases[] = {
        // From the centre to half the ball's radius: the ball point (0.5, 0, 0.866)
        // follows the mouse, a 30 degree turn about the view's vertical.
        {"rotate right",
         200,
         200,
         {begin(100, 100, Grab::Rotate), update(150, 100), end()},
         turned30,
         1.5,
         0,
         0},
        {"rotate in a wide view uses the shorter side",
         400,
         200,
         {begin(200, 100, Grab::Rotate), update(225, 100), update(250, 100), end()},
         turned30,
         1.5,
         0,
         0},
        {"moves after the end do nothing",
         200,
         200,
         {begin(100, 100, Grab::Rotate), update(150, 100), end(), update(10, 10)},
         turned30,
         1.5,
         0,
         0},
        {"zoom up by 50 px",
         200,
         200,
         {begin(100, 150, Grab::Zoom), update(100, 100), end()},
         ahead,
         1.5 * std::exp(0.5),
         0,
         0},
        {"zoom clamps",
         200,
         200,
         {begin(100, 150, Grab::Zoom), update(100, -5000)},
         ahead,
         CameraManipulator::kMaxZoom,
         0,
         0},
        {"pan keeps the centre under the mouse",
         200,
         200,
         {begin(100, 100, Grab::Pan), update(120, 90), end()},
         ahead,
         1.5,
         20 * perPixel,
         10 * perPixel},
        {"scroll", 200, 200, {scroll(1), scroll(-3)}, ahead, 1.5 * std::pow(1.1, -2), 0, 0},
        {"scroll clamps", 200, 200, {scroll(-200)}, ahead, CameraManipulator::kMinZoom, 0, 0},
        {"reset",
         200,
         200,
         {begin(100, 100, Grab::Rotate), update(150, 100), end(), begin(0, 0, Grab::Pan),
          update(30, 30), end(), scroll(4), reset()},
         ahead,
         1.5,
         0,
         0},
        {"a pan grab goes on after a reset",
         200,
         200,
         {begin(100, 100, Grab::Pan), update(110, 100), reset(), update(130, 100)},
         ahead,
         1.5,
         20 * perPixel,
         0},
        {"a rotate grab stops at a reset",
         200,
         200,
         {begin(100, 100, Grab::Rotate), update(120, 100), reset(), update(150, 100)},
         ahead,
         1.5,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own camera and manipulator, so no grab or pose carries over to the
        // next.
        const ViewCamera pose = run(c.width, c.height, c.steps);
        expectNear(front(pose), c.front, 1e-12);
        EXPECT_NEAR(pose.zoom, c.zoom, 1e-12);
        EXPECT_NEAR(pose.panX, c.panX, 1e-12);
        EXPECT_NEAR(pose.panY, c.panY, 1e-12);
    }
}

TEST(CameraManipulator, AnEmptyViewportGivesFinitePoses) {
    for (Grab grab : {Grab::Rotate, Grab::Zoom, Grab::Pan}) {
        // The mouse has to move for this to test anything: with no movement, a division by the
        // zero size might never show in the pose.
        const ViewCamera pose = run(0, 0, {begin(0, 0, grab), update(3, -2), end()});
        const CVector f = front(pose);
        // The first three components suffice, as w carries no part of the direction.
        for (unsigned short i = 0; i < 3; ++i)
            EXPECT_TRUE(std::isfinite(f[i])) << int(grab);
        EXPECT_TRUE(std::isfinite(pose.zoom) && std::isfinite(pose.panX) &&
                    std::isfinite(pose.panY))
            << int(grab);
        const std::array<double, 16> p = pose.projection(0, 0);
        for (double v : p)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(CameraManipulator, UpdatesReportWhetherAGrabIsOn) {
    ViewCamera camera;
    CameraManipulator m(camera);
    m.setViewport(100, 100);
    // Without a grab an update returns false, so a caller can tell that the pose was left alone.
    EXPECT_FALSE(m.grabUpdate(10, 10));
    m.grabBegin(50, 50, Grab::Zoom);
    EXPECT_TRUE(m.isGrabbing());
    EXPECT_TRUE(m.grabUpdate(50, 40));
    m.grabEnd();
    EXPECT_FALSE(m.isGrabbing());
    // A grab's end must hold for later moves too, even one as large as this.
    EXPECT_FALSE(m.grabUpdate(50, 0));
}

// ---------------------------------------------------------------- camera file

TEST(CameraView, JsonRoundTripKeepsEveryValue) {
    ViewCamera c = viewerPose();
    c.orbit(35, 20);
    c.panX = 0.25;
    const CameraView view = c.view(160, 96);
    const QByteArray json = view.toJson();
    for (const char* key : {"\"modelview\"", "\"projection\"", "\"width\"", "\"height\""})
        EXPECT_TRUE(json.contains(key)) << key;
    const CameraView back = CameraView::fromJson(json);
    // Exact comparison: the text must carry enough digits to give every double back unchanged, not
    // just a close one.
    EXPECT_EQ(back.modelview, view.modelview);
    EXPECT_EQ(back.projection, view.projection);
    EXPECT_EQ(back.width, 160);
    EXPECT_EQ(back.height, 96);
    // The stored projection is the one for the size stored beside it, hence the same 160 x 96 and
    // no tolerance.
    expectSameMatrix(view.projection, c.projection(160, 96), 0.0);

    // Width and height may be left out and then read as 0, while both matrices are required.
    const CameraView sizeless = CameraView::fromJson(R"({"modelview": [1,0,0,0, 0,1,0,0, 0,0,1,0,
        0,0,-3,1], "projection": [1,0,0,0, 0,1,0,0, 0,0,-1,-1, 0,0,-1,0]})");
    EXPECT_EQ(sizeless.width, 0);
    EXPECT_EQ(sizeless.height, 0);
    // Entry 14 is the z translation in column-major order; reading the list by rows would put it
    // elsewhere.
    EXPECT_EQ(sizeless.modelview[14], -3);
}

TEST(CameraView, MalformedFilesFailNamingTheCause) {
    const std::string matrix = "[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-3,1]";
    // Both matrices in valid form, so that a case built on this can fail only through the member
    // it adds.
    const std::string both = "\"modelview\": " + matrix + ", \"projection\": " + matrix;
    const struct {
        // The message is the expected beginning, not the whole text. Among the sizes, -1 and 1.5
        // fail as negative and fractional, and 1e12 is whole but too large for an int.
        std::string json, message;
    } cases[] = {
        {"{\"modelview\": ", "not valid JSON"},
        {"[1, 2]", "the camera must be a JSON object"},
        {"{\"projection\": " + matrix + "}", "\"modelview\" must be an array of 16 numbers"},
        {"{\"modelview\": [1,2,3], \"projection\": " + matrix + "}",
         "\"modelview\" must be an array of 16 numbers"},
        {"{\"modelview\": " + matrix +
             ", \"projection\": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,\"x\",1]}",
         "\"projection\" must be an array of 16 numbers"},
        {"{\"modelview\": " + matrix + ", \"projection\": 5}",
         "\"projection\" must be an array of 16 numbers"},
        {"{" + both + ", \"width\": -1}", "\"width\" must be a whole number of pixels"},
        {"{" + both + ", \"width\": 64, \"height\": 1.5}",
         "\"height\" must be a whole number of pixels"},
        {"{" + both + ", \"height\": \"64\"}", "\"height\" must be a whole number of pixels"},
        {"{" + both + ", \"width\": 1e12}", "\"width\" must be a whole number of pixels"},
        {"{" + both + ", \"pose\": 3}", "\"pose\" must be an object"},
        {"{" + both + ", \"pose\": {\"rotation\": [1,0,0], \"zoom\": 1, \"pan\": [0,0]}}",
         "the pose's \"rotation\" must be an array of 4 numbers"},
        {"{" + both + ", \"pose\": {\"rotation\": [0,0,0,0], \"zoom\": 1, \"pan\": [0,0]}}",
         "the pose's \"rotation\" must not be zero"},
        {"{" + both + ", \"pose\": {\"rotation\": [1,0,0,0], \"zoom\": 0, \"pan\": [0,0]}}",
         "the pose's \"zoom\" must be a positive number"},
        {"{" + both + ", \"pose\": {\"rotation\": [1,0,0,0], \"zoom\": 2}}",
         "the pose's \"pan\" must be an array of 2 numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            CameraView::fromJson(QByteArray::fromStdString(c.json));
            // Reached only if fromJson() accepted the text. It records the failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const QException& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromStdString(c.message)))
                << e.message().toStdString();
        }
    }
}

} // namespace
