// The fraction t the light field stores against the depths other tools read.
#include "CaptureDepth.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CaptureDepth, FractionRangeAndZDepthDescribeOnePoint) {
    // A camera at +z looking at the origin; points at known places in its view.
    const std::array<double, 3> v{0, 0, 1};
    struct Case {
        std::array<double, 3> point;
        double x, y; // where the point lands in a 100-pixel image
    } cases[] = {
        {{0, 0, 0}, 50, 50}, {{0.25, 0, 0}, 62.5, 50}, {{0, -0.2, -0.5}, 50, 50 + 100.0 / 15}};
    for (const Case& c : cases) {
        const double t = CaptureDepth::fractionOfPoint(v, c.point);
        const double cosine = CaptureDepth::cosineToAxis(c.x, c.y, 100);
        const double dx = c.point[0] - v[0], dy = c.point[1] - v[1], dz = c.point[2] - v[2];
        EXPECT_NEAR(CaptureDepth::rangeOfFraction(t, cosine),
                    std::sqrt(dx * dx + dy * dy + dz * dz), 1e-9);
        EXPECT_NEAR(CaptureDepth::zDepthOfFraction(t, cosine), -dz, 1e-9);
    }
    EXPECT_NEAR(CaptureDepth::fractionOfPoint(v, {0, 0, -1}), 1.0, 1e-12); // the sphere's far side
    EXPECT_LT(CaptureDepth::fractionOfPoint(v, {0, 0, 2}), 0.0);           // behind the camera
}
