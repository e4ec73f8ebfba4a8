#include "TextureUploadFormats.h"

#include "ImageCodes.h"

#include <cstring>

using namespace ImageCodes;

namespace TextureUpload {

namespace {

void uncompressedFormats(uint32_t format, GLenum* pixelFormat, GLint* internalFormat) {
    if (format == 0) throw "unspecified image format!";
    // Pixel and internal formats by channel count.
    static const GLenum kPixelFormats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    static const GLint kInternalFormats[] = {GL_INTENSITY, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    const int channels = channelsOf(format);
    if (channels == 0) throw "unknown image format";
    *pixelFormat = kPixelFormats[channels - 1];
    *internalFormat = kInternalFormats[channels - 1];
}

void compressedFormat(uint32_t compression, uint32_t width, uint32_t height, uint32_t dataType,
                      GLenum* internalFormat, uint64_t* bytes) {
    switch (compression) {
    case Latc1:
        *internalFormat = GL_COMPRESSED_LUMINANCE_LATC1_EXT;
        *bytes = luminanceSize(compression, width, height, dataType);
        return;
    case SignedLatc1:
        *internalFormat = GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT;
        *bytes = luminanceSize(compression, width, height, dataType);
        return;
    case Dxt1Rgb:
        *internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        *bytes = rgbSize(compression, width, height, dataType);
        return;
    case Dxt1Rgba:
        *internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        *bytes = rgbaSize(compression, width, height, dataType);
        return;
    case Dxt3:
        *internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        *bytes = rgbaSize(compression, width, height, dataType);
        return;
    case Dxt5:
        *internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        *bytes = rgbaSize(compression, width, height, dataType);
        return;
    case Latc2:
        *internalFormat = GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT;
        *bytes = luminanceAlphaSize(compression, width, height, dataType);
        return;
    case SignedLatc2:
        *internalFormat = GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT;
        *bytes = luminanceAlphaSize(compression, width, height, dataType);
        return;
    default:
        throw "unknown image format";
    }
}

} // namespace

GLenum pixelTypeOf(uint32_t dataType) {
    switch (dataType) {
    case CompressedOnly:
        return 0;
    case UnsignedByte:
        return GL_UNSIGNED_BYTE;
    case Float:
        return GL_FLOAT;
    case Double:
        return GL_DOUBLE;
    default:
        throw "bad color data type!";
    }
}

ColorLayout colorLayout(uint32_t dataType, uint32_t compression, uint32_t format, uint32_t width,
                        uint32_t height) {
    ColorLayout layout;
    layout.pixelType = pixelTypeOf(dataType);
    layout.width = width;
    layout.height = height;
    if (compression != Uncompressed) {
        compressedFormat(compression, width, height, dataType, &layout.compressedFormat,
                         &layout.compressedBytes);
    } else {
        uncompressedFormats(format, &layout.pixelFormat, &layout.internalFormat);
        layout.values = uint64_t(width) * height * uint64_t(ImageCodes::channelsOf(format));
    }
    return layout;
}

bool floatDepth(uint32_t dataType, uint32_t compression) {
    return compression == Uncompressed && (dataType == Float || dataType == Double);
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void widenRgbToRgba(const uint8_t* rgb, uint8_t* rgba, uint64_t pixels) {
    // Four pixels at a time, as three words in and four out (little-endian
    // bytes: R in the lowest); a byte loop costs as much as the rest of a
    // camera's preparing.
    constexpr uint32_t opaque = 0xff000000u;
    uint64_t p = 0;
    for (; p + 4 <= pixels; p += 4, rgb += 12, rgba += 16) {
        uint32_t in[3], out[4];
        std::memcpy(in, rgb, sizeof in);
        out[0] = (in[0] & 0x00ffffffu) | opaque;
        out[1] = (in[0] >> 24) | ((in[1] & 0xffffu) << 8) | opaque;
        out[2] = (in[1] >> 16) | ((in[2] & 0xffu) << 16) | opaque;
        out[3] = (in[2] >> 8) | opaque;
        std::memcpy(rgba, out, sizeof out);
    }
    for (; p < pixels; ++p, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 255;
    }
}

} // namespace TextureUpload
