// Which pixels of a plain view anti-aliasing at edges refines: silhouettes,
// depth jumps and partly covered pixels, and rectangles that cover them all.
#include "EdgeMask.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// A perspective projection with near 1 and far 10.
const std::array<double, 16> kProjection = {1, 0, 0,         0,  0, 1, 0,         0,
                                            0, 0, -11.0 / 9, -1, 0, 0, -20.0 / 9, 0};

// The window depth of a point at eye distance d under kProjection.
float windowDepth(double d) {
    const double ndc = (-kProjection[10] * d + kProjection[14]) / d;
    return float(0.5 * ndc + 0.5);
}

struct Picture {
    int width, height;
    std::vector<std::uint8_t> rgba;
    std::vector<float> depth;
    Picture(int w, int h)
        : width(w), height(h), rgba(4 * size_t(w * h), 0), depth(size_t(w * h), 1) {}
    void set(int x, int y, double distance, std::uint8_t alpha = 255) {
        depth[size_t(y * width + x)] = windowDepth(distance);
        rgba[4 * size_t(y * width + x) + 3] = alpha;
    }
};

TEST(EdgeMask, MarksSilhouettesDepthJumpsAndPartlyCoveredPixelsOnly) {
    // A 20 × 20 view: an object square at distance 3 over x, y in [4, 15], a
    // nearer square at 2 over [8, 11] on it, a flat slope that changes by 1 %
    // a pixel over the rest, and one partly covered pixel inside.
    Picture p(24, 20);
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x)
            p.set(x, y, x >= 8 && x < 12 && y >= 8 && y < 12 ? 2.0 : 3.0);
    for (int y = 2; y < 18; ++y)
        for (int x = 18; x < 24; ++x)
            p.set(x, y, 4.0 * (1 + 0.01 * (x - 18)));
    p.set(5, 13, 3.0, 128);
    EdgeMask mask;
    mask.update(p.rgba.data(), p.depth.data(), p.width, p.height, kProjection);
    const struct {
        int x, y;
        bool edge;
        const char* what;
    } cases[] = {
        {3, 10, true, "background beside the object"},   {4, 10, true, "object beside background"},
        {2, 10, false, "background two pixels away"},    {6, 10, false, "inside the square"},
        {7, 9, true, "beside the nearer square"},        {8, 9, true, "on the nearer square's rim"},
        {9, 9, false, "inside the nearer square"},       {5, 13, true, "partly covered"},
        {6, 13, false, "beside the partly covered one"}, {20, 10, false, "a slope, no jump"},
        {17, 10, true, "background before the slope"},   {0, 0, false, "background"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask.isEdge(c.x, c.y), c.edge) << c.what << " at " << c.x << ", " << c.y;
    // Every edge pixel lies in a rectangle, and the rectangles do not overlap.
    std::vector<int> covered(size_t(p.width * p.height), 0);
    for (const EdgeMask::Rect& r : mask.rects())
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                ASSERT_TRUE(x >= 0 && y >= 0 && x < p.width && y < p.height);
                ++covered[size_t(y * p.width + x)];
            }
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            EXPECT_LE(covered[size_t(y * p.width + x)], 1) << x << ", " << y;
            if (mask.isEdge(x, y)) {
                EXPECT_EQ(covered[size_t(y * p.width + x)], 1) << x << ", " << y;
            }
        }
}

TEST(EdgeMask, AllBackgroundOrEmptyHasNoRectangles) {
    Picture p(8, 8);
    EdgeMask mask;
    mask.update(p.rgba.data(), p.depth.data(), p.width, p.height, kProjection);
    EXPECT_EQ(mask.edgePixels(), 0);
    EXPECT_TRUE(mask.rects().empty());
    mask.update(nullptr, nullptr, 0, 0, kProjection);
    EXPECT_TRUE(mask.rects().empty());
}

} // namespace
