// Depth of field without GL: the eye positions over the lens and the sheared
// camera of one eye position.
#include "ApertureSamples.h"
#include "CMatrix.h"
#include "RefocusCamera.h"
#include "ViewCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Small counts get only the basic checks; balance, reach and spacing are asked from 7 points up,
// and an evenly spread first quarter from 32 up.
TEST(ApertureSamples, SpreadDeterministicallyOverTheDiscFromItsCentre) {
    for (int count : {1, 2, 7, 32, 200}) {
        SCOPED_TRACE(count);
        const std::vector<ApertureSamples::Point> points = ApertureSamples::disc(count);
        ASSERT_EQ(int(points.size()), count);
        EXPECT_EQ(points[0].x, 0.0);
        EXPECT_EQ(points[0].y, 0.0);
        const std::vector<ApertureSamples::Point> again = ApertureSamples::disc(count);
        double sx = 0, sy = 0, farthest = 0;
        for (int i = 0; i < count; ++i) {
            // Compared exactly, since a second call with the same count must repeat the same
            // points in the same order.
            EXPECT_EQ(points[size_t(i)].x, again[size_t(i)].x);
            EXPECT_EQ(points[size_t(i)].y, again[size_t(i)].y);
            const double r = std::hypot(points[size_t(i)].x, points[size_t(i)].y);
            EXPECT_LE(r, 1.0 + 1e-12);
            farthest = std::max(farthest, r);
            sx += points[size_t(i)].x;
            sy += points[size_t(i)].y;
        }
        // One or two points cannot balance: the first sits at the centre, so a second one pulls
        // the mean towards itself.
        if (count < 7) continue;
        // Balanced about the centre, reaching out to the rim, no two points bunched.
        EXPECT_LT(std::hypot(sx, sy) / count, count < 32 ? 0.2 : 0.05);
        EXPECT_GT(farthest, 0.9);
        // The first quarter already reaches across the disc, balanced too.
        double qx = 0, qy = 0, quarterFarthest = 0;
        // Whole-number division: 7 points give a quarter of just one, the centre itself, which is
        // why the checks on it wait for 32 points, a quarter of 8.
        for (int i = 0; i < count / 4; ++i) {
            qx += points[size_t(i)].x;
            qy += points[size_t(i)].y;
            quarterFarthest =
                std::max(quarterFarthest, std::hypot(points[size_t(i)].x, points[size_t(i)].y));
        }
        if (count >= 32) {
            EXPECT_GT(quarterFarthest, 0.9);
            EXPECT_LT(std::hypot(qx, qy) / (count / 4), 0.15);
        }
        double closest = 2.0;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                closest = std::min(closest, std::hypot(points[size_t(i)].x - points[size_t(j)].x,
                                                       points[size_t(i)].y - points[size_t(j)].y));
        // Points sharing a disc evenly each get an area in proportion to 1 / count, so their
        // spacing shrinks with its square root. The bound is about 0.071 for 32 points and 0.028
        // for 200.
        EXPECT_GT(closest, 0.4 / std::sqrt(double(count)));
    }
    EXPECT_TRUE(ApertureSamples::disc(0).empty());
}

