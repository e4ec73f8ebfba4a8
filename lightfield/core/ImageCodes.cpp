#include "ImageCodes.h"

namespace ImageCodes {

namespace {

uint64_t blocks(uint32_t size) {
    return size / 4 + (size % 4 != 0 ? 1 : 0);
}

// Products saturate instead of wrapping: a size beyond 2^64 is larger than any
// file, and the reader refuses it as such.
uint64_t multiply(uint64_t a, uint64_t b) {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

struct Layout {
    int channels;
    const uint32_t* accepted; // compressed codes this layout takes, 0-terminated
    const char* refusal;
};

const uint32_t kLuminanceCodes[] = {Latc1, SignedLatc1, 0};
const uint32_t kRgbCodes[] = {Dxt1Rgb, 0};
const uint32_t kLuminanceAlphaCodes[] = {Latc2, SignedLatc2, 0};
const uint32_t kRgbaCodes[] = {Dxt1Rgba, Dxt3, Dxt5, 0};

const Layout kLuminance{1, kLuminanceCodes, "unsuitable texture compression for LUMINANCE data!"};
const Layout kRgb{3, kRgbCodes, "unsuitable texture compression for RGB data!"};
const Layout kLuminanceAlpha{2, kLuminanceAlphaCodes,
                             "unsuitable texture compression for LUMINANCE_ALPHA data!"};
const Layout kRgba{4, kRgbaCodes, "unsuitable texture compression for RGBA data!"};

uint64_t imageSize(const Layout& layout, uint32_t compression, uint32_t width, uint32_t height,
                   uint32_t dataType) {
    if (compression == Uncompressed)
        return multiply(multiply(uint64_t(width) * height, uint64_t(layout.channels)),
                        dataTypeSize(dataType));
    for (const uint32_t* code = layout.accepted; *code; ++code)
        if (*code == compression)
            return multiply(blocks(width) * blocks(height), blockBytes(compression));
    throw layout.refusal;
}

} // namespace

uint64_t dataTypeSize(uint32_t dataType) {
    switch (dataType) {
    case UnsignedByte:
        return 1;
    case Float:
        return 4;
    case Double:
        return 8;
    default:
        throw "unknown data type!";
    }
}

uint64_t blockBytes(uint32_t compression) {
    switch (compression) {
    case Latc1:
    case SignedLatc1:
    case Dxt1Rgb:
    case Dxt1Rgba:
        return 8;
    case Dxt3:
    case Dxt5:
    case Latc2:
    case SignedLatc2:
        return 16;
    default:
        return 0;
    }
}

uint64_t luminanceSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kLuminance, c, w, h, t);
}
uint64_t rgbSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kRgb, c, w, h, t);
}
uint64_t luminanceAlphaSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kLuminanceAlpha, c, w, h, t);
}
uint64_t rgbaSize(uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    return imageSize(kRgba, c, w, h, t);
}

namespace {
const FormatFacts kFormats[] = {
    {1, 1, false, false, "luminance"},
    {3, 3, false, false, "RGB"},
    {5, 2, false, false, "luminance-alpha"},
    {7, 4, false, false, "RGBA"},
    {17, 2, false, true, "luminance-alpha, colour is depth"},
    {19, 4, false, true, "RGBA, colour is depth"},
    {33, 1, true, false, "luminance + depth plane"},
    {35, 3, true, false, "RGB + depth plane"},
    {37, 2, true, false, "luminance-alpha + depth plane"},
    {39, 4, true, false, "RGBA + depth plane"},
};
} // namespace

const FormatFacts* formatFacts(uint32_t format) {
    for (const FormatFacts& facts : kFormats)
        if (facts.code == format) return &facts;
    return nullptr;
}

int channelsOf(uint32_t format) {
    const FormatFacts* facts = formatFacts(format);
    return facts ? facts->channels : 0;
}

uint64_t layoutSize(int channels, uint32_t c, uint32_t w, uint32_t h, uint32_t t) {
    switch (channels) {
    case 1:
        return luminanceSize(c, w, h, t);
    case 2:
        return luminanceAlphaSize(c, w, h, t);
    case 3:
        return rgbSize(c, w, h, t);
    case 4:
        return rgbaSize(c, w, h, t);
    default:
        throw "unknown image format!";
    }
}

} // namespace ImageCodes
