/*
 * Holds the file layout of one image set: a header, then for each camera its colour image followed
 * by its depth plane, if the format has one. Both ways of reading go through readCheckedHeader,
 * which compares the claimed sizes with the bytes left before anything is allocated. read keeps
 * the pixels in the set, while readStreamed passes on each camera's bytes or position and leaves
 * the entries null. Byte sizes come from computeImageSizes, so the header fields have to be set
 * first.
 */
#include "LightFieldImageSet.h"

#include "ImageCodes.h"
#include "LightFieldParameterization.h"
#include "LightFieldStream.h"
#include "QException.h"

using namespace ImageCodes;

bool LightFieldImageSet::hasDepthPlane() const {
    return (format & kDepthPlane) != 0;
}

void LightFieldImageSet::computeImageSizes(uint64_t* colorBytes, uint64_t* depthBytes) const {
    if (format == 0) throw "image format unspecified!";
    const FormatFacts* facts = formatFacts(format);
    if (!facts) throw "unknown image format!";
    *colorBytes = layoutSize(facts->channels, compression, width, height, dataType);
    *depthBytes = hasDepthPlane()
                      ? luminanceSize(depthCompression, depthWidth, depthHeight, depthDataType)
                      : 0;
}

void LightFieldImageSet::readHeader(LightFieldStream& stream) {
    format = stream.readUint8();
    width = stream.readUint32();
    height = stream.readUint32();
    compression = stream.readUint16();
    dataType = stream.readUint8();
    // The depth fields exist in the file only when the format, read first, has the depth bit: the
    // header takes 12 bytes without them and 23 with them.
    if (hasDepthPlane()) {
        depthWidth = stream.readUint32();
        depthHeight = stream.readUint32();
        depthCompression = stream.readUint16();
        depthDataType = stream.readUint8();
    }
}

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

namespace {

// Reads the header and checks that the whole set is in the file before any of
// it is allocated; gives the byte sizes of one camera's images.
void readCheckedHeader(LightFieldImageSet& set, LightFieldStream& stream,
                       const LightFieldParameterization& parameterization, uint64_t* colorBytes,
                       uint64_t* depthBytes) {
    set.readHeader(stream);
    set.computeImageSizes(colorBytes, depthBytes);
    set.imageCount = parameterization.cameraCount;
    // Saturates instead of wrapping, as a wrapped sum would look small and pass the check below.
    const uint64_t perCamera =
        *colorBytes > UINT64_MAX - *depthBytes ? UINT64_MAX : *colorBytes + *depthBytes;
    // Divides rather than multiplies, so a huge count cannot overflow. With 1,000 bytes a camera
    // and 4,500 left, the quotient is 4 and a fifth camera is refused.
    if (perCamera > 0 && set.imageCount > stream.bytesLeft() / perCamera)
        stream.require(UINT64_MAX);
    // Images of 0 bytes pass the check above with any count, so the count is tested by itself
    // before the arrays are sized by it.
    if (!stream.countRecords(set.imageCount)) throw QException(QStringLiteral("Read error!"));
    // One empty (released) entry a camera, for the pixel arrays to come.
    set.images.clear();
    set.depthImages.clear();
    set.images.resize(set.imageCount);
    if (set.hasDepthPlane()) set.depthImages.resize(set.imageCount);
}

} // namespace

void LightFieldImageSet::read(LightFieldStream& stream,
                              const LightFieldParameterization& parameterization) {
    uint64_t colorBytes = 0, depthBytes = 0;
    readCheckedHeader(*this, stream, parameterization, &colorBytes, &depthBytes);
    for (uint32_t i = 0; i < imageCount; ++i) {
        // The array starts uninitialised; the read below fills it. If that read throws, the entry
        // still owns the memory.
        images[i].reset(new uint8_t[colorBytes]);
        stream.read(images[i].get(), colorBytes);
        if (hasDepthPlane()) {
            depthImages[i].reset(new uint8_t[depthBytes]);
            stream.read(depthImages[i].get(), depthBytes);
        }
    }
}

void LightFieldImageSet::readStreamed(LightFieldStream& stream,
                                      const LightFieldParameterization& parameterization,
                                      const std::function<void()>& headerRead,
                                      const CameraSink& sink, const CameraPlace& place) {
    uint64_t colorBytes = 0, depthBytes = 0;
    // The entries stay released, as after createTextures().
    readCheckedHeader(*this, stream, parameterization, &colorBytes, &depthBytes);
    if (headerRead) headerRead();
    // With no cameras the size check passes whatever the header claims, so returning here also
    // keeps an unchecked size from reaching the buffer allocation below.
    if (imageCount == 0) return;
    if (place) {
        for (uint32_t i = 0; i < imageCount; ++i) {
            const int64_t at = stream.devicePosition();
            // With 48 colour bytes and a camera starting at 100, the depth plane is at 148. The
            // sums cannot wrap: with at least one camera, the header check held them to the bytes
            // left.
            place(i, at, hasDepthPlane() ? at + int64_t(colorBytes) : -1);
            stream.skip(colorBytes + depthBytes);
        }
        return;
    }
    // One buffer for both images of a camera, the depth plane at an offset
    // aligned for its values; the checks above bound its size by the bytes the
    // file has left.
    const uint64_t depthOffset = (colorBytes + 15) & ~uint64_t(15);
    // An offset is rounded up to a multiple of 16: 50 colour bytes put the depth plane at 64, 48
    // leave it at 48.
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[depthOffset + depthBytes]);
    uint8_t* depth = hasDepthPlane() ? buffer.get() + depthOffset : nullptr;
    for (uint32_t i = 0; i < imageCount; ++i) {
        stream.read(buffer.get(), colorBytes);
        if (depth) stream.read(depth, depthBytes);
        sink(i, buffer.get(), depth);
    }
}

void LightFieldImageSet::write(LightFieldStream& stream) const {
    uint64_t colorBytes = 0, depthBytes = 0;
    computeImageSizes(&colorBytes, &depthBytes);
    // Checked before the header goes out, so a set with too few entries fails without writing a
    // byte.
    if (images.size() < imageCount || (hasDepthPlane() && depthImages.size() < imageCount))
        throw QException(QStringLiteral("Write error!"));
    writeHeader(stream);
    // A released pixel array has nothing to write.
    for (uint32_t i = 0; i < imageCount; ++i) {
        stream.write(images[i].get(), colorBytes);
        if (hasDepthPlane()) stream.write(depthImages[i].get(), depthBytes);
    }
}
