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
#include <new>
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
    const T* source = reinterpret_cast<const T*>(pixels);
    if (channels == 1) return std::vector<T>(source, source + pixelCount);
    std::vector<T> values(pixelCount);
    for (uint64_t i = 0; i < pixelCount; ++i)
        values[i] = source[i * uint64_t(channels)];
    return values;
}

// Rows in the file are tightly packed, whatever their byte length: the unpack
// alignment is 1 while an upload runs, and as it was afterwards.
class TightRows {
public:
    TightRows() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_previous);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TightRows() { glPixelStorei(GL_UNPACK_ALIGNMENT, m_previous); }
    TightRows(const TightRows&) = delete;
    TightRows& operator=(const TightRows&) = delete;

private:
    GLint m_previous = 4;
};

bool floatDepth(uint32_t dataType, uint32_t compression) {
    return compression == Uncompressed && (dataType == Float || dataType == Double);
}

// A depth map becomes a single-channel texture at the precision it was stored
// in (bytes as 8 bits, floats and doubles as 32-bit floats) with its
// nearest-depth mip chain, or that layer of the set's depth arrays when
// `storage` is given. A missing image (released before) is background.
void uploadDepthImage(uint32_t dataType, uint32_t compression, int channels, uint32_t width,
                      uint32_t height, uint64_t imageBytes, const uint8_t* pixels,
                      unsigned textureName, const TextureArrayStorage* storage, uint32_t layer) {
    const uint64_t pixelCount = uint64_t(width) * height;
    pixelTypeOf(dataType); // refuses unknown data types, for compressed images too
    const bool floats = floatDepth(dataType, compression);
    if (!storage) glBindTexture(GL_TEXTURE_2D, textureName);
    // Each map is filled once: from the pixels, or with the background.
    if (floats) {
        std::vector<float> values;
        if (pixels && dataType == Double) {
            const std::vector<double> d = firstChannel<double>(pixels, pixelCount, channels);
            values.assign(d.begin(), d.end());
        } else if (pixels) {
            values = firstChannel<float>(pixels, pixelCount, channels);
        } else {
            values.assign(pixelCount, 1.0f);
        }
        const DepthPyramid<float> pyramid(std::move(values), width, height);
        if (storage)
            pyramid.uploadLayer(*storage, layer, GL_FLOAT);
        else
            pyramid.upload(GL_R32F, GL_FLOAT);
    } else {
        std::vector<uint8_t> values;
        if (!pixels)
            values.assign(pixelCount, 255);
        else if (compression == Uncompressed)
            values = firstChannel<uint8_t>(pixels, pixelCount, channels);
        else
            values = firstChannel<uint8_t>(ImageDecoding::decodePixels(pixels, imageBytes, channels,
                                                                       compression, width, height,
                                                                       dataType)
                                               .data(),
                                           pixelCount, channels);
        const DepthPyramid<uint8_t> pyramid(std::move(values), width, height);
        if (storage)
            pyramid.uploadLayer(*storage, layer, GL_UNSIGNED_BYTE);
        else
            pyramid.upload(GL_INTENSITY, GL_UNSIGNED_BYTE);
    }
}

// How the colour images of a set go to GL.
struct ColorLayout {
    GLenum pixelType = 0;
    GLenum pixelFormat = 0;
    GLenum compressedFormat = 0;
    GLint internalFormat = 0;
    uint64_t compressedBytes = 0;
    uint64_t values = 0; // channel values of one uncompressed image
    uint32_t width = 0, height = 0;
};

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