// Where a world point lands in normalised device coordinates, and its eye depth.
struct Projected {
    // After the divide z is a normalised depth, not a distance; 0.5 * z + 0.5 turns it into a
    // window depth.
    double x, y, z;
};
// The point needs w = 1, or the translation in the modelview would not apply in full.
Projected project(const CameraView& view, const CVector& point) {
    const CVector eye = CMatrix::fromColumnMajor(view.modelview.data()) * point;
    const CVector clip = CMatrix::fromColumnMajor(view.projection.data()) * eye;
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

// Points are placed by eye depth in the plain view and projected through both cameras, so any
// difference on screen comes from the shift alone.
TEST(RefocusCamera, TheFocalPlaneStaysWhileNearerAndFartherPointsMoveApart) {
    ViewCamera camera;
    camera.sceneRadius = 1.1;
    camera.viewAll();
    camera.zoom = 1.5;
    camera.orbit(30, 20);
    camera.panX = 0.2;
    const CameraView plain = camera.view(160, 120);
    // Set off the orbit distance on purpose of the check: a shear that pivoted about the scene's
    // centre instead of the focal plane would fail.
    const double focus = camera.viewDistance - 0.3;
    const CMatrix toWorld = CMatrix::fromColumnMajor(plain.modelview.data()).getInverse();
    // World points at eye depths: on the focal plane, nearer and farther.
    const auto at = [&](double x, double y, double depth) {
        // The eye looks along −z, so a positive depth becomes a negative z before going back to
        // world space.
        return toWorld * CVector(x, y, -depth, 1);
    };
    const struct { double dx, dy; } shifts[] = {{0.1, 0}, {0, -0.05}, {-0.07, 0.07}};
    for (const auto& s : shifts) {
        SCOPED_TRACE(testing::Message() << s.dx << ", " << s.dy);
        const CameraView shifted = RefocusCamera::shifted(plain, s.dx, s.dy, focus);
        // The eye itself moves by the offset, across the view direction.
        const CVector eye =
            CMatrix::fromColumnMajor(shifted.modelview.data()).getInverse() * CVector(0, 0, 0, 1);
        // The shifted eye's origin, taken to world space and then into the plain eye's space,
        // reads directly as the offset. A z of 0 means the eye has not moved towards the scene.
        const CVector moved = CMatrix::fromColumnMajor(plain.modelview.data()) * eye;
        EXPECT_NEAR(moved[0], s.dx, 1e-12);
        EXPECT_NEAR(moved[1], s.dy, 1e-12);
        EXPECT_NEAR(moved[2], 0.0, 1e-12);
        for (const CVector& p : {at(0.1, -0.2, focus), at(-0.3, 0.25, focus)}) {
            const Projected a = project(plain, p), b = project(shifted, p);
            EXPECT_NEAR(a.x, b.x, 1e-12);
            EXPECT_NEAR(a.y, b.y, 1e-12);
            EXPECT_NEAR(a.z, b.z, 1e-12);
        }
        // Off the plane the picture moves, one way before it and the other behind.
        const Projected nearA = project(plain, at(0, 0, focus - 0.5)),
                        nearB = project(shifted, at(0, 0, focus - 0.5)),
                        farA = project(plain, at(0, 0, focus + 0.5)),
                        farB = project(shifted, at(0, 0, focus + 0.5));
        // The dot product with the shift gives the direction of movement for any shift. An axis
        // point at depth d moves in proportion to 1 / focus − 1 / d, which is negative before the
        // focal plane and positive behind it.
        const double nearMove = (nearB.x - nearA.x) * s.dx + (nearB.y - nearA.y) * s.dy;
        const double farMove = (farB.x - farA.x) * s.dx + (farB.y - farA.y) * s.dy;
        EXPECT_LT(nearMove, -1e-6);
        EXPECT_GT(farMove, 1e-6);
        EXPECT_NEAR(nearB.z, nearA.z, 1e-12);
    }
}

// A round trip: a known distance is projected to a window depth, and eyeDistance has to recover it
// from the projection alone.
TEST(RefocusCamera, WindowDepthGivesTheEyeDistanceBetweenTheClipPlanes) {
    ViewCamera camera;
    camera.viewAll();
    CameraView view = camera.view(100, 100);
    view.modelview = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // points given in eye space
    // The clip planes lie one scene radius before and behind the view distance; the distances
    // tried are just inside each and midway.
    const double n = camera.viewDistance - camera.sceneRadius,
                 f = camera.viewDistance + camera.sceneRadius;
    for (double distance : {n + 0.001, 0.5 * (n + f), f - 0.01}) {
        const Projected p = project(view, CVector(0, 0, -distance, 1));
        const std::optional<double> back =
            RefocusCamera::eyeDistance(view.projection, 0.5 * p.z + 0.5);
        ASSERT_TRUE(back);
        EXPECT_NEAR(*back, distance, 1e-9);
    }
    // A depth of 1 is the far plane, where a cleared depth buffer also stands, so it yields no
    // distance. NaN needs its own case because it compares false with every bound.
    for (double depth : {1.0, 1.5, -0.1, std::nan("")})
        EXPECT_FALSE(RefocusCamera::eyeDistance(view.projection, depth)) << depth;
}

} // namespace
