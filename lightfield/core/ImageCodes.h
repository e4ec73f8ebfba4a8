#pragma once

#include <array>
#include <cstdint>

// The codes that describe the images of a light field, and everything the
// system knows about each: one table per code (format, channel layout,
// compression, data type), read by the size computation, the texture upload,
// the array storage, the decoder, `lfkit info` and the maker. Sizes are
// 64-bit, so no width × height × channels × bytes can wrap. Refusals are thrown
// as plain text exceptions (const char*).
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

// The GL values the tables give, as plain numbers: this library links no GL.
// The GL library checks each against GL's own header when it compiles
// (TextureUploadFormats.cpp).
namespace GLValue {
constexpr uint32_t Zero = 0, One = 1;
constexpr uint32_t UnsignedByte = 0x1401, Float = 0x1406, Double = 0x140A;
constexpr uint32_t Red = 0x1903, Green = 0x1904, Blue = 0x1905, Alpha = 0x1906;
constexpr uint32_t Rgb = 0x1907, Rgba = 0x1908, Luminance = 0x1909, LuminanceAlpha = 0x190A;
constexpr uint32_t Intensity = 0x8049, Rgba8 = 0x8058, Rg = 0x8227, R8 = 0x8229, Rg8 = 0x822B;
constexpr uint32_t RgbDxt1 = 0x83F0, RgbaDxt1 = 0x83F1, RgbaDxt3 = 0x83F2, RgbaDxt5 = 0x83F3;
constexpr uint32_t LuminanceLatc1 = 0x8C70, SignedLuminanceLatc1 = 0x8C71;
constexpr uint32_t LuminanceAlphaLatc2 = 0x8C72, SignedLuminanceAlphaLatc2 = 0x8C73;
constexpr uint32_t RedRgtc1 = 0x8DBB, SignedRedRgtc1 = 0x8DBC;
constexpr uint32_t RgRgtc2 = 0x8DBD, SignedRgRgtc2 = 0x8DBE;
} // namespace GLValue

// How images are kept in array textures, whose immutable storage takes sized
// formats only: the sized format, the pixel format of uncompressed uploads (0
// for compressed ones), and the swizzle that makes a camera's texture sample
// the values the legacy format gave.
struct ArrayStorageFacts {
    uint32_t internalFormat;
    uint32_t pixelFormat;
    std::array<uint32_t, 4> swizzle;
};

// A channel layout (1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA): what its
// uncompressed images are in GL, and the refusal of a compression code it does
// not take.
struct LayoutFacts {
    int channels;
    const char* refusal;
    uint32_t glPixelFormat;    // of an uncompressed upload
    uint32_t glInternalFormat; // of a plain 2D texture
    ArrayStorageFacts array;   // of uncompressed images in array textures
};

struct CompressionFacts;
// Decodes the 4 × 4 blocks of a width × height image into tightly packed 8-bit
// rows of `channels` bytes a pixel.
using BlockDecoder = void (*)(const CompressionFacts& code, const uint8_t* data, uint32_t width,
                              uint32_t height, int channels, uint8_t* out);

// A compression code. The uncompressed code is taken by every layout; its GL
// formats are the layout's and its values are decoded by their data type.
struct CompressionFacts {
    uint32_t code;
    int channels;              // the layout that takes it; 0 for every layout
    uint64_t blockBytes;       // per 4 × 4 block; 0 uncompressed
    const char* name;          // as `lfkit info` prints it
    BlockDecoder decode;       // null uncompressed
    int squishFlags;           // the S3TC kind for squish (encoding and decoding); 0 for others
    uint32_t glInternalFormat; // of a plain 2D texture; 0 uncompressed
    ArrayStorageFacts array;   // in array textures; zero uncompressed
};

// Converts `values` uncompressed channel values to 8-bit ones.
using ValueDecoder = void (*)(const uint8_t* data, uint64_t values, uint8_t* out);

// A data type code: the type of the channel values of uncompressed images.
struct DataTypeFacts {
    uint32_t code;
    uint64_t bytes;       // per channel; 0 for the type of compressed images only
    const char* name;     // as `lfkit info` prints it
    uint32_t glPixelType; // of uploads; 0 for compressed only
    bool floating;        // values are floats (depth from them is kept as 32-bit floats)
    ValueDecoder decode;  // null for compressed only
};

// What a format code says about the images of a set.
struct FormatFacts {
    uint32_t code;
    int channels;      // of the colour image: 1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA
    bool depthPlane;   // a separate depth plane per camera (bit 0x20)
    bool colorIsDepth; // the colour image is uploaded a second time as depth texture (bit 0x10)
    const char* name;
};

// The row of a code; null for codes the table does not name (and for format 0,
// unspecified, and channel counts other than 1 to 4).
const FormatFacts* formatFacts(uint32_t format);
const LayoutFacts* layoutFacts(int channels);
const CompressionFacts* compressionFacts(uint32_t compression);
const DataTypeFacts* dataTypeFacts(uint32_t dataType);

// How colour images of these codes are kept in array textures: by the
// compression code, or for uncompressed ones by the format's layout; null
// where neither names one.
const ArrayStorageFacts* arrayStorageOf(uint32_t compression, uint32_t format);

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
