// Image byte sizes from the format, compression and data type codes.
#include "ImageCodes.h"
#include "LightFieldFixtures.h"
#include "LightFieldImageSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct SizeCase {
    uint32_t format, width, height, compression, dataType;
    uint64_t colorBytes;
    const char* refusal; // null when accepted
};

const SizeCase kSizes[] = {
    {3, 5, 5, 259, 1, 32, nullptr}, // DXT1 RGB: 2 × 2 blocks of 8 bytes
    {3, 4, 4, 259, 1, 8, nullptr},
    {3, 0, 0, 259, 1, 0, nullptr},
    {5, 8, 8, 517, 1, 64, nullptr}, // LATC2: 16 bytes per block
    {5, 8, 8, 257, 1, 0, "unsuitable texture compression for LUMINANCE_ALPHA data!"},
    {1, 8, 8, 259, 1, 0, "unsuitable texture compression for LUMINANCE data!"},
    {3, 8, 8, 1287, 1, 0, "unsuitable texture compression for RGB data!"},
    {7, 8, 8, 259, 1, 0, "unsuitable texture compression for RGBA data!"},
    {7, 5, 3, 1287, 1, 32, nullptr},          // DXT5: 2 × 1 blocks of 16 bytes
    {1, 3, 2, 265, 1, 8, nullptr},            // signed LATC1
    {3, 5, 3, 1, 2, 45, nullptr},             // uncompressed bytes: w × h × 3
    {7, 2, 2, 1, 16, 64, nullptr},            // floats
    {5, 2, 2, 1, 17, 64, nullptr},            // doubles, two channels
    {1, 4, 4, 1, 1, 0, "unknown data type!"}, // data type 1 only for compressed images
    {1, 4, 4, 257, 1, 8, nullptr},            // … which take it
    {1, 4, 4, 1, 3, 0, "unknown data type!"},
    {0, 4, 4, 1, 2, 0, "image format unspecified!"},
    {9, 4, 4, 1, 2, 0, "unknown image format!"},
    {19, 2, 2, 1, 2, 16, nullptr}, // RGBA that is its own depth
    // Sizes that do not fit 32 bits keep their value instead of wrapping.
    {7, 65536, 65536, 1, 16, uint64_t(65536) * 65536 * 4 * 4, nullptr},
};

TEST(ImageCodesTest, SizesAndRefusals) {
    for (const SizeCase& c : kSizes) {
        LightFieldImageSet set;
        set.format = c.format;
        set.width = c.width;
        set.height = c.height;
        set.compression = c.compression;
        set.dataType = c.dataType;
        const std::string what = "format " + std::to_string(c.format) + ", " +
                                 std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 ", compression " + std::to_string(c.compression) + ", data type " +
                                 std::to_string(c.dataType);
        uint64_t color = 1, depth = 1;
        try {
            set.computeImageSizes(&color, &depth);
            EXPECT_EQ(c.refusal, nullptr) << what << " must be refused";
            EXPECT_EQ(color, c.colorBytes) << what;
            EXPECT_EQ(depth, 0u) << what;
        } catch (const char* message) {
            ASSERT_NE(c.refusal, nullptr) << what << " refused with " << message;
            EXPECT_STREQ(message, c.refusal) << what;
        }
    }
}

TEST(ImageCodesTest, DepthPlaneHasItsOwnLuminanceSize) {
    LightFieldImageSet set; // 4 × 4 RGB bytes, a 3 × 2 float depth plane
    fixtures::describeSet(set, {35, 4, 4, 1, 2, 3, 2, 1, 16});
    uint64_t color = 0, depth = 0;
    set.computeImageSizes(&color, &depth);
    EXPECT_EQ(color, 48u);
    EXPECT_EQ(depth, 24u);
    set.depthCompression = 259; // RGB compression on a luminance plane
    EXPECT_THROW(set.computeImageSizes(&color, &depth), const char*);
}

// Each compressed code belongs to one channel layout, with its block size; the
// other three layouts refuse it with their own message. A 5 × 3 image is 2 × 1
// blocks.
TEST(ImageCodesTest, EachCompressionCodeTakesItsOwnLayoutOnly) {
    using Size = uint64_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    const struct {
        Size size;
        const char* refusal;
    } layouts[] = {
        {ImageCodes::luminanceSize, "unsuitable texture compression for LUMINANCE data!"},
        {ImageCodes::luminanceAlphaSize,
         "unsuitable texture compression for LUMINANCE_ALPHA data!"},
        {ImageCodes::rgbSize, "unsuitable texture compression for RGB data!"},
        {ImageCodes::rgbaSize, "unsuitable texture compression for RGBA data!"},
    };
    const struct {
        uint32_t code;
        int layout; // index into layouts
        uint64_t blockBytes;
    } codes[] = {{257, 0, 8}, {265, 0, 8}, {517, 1, 16}, {525, 1, 16},
                 {259, 2, 8}, {263, 3, 8}, {775, 3, 16}, {1287, 3, 16}};
    for (const auto& c : codes)
        for (int l = 0; l < 4; ++l) {
            const std::string what =
                "code " + std::to_string(c.code) + ", layout " + std::to_string(l);
            try {
                const uint64_t bytes = layouts[l].size(c.code, 5, 3, 1);
                EXPECT_EQ(l, c.layout) << what << " must be refused";
                EXPECT_EQ(bytes, 2 * c.blockBytes) << what;
            } catch (const char* message) {
                EXPECT_NE(l, c.layout) << what << " refused with " << message;
                EXPECT_STREQ(message, layouts[l].refusal) << what;
            }
        }
}

} // namespace
