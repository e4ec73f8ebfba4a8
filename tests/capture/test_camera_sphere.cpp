// The camera sphere and the hemisphere projection: counts, winding, camera
// matrices, and the projection's inverse against its forward lookup.
#include "CameraSphere.h"
#include "HemisphereProjection.h"
#include "QException.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

// Each parameterized run builds one subdivided sphere and checks, in turn, its triangle levels,
// its camera matrices and the parameterization it fills in. The projection tests then take camera
// matrices from the same class and send image coordinates out to the unit sphere and back. The
// matrix checks matter to both halves, because the projection relies on a pure rotation with the
// camera on its own +z axis. No state is shared between tests.
struct SphereCase {
    int subdivisions;
    size_t cameras;
};

// The fixture holds nothing; the test builds its sphere from the parameter.
class CameraSphereTest : public ::testing::TestWithParam<SphereCase> {};

TEST_P(CameraSphereTest, CountsWindingAndMatrices) {
    const SphereCase c = GetParam();
    const CameraSphere sphere(c.subdivisions);
    ASSERT_EQ(sphere.positions().size(), c.cameras);
    ASSERT_EQ(sphere.levels().size(), size_t(c.subdivisions + 1));

    // Vertices of level k are the first 10 · 4^k + 2; later levels keep them.
    size_t levelCameras = 12;
    // An ASSERT on the sizes stops the test before any index is used to read positions.
    for (size_t k = 0; k < sphere.levels().size(); ++k) {
        const std::vector<int32_t>& level = sphere.levels()[k];
        // Three indices for each of 20 · 4^k triangles: 60 at level 0, 240 at level 1, 960 at
        // level 2.
        ASSERT_EQ(level.size(), 60u << (2 * k)) << "level " << k;
        std::map<std::pair<int32_t, int32_t>, int> directedEdges;
        for (size_t t = 0; t < level.size(); t += 3) {
            for (int i = 0; i < 3; ++i) {
                ASSERT_GE(level[t + i], 0);
                // The bound is the level's own vertex count, not the sphere's total, so a coarse
                // level that refers to a vertex added later fails here.
                ASSERT_LT(size_t(level[t + i]), levelCameras) << "level " << k;
                ++directedEdges[{level[t + i], level[t + (i + 1) % 3]}];
            }
            const Vec3& a = sphere.positions()[level[t]];
            const Vec3& b = sphere.positions()[level[t + 1]];
            const Vec3& cc = sphere.positions()[level[t + 2]];
            // The normal must point the same way as the sum of the corners, which is away from the
            // origin: triangles run counter-clockwise seen from outside.
            EXPECT_GT(dot(cross(b - a, cc - a), a + b + cc), 0.0)
                << "triangle " << t / 3 << " of level " << k;
        }
        // A closed, consistently wound surface: each edge once in each direction.
        for (const auto& [edge, count] : directedEdges) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u);
        }
        // From 10 · 4^k + 2 to the next level's count: 12 · 4 − 6 = 42, then 42 · 4 − 6 = 162.
        levelCameras = levelCameras * 4 - 6;
    }

    for (const Vec3& p : sphere.positions()) {
        EXPECT_NEAR(p.length(), 1.0, 1e-12);
        const CameraMatrix m = CameraSphere::cameraMatrix(p);
        // The matrix is stored by columns, so a row of its rotation part is every fourth element.
        const Vec3 rows[3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(dot(rows[i], rows[j]), i == j ? 1.0 : 0.0, 1e-6);
        EXPECT_NEAR(dot(cross(rows[0], rows[1]), rows[2]), 1.0, 1e-6); // a rotation, not a mirror
        // In its own space the camera sits at (0, 0, 1), so it looks along −z towards the origin.
        const Vec3 d = HemisphereProjection::toCamera(m, p);
        EXPECT_NEAR(d.x, 0.0, 1e-6);
        EXPECT_NEAR(d.y, 0.0, 1e-6);
        EXPECT_NEAR(d.z, 1.0, 1e-6);
        // Elements 12 to 14 are the translation and 3, 7 and 11 the bottom row; both must be
        // exactly zero, leaving a rotation alone.
        for (int k : {3, 7, 11, 12, 13, 14})
            EXPECT_EQ(m[k], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
    }

    LightFieldParameterization parameterization;
    sphere.fill(parameterization);
    EXPECT_EQ(parameterization.type, 1);
    EXPECT_EQ(parameterization.cameraCount, c.cameras);
    EXPECT_EQ(parameterization.lodCount, c.subdivisions + 1);
    // The last level of detail is the finest, with one entry per triangle: 20 at no subdivision,
    // 5120 at four.
    EXPECT_EQ(parameterization.lods.back()->validTriangles.size(), 20u << (2 * c.subdivisions));
}

INSTANTIATE_TEST_SUITE_P(Levels, CameraSphereTest,
                         ::testing::Values(SphereCase{0, 12}, SphereCase{1, 42}, SphereCase{2, 162},
                                           SphereCase{3, 642}, SphereCase{4, 2562}),
                         [](const auto& info) {
                             return "subdivisions_" + std::to_string(info.param.subdivisions);
                         });

TEST(CameraSphere, RefusesSubdivisionsOutsideZeroToFour) {
    EXPECT_THROW(CameraSphere(-1), QException);
    EXPECT_THROW(CameraSphere(5), QException);
}

TEST(HemisphereProjection, InverseAgreesWithTheLookup) {
    // Cameras of every orientation, the poles (0, ±1, 0) among them.
    const CameraSphere sphere(1);
    for (const Vec3& p : sphere.positions()) {
        const CameraMatrix m = CameraSphere::cameraMatrix(p);
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j) {
                // The grid runs from 0.005 to 0.995 and meets the centre 0.5 at step 20, while its
                // corners fall outside the image disc.
                const HemisphereProjection::TexCoord coord{0.005 + i * 0.02475,
                                                           0.005 + j * 0.02475};
                Vec3 s;
                // The image is a disc of radius 0.5. No grid point lies on its rim (the nearest
                // squared distances are 405 and 409 steps against 408.1), so rounding can't flip
                // the strict comparison.
                const bool inside =
                    (coord.u - 0.5) * (coord.u - 0.5) + (coord.w - 0.5) * (coord.w - 0.5) < 0.25;
                ASSERT_EQ(HemisphereProjection::unproject(m, coord, &s), inside);
                if (!inside) continue;
                EXPECT_NEAR(s.length(), 1.0, 1e-6);
                HemisphereProjection::TexCoord back;
                ASSERT_TRUE(HemisphereProjection::project(m, s, &back));
                EXPECT_NEAR(back.u, coord.u, 1e-6);
                EXPECT_NEAR(back.w, coord.w, 1e-6);
            }
        // The image centre looks through the origin at the opposite point; the
        // camera's own half of the sphere is not in its image.
        Vec3 centre;
        ASSERT_TRUE(HemisphereProjection::unproject(m, {0.5, 0.5}, &centre));
        EXPECT_NEAR((centre + p).length(), 0.0, 1e-6);
        HemisphereProjection::TexCoord unused;
        EXPECT_FALSE(HemisphereProjection::project(m, p, &unused));
    }
}

TEST(HemisphereProjection, PixelCentresAndImageOrientation) {
    // Width and height differ so that swapping them would show.
    const auto first = HemisphereProjection::pixelCentre(0, 0, 64, 32);
    EXPECT_DOUBLE_EQ(first.u, 0.5 / 64);
    EXPECT_DOUBLE_EQ(first.w, 0.5 / 32);
    // Camera x and y grow with u and w: row 0 (w near 0) sees the camera's −y side.
    const CameraMatrix m = CameraSphere::cameraMatrix(Vec3(0, 0, 1));
    Vec3 s;
    ASSERT_TRUE(HemisphereProjection::unproject(m, {0.5, 0.1}, &s));
    EXPECT_LT(HemisphereProjection::toCamera(m, s).y, 0.0);
    ASSERT_TRUE(HemisphereProjection::unproject(m, {0.9, 0.5}, &s));
    EXPECT_GT(HemisphereProjection::toCamera(m, s).x, 0.0);
}

} // namespace
