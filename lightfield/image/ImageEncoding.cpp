#include "ImageEncoding.h"

#include <squish.h>

#include <algorithm>

namespace ImageEncoding {

namespace {

// squish takes RGBA pixels: spread `channels` bytes a pixel into RGBA, the
// missing channels set as `fill` says, and compress with `flags`.
template <typename Fill>
std::vector<uint8_t> compress(const uint8_t* pixels, uint32_t width, uint32_t height, int channels,
                              int flags, Fill fill) {
    const uint64_t count = uint64_t(width) * height;
    std::vector<uint8_t> rgba(count * 4);
    for (uint64_t p = 0; p < count; ++p)
        fill(pixels + p * channels, rgba.data() + p * 4);
    std::vector<uint8_t> blocks(
        size_t(squish::GetStorageRequirements(int(width), int(height), flags)));
    if (count > 0)
        squish::CompressImage(rgba.data(), int(width), int(height), blocks.data(), flags);
    return blocks;
}

} // namespace

std::vector<uint8_t> encodeDxt1(const uint8_t* rgb, uint32_t width, uint32_t height) {
    return compress(rgb, width, height, 3, squish::kDxt1 | squish::kColourIterativeClusterFit,
                    [](const uint8_t* in, uint8_t* out) {
                        out[0] = in[0];
                        out[1] = in[1];
                        out[2] = in[2];
                        out[3] = 255;
                    });
}

std::vector<uint8_t> encodeDxt5(const uint8_t* rgba, uint32_t width, uint32_t height) {
    return compress(rgba, width, height, 4, squish::kDxt5 | squish::kColourIterativeClusterFit,
                    [](const uint8_t* in, uint8_t* out) {
                        for (int c = 0; c < 4; ++c)
                            out[c] = in[c];
                    });
}

// squish's BC4 and BC5 take the red (and green) channel; they are the block
// layouts of LATC1 and LATC2, with luminance for red and alpha for green.
std::vector<uint8_t> encodeLatc1(const uint8_t* luminance, uint32_t width, uint32_t height) {
    return compress(luminance, width, height, 1, squish::kBc4, [](const uint8_t* in, uint8_t* out) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
    });
}

std::vector<uint8_t> encodeLatc2(const uint8_t* luminanceAlpha, uint32_t width, uint32_t height) {
    return compress(luminanceAlpha, width, height, 2, squish::kBc5,
                    [](const uint8_t* in, uint8_t* out) {
                        out[0] = in[0];
                        out[1] = in[1];
                        out[2] = 0;
                        out[3] = 255;
                    });
}

namespace {
// Copies scan lines into tightly packed rows (QImage pads lines to 4 bytes).
std::vector<uint8_t> packedRows(const QImage& image, int bytesPerPixel) {
    const size_t row = size_t(image.width()) * bytesPerPixel;
    std::vector<uint8_t> packed(row * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), row, packed.data() + row * size_t(y));
    return packed;
}
} // namespace

std::vector<uint8_t> encodeDxt1(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return encodeDxt1(packedRows(rgb, 3).data(), uint32_t(rgb.width()), uint32_t(rgb.height()));
}

std::vector<uint8_t> encodeDxt5(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return encodeDxt5(packedRows(rgba, 4).data(), uint32_t(rgba.width()), uint32_t(rgba.height()));
}

} // namespace ImageEncoding
