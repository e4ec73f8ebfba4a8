/*
 * Reads and writes one image set of a light field and uploads its images as one 2D texture per
 * camera and kind. read() takes the header, derives the byte sizes of one camera from it and fills
 * the pixel arrays; write() puts out the same sequence. createTextures() passes those arrays to
 * uploadTextures(), which frees them as they go up, so a write() that needs the pixels has to come
 * first. The format code decides whether there are separate depth images or the colour images
 * serve as depth too.
 */
#include "LightFieldImageSet.h"

#include "CurrentGLContext.h"
#include "ImageCodes.h"
#include "LightFieldParameterization.h"
#include "LightFieldStream.h"
#include "QException.h"

using namespace ImageCodes;

LightFieldImageSet::~LightFieldImageSet() {
    // Textures can only be deleted in the context group that made them.
    if (imageCount > 0 && CurrentGLContext::id()) {
        // imageCount is also the length of both name arrays, so it must not change between
        // createTextures() and here.
        if (depthTextures) glDeleteTextures(GLsizei(imageCount), depthTextures.get());
        if (colorTextures) glDeleteTextures(GLsizei(imageCount), colorTextures.get());
    }
}

bool LightFieldImageSet::hasDepthPlane() const {
    return (format & kDepthPlane) != 0;
}

// Gives the bytes of one camera's colour and depth image, with 0 for depth when there is no depth
// plane. A bad format throws a string literal, so a handler has to catch const char*, not
// QException as for write().
void LightFieldImageSet::computeImageSizes(uint64_t* colorBytes, uint64_t* depthBytes) const {
    uint64_t color = 0;
    switch (format) {
    case 0:
        throw "image format unspecified!";
    case 1:
    case 33:
        color = luminanceSize(compression, width, height, dataType);
        break;
    case 3:
    case 35:
        color = rgbSize(compression, width, height, dataType);
        break;
    case 5:
    case 17:
    case 37:
        color = luminanceAlphaSize(compression, width, height, dataType);
        break;
    case 7:
    case 19:
    case 39:
        color = rgbaSize(compression, width, height, dataType);
        break;
    default:
        throw "unknown image format!";
    }
    *colorBytes = color;
    *depthBytes = hasDepthPlane()
                      ? luminanceSize(depthCompression, depthWidth, depthHeight, depthDataType)
                      : 0;
}

// The format comes first because hasDepthPlane() tests it to decide whether the four depth fields
// follow. Without a depth plane those fields keep their earlier values.
void LightFieldImageSet::readHeader(LightFieldStream& stream) {
    format = stream.readUint8();
    width = stream.readUint32();
    height = stream.readUint32();
    compression = stream.readUint16();
    dataType = stream.readUint8();
    if (hasDepthPlane()) {
        depthWidth = stream.readUint32();
        depthHeight = stream.readUint32();
        depthCompression = stream.readUint16();
        depthDataType = stream.readUint8();
    }
}

// Order and field widths must match readHeader(). write() runs computeImageSizes() first, which
// rejects formats other than those it lists, so narrowing the format to a byte loses nothing
// there.
void LightFieldImageSet::writeHeader(LightFieldStream& stream) const {
    stream.writeUint8(uint8_t(format));
    stream.writeUint32(width);
    stream.writeUint32(height);
    stream.writeUint16(uint16_t(compression));
    stream.writeUint8(uint8_t(dataType));
    if (hasDepthPlane()) {
        stream.writeUint32(depthWidth);
        stream.writeUint32(depthHeight);
        stream.writeUint16(uint16_t(depthCompression));
        stream.writeUint8(uint8_t(depthDataType));
    }
}

void LightFieldImageSet::read(LightFieldStream& stream,
                              const LightFieldParameterization& parameterization) {
    readHeader(stream);
    uint64_t colorBytes = 0, depthBytes = 0;
    computeImageSizes(&colorBytes, &depthBytes);
    imageCount = parameterization.cameraCount;

    // The whole set must be in the file before any of it is allocated.
    const uint64_t perCamera =
        colorBytes > UINT64_MAX - depthBytes ? UINT64_MAX : colorBytes + depthBytes;
    // Dividing avoids the overflow that count times size could have: with 1000 bytes left and 300
    // per camera, 1000 / 300 is 3, so a fourth camera is too many. The sum above saturates for the
    // same reason, and a size of 0 must not reach the division. No file can meet a request for
    // UINT64_MAX bytes.
    if (perCamera > 0 && imageCount > stream.bytesLeft() / perCamera) stream.require(UINT64_MAX);

    // Clearing first frees the pixels of an earlier read before new ones are allocated.
    images.clear();
    depthImages.clear();
    images.resize(imageCount);
    if (hasDepthPlane()) depthImages.resize(imageCount);
    // Images are interleaved by camera: colour 0, depth 0, colour 1, depth 1 and so on.
    for (uint32_t i = 0; i < imageCount; ++i) {
        images[i].reset(new uint8_t[colorBytes]);
        stream.read(images[i].get(), colorBytes);
        if (hasDepthPlane()) {
            depthImages[i].reset(new uint8_t[depthBytes]);
            stream.read(depthImages[i].get(), depthBytes);
        }
    }
}

