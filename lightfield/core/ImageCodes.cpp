#include "ImageCodes.h"

#include "PixelDecoders.h"

#include <squish.h>

#include <cstddef>

namespace ImageCodes {

namespace {

using namespace GLValue;

// What the legacy formats sampled as: intensity (R,R,R,R), luminance
// (R,R,R,1), luminance-alpha (R,R,R,G) from their sized twins, and as stored.
constexpr std::array<uint32_t, 4> kIntensity{Red, Red, Red, Red};
constexpr std::array<uint32_t, 4> kLuminance{Red, Red, Red, One};
constexpr std::array<uint32_t, 4> kLuminanceAlpha{Red, Red, Red, Green};
constexpr std::array<uint32_t, 4> kAsStored{Red, Green, Blue, Alpha};

constexpr BlockDecoder kLatc = PixelDecoders::latcBlocks;
constexpr BlockDecoder kSignedLatc = PixelDecoders::signedLatcBlocks;
constexpr BlockDecoder kS3tc = PixelDecoders::s3tcBlocks;

// The tables, a row a code, kept as tables by hand.
// clang-format off

// Indexed by channels − 1. RGB is kept as RGBA8 in arrays (alpha 1, as RGB
// samples): llvmpipe keeps RGB8 in four bytes a pixel anyway, and an upload of
// RGBA bytes is then a plain copy instead of a conversion.
const LayoutFacts kLayouts[] = {
//   channels, refusal of other compressions,
//      pixel format,   2D texture,     array storage
    {1, "unsuitable texture compression for LUMINANCE data!",
        Luminance,      Intensity,      {R8,    Red,  kIntensity}},
    {2, "unsuitable texture compression for LUMINANCE_ALPHA data!",
        LuminanceAlpha, LuminanceAlpha, {Rg8,   Rg,   kLuminanceAlpha}},
    {3, "unsuitable texture compression for RGB data!",
        Rgb,            Rgb,            {Rgba8, Rgb,  kAsStored}},
    {4, "unsuitable texture compression for RGBA data!",
        Rgba,           Rgba,           {Rgba8, Rgba, kAsStored}},
};

// LATC1/LATC2 go to arrays as RGTC1/RGTC2, the same block layout.
const CompressionFacts kCompressions[] = {
//   code,         layout, block bytes, name,     decoder,     squish kind,
//      2D texture,                array storage
    {Uncompressed, 0,  0, "uncompressed", nullptr,     0,
        0,                         {0,              0, {}}},
    {Latc1,        1,  8, "LATC1",        kLatc,       0,
        LuminanceLatc1,            {RedRgtc1,       0, kLuminance}},
    {SignedLatc1,  1,  8, "signed LATC1", kSignedLatc, 0,
        SignedLuminanceLatc1,      {SignedRedRgtc1, 0, kLuminance}},
    {Dxt1Rgb,      3,  8, "DXT1 RGB",     kS3tc,       squish::kDxt1,
        RgbDxt1,                   {RgbDxt1,        0, kAsStored}},
    {Dxt1Rgba,     4,  8, "DXT1 RGBA",    kS3tc,       squish::kDxt1,
        RgbaDxt1,                  {RgbaDxt1,       0, kAsStored}},
    {Dxt3,         4, 16, "DXT3",         kS3tc,       squish::kDxt3,
        RgbaDxt3,                  {RgbaDxt3,       0, kAsStored}},
    {Dxt5,         4, 16, "DXT5",         kS3tc,       squish::kDxt5,
        RgbaDxt5,                  {RgbaDxt5,       0, kAsStored}},
    {Latc2,        2, 16, "LATC2",        kLatc,       0,
        LuminanceAlphaLatc2,       {RgRgtc2,        0, kLuminanceAlpha}},
    {SignedLatc2,  2, 16, "signed LATC2", kSignedLatc, 0,
        SignedLuminanceAlphaLatc2, {SignedRgRgtc2,  0, kLuminanceAlpha}},
};

const DataTypeFacts kDataTypes[] = {
//   code,                     bytes, name,  pixel type,            floating, decoder
    {CompressedOnly,           0, "compressed only", 0,                     false, nullptr},
    {ImageCodes::UnsignedByte, 1, "bytes",  GLValue::UnsignedByte, false, PixelDecoders::bytes},
    {ImageCodes::Float,        4, "float",  GLValue::Float,        true,  PixelDecoders::floats},
    {ImageCodes::Double,       8, "double", GLValue::Double,       true,  PixelDecoders::doubles},
};

const FormatFacts kFormats[] = {
//   code, channels, depth plane, colour is depth, name
    {1,  1, false, false, "luminance"},
    {3,  3, false, false, "RGB"},
    {5,  2, false, false, "luminance-alpha"},
    {7,  4, false, false, "RGBA"},
    {17, 2, false, true,  "luminance-alpha, colour is depth"},
    {19, 4, false, true,  "RGBA, colour is depth"},
    {33, 1, true,  false, "luminance + depth plane"},
    {35, 3, true,  false, "RGB + depth plane"},
    {37, 2, true,  false, "luminance-alpha + depth plane"},
    {39, 4, true,  false, "RGBA + depth plane"},
};

// clang-format on

template <class Facts, size_t N> const Facts* rowOf(const Facts (&table)[N], uint32_t code) {
    for (const Facts& facts : table)
        if (facts.code == code) return &facts;
    return nullptr;
}

uint64_t blocks(uint32_t size) {
    return size / 4 + (size % 4 != 0 ? 1 : 0);
}

// Products saturate instead of wrapping: a size beyond 2^64 is larger than any
// file, and the reader refuses it as such.
uint64_t multiply(uint64_t a, uint64_t b) {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

uint64_t imageSize(const LayoutFacts& layout, uint32_t compression, uint32_t width, uint32_t height,
                   uint32_t dataType) {
    if (compression == Uncompressed)
        return multiply(multiply(uint64_t(width) * height, uint64_t(layout.channels)),
                        dataTypeSize(dataType));
    const CompressionFacts* code = compressionFacts(compression);
    if (!code || code->channels != layout.channels) throw layout.refusal;
    return multiply(blocks(width) * blocks(height), code->blockBytes);
}

} // namespace

const FormatFacts* formatFacts(uint32_t format) {
    return rowOf(kFormats, format);
}

const LayoutFacts* layoutFacts(int channels) {
    return channels >= 1 && channels <= 4 ? &kLayouts[channels - 1] : nullptr;
}

const CompressionFacts* compressionFacts(uint32_t compression) {
    return rowOf(kCompressions, compression);
}

const DataTypeFacts* dataTypeFacts(uint32_t dataType) {
    return rowOf(kDataTypes, dataType);
}

const ArrayStorageFacts* arrayStorageOf(uint32_t compression, uint32_t format) {
    if (compression == Uncompressed) {
        const LayoutFacts* layout = layoutFacts(channelsOf(format));
        return layout ? &layout->array : nullptr;
    }
    const CompressionFacts* code = compressionFacts(compression);
    return code ? &code->array : nullptr;
}

uint64_t dataTypeSize(uint32_t dataType) {
    const DataTypeFacts* type = dataTypeFacts(dataType);
    if (!type || type->bytes == 0) throw "unknown data type!";
    return type->bytes;
}

uint64_t blockBytes(uint32_t compression) {
    const CompressionFacts* code = compressionFacts(compression);
    return code ? code->blockBytes : 0;
}

uint64_t luminanceSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kLayouts[0], c, w, h, t);
}
uint64_t luminanceAlphaSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kLayouts[1], c, w, h, t);
}
uint64_t rgbSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kLayouts[2], c, w, h, t);
}
uint64_t rgbaSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kLayouts[3], c, w, h, t);
}

int channelsOf(uint32_t format) {
    const FormatFacts* facts = formatFacts(format);
    return facts ? facts->channels : 0;
}

uint64_t layoutSize(int channels, uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    const LayoutFacts* layout = layoutFacts(channels);
    if (!layout) throw "unknown image format!";
    return imageSize(*layout, c, w, h, t);
}

} // namespace ImageCodes
