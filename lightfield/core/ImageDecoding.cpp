#include "ImageDecoding.h"

#include "ImageCodes.h"
#include "LightFieldImageSet.h"
#include "QException.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ImageCodes;

namespace ImageDecoding {

namespace {

[[noreturn]] void fail(const char* message) {
    throw QException(QString::fromLatin1(message));
}

uint64_t storedSize(int channels, uint32_t compression, uint32_t width, uint32_t height,
                    uint32_t dataType) {
    if (channels < 1 || channels > 4) fail("unknown image format!");
    return layoutSize(channels, compression, width, height, dataType);
}

uint8_t toByte(double v) {
    if (!(v > 0.0)) return 0; // also NaN
    if (v >= 1.0) return 255;
    return uint8_t(std::lround(v * 255.0));
}

void decodeUncompressed(const uint8_t* data, uint64_t values, uint32_t dataType, uint8_t* out) {
    switch (dataType) {
    case UnsignedByte:
        std::memcpy(out, data, values);
        return;
    case Float:
        for (uint64_t v = 0; v < values; ++v) {
            float f;
            std::memcpy(&f, data + 4 * v, 4);
            out[v] = toByte(f);
        }
        return;
    case Double:
        for (uint64_t v = 0; v < values; ++v) {
            double d;
            std::memcpy(&d, data + 8 * v, 8);
            out[v] = toByte(d);
        }
        return;
    default:
        throw "unknown data type!";
    }
}

// One 8-byte LATC block (the layout of RGTC/BC4): two endpoints, then sixteen
// 3-bit indices, texel (i, j) of the block at bits 3 (4j + i) of the 48-bit
// little-endian index field. Gives the sixteen texels as 8-bit values.
void decodeChannelBlock(const uint8_t* block, bool isSigned, uint8_t texels[16]) {
    float palette[8];
    if (isSigned) {
        // Signed endpoints: −128 means −127; values −1 … 1 shown as 0 … 255.
        const float a0 = std::max<float>(int8_t(block[0]), -127.0f) / 127.0f;
        const float a1 = std::max<float>(int8_t(block[1]), -127.0f) / 127.0f;
        palette[0] = a0;
        palette[1] = a1;
        if (a0 > a1) {
            for (int k = 1; k < 7; ++k)
                palette[k + 1] = ((7 - k) * a0 + k * a1) / 7.0f;
        } else {
            for (int k = 1; k < 5; ++k)
                palette[k + 1] = ((5 - k) * a0 + k * a1) / 5.0f;
            palette[6] = -1.0f;
            palette[7] = 1.0f;
        }
        for (float& p : palette)
            p = (p + 1.0f) * 127.5f;
    } else {
        const float a0 = block[0], a1 = block[1];
        palette[0] = a0;
        palette[1] = a1;
        if (block[0] > block[1]) {
            for (int k = 1; k < 7; ++k)
                palette[k + 1] = ((7 - k) * a0 + k * a1) / 7.0f;
        } else {
            for (int k = 1; k < 5; ++k)
                palette[k + 1] = ((5 - k) * a0 + k * a1) / 5.0f;
            palette[6] = 0.0f;
            palette[7] = 255.0f;
        }
    }
    uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= uint64_t(block[2 + b]) << (8 * b);
    for (int t = 0; t < 16; ++t)
        texels[t] = uint8_t(std::clamp(std::lround(palette[(bits >> (3 * t)) & 7]), 0L, 255L));
}

// LATC1 (one block per 4 × 4 pixels) or LATC2 (two: luminance, then alpha).
void decodeLatc(const uint8_t* data, uint32_t width, uint32_t height, int channels, bool isSigned,
                uint8_t* out) {
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const uint8_t* block = data;
    uint8_t texels[16];
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx)
            for (int c = 0; c < channels; ++c, block += 8) {
                decodeChannelBlock(block, isSigned, texels);
                for (uint32_t j = 0; j < 4; ++j)
                    for (uint32_t i = 0; i < 4; ++i) {
                        const uint32_t x = 4 * bx + i, y = 4 * by + j;
                        if (x < width && y < height)
                            out[(uint64_t(y) * width + x) * channels + c] = texels[4 * j + i];
                    }
            }
}

// DXT1/3/5 through squish, which gives RGBA; kept to `channels` of them.
void decodeS3tc(const uint8_t* data, uint32_t width, uint32_t height, int channels, int flags,
                uint8_t* out) {
    const uint64_t pixels = uint64_t(width) * height;
    std::vector<uint8_t> rgba(pixels * 4);
    squish::DecompressImage(rgba.data(), int(width), int(height), data, flags);
    for (uint64_t p = 0; p < pixels; ++p)
        std::copy_n(rgba.data() + 4 * p, channels, out + p * uint64_t(channels));
}

} // namespace

