// Texture creation and upload of an image set: the GL part of LightFieldImageSet,
// kept in the GL library so that the records link no GL.
#include "LightFieldImageSet.h"

#include "DepthPyramid.h"
#include "GLTextures.h"
#include "ImageCodes.h"
#include "ImageDecoding.h"
#include "TextureArrayStorage.h"

#include <GL/glew.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace ImageCodes;

namespace {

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

// The names are made here with a GLTextures owner, which the record keeps in its
// TextureNames: the record's library needs no GL, and the textures are deleted
// with the record while their context is current (GLTextures' rule).
namespace {
TextureNames makeTextureNames(uint32_t count) {
    GLTextures textures{GLsizei(count)};
    std::vector<uint32_t> names(textures.ids().begin(), textures.ids().end());
    return TextureNames(std::move(names), std::move(textures));
}

// The first channel of `pixels` (of `channels` values a pixel), in the type it
// is stored in; compressed images are decoded to bytes.
template <class T>
std::vector<T> firstChannel(const uint8_t* pixels, uint64_t pixelCount, int channels) {
    std::vector<T> values(pixelCount);
    const T* source = reinterpret_cast<const T*>(pixels);
    for (uint64_t i = 0; i < pixelCount; ++i)
        values[i] = source[i * uint64_t(channels)];
    return values;
}

// Depth maps become single-channel textures at the precision they were stored
// in (bytes as 8 bits, floats and doubles as 32-bit floats) with their
// nearest-depth mip chains. A missing image (released before) is background.
// With an array texture the maps are its layers, the textures views of them.
void uploadDepthTextures(uint32_t dataType, uint32_t compression, int channels, uint32_t width,
                         uint32_t height, uint64_t imageBytes, LightFieldImageSet::Pixels* images,
                         uint32_t count, const unsigned* textureNames,
                         const unsigned* arrayTextures) {
    const uint64_t pixelCount = uint64_t(width) * height;
    pixelTypeOf(dataType); // refuses unknown data types, for compressed images too
    const bool floats = compression == Uncompressed && (dataType == Float || dataType == Double);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::optional<TextureArrayStorage> storage;
    if (arrayTextures)
        storage.emplace(arrayTextures, TextureArrayStorage::depthFormat(floats), width, height,
                        DepthPyramid<float>::levelCount(width, height), count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!storage) glBindTexture(GL_TEXTURE_2D, textureNames[i]);
        const uint8_t* pixels = images[i].get();
        if (floats) {
            std::vector<float> values(pixelCount, 1.0f);
            if (pixels && dataType == Double) {
                const std::vector<double> d = firstChannel<double>(pixels, pixelCount, channels);
                std::copy(d.begin(), d.end(), values.begin());
            } else if (pixels) {
                values = firstChannel<float>(pixels, pixelCount, channels);
            }
            const DepthPyramid<float> pyramid(std::move(values), width, height);
            if (storage)
                pyramid.uploadLayer(*storage, i, GL_FLOAT);
            else
                pyramid.upload(GL_R32F, GL_FLOAT);
        } else {
            std::vector<uint8_t> values(pixelCount, 255);
            if (pixels && compression == Uncompressed)
                values = firstChannel<uint8_t>(pixels, pixelCount, channels);
            else if (pixels)
                values = firstChannel<uint8_t>(ImageDecoding::decodePixels(pixels, imageBytes,
                                                                           channels, compression,
                                                                           width, height, dataType)
                                                   .data(),
                                               pixelCount, channels);
            const DepthPyramid<uint8_t> pyramid(std::move(values), width, height);
            if (storage)
                pyramid.uploadLayer(*storage, i, GL_UNSIGNED_BYTE);
            else
                pyramid.upload(GL_INTENSITY, GL_UNSIGNED_BYTE);
        }
        images[i].reset();
    }
    if (storage) storage->makeViews(textureNames, count, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

void LightFieldImageSet::createTextures() {
    if (colorTextures) return;
    colorTextures = makeTextureNames(imageCount);
    const FormatFacts* facts = formatFacts(format);
    const bool colorIsDepth = facts && facts->colorIsDepth;
    // Array textures for the ray caster's single draw, where the set fits them.
    arrayRefusal.clear();
    if (!hasDepthPlane() && !colorIsDepth)
        arrayRefusal = "no depth maps";
    else if (!TextureArrayStorage::colorFormat(compression, format).internalFormat)
        arrayRefusal = "image format";
    else
        arrayRefusal = TextureArrayStorage::refusal(
            imageCount, std::max(width, hasDepthPlane() ? depthWidth : 0),
            std::max(height, hasDepthPlane() ? depthHeight : 0));
    if (arrayRefusal.empty()) {
        colorArray = makeTextureNames(TextureArrayStorage::pagesFor(imageCount));
        depthArray = makeTextureNames(TextureArrayStorage::pagesFor(imageCount));
    }
    uploadTextures(dataType, compression, format, width, height, images.data(), imageCount,
                   colorTextures.data(), GL_LINEAR, !colorIsDepth,
                   colorArray ? colorArray.data() : nullptr);
    if (!hasDepthPlane() && !colorIsDepth) return;
    if (!depthTextures) depthTextures = makeTextureNames(imageCount);
    uint64_t colorBytes = 0, depthBytes = 0;
    computeImageSizes(&colorBytes, &depthBytes);
    const unsigned* depthArrayNames = depthArray ? depthArray.data() : nullptr;
    if (hasDepthPlane())
        uploadDepthTextures(depthDataType, depthCompression, 1, depthWidth, depthHeight, depthBytes,
                            depthImages.data(), imageCount, depthTextures.data(), depthArrayNames);
    else
        uploadDepthTextures(dataType, compression, facts->channels, width, height, colorBytes,
                            images.data(), imageCount, depthTextures.data(), depthArrayNames);
}

void LightFieldImageSet::uploadTextures(uint32_t dataType, uint32_t compression, uint32_t format,
                                        uint32_t width, uint32_t height, Pixels* pixelArrays,
                                        uint32_t count, const unsigned* textureNames, int filter,
                                        bool release, const unsigned* arrayTextures) {
    GLenum pixelType = pixelTypeOf(dataType);
    GLenum pixelFormat = 0, internalFormat = 0;
    GLint uncompressedInternal = 0;
    uint64_t compressedBytes = 0;
    const bool compressed = compression != Uncompressed;
    if (compressed)
        compressedFormat(compression, width, height, dataType, &internalFormat, &compressedBytes);
    else
        uncompressedFormats(format, &pixelFormat, &uncompressedInternal);

    // Rows in the file are tightly packed, whatever their byte length.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<float> converted;
    std::optional<TextureArrayStorage> storage;
    if (arrayTextures)
        storage.emplace(arrayTextures, TextureArrayStorage::colorFormat(compression, format), width,
                        height, 1, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pixels = pixelArrays[i].get();
        const void* data = pixels;
        GLenum type = pixelType;
        if (pixelType == GL_DOUBLE && pixels) {
            // GL takes no doubles as pixel data: hand it the same values as floats.
            const uint64_t values =
                uint64_t(width) * height * uint64_t(ImageCodes::channelsOf(format));
            converted.resize(values);
            const double* source = reinterpret_cast<const double*>(pixels);
            for (uint64_t v = 0; v < values; ++v)
                converted[v] = float(source[v]);
            data = converted.data();
            type = GL_FLOAT;
        }
        if (storage) {
            storage->upload(i, 0, width, height, type, data, compressed ? compressedBytes : 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, textureNames[i]);
            if (compressed)
                glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width),
                                       GLsizei(height), 0, GLsizei(compressedBytes), pixels);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, uncompressedInternal, GLsizei(width),
                             GLsizei(height), 0, pixelFormat, type, data);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        if (release) pixelArrays[i].reset();
    }
    if (storage) storage->makeViews(textureNames, count, filter, filter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}
