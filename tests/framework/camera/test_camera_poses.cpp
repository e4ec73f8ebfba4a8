// Poses without any window or GL: quaternion slerp and matrix conversion, the
// pose kept in and recovered from a camera file, and camera paths.
#include "CameraPath.h"
#include "QException.h"
#include "Quaternion.h"
#include "ViewCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes degrees, while fromAxisAngle() takes radians. The axis need not have unit length, as (1,
// 2, 3) below shows, so the tests rely on fromAxisAngle() to normalise it.
Quaternion turn(double degrees, double x, double y, double z) {
    return Quaternion::fromAxisAngle(degrees * kPi / 180, x, y, z);
}

// q and -q are the same rotation.
void expectSameRotation(const Quaternion& a, const Quaternion& b, double tol) {
    // For unit quaternions the dot product is the cosine of half the angle between the rotations.
    // Near 1 it changes with the square of that angle, so a tol of 1e-12 still admits about 2.8e-6
    // radians.
    EXPECT_NEAR(std::abs(dot(a, b)), 1.0, tol)
        << "(" << a.w << " " << a.x << " " << a.y << " " << a.z << ") against (" << b.w << " "
        << b.x << " " << b.y << " " << b.z << ")";
}

// One tolerance serves all fields, but it is looser for the rotation: 1e-9 means 1e-9 in zoom and
// pan, yet about 9e-5 radians of turn.
void expectSamePose(const CameraPose& a, const CameraPose& b, double tol) {
    expectSameRotation(a.rotation, b.rotation, tol);
    EXPECT_NEAR(a.zoom, b.zoom, tol);
    EXPECT_NEAR(a.panX, b.panX, tol);
    EXPECT_NEAR(a.panY, b.panY, tol);
}