// Uploads one colour image into the texture, or into that layer of the set's
// colour arrays when `storage` is given, straight from `pixels` unless GL
// cannot take their type; `converted` is scratch space kept between images.
void uploadColorImage(const ColorLayout& layout, const uint8_t* pixels, unsigned textureName,
                      int filter, std::vector<float>& converted,
                      const TextureArrayStorage* storage = nullptr, uint32_t layer = 0) {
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
    if (storage) {
        storage->upload(layer, 0, layout.width, layout.height, type, data,
                        layout.compressedFormat ? layout.compressedBytes : 0);
        return;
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

// The set's array textures, colour and depth, as storage to upload layers
// into; nothing where the set is not in arrays.
std::optional<TextureArrayStorage> colorStorage(const LightFieldImageSet& set) {
    if (!set.colorArray) return std::nullopt;
    return TextureArrayStorage(set.colorArray.data(),
                               TextureArrayStorage::colorFormat(set.compression, set.format), 1,
                               set.imageCount);
}

std::optional<TextureArrayStorage> depthStorage(const LightFieldImageSet& set) {
    if (!set.depthArray) return std::nullopt;
    const bool plane = set.hasDepthPlane();
    const uint32_t width = plane ? set.depthWidth : set.width;
    const uint32_t height = plane ? set.depthHeight : set.height;
    const bool floats = plane ? floatDepth(set.depthDataType, set.depthCompression)
                              : floatDepth(set.dataType, set.compression);
    return TextureArrayStorage(set.depthArray.data(), TextureArrayStorage::depthFormat(floats),
                               DepthPyramid<float>::levelCount(width, height), set.imageCount);
}

} // namespace

void LightFieldImageSet::makeTextures() {
    if (colorTextures) return;
    colorTextures = makeTextureNames(imageCount);
    const FormatFacts* facts = formatFacts(format);
    const bool colorIsDepth = facts && facts->colorIsDepth;
    if (hasDepthPlane() || colorIsDepth) depthTextures = makeTextureNames(imageCount);
    // Array textures for the ray caster's single draw, where the set fits them:
    // their storage is made here, each camera's textures views of its layers,
    // and uploadCamera() fills the layers.
    arrayRefusal.clear();
    if (!hasDepthPlane() && !colorIsDepth)
        arrayRefusal = "no depth maps";
    else if (!TextureArrayStorage::colorFormat(compression, format).internalFormat)
        arrayRefusal = "image format";
    else
        arrayRefusal = TextureArrayStorage::refusal(
            imageCount, std::max(width, hasDepthPlane() ? depthWidth : 0),
            std::max(height, hasDepthPlane() ? depthHeight : 0));
    if (!arrayRefusal.empty()) return;
    colorArray = makeTextureNames(TextureArrayStorage::pagesFor(imageCount));
    depthArray = makeTextureNames(TextureArrayStorage::pagesFor(imageCount));
    const std::optional<TextureArrayStorage> color = colorStorage(*this);
    color->allocate(width, height);
    color->makeViews(colorTextures.data(), imageCount, GL_LINEAR, GL_LINEAR);
    const std::optional<TextureArrayStorage> depth = depthStorage(*this);
    depth->allocate(hasDepthPlane() ? depthWidth : width, hasDepthPlane() ? depthHeight : height);
    depth->makeViews(depthTextures.data(), imageCount, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
}

void LightFieldImageSet::createTextures() {
    if (colorTextures) return;
    makeTextures();
    for (uint32_t i = 0; i < imageCount && i < images.size(); ++i) {
        uploadCamera(i, images[i].get(), hasDepthPlane() ? depthImages[i].get() : nullptr);
        images[i].reset();
        if (hasDepthPlane()) depthImages[i].reset();
    }
}

void LightFieldImageSet::uploadCamera(uint32_t camera, const uint8_t* color, const uint8_t* depth) {
    if (camera >= colorTextures.size()) return;
    const FormatFacts* facts = formatFacts(format);
    const bool colorIsDepth = facts && facts->colorIsDepth;
    const TightRows rows;
    std::vector<float> converted;
    const std::optional<TextureArrayStorage> colorLayers = colorStorage(*this);
    uploadColorImage(colorLayout(dataType, compression, format, width, height), color,
                     colorTextures[camera], GL_LINEAR, converted,
                     colorLayers ? &*colorLayers : nullptr, camera);
    if ((hasDepthPlane() || colorIsDepth) && camera < depthTextures.size()) {
        const std::optional<TextureArrayStorage> depthLayers = depthStorage(*this);
        const TextureArrayStorage* layers = depthLayers ? &*depthLayers : nullptr;
        uint64_t colorBytes = 0, depthBytes = 0;
        computeImageSizes(&colorBytes, &depthBytes);
        if (hasDepthPlane())
            uploadDepthImage(depthDataType, depthCompression, 1, depthWidth, depthHeight,
                             depthBytes, depth, depthTextures[camera], layers, camera);
        else
            uploadDepthImage(dataType, compression, facts->channels, width, height, colorBytes,
                             color, depthTextures[camera], layers, camera);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // A texture GL found no memory for fails the load as a pixel array would.
    if (glGetError() == GL_OUT_OF_MEMORY) throw std::bad_alloc();
}

void LightFieldImageSet::uploadTextures(uint32_t dataType, uint32_t compression, uint32_t format,
                                        uint32_t width, uint32_t height, Pixels* pixelArrays,
                                        uint32_t count, const unsigned* textureNames, int filter,
                                        bool release) {
    const ColorLayout layout = colorLayout(dataType, compression, format, width, height);
    const TightRows rows;
    std::vector<float> converted;
    for (uint32_t i = 0; i < count; ++i) {
        uploadColorImage(layout, pixelArrays[i].get(), textureNames[i], filter, converted);
        if (release) pixelArrays[i].reset();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}
