// The light field's cameras and the viewer's views as the pinholes other tools
// read: a point must land on the same pixel whichever form carries the camera.
#include "PinholeCamera.h"
#include "QException.h"
#include "SpreadViews.h"
#include "ViewCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using Vec3 = std::array<double, 3>;

// The vector must not have zero length, or the division gives NaN. For captureCamera this means
// that up must not be parallel to v.
Vec3 normalized(Vec3 v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
// Right-handed: y cross z gives x, which is the order captureCamera relies on for an unmirrored
// rotation.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A capture camera at v: rows x, y, v of its rotation, column-major in the matrix.
CameraMatrix captureCamera(Vec3 v, Vec3 up) {
    // For v = (0, 0, 1) and up = (0, 1, 0) this gives x = (1, 0, 0) and y = (0, 1, 0), hence the
    // identity. The product y needs no normalizing, since v and x are perpendicular unit vectors.
    // Elements 12 to 14 stay zero, so the matrix carries no translation.
    v = normalized(v);
    const Vec3 x = normalized(cross(up, v));
    const Vec3 y = cross(v, x);
    CameraMatrix m{};
    for (int col = 0; col < 3; ++col) {
        m[size_t(col * 4 + 0)] = float(x[size_t(col)]);
        m[size_t(col * 4 + 1)] = float(y[size_t(col)]);
        m[size_t(col * 4 + 2)] = float(v[size_t(col)]);
    }
    m[15] = 1;
    return m;
}

// Column and row (top row first) of a world point in the pinhole.
std::array<double, 2> pixelOf(const PinholeCamera& c, const Vec3& world) {
    const Vec3 p = c.toCamera(world);
    // The camera looks down its negative z axis, so -p[2] is the depth and must be positive. The y
    // term is subtracted because rows count downwards while y points up.
    return {c.cx + c.fx * p[0] / -p[2], c.cy - c.fy * p[1] / -p[2]};
}

// The same point through OpenGL's matrices, as the viewer draws it.
std::array<double, 2> pixelOfView(const CameraView& v, const Vec3& world) {
    const auto& m = v.modelview;
    Vec3 e;
    for (int r = 0; r < 3; ++r)
        e[size_t(r)] = m[size_t(r)] * world[0] + m[size_t(4 + r)] * world[1] +
                       m[size_t(8 + r)] * world[2] + m[size_t(12 + r)];
    const auto& p = v.projection;
    // A perspective projection makes the clip-space w equal to -z of the eye point. Elements 8 and
    // 9 shift the picture off centre and grow with z, so the shift is constant after the division.
    const double w = -e[2];
    const double x = (p[0] * e[0] + p[8] * e[2]) / w, y = (p[5] * e[1] + p[9] * e[2]) / w;
    // Maps -1 to 1 onto the picture: x = 0 falls on half the width, and y = 1 on row 0 at the top.
    return {(x + 1) * 0.5 * v.width, (1 - y) * 0.5 * v.height};
}

// These points lie within half a unit of the origin, so a camera on the unit sphere looking at its
// centre has them well inside a 90 degree view.
const Vec3 kPoints[] = {{0.1, 0.2, -0.3}, {-0.4, 0.05, 0.2}, {0.3, -0.35, 0.1}, {0, 0, 0}};
} // namespace

TEST(PinholeCamera, CaptureCameraSeesTheSpherePointWhereTheHemisphereMapPutsIt) {
    struct Case {
        Vec3 v, up;
    } cases[] = {{{0, 0, 1}, {0, 1, 0}}, {{0.3, -0.8, 0.5}, {0, 0, 1}}, {{-1, 0.2, 0}, {0, 1, 0}}};
    for (const Case& k : cases) {
        const CameraMatrix m = captureCamera(k.v, k.up);
        const PinholeCamera c = pinholeOfCaptureCamera(m, 128);
        // With 90 degrees the focal length is half the width, here 64 pixels. The map's rim, d =
        // (1, 0, 0), then gives u = 1, the edge of the picture.
        EXPECT_NEAR(c.horizontalFieldOfView(), 3.14159265358979 / 2, 1e-12);
        for (const Vec3& q : kPoints) {
            // The sphere point behind q as seen from the camera, and its map coordinates.
            const Vec3 v = cameraPosition(m);
            const Vec3 dir = normalized({q[0] - v[0], q[1] - v[1], q[2] - v[2]});
            // The ray starts on the unit sphere, so its other crossing is at -2 v · dir. For the
            // origin dir is -v and t is 2, which gives the opposite point -v.
            const double t = -2 * dot(v, dir);
            const Vec3 s{v[0] + t * dir[0], v[1] + t * dir[1], v[2] + t * dir[2]};
            Vec3 d;
            for (int r = 0; r < 3; ++r)
                d[size_t(r)] =
                    m[size_t(r)] * s[0] + m[size_t(4 + r)] * s[1] + m[size_t(8 + r)] * s[2];
            ASSERT_LT(d[2], 0);
            // Seen from the camera at (0, 0, 1), the sphere point has depth 1 - d[2]. The pinhole
            // therefore gives 64 + 64 · d[0] / (1 - d[2]), which is 128 · u. The opposite point, d
            // = (0, 0, -1), lands in the middle at 64.
            const double u = d[0] / 2 / (1 - d[2]) + 0.5, w = d[1] / 2 / (1 - d[2]) + 0.5;
            const auto px = pixelOf(c, q);
            EXPECT_NEAR(px[0], u * 128, 1e-4);
            EXPECT_NEAR(px[1], (1 - w) * 128, 1e-4); // rows bottom-up in the file
        }
    }
}

