// The tables from which the single draw's fragment stage finds a level's
// triangle: neighbours across every edge, and a start map whose every cell
// names a triangle toward it, on closed levels and on a level with holes.
#include "CameraSphere.h"
#include "LevelWalkTable.h"
#include "LightFieldLOD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using Vec = std::array<double, 3>;

double side(const Vec& d, const Vec& a, const Vec& b) {
    return d[0] * (a[1] * b[2] - a[2] * b[1]) + d[1] * (a[2] * b[0] - a[0] * b[2]) +
           d[2] * (a[0] * b[1] - a[1] * b[0]);
}

struct WalkCase {
    const char* name;
    int subdivisions;
    std::vector<uint32_t> dropped;    // triangles left out of the drawn ones
    bool southernHalfDropped = false; // a mesh over one hemisphere, as some rigs capture
};

class LevelWalkTableTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(LevelWalkTableTest, NeighboursShareEdgesAndEveryStartCellNamesATriangleTowardIt) {
    const WalkCase& c = GetParam();
    const CameraSphere sphere(c.subdivisions);
    std::vector<Vec> positions;
    for (const Vec3& p : sphere.positions())
        positions.push_back({p.x, p.y, p.z});
    LightFieldLOD lod;
    lod.indices = sphere.levels().back();
    lod.indexCount = uint32_t(lod.indices.size());
    for (uint32_t t = 0; t < lod.indexCount / 3; ++t)
        if (std::find(c.dropped.begin(), c.dropped.end(), t) == c.dropped.end() &&
            !(c.southernHalfDropped &&
              sphere.positions()[size_t(lod.indices[3 * t])].z +
                      sphere.positions()[size_t(lod.indices[3 * t + 1])].z +
                      sphere.positions()[size_t(lod.indices[3 * t + 2])].z <
                  0))
            lod.validTriangles.push_back(t);
    const LevelWalkTable table(lod, positions);
    ASSERT_EQ(table.triangleCount(), lod.validTriangles.size());

    size_t open = 0;
    for (size_t t = 0; t < table.triangleCount(); ++t)
        for (size_t k = 0; k < 3; ++k) {
            const int32_t n = table.neighbours(t)[k];
            if (n < 0) {
                ++open;
                continue;
            }
            // The neighbour holds the edge facing corner k the other way round.
            const int32_t from = table.cameras(t)[(k + 1) % 3], to = table.cameras(t)[(k + 2) % 3];
            const auto& other = table.cameras(size_t(n));
            bool shared = false;
            for (size_t j = 0; j < 3; ++j)
                shared |= other[(j + 1) % 3] == to && other[(j + 2) % 3] == from &&
                          table.neighbours(size_t(n))[j] == int32_t(t);
            EXPECT_TRUE(shared) << "triangle " << t << " edge " << k;
        }
    // Each dropped triangle leaves its three edges without a neighbour.
    if (c.southernHalfDropped)
        EXPECT_GT(open, 0u);
    else
        EXPECT_EQ(open, 3 * c.dropped.size());

    size_t outside = 0;
    for (int y = 0; y < LevelWalkTable::kSeedHeight; ++y)
        for (int x = 0; x < LevelWalkTable::kSeedWidth; ++x) {
            const float seed =
                table.seedTexels()[size_t(y) * LevelWalkTable::kSeedWidth + size_t(x)];
            ASSERT_GE(seed, 0.0f);
            ASSERT_LT(size_t(seed), table.triangleCount());
            const Vec d = LevelWalkTable::seedDirection(x, y);
            const auto& cams = table.cameras(size_t(seed));
            const auto holds = [&](const std::array<int32_t, 3>& corners) {
                double least = 1.0;
                for (size_t k = 0; k < 3; ++k)
                    least = std::min(least, side(d, positions[size_t(corners[(k + 1) % 3])],
                                                 positions[size_t(corners[(k + 2) % 3])]));
                return least >= -1e-12;
            };
            if (holds(cams)) continue;
            ++outside;
            // A cell may name a triangle that does not hold it only where none does.
            for (size_t t = 0; t < table.triangleCount(); ++t)
                ASSERT_FALSE(holds(table.cameras(t)))
                    << "cell " << x << ", " << y << " names " << seed << ", not " << t;
        }
    // Only directions toward a hole lie outside their triangle's cone.
    if (c.dropped.empty() && !c.southernHalfDropped)
        EXPECT_EQ(outside, 0u);
    else
        EXPECT_GT(outside, 0u);
}

const WalkCase kWalkCases[] = {
    {"icosahedron", 0, {}},
    {"level2", 2, {}},
    {"level4", 4, {}},
    {"level2_with_holes", 2, {0, 77, 150}},
    {"level2_northern_hemisphere", 2, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Levels, LevelWalkTableTest, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