TEST(Quaternion, SlerpTurnsAtConstantSpeedAlongTheShorterArc) {
    // A quarter of the way from 20 to 100 degrees is 20 + 0.25 * 80 = 40. At 180 degrees both arcs
    // are equally long, and the turn is expected to go towards the end as given, to +90. For 350
    // degrees the dot product is negative, so one end must change sign to get the short arc.
    const struct {
        const char* what;
        Quaternion from, to;
        double t;
        Quaternion expected;
    } cases[] = {
        {"start", turn(10, 0, 1, 0), turn(90, 1, 0, 0), 0.0, turn(10, 0, 1, 0)},
        {"end", turn(10, 0, 1, 0), turn(90, 1, 0, 0), 1.0, turn(90, 1, 0, 0)},
        {"a quarter about one axis", turn(20, 0, 1, 0), turn(100, 0, 1, 0), 0.25,
         turn(40, 0, 1, 0)},
        {"halfway across 180 degrees", Quaternion(), turn(180, 0, 0, 1), 0.5, turn(90, 0, 0, 1)},
        // 350 degrees the long way is 10 degrees the short way: halfway is -5.
        {"the shorter arc", Quaternion(), turn(350, 0, 1, 0), 0.5, turn(-5, 0, 1, 0)},
        {"the same rotation", turn(33, 1, 1, 0), turn(33, 1, 1, 0), 0.7, turn(33, 1, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case has no angle between its ends, where the usual formula divides by the sine
        // of zero, so slerp() must still return the rotation itself.
        expectSameRotation(slerp(c.from, c.to, c.t), c.expected, 1e-12);
    }
}

TEST(Quaternion, MatrixConversionRoundTripsEveryKindOfTurn) {
    // Near 180 degrees each of the four branches of the conversion is taken.
    const Quaternion turns[] = {Quaternion(),         turn(30, 0, 1, 0),  turn(-75, 1, 2, 3),
                                turn(179.9, 1, 0, 0), turn(180, 0, 1, 0), turn(180, 0, 0, 1),
                                turn(200, 1, -1, 0.5)};
    // The 200 degree turn has a negative w, so the conversion may return the negated quaternion;
    // the comparison accepts either sign.
    for (const Quaternion& q : turns) {
        const CMatrix m = q.toMatrix();
        // fromMatrix() takes a plain 3 x 3 array indexed by row and then column. Swapping the
        // indices would transpose the matrix and give the opposite turn.
        double rows[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rows[r][c] = m.at(r, c);
        expectSameRotation(Quaternion::fromMatrix(rows), q, 1e-12);
    }
}

ViewCamera sceneCamera() {
    ViewCamera c;
    c.sceneRadius = 1.3;
    c.sceneCenter = CVector(0.2, -0.1, 0.4);
    // Not quite 180/pi, so recovering the zoom from a projection must use the camera's own
    // divisor: the exact one would be off by about 1.5e-5 of the zoom, far above the 1e-9 allowed
    // below.
    c.degreesPerRadian = 57.295;
    // Must follow the radius, which sets the distance: 1.3 / sin(22.5 degrees) = 3.397. It also
    // clears zoom and pan, so callers set theirs afterwards.
    c.viewAll();
    return c;
}

TEST(CameraPose, FilesWithoutThePoseGiveItBackFromTheMatrices) {
    const struct {
        const char* what;
        double yaw, pitch, zoom, panX, panY;
        int width, height;
    } cases[] = {
        {"plain", 0, 0, 1.5, 0, 0, 128, 128},
        {"turned, zoomed and panned, wide", 35, -20, 2.5, 0.3, -0.2, 320, 200},
        {"upside down, tall", 170, 150, 0.7, -0.1, 0.4, 90, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewCamera camera = sceneCamera();
        camera.orbit(c.yaw, c.pitch);
        camera.zoom = c.zoom;
        camera.panX = c.panX;
        camera.panY = c.panY;
        CameraView matricesOnly = camera.view(c.width, c.height);
        // An assertion that ends the test, because the next line dereferences the optional.
        ASSERT_TRUE(matricesOnly.pose);
        expectSamePose(*matricesOnly.pose, camera.pose(), 1e-15);
        // Without the stored pose, poseOf() has only the matrices to work from.
        matricesOnly.pose.reset();
        // The recovering camera knows the scene's radius, centre and distance but has no turn,
        // zoom or pan of its own, so these can come only from the matrices. The wide and tall
        // sizes check that the zoom is read from the shorter side.
        const CameraPose recovered = sceneCamera().poseOf(matricesOnly);
        expectSamePose(recovered, camera.pose(), 1e-9);

        // Through the file and back into a camera: the same matrices.
        ViewCamera restored = sceneCamera();
        // The size differs from the case's own on purpose: a pose does not depend on the viewport
        // it was saved with.
        restored.setPose(restored.poseOf(CameraView::fromJson(camera.view(64, 48).toJson())));
        const std::array<double, 16> a = restored.modelView(), b = camera.modelView();
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-12) << "entry " << i;
        // Exact, unlike the model-view: the projection takes the zoom but not the rotation, so the
        // zoom must survive the file to the last bit.
        EXPECT_EQ(restored.projection(64, 48), camera.projection(64, 48));
    }
}

CameraPose pose(const Quaternion& rotation, double zoom, double panX, double panY) {
    CameraPose p;
    p.rotation = rotation;
    p.zoom = zoom;
    p.panX = panX;
    p.panY = panY;
    return p;
}

TEST(CameraPath, InterpolatesBetweenItsPosesAndHoldsTheEnds) {
    // The second pose as --camera-out writes it, matrices and all; the third
    // as matrices alone, given back for the scene.
    const ViewCamera scene = sceneCamera();
    ViewCamera second = scene;
    second.setPose(pose(turn(90, 0, 1, 0), 2.5, 0.5, 0));
    ViewCamera third = scene;
    third.setPose(pose(turn(90, 1, 0, 0), 1, 0, 0.25));
    CameraView thirdView = third.view(32, 32);
    thirdView.pose.reset();
    // The three entries show the three forms a path's camera may take: a bare pose, a whole camera
    // file, and matrices without a pose.
    const QByteArray json =
        R"([{"time": 1, "camera": {"rotation": [1, 0, 0, 0], "zoom": 1.5, "pan": [0, 0]}},
            {"time": 3, "camera": )" +
        second.view(32, 32).toJson() + R"(}, {"time": 4, "camera": )" + thirdView.toJson() + "}]";
    // The scene camera is needed for the third entry, whose matrices give a pose only together
    // with the scene's radius, centre and distance.
    const CameraPath path = CameraPath::fromJson(json, scene);
    // Stops the test here on a wrong count, before the poses are looked up.
    ASSERT_EQ(path.keys().size(), 3u);
    // Times outside 1 to 4 hold the nearest end. Time 2.5 is (2.5 - 1) / (3 - 1) = 0.75 of the
    // first span: the turn is 0.75 * 90 = 67.5 degrees, the zoom 1.5 + 0.75 * 1 = 2.25 and the pan
    // 0.75 * 0.5 = 0.375. Each span has its own length, so 3.5 is halfway through the second.
    const struct {
        double time;
        CameraPose expected;
    } cases[] = {
        {0.0, pose(Quaternion(), 1.5, 0, 0)},
        {1.0, pose(Quaternion(), 1.5, 0, 0)},
        {2.0, pose(turn(45, 0, 1, 0), 2.0, 0.25, 0)},
        {2.5, pose(turn(67.5, 0, 1, 0), 2.25, 0.375, 0)},
        {3.5, pose(slerp(turn(90, 0, 1, 0), turn(90, 1, 0, 0), 0.5), 1.75, 0.25, 0.125)},
        {4.0, pose(turn(90, 1, 0, 0), 1, 0, 0.25)},
        {9.0, pose(turn(90, 1, 0, 0), 1, 0, 0.25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        expectSamePose(path.at(c.time), c.expected, 1e-9);
    }
    const std::vector<double> times = path.frameTimes(2);
    // Two frames a second from time 1 to time 4, with both ends included: 3 * 2 + 1 = 7 frames.
    EXPECT_EQ(times, (std::vector<double>{1, 1.5, 2, 2.5, 3, 3.5, 4}));
    // At 0.4 frames a second the step is 2.5 seconds. The next time, 6, lies past the end, and the
    // end itself is not added as an extra frame.
    EXPECT_EQ(path.frameTimes(0.4), (std::vector<double>{1, 3.5}));
}

TEST(CameraPath, MalformedPathsFailNamingTheEntry) {
    // A member without its enclosing braces, so the cases can put it beside a time or leave the
    // time out.
    const std::string ok = R"("camera": {"rotation": [1,0,0,0], "zoom": 1, "pan": [0,0]})";
    // Entries are counted from 0, and the number in the message is the entry at fault: with two
    // entries at time 1, it is the second, as equal times do not count as increasing. An error
    // inside a camera keeps its own text after the entry's prefix.
    const struct {
        std::string json, message;
    } cases[] = {
        {"[", "not valid JSON"},
        {"{}", "a camera path must be a list of poses with times"},
        {"[]", "a camera path must be a list of poses with times"},
        {"[5]", "entry 0: needs \"time\" (seconds) and \"camera\" (an object)"},
        {"[{" + ok + "}]", "entry 0: needs \"time\""},
        {"[{\"time\": 0}]", "entry 0: needs \"time\""},
        {"[{\"time\": 1, " + ok + "}, {\"time\": 1, " + ok + "}]", "entry 1: times must increase"},
        {"[{\"time\": 0, \"camera\": {\"zoom\": 1}}]",
         "entry 0: the pose's \"rotation\" must be an array of 4 numbers"},
        {"[{\"time\": 0, \"camera\": {\"modelview\": [1]}}]",
         "entry 0: \"modelview\" must be an array of 16 numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            CameraPath::fromJson(QByteArray::fromStdString(c.json), ViewCamera());
            ADD_FAILURE() << "no error";
        } catch (const QException& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromStdString(c.message)))
                << e.message().toStdString();
        }
    }
    // A path that would make too many frames says so instead of filling memory.
    const CameraPath endless = CameraPath::fromJson(
        QByteArray::fromStdString("[{\"time\": 0, " + ok + "}, {\"time\": 1e9, " + ok + "}]"),
        ViewCamera());
    // The path itself is accepted; only the frame rate makes it too long. A span of 1e9 seconds at
    // 30 a second would be 3e10 times, or 240 GB of doubles.
    EXPECT_THROW(endless.frameTimes(30), QException);
}

} // namespace

namespace {

// A pose file (or a path entry, or a bookmark) keeps to the ranges of --zoom and
// --pan: a zoom of 1e308 or a pan of 1e308 draws nothing at all.
TEST(CameraPose, PosesOutsideTheViewRangesAreRefusedNamingTheField) {
    // Not quite an identity: the last column moves z by -3. It serves as both matrices, since the
    // reader demands 16 numbers for each.
    const std::string identity = "[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-3,1]";
    // Surrounds a pose with valid matrices, so that only the pose can be refused.
    const auto poseFile = [&](const std::string& pose) {
        return "{\"modelview\": " + identity + ", \"projection\": " + identity +
               ", \"pose\": " + pose + "}";
    };
    // Zoom and pan are passed as text so that values such as 1e308 reach the parser exactly as
    // written.
    const auto pose = [](const std::string& zoom, const std::string& pan) {
        return "{\"rotation\": [1,0,0,0], \"zoom\": " + zoom + ", \"pan\": " + pan + "}";
    };
    // The last two cases have no pose, so the limits must also hold for a pose worked out from the
    // matrices. In the last one the projection gives a zoom of about 0.41, within its range, so
    // the pan is what gets refused.
    const struct {
        const char* what;
        std::string json, message;
    } cases[] = {
        {"huge zoom", poseFile(pose("1e308", "[0,0]")),
         "the pose's \"zoom\" must be a positive "
         "number from 0.05 to 50, not 1e+308"},
        {"tiny zoom", poseFile(pose("1e-308", "[0,0]")), "the pose's \"zoom\""},
        {"zoom just above", poseFile(pose("50.001", "[0,0]")), "the pose's \"zoom\""},
        {"huge pan", poseFile(pose("1", "[1e308, 0]")),
         "the pose's \"pan\" must be two numbers from -100 to 100, not 1e+308,0"},
        {"pan just below", poseFile(pose("1", "[0, -100.5]")), "the pose's \"pan\""},
        {"matrix with a huge entry",
         "{\"modelview\": " + identity + ", \"projection\": [1e308,0,0,0, 0,1e308,0,0, " +
             "0,0,-1,-1, 0,0,-1,0]}",
         "from the camera's matrices, the \"zoom\" must be a positive number from 0.05 to 50"},
        {"matrix panned far",
         "{\"modelview\": [1,0,0,0, 0,1,0,0, 0,0,1,0, 1e300,0,-3,1], \"projection\": " + identity +
             "}",
         "from the camera's matrices, the \"pan\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Both calls belong in the try block: fromJson() sees only the file, and a pose from
            // matrices can be judged only once poseOf() brings in the scene.
            ViewCamera().poseOf(CameraView::fromJson(QByteArray::fromStdString(c.json)));
            ADD_FAILURE() << "no error";
        } catch (const QException& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromStdString(c.message)))
                << e.message().toStdString();
        }
    }
    // The same in a path, naming the entry.
    const std::string ok = "{\"time\": 0, \"camera\": " + pose("1", "[0,0]") + "}";
    // The first entry is valid, so the error has to name entry 1 and not simply the first.
    try {
        CameraPath::fromJson(QByteArray::fromStdString("[" + ok + ", {\"time\": 1, \"camera\": " +
                                                       pose("1", "[0, 1e308]") + "}]"),
                             ViewCamera());
        ADD_FAILURE() << "no error";
    } catch (const QException& e) {
        EXPECT_TRUE(e.message().startsWith("entry 1: the pose's \"pan\""))
            << qPrintable(e.message());
    }
    // The ends of the ranges, and a rotation of huge or tiny parts, are poses.
    const CameraPose edge = CameraView::fromJson(QByteArray::fromStdString(poseFile(
                                                     "{\"rotation\": [1e300, 1e300, 0, 0], "
                                                     "\"zoom\": 50, \"pan\": [-100, 100]}")))
                                .pose.value();
    // The square of 1e300 overflows a double, so the parts must be scaled down before the length
    // is taken. Equal w and x then give 90 degrees about x.
    expectSameRotation(edge.rotation, turn(90, 1, 0, 0), 1e-12);
    // The limits belong to the range: a zoom of exactly 50 and pans of -100 and 100 are accepted.
    EXPECT_EQ(edge.zoom, 50);
    const CameraPose tiny = CameraView::fromJson(QByteArray::fromStdString(
                                                     poseFile("{\"rotation\": [0, 0, 1e-320, 0], "
                                                              "\"zoom\": 0.05, \"pan\": [0, 0]}")))
                                .pose.value();
    // The square of 1e-320 underflows to 0, so a length taken directly would make this look like
    // the zero rotation that is refused. The order is w, x, y, z, so the lone third part is a half
    // turn about y.
    expectSameRotation(tiny.rotation, turn(180, 0, 1, 0), 1e-12);
}

} // namespace
