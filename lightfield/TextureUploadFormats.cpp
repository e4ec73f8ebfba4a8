/*
 * Translates a set's image codes into the arguments GL's 2D texture uploads take, and uploads
 * single images with them. colorLayout() does the checking: it throws on codes it cannot place,
 * before any GL call, and uploadColorTexture() then relies on the finished layout for image after
 * image. widenRgbToRgba() stands apart from that path and touches no GL state, only the caller's
 * two buffers.
 */
#include "TextureUploadFormats.h"

#include "ImageCodes.h"

#include <cstring>

using namespace ImageCodes;

namespace TextureUpload {

// The code tables give GL's values as plain numbers; these are GL's own.
static_assert(GLValue::Zero == GL_ZERO && GLValue::One == GL_ONE);
static_assert(GLValue::UnsignedByte == GL_UNSIGNED_BYTE && GLValue::Float == GL_FLOAT &&
              GLValue::Double == GL_DOUBLE);
static_assert(GLValue::Red == GL_RED && GLValue::Green == GL_GREEN && GLValue::Blue == GL_BLUE &&
              GLValue::Alpha == GL_ALPHA);
static_assert(GLValue::Rgb == GL_RGB && GLValue::Rgba == GL_RGBA &&
              GLValue::Luminance == GL_LUMINANCE && GLValue::LuminanceAlpha == GL_LUMINANCE_ALPHA);
static_assert(GLValue::Intensity == GL_INTENSITY && GLValue::Rgba8 == GL_RGBA8 &&
              GLValue::Rg == GL_RG && GLValue::R8 == GL_R8 && GLValue::Rg8 == GL_RG8);
static_assert(GLValue::RgbDxt1 == GL_COMPRESSED_RGB_S3TC_DXT1_EXT &&
              GLValue::RgbaDxt1 == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT &&
              GLValue::RgbaDxt3 == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT &&
              GLValue::RgbaDxt5 == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
static_assert(GLValue::LuminanceLatc1 == GL_COMPRESSED_LUMINANCE_LATC1_EXT &&
              GLValue::SignedLuminanceLatc1 == GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT &&
              GLValue::LuminanceAlphaLatc2 == GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT &&
              GLValue::SignedLuminanceAlphaLatc2 == GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT);
static_assert(GLValue::RedRgtc1 == GL_COMPRESSED_RED_RGTC1 &&
              GLValue::SignedRedRgtc1 == GL_COMPRESSED_SIGNED_RED_RGTC1 &&
              GLValue::RgRgtc2 == GL_COMPRESSED_RG_RGTC2 &&
              GLValue::SignedRgRgtc2 == GL_COMPRESSED_SIGNED_RG_RGTC2);

GLenum pixelTypeOf(uint32_t dataType) {
    const DataTypeFacts* type = dataTypeFacts(dataType);
    // The exception is a const char*, so handlers for std::exception do not catch it. The
    // compressed-only type passes and yields pixel type 0.
    if (!type) throw "bad color data type!";
    return type->glPixelType;
}

ColorLayout colorLayout(uint32_t dataType, uint32_t compression, uint32_t format, uint32_t width,
                        uint32_t height) {
    ColorLayout layout;
    // Runs for compressed images too, so an unknown data type is refused before the compression
    // code is looked at.
    layout.pixelType = pixelTypeOf(dataType);
    layout.width = width;
    layout.height = height;
    if (compression != Uncompressed) {
        const CompressionFacts* code = compressionFacts(compression);
        if (!code) throw "unknown image format";
        layout.compressedFormat = code->glInternalFormat;
        // The size uses the code's own channel count, not the format's. A 5 × 5 DXT1 image takes 2
        // × 2 blocks of 8 bytes, 32 in all.
        layout.compressedBytes = layoutSize(code->channels, compression, width, height, dataType);
    } else {
        // Zero gets its own message here; the table lookup below would report it as unknown.
        if (format == 0) throw "unspecified image format!";
        const LayoutFacts* channels = layoutFacts(channelsOf(format));
        if (!channels) throw "unknown image format";
        layout.pixelFormat = channels->glPixelFormat;
        layout.internalFormat = GLint(channels->glInternalFormat);
        // Widening first keeps the product out of 32 bits, where 65536 × 65536 would wrap to 0.
        // This counts channel values, not bytes.
        layout.values = uint64_t(width) * height * uint64_t(channels->channels);
    }
    return layout;
}

bool floatDepth(uint32_t dataType, uint32_t compression) {
    const DataTypeFacts* type = dataTypeFacts(dataType);
    // Doubles count as floating too; compressed or unknown types give false.
    return compression == Uncompressed && type && type->floating;
}

void uploadColorTexture(const ColorLayout& layout, const uint8_t* pixels, unsigned textureName,
                        int filter, std::vector<float>& converted) {
    const GLsizei width = GLsizei(layout.width), height = GLsizei(layout.height);
    const void* data = pixels;
    GLenum type = layout.pixelType;
    if (!layout.compressedFormat && layout.pixelType == GL_DOUBLE && pixels) {
        // GL takes no doubles as pixel data: hand it the same values as floats.
        converted.resize(layout.values);
        const double* source = reinterpret_cast<const double*>(pixels);
        for (uint64_t v = 0; v < layout.values; ++v)
            converted[v] = float(source[v]);
        // GL copies the values before glTexImage2D returns, so the scratch buffer is free for the
        // next image.
        data = converted.data();
        type = GL_FLOAT;
    }
    glBindTexture(GL_TEXTURE_2D, textureName);
    if (layout.compressedFormat)
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, layout.compressedFormat, width, height, 0,
                               GLsizei(layout.compressedBytes), pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, layout.internalFormat, width, height, 0, layout.pixelFormat,
                     type, data);
    // Only level 0 is filled, so the filter has to be one without mipmaps, or the texture would be
    // incomplete. The texture stays bound on return.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The buffers must not overlap, since the output runs ahead of the input still to be read.
void widenRgbToRgba(const uint8_t* rgb, uint8_t* rgba, uint64_t pixels) {
    // Four pixels at a time, as three words in and four out (little-endian
    // bytes: R in the lowest); a byte loop costs as much as the rest of a
    // camera's preparing.
    constexpr uint32_t opaque = 0xff000000u;
    uint64_t p = 0;
    // Entered only with four whole pixels left, so the 12 bytes read and 16 written stay inside
    // the buffers.
    for (; p + 4 <= pixels; p += 4, rgb += 12, rgba += 16) {
        uint32_t in[3], out[4];
        std::memcpy(in, rgb, sizeof in);
        out[0] = (in[0] & 0x00ffffffu) | opaque;
        // Pixel 1 straddles two words: R is the top byte of the first, G and B the low half of the
        // second. Input bytes 1 to 12 give 0xff030201, 0xff060504, 0xff090807 and 0xff0c0b0a.
        out[1] = (in[0] >> 24) | ((in[1] & 0xffffu) << 8) | opaque;
        out[2] = (in[1] >> 16) | ((in[2] & 0xffu) << 16) | opaque;
        out[3] = (in[2] >> 8) | opaque;
        std::memcpy(rgba, out, sizeof out);
    }
    // Takes the up to three pixels left over: of 7, four go as words and three here.
    for (; p < pixels; ++p, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 255;
    }
}

} // namespace TextureUpload
