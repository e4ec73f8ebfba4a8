#pragma once

#include <cstdint>
#include <vector>

class LightFieldImageSet;

// Turns one stored image of a light field into 8-bit pixels for looking at
// (DecodedImage.h makes pictures of them):
// uncompressed bytes as they are, floats and doubles mapped from 0 … 1 to
// 0 … 255 (clamped; NaN gives 0), S3TC and LATC blocks decoded. Signed LATC
// values are mapped from −1 … 1 to 0 … 255.
//
// Row order: row 0 of the stored image becomes the first row in memory (the
// picture's scan line 0, the top of a saved picture). Row 0 is texture
// coordinate t = 0, which OpenGL shows at the bottom; the decoder keeps the
// file's order so that an extracted picture shows exactly the file's rows.
//
// Failures are QException with a short message; codes the layout does not take
// are refused with the size computation's plain text messages.
namespace ImageDecoding {

// Largest image decoded, in pixels (the decoded picture has up to 4 bytes a
// pixel, so this bounds it to 1 GiB whatever the file claims).
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Decodes `bytes` of image data with `channels` (1 luminance, 2 luminance-alpha,
// 3 RGB, 4 RGBA) into tightly packed 8-bit rows with the same channels.
std::vector<uint8_t> decodePixels(const uint8_t* data, uint64_t bytes, int channels,
                                  uint32_t compression, uint32_t width, uint32_t height,
                                  uint32_t dataType);

// A decoded image: tightly packed 8-bit rows of `channels` bytes a pixel.
struct DecodedPixels {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
};

// Colour image or depth plane (one channel) of one camera of an image set whose
// pixel arrays are still in memory.
DecodedPixels decodeColorPixels(const LightFieldImageSet& set, uint32_t camera);
DecodedPixels decodeDepthPixels(const LightFieldImageSet& set, uint32_t camera);

} // namespace ImageDecoding
