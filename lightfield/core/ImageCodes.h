#pragma once

#include <cstdint>

// The codes that describe the images of a light field, and the byte sizes they
// give. Sizes are 64-bit, so no width × height × channels × bytes can wrap.
// Refusals are thrown as plain text exceptions (const char*).
namespace ImageCodes {

// Format code bits: the low three bits give the channels; 0x10 makes the colour
// image serve as depth texture too; 0x20 adds a separate depth plane per camera.
constexpr uint32_t kColorIsDepth = 0x10;
constexpr uint32_t kDepthPlane = 0x20;

enum DataType : uint32_t { CompressedOnly = 1, UnsignedByte = 2, Float = 16, Double = 17 };

enum Compression : uint32_t {
    Uncompressed = 1,
    Latc1 = 257,
    SignedLatc1 = 265,
    Dxt1Rgb = 259,
    Dxt1Rgba = 263,
    Dxt3 = 775,
    Dxt5 = 1287,
    Latc2 = 517,
    SignedLatc2 = 525,
};

// Bytes per channel: 2 → 1, 16 → 4, 17 → 8; others throw "unknown data type!".
uint64_t dataTypeSize(uint32_t dataType);

// Byte size of one image of that channel layout. Uncompressed: w × h × channels ×
// bytes per channel; compressed: 4 × 4 blocks (partial blocks count whole) ×
// bytes per block. A compression code the layout does not take throws its
// message; it is tested before the data type.
uint64_t luminanceSize(uint32_t compression, uint32_t width, uint32_t height, uint32_t dataType);
uint64_t rgbSize(uint32_t compression, uint32_t width, uint32_t height, uint32_t dataType);
uint64_t luminanceAlphaSize(uint32_t compression, uint32_t width, uint32_t height,
                            uint32_t dataType);
uint64_t rgbaSize(uint32_t compression, uint32_t width, uint32_t height, uint32_t dataType);

// What a format code says about the images of a set.
struct FormatFacts {
    uint32_t code;
    int channels;      // of the colour image: 1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA
    bool depthPlane;   // a separate depth plane per camera (bit 0x20)
    bool colorIsDepth; // the colour image is uploaded a second time as depth texture (bit 0x10)
    const char* name;
};

// The facts of a format code; null for 0 (unspecified) and every code that
// names no layout.
const FormatFacts* formatFacts(uint32_t format);

// Channels of the colour image of a format code (1, 2, 3 or 4); 0 for codes
// that name no layout.
int channelsOf(uint32_t format);

// Byte size of one image with `channels` (1 to 4, as in FormatFacts) through
// the layout function of that channel layout; other counts throw "unknown image format!".
uint64_t layoutSize(int channels, uint32_t compression, uint32_t width, uint32_t height,
                    uint32_t dataType);

// Bytes per 4 × 4 block of a compression code; 0 for uncompressed or unknown.
uint64_t blockBytes(uint32_t compression);

} // namespace ImageCodes
