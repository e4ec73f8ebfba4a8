// Texture creation and upload of an image set: the GL part of LightFieldImageSet,
// kept in the GL library so that the records link no GL.
#include "LightFieldImageSet.h"

#include "DepthPyramid.h"
#include "GLTextures.h"
#include "ImageCodes.h"
#include "ImageDecoding.h"

#include <GL/glew.h>

#include <new>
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

// A depth map becomes a single-channel texture at the precision it was stored
// in (bytes as 8 bits, floats and doubles as 32-bit floats) with its
// nearest-depth mip chain. A missing image (released before) is background.
void uploadDepthImage(uint32_t dataType, uint32_t compression, int channels, uint32_t width,
                      uint32_t height, uint64_t imageBytes, const uint8_t* pixels,
                      unsigned textureName) {
    const uint64_t pixelCount = uint64_t(width) * height;
    pixelTypeOf(dataType); // refuses unknown data types, for compressed images too
    const bool floats = compression == Uncompressed && (dataType == Float || dataType == Double);
    glBindTexture(GL_TEXTURE_2D, textureName);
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
        DepthPyramid<float>(std::move(values), width, height).upload(GL_R32F, GL_FLOAT);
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
        DepthPyramid<uint8_t>(std::move(values), width, height)
            .upload(GL_INTENSITY, GL_UNSIGNED_BYTE);
    }
}

void uploadDepthTextures(uint32_t dataType, uint32_t compression, int channels, uint32_t width,
                         uint32_t height, uint64_t imageBytes, LightFieldImageSet::Pixels* images,
                         uint32_t count, const unsigned* textureNames) {
    const TightRows rows;
    for (uint32_t i = 0; i < count; ++i) {
        uploadDepthImage(dataType, compression, channels, width, height, imageBytes,
                         images[i].get(), textureNames[i]);
        images[i].reset();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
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

// Uploads one colour image into the texture, straight from `pixels` unless GL
// cannot take their type; `converted` is scratch space kept between images.
void uploadColorImage(const ColorLayout& layout, const uint8_t* pixels, unsigned textureName,
                      int filter, std::vector<float>& converted) {
    const GLsizei width = GLsizei(layout.width), height = GLsizei(layout.height);
    glBindTexture(GL_TEXTURE_2D, textureName);
    if (layout.compressedFormat) {
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, layout.compressedFormat, width, height, 0,
                               GLsizei(layout.compressedBytes), pixels);
    } else if (layout.pixelType == GL_DOUBLE && pixels) {
        // GL takes no doubles as pixel data: hand it the same values as floats.
        converted.resize(layout.values);
        const double* source = reinterpret_cast<const double*>(pixels);
        for (uint64_t v = 0; v < layout.values; ++v)
            converted[v] = float(source[v]);
        glTexImage2D(GL_TEXTURE_2D, 0, layout.internalFormat, width, height, 0, layout.pixelFormat,
                     GL_FLOAT, converted.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, layout.internalFormat, width, height, 0, layout.pixelFormat,
                     layout.pixelType, pixels);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

void LightFieldImageSet::makeTextures() {
    if (!colorTextures) colorTextures = makeTextureNames(imageCount);
    const FormatFacts* facts = formatFacts(format);
    if ((hasDepthPlane() || (facts && facts->colorIsDepth)) && !depthTextures)
        depthTextures = makeTextureNames(imageCount);
}

void LightFieldImageSet::createTextures() {
    if (colorTextures) return;
    makeTextures();
    const FormatFacts* facts = formatFacts(format);
    const bool colorIsDepth = facts && facts->colorIsDepth;
    uploadTextures(dataType, compression, format, width, height, images.data(), imageCount,
                   colorTextures.data(), GL_LINEAR, !colorIsDepth);
    if (!hasDepthPlane() && !colorIsDepth) return;
    uint64_t colorBytes = 0, depthBytes = 0;
    computeImageSizes(&colorBytes, &depthBytes);
    if (hasDepthPlane())
        uploadDepthTextures(depthDataType, depthCompression, 1, depthWidth, depthHeight, depthBytes,
                            depthImages.data(), imageCount, depthTextures.data());
    else
        uploadDepthTextures(dataType, compression, facts->channels, width, height, colorBytes,
                            images.data(), imageCount, depthTextures.data());
}

void LightFieldImageSet::uploadCamera(uint32_t camera, const uint8_t* color, const uint8_t* depth) {
    if (camera >= colorTextures.size()) return;
    const FormatFacts* facts = formatFacts(format);
    const bool colorIsDepth = facts && facts->colorIsDepth;
    const TightRows rows;
    std::vector<float> converted;
    uploadColorImage(colorLayout(dataType, compression, format, width, height), color,
                     colorTextures[camera], GL_LINEAR, converted);
    if ((hasDepthPlane() || colorIsDepth) && camera < depthTextures.size()) {
        uint64_t colorBytes = 0, depthBytes = 0;
        computeImageSizes(&colorBytes, &depthBytes);
        if (hasDepthPlane())
            uploadDepthImage(depthDataType, depthCompression, 1, depthWidth, depthHeight,
                             depthBytes, depth, depthTextures[camera]);
        else
            uploadDepthImage(dataType, compression, facts->channels, width, height, colorBytes,
                             color, depthTextures[camera]);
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