std::vector<uint8_t> decodePixels(const uint8_t* data, uint64_t bytes, int channels,
                                  uint32_t compression, uint32_t width, uint32_t height,
                                  uint32_t dataType) {
    const uint64_t needed = storedSize(channels, compression, width, height, dataType);
    // The size limit comes before anything looks at the data, so a huge claim
    // is refused without touching memory.
    if (width == 0 || height == 0) fail("image is empty!");
    if (width > uint32_t(INT32_MAX) / 4 || height > uint32_t(INT32_MAX) / 4 ||
        uint64_t(width) * height > kMaxPixels)
        fail("image too large to decode!");
    if (!data) fail("image data has been released!");
    if (bytes < needed) fail("image data is shorter than its size!");

    std::vector<uint8_t> out(uint64_t(width) * height * uint64_t(channels));
    switch (compression) {
    case Uncompressed:
        decodeUncompressed(data, out.size(), dataType, out.data());
        break;
    case Latc1:
    case Latc2:
        decodeLatc(data, width, height, channels, false, out.data());
        break;
    case SignedLatc1:
    case SignedLatc2:
        decodeLatc(data, width, height, channels, true, out.data());
        break;
    case Dxt1Rgb:
    case Dxt1Rgba:
        decodeS3tc(data, width, height, channels, squish::kDxt1, out.data());
        break;
    case Dxt3:
        decodeS3tc(data, width, height, channels, squish::kDxt3, out.data());
        break;
    case Dxt5:
        decodeS3tc(data, width, height, channels, squish::kDxt5, out.data());
        break;
    default:
        fail("unknown texture compression!"); // storedSize refuses these first
    }
    return out;
}

namespace {
const uint8_t* pixelsOf(const std::vector<LightFieldImageSet::Pixels>& arrays, uint32_t camera,
                        uint32_t imageCount) {
    if (camera >= imageCount || camera >= arrays.size()) fail("no such camera!");
    return arrays[camera].get();
}
} // namespace

DecodedPixels decodeColorPixels(const LightFieldImageSet& set, uint32_t camera) {
    const uint8_t* data = pixelsOf(set.images, camera, set.imageCount);
    uint64_t colorBytes = 0, depthBytes = 0;
    set.computeImageSizes(&colorBytes, &depthBytes);
    const int channels = channelsOf(set.format);
    return {decodePixels(data, colorBytes, channels, set.compression, set.width, set.height,
                         set.dataType),
            set.width, set.height, channels};
}

DecodedPixels decodeDepthPixels(const LightFieldImageSet& set, uint32_t camera) {
    if (!set.hasDepthPlane()) fail("image set has no depth planes!");
    const uint8_t* data = pixelsOf(set.depthImages, camera, set.imageCount);
    uint64_t colorBytes = 0, depthBytes = 0;
    set.computeImageSizes(&colorBytes, &depthBytes);
    return {decodePixels(data, depthBytes, 1, set.depthCompression, set.depthWidth, set.depthHeight,
                         set.depthDataType),
            set.depthWidth, set.depthHeight, 1};
}

} // namespace ImageDecoding