void LightFieldImageSet::write(LightFieldStream& stream) const {
    uint64_t colorBytes = 0, depthBytes = 0;
    computeImageSizes(&colorBytes, &depthBytes);
    // Checked ahead of the header, so that a set with too few arrays puts nothing into the stream.
    if (images.size() < imageCount || (hasDepthPlane() && depthImages.size() < imageCount))
        throw QException(QStringLiteral("Write error!"));
    writeHeader(stream);
    // A released pixel array has nothing to write.
    for (uint32_t i = 0; i < imageCount; ++i) {
        stream.write(images[i].get(), colorBytes);
        if (hasDepthPlane()) stream.write(depthImages[i].get(), depthBytes);
    }
}

// Needs a current GL context. A second call returns at once, since the pixel arrays may already be
// released.
void LightFieldImageSet::createTextures() {
    if (colorTextures) return;
    colorTextures.reset(new GLuint[imageCount]());
    if (imageCount) glGenTextures(GLsizei(imageCount), colorTextures.get());
    // In formats 17 and 19 the same pixels are uploaded twice, first as colour and then as depth,
    // so the colour pass must not release them.
    const bool colorIsDepth = format == 17 || format == 19;
    uploadTextures(dataType, compression, format, width, height, images.data(), imageCount,
                   colorTextures.get(), GL_LINEAR, !colorIsDepth);
    if (!hasDepthPlane() && !colorIsDepth) return;
    if (!depthTextures) {
        depthTextures.reset(new GLuint[imageCount]());
        if (imageCount) glGenTextures(GLsizei(imageCount), depthTextures.get());
    }
    // A depth plane goes up as format 1, one channel, whatever the set's own format. Depth is
    // sampled with GL_NEAREST, as blending two depths at an edge would give a surface that is in
    // neither.
    if (hasDepthPlane())
        uploadTextures(depthDataType, depthCompression, 1, depthWidth, depthHeight,
                       depthImages.data(), imageCount, depthTextures.get(), GL_NEAREST, true);
    else
        uploadTextures(dataType, compression, format, width, height, images.data(), imageCount,
                       depthTextures.get(), GL_NEAREST, true);
}

namespace {

// uploadTextures() calls this for compressed images too, so CompressedOnly has to return and not
// throw. Its 0 goes unused, because glCompressedTexImage2D takes no pixel type.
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

// GL has no intensity pixel format, so single-channel data is passed as luminance and stored as
// intensity. A texel of 0.5 then reads as 0.5 in all four components, alpha included.
void uncompressedFormats(uint32_t format, GLenum* pixelFormat, GLint* internalFormat) {
    switch (format) {
    case 0:
        throw "unspecified image format!";
    case 1:
    case 33:
        *pixelFormat = GL_LUMINANCE;
        *internalFormat = GL_INTENSITY;
        return;
    case 3:
    case 35:
        *pixelFormat = GL_RGB;
        *internalFormat = GL_RGB;
        return;
    case 5:
    case 17:
    case 37:
        *pixelFormat = GL_LUMINANCE_ALPHA;
        *internalFormat = GL_LUMINANCE_ALPHA;
        return;
    case 7:
    case 19:
    case 39:
        *pixelFormat = GL_RGBA;
        *internalFormat = GL_RGBA;
        return;
    default:
        throw "unknown image format";
    }
}

// GL accepts only the exact byte count for a compressed image, counted in whole 4 × 4 blocks: a 10
// × 6 DXT1 image is 3 × 2 blocks of 8 bytes, 48 in all.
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

void LightFieldImageSet::uploadTextures(uint32_t dataType, uint32_t compression, uint32_t format,
                                        uint32_t width, uint32_t height, Pixels* pixelArrays,
                                        uint32_t count, const GLuint* textureNames, GLint filter,
                                        bool release) {
    // The codes are resolved before any GL state changes, so a throw for a bad one leaves the
    // unpack alignment as it was.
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
    // Five RGB byte pixels make a row of 15 bytes; with an alignment of 4 GL would step 16 and
    // skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Kept outside the loop so that all images share one allocation.
    std::vector<float> converted;
    for (uint32_t i = 0; i < count; ++i) {
        glBindTexture(GL_TEXTURE_2D, textureNames[i]);
        const uint8_t* pixels = pixelArrays[i].get();
        if (compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width),
                                   GLsizei(height), 0, GLsizei(compressedBytes), pixels);
        } else if (pixelType == GL_DOUBLE && pixels) {
            // GL takes no doubles as pixel data: hand it the same values as floats.
            const uint64_t values =
                uint64_t(width) * height * uint64_t(ImageCodes::channelsOf(format));
            // The count is formed in 64 bits: 65536 × 65536 would wrap to 0 in 32.
            converted.resize(values);
            const double* source = reinterpret_cast<const double*>(pixels);
            for (uint64_t v = 0; v < values; ++v)
                converted[v] = float(source[v]);
            glTexImage2D(GL_TEXTURE_2D, 0, uncompressedInternal, GLsizei(width), GLsizei(height), 0,
                         pixelFormat, GL_FLOAT, converted.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, uncompressedInternal, GLsizei(width), GLsizei(height), 0,
                         pixelFormat, pixelType, pixels);
        }
        // Only level 0 exists, so the filter must be GL_LINEAR or GL_NEAREST; GL's default
        // minifying filter expects mipmaps and would leave the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // GL has taken its copy when the upload call returns, so memory falls image by image.
        if (release) pixelArrays[i].reset();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}