TEST(PinholeCamera, ViewsRoundTripAndProjectLikeTheirMatrices) {
    ViewCamera camera;
    camera.viewAll();
    camera.orbit(35, -20);
    camera.zoom = 1.7;
    // The pan moves the view off centre, so a conversion that assumed a centred principal point
    // would fail.
    camera.panX = 0.2;
    camera.panY = -0.1;
    for (auto size : {std::array<int, 2>{160, 120}, {90, 200}}) {
        const CameraView view = camera.view(size[0], size[1]);
        const PinholeCamera p = pinholeOfView(view);
        const CameraView back = viewOfPinhole(p);
        // The projection is compared through pixels alone. Its depth terms have no effect on
        // pixelOfView, so a difference there would not show.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(back.modelview[size_t(i)], view.modelview[size_t(i)], 1e-9);
        for (const Vec3& q : kPoints) {
            const auto a = pixelOfView(view, q), b = pixelOf(p, q), c = pixelOfView(back, q);
            EXPECT_NEAR(a[0], b[0], 1e-6);
            EXPECT_NEAR(a[1], b[1], 1e-6);
            EXPECT_NEAR(a[0], c[0], 1e-6);
            EXPECT_NEAR(a[1], c[1], 1e-6);
        }
    }
}

TEST(PinholeCamera, NerfAndColmapFormsGiveTheSamePixels) {
    const PinholeCamera c = pinholeOfCaptureCamera(captureCamera({0.2, 0.9, -0.4}, {0, 0, 1}), 64);
    const PinholeCamera nerf =
        pinholeOfNerfTransform(nerfTransform(c), c.width, c.height, c.fx, c.fy, c.cx, c.cy);
    const ColmapPose pose = colmapPoseOf(c);
    const PinholeCamera colmap =
        pinholeOfColmapPose(pose, c.width, c.height, c.fx, c.fy, c.cx, c.cy);
    const auto& q = pose.quaternion;
    // The quaternion is stored with its scalar part first; (1, 0, 0, 0) gives the identity matrix
    // below.
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (const Vec3& p : kPoints) {
        const auto a = pixelOf(c, p), b = pixelOf(nerf, p), d = pixelOf(colmap, p);
        // COLMAP's own projection: X_cam = R X + t, looking down +z, y down.
        Vec3 e;
        for (int i = 0; i < 3; ++i)
            e[size_t(i)] =
                r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + pose.translation[size_t(i)];
        ASSERT_GT(e[2], 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(a[size_t(i)], b[size_t(i)], 1e-5);
            EXPECT_NEAR(a[size_t(i)], d[size_t(i)], 1e-5);
        }
        // With y down and z forward the row is added without a sign change, unlike in pixelOf.
        EXPECT_NEAR(a[0], c.cx + c.fx * e[0] / e[2], 1e-5);
        EXPECT_NEAR(a[1], c.cy + c.fy * e[1] / e[2], 1e-5);
    }
}

TEST(PinholeCamera, RefusesMatricesThatAreNoRotation) {
    // The matrices are written row by row, with the translation in elements 3, 7 and 11.
    std::array<double, 16> scaled{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 3, 0, 0, 0, 1};
    // Its axes are perpendicular and of unit length, so lengths and angles alone would accept it;
    // the determinant of -1 gives it away.
    std::array<double, 16> mirrored{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1};
    // The rotation part is a valid identity and the NaN sits in the translation, so checking the
    // rotation alone would miss it.
    std::array<double, 16> notFinite{1, 0, 0, NAN, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1};
    for (const auto& m : {scaled, mirrored, notFinite})
        EXPECT_THROW(pinholeOfNerfTransform(m, 8, 8, 4, 4, 4, 4), QException);
    // A zero quaternion has no direction to normalize and stands for no rotation.
    EXPECT_THROW(pinholeOfColmapPose({{0, 0, 0, 0}, {0, 0, 0}}, 8, 8, 4, 4, 4, 4), QException);
}

TEST(SpreadViews, CoverTheSphereWithoutCrowding) {
    // A single view has no neighbour, so for it the count alone is checked. For 50 views the bound
    // below is 2 / sqrt(50), about 0.28 radians or 16 degrees.
    for (int count : {1, 8, 50}) {
        const auto views = evenlySpreadViews(count);
        ASSERT_EQ(views.size(), size_t(count));
        std::vector<Vec3> dirs;
        for (const OrbitAngles& a : views) {
            const double y = a.yaw * 3.14159265358979 / 180, p = a.pitch * 3.14159265358979 / 180;
            // Yaw 0 and pitch 0 give (0, 0, 1). The directions are unit vectors, so their dot
            // product is the cosine of the angle between them; rounding can lift it just above 1,
            // where acos would return NaN.
            dirs.push_back({std::cos(p) * std::sin(y), std::sin(p), std::cos(p) * std::cos(y)});
        }
        // Fibonacci lattices keep neighbours at least about 3 / sqrt(count) radians apart.
        for (size_t i = 0; i < dirs.size(); ++i)
            for (size_t j = i + 1; j < dirs.size(); ++j)
                EXPECT_GT(std::acos(std::min(1.0, dot(dirs[i], dirs[j]))), 2.0 / std::sqrt(count));
    }
}
