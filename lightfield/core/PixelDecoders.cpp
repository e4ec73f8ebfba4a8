/*
 * Turns stored channel values and compressed texture blocks into tightly packed 8-bit channel
 * values. Uncompressed floats and doubles share one template that ends in toByte(). Both LATC
 * entry points run the same block walk and differ only in the signed flag, which decides how a
 * block's palette is built. S3TC data goes through squish into a temporary RGBA buffer, from which
 * the wanted channels are copied. No sizes are checked here, so the caller must supply enough
 * input and output room.
 */
#include "PixelDecoders.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace PixelDecoders {

namespace {

uint8_t toByte(double v) {
    if (!(v > 0.0)) return 0; // also NaN
    if (v >= 1.0) return 255;
    // Rounds to nearest: 0.5 gives 127.5 and so 128. The two tests above keep the product within 0
    // … 255 before the cast.
    return uint8_t(std::lround(v * 255.0));
}

template <class T> void valuesToBytes(const uint8_t* data, uint64_t values, uint8_t* out) {
    for (uint64_t v = 0; v < values; ++v) {
        T value;
        // Copied byte by byte because `data` need not be aligned for T.
        std::memcpy(&value, data + sizeof(T) * v, sizeof(T));
        out[v] = toByte(value);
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
        // The order of the endpoints selects the palette: descending gives six steps between them,
        // otherwise four steps plus the two extremes. Comparing after the clamp makes −127 and
        // −128 equal, which selects the second form.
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
        // Endpoints 200 and 60 give palette[2] = (6 · 200 + 60) / 7 = 180; swapped, it is (4 · 60
        // + 200) / 5 = 88.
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
    // Assembled by shifts, so the result does not depend on the host's byte order, and an index
    // that straddles two bytes, such as texel 5 at bits 15 to 17, needs no special case.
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
                        // Edge blocks are stored whole: at width 5 the second block supplies only
                        // column 4, and its other columns are dropped here.
                        if (x < width && y < height)
                            out[(uint64_t(y) * width + x) * channels + c] = texels[4 * j + i];
                    }
            }
}

} // namespace

void bytes(const uint8_t* data, uint64_t values, uint8_t* out) {
    std::memcpy(out, data, values);
}

void floats(const uint8_t* data, uint64_t values, uint8_t* out) {
    valuesToBytes<float>(data, values, out);
}

void doubles(const uint8_t* data, uint64_t values, uint8_t* out) {
    valuesToBytes<double>(data, values, out);
}

void latcBlocks(const ImageCodes::CompressionFacts&, const uint8_t* data, uint32_t width,
                uint32_t height, int channels, uint8_t* out) {
    decodeLatc(data, width, height, channels, false, out);
}

void signedLatcBlocks(const ImageCodes::CompressionFacts&, const uint8_t* data, uint32_t width,
                      uint32_t height, int channels, uint8_t* out) {
    decodeLatc(data, width, height, channels, true, out);
}

// DXT1/3/5 through squish, which gives RGBA; kept to `channels` of them.
void s3tcBlocks(const ImageCodes::CompressionFacts& code, const uint8_t* data, uint32_t width,
                uint32_t height, int channels, uint8_t* out) {
    const uint64_t pixels = uint64_t(width) * height;
    // squish writes four bytes a pixel whatever `channels` is, so it cannot decode straight into
    // `out`.
    std::vector<uint8_t> rgba(pixels * 4);
    squish::DecompressImage(rgba.data(), int(width), int(height), data, code.squishFlags);
    for (uint64_t p = 0; p < pixels; ++p)
        std::copy_n(rgba.data() + 4 * p, channels, out + p * uint64_t(channels));
}

} // namespace PixelDecoders
