// The nearest-depth mip chains of depth maps: what the ray caster's empty-space
// skipping may rely on, and that GL gets the chain at the stored precision.
#include "DepthPyramid.h"
#include "GLTestSupport.h"
#include "LightFieldImageSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct Size {
    uint32_t width, height;
};

// Square, odd, one-row and wide maps: every way the halving rounds down.
const Size kSizes[] = {{8, 8}, {5, 3}, {7, 1}, {13, 6}, {1, 1}};

// A lookup of level L at any point bounds the map over every base texel within
// one texel of level L of that point, in both directions.
template <class T> void expectBoundsAround(const std::vector<T>& base, const Size& size) {
    const DepthPyramid<T> pyramid(base, size.width, size.height);
    const auto& levels = pyramid.levels();
    ASSERT_EQ(levels[0].values, base);
    EXPECT_EQ(levels.back().width * levels.back().height, 1u);
    for (size_t l = 1; l < levels.size(); ++l) {
        const auto& level = levels[l];
        // Points on a fine grid across the map.
        for (int py = 0; py < 4 * int(size.height); ++py)
            for (int px = 0; px < 4 * int(size.width); ++px) {
                const double u = (px + 0.5) / (4.0 * size.width),
                             v = (py + 0.5) / (4.0 * size.height);
                const uint32_t tx = std::min(level.width - 1, uint32_t(u * level.width));
                const uint32_t ty = std::min(level.height - 1, uint32_t(v * level.height));
                const T bound = level.values[size_t(ty) * level.width + tx];
                for (uint32_t y = 0; y < size.height; ++y)
                    for (uint32_t x = 0; x < size.width; ++x) {
                        const double cu = (x + 0.5) / size.width, cv = (y + 0.5) / size.height;
                        if (std::abs(cu - u) > 1.0 / level.width ||
                            std::abs(cv - v) > 1.0 / level.height)
                            continue;
                        ASSERT_LE(bound, base[size_t(y) * size.width + x])
                            << "level " << l << " at (" << u << ", " << v << "), texel " << x
                            << ", " << y;
                    }
            }
    }
}

TEST(DepthPyramidTest, EveryLevelBoundsTheMapAroundEachPoint) {
    std::mt19937 random(7);
    for (const Size& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        std::vector<uint8_t> bytes(size_t(size.width) * size.height);
        std::vector<float> floats(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = uint8_t(random() % 256);
            floats[i] = float(random() % 100000) / 100000.0f;
        }
        expectBoundsAround(bytes, size);
        expectBoundsAround(floats, size);
    }
}

class DepthTextureTest : public ::testing::Test {
protected:
    gltest::GLWindow window;
};

TEST_F(DepthTextureTest, FloatDepthArrivesAsStoredWithItsChain) {
    LightFieldImageSet set;
    set.format = 35;
    set.width = set.height = 1;
    set.depthWidth = 4;
    set.depthHeight = 2;
    set.compression = set.depthCompression = 1;
    set.dataType = 2;
    set.depthDataType = 16;
    set.imageCount = 1;
    set.images.emplace_back(new uint8_t[3]());
    // Depths that 8 bits would not tell apart.
    const float depths[8] = {0.5f, 0.5001f, 0.5002f, 0.5003f, 0.9f, 0.25001f, 0.7f, 0.8f};
    set.depthImages.emplace_back(new uint8_t[sizeof depths]);
    std::memcpy(set.depthImages[0].get(), depths, sizeof depths);
    set.createTextures();
    glBindTexture(GL_TEXTURE_2D, set.depthTextures[0]);
    float level0[8] = {}, level1[2] = {}, level2 = 0;
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, level0);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RED, GL_FLOAT, level1);
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RED, GL_FLOAT, &level2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(level0[i], depths[i]) << i;
    // Level 1 is 2 × 1, each texel the nearest of its 2 × 2 and the neighbour's.
    EXPECT_EQ(level1[0], 0.25001f);
    EXPECT_EQ(level1[1], 0.25001f);
    EXPECT_EQ(level2, 0.25001f);
    GLint maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 2);
}

} // namespace
