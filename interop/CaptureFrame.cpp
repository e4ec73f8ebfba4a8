/*
 * Reads one camera of a light field image set into a top-row-first colour picture, depth fractions
 * and matching pinholes. checkSet() is the gate: frame() indexes the image set and the camera
 * table without repeating those checks, so callers run it first. frame() then decodes the colour,
 * flips it, and hands the depth plane to depthFractions(), which flips the rows by index
 * arithmetic. Colour and depth may differ in size, so each has its own pinhole.
 */
#include "CaptureFrame.h"

#include "DecodedImage.h"
#include "ImageCodes.h"
#include "QException.h"

#include <cstring>

namespace CaptureFrames {

// The order of the checks matters: the set index is proven in range before the set is read, and
// each failure throws with its own message.
void checkSet(const LightField& lightField, int set, bool needDepth) {
    if (lightField.parameterization.type != 1)
        throw QException(QStringLiteral("parameterization type %1 is not the sphere-hemisphere "
                                        "one (1) that can be exported")
                             .arg(lightField.parameterization.type));
    if (set < 0 || set >= lightField.imageSets.size())
        throw QException(
            lightField.imageSets.isEmpty() ? QStringLiteral("the light field has no image sets")
            : lightField.imageSets.size() == 1
                ? QStringLiteral("--set %1: the light field has only image set 0").arg(set)
                : QStringLiteral("--set %1: the light field has image sets 0 to %2")
                      .arg(set)
                      .arg(lightField.imageSets.size() - 1));
    const LightFieldImageSet& images = *lightField.imageSets[set];
    if (images.width == 0 || images.width != images.height)
        throw QException(QStringLiteral("image set %1 has %2x%3 images; only square camera "
                                        "images are pinhole pictures with square pixels")
                             .arg(set)
                             .arg(images.width)
                             .arg(images.height));
    // Images and cameras are paired by index, so their numbers must agree before a camera index
    // can serve for both.
    if (images.imageCount != lightField.parameterization.cameraCount)
        throw QException(QStringLiteral("image set %1 has %2 images for %3 cameras")
                             .arg(set)
                             .arg(images.imageCount)
                             .arg(lightField.parameterization.cameraCount));
    // Skipped when depth is not needed; frame() then simply leaves out a plane that is missing or
    // not square.
    if (needDepth && (!images.hasDepthPlane() || images.depthWidth == 0 ||
                      images.depthWidth != images.depthHeight))
        throw QException(images.hasDepthPlane()
                             ? QStringLiteral("image set %1 has %2x%3 depth planes, not square")
                                   .arg(set)
                                   .arg(images.depthWidth)
                                   .arg(images.depthHeight)
                             : QStringLiteral("image set %1 (format %2) has no depth planes")
                                   .arg(set)
                                   .arg(images.format));
}

namespace {
// Returns one float per depth pixel, at most 1, top row first. Uncompressed floats and doubles are
// read directly to keep their precision; everything else goes through the decoder and arrives as
// bytes.
std::vector<float> depthFractions(const LightFieldImageSet& images, uint32_t camera) {
    const uint32_t w = images.depthWidth, h = images.depthHeight;
    std::vector<float> t(size_t(w) * size_t(h));
    if (camera >= images.depthImages.size() || !images.depthImages[camera])
        throw QException(QStringLiteral("camera %1 has no depth plane data").arg(camera));
    const uint8_t* data = images.depthImages[camera].get();
    uint64_t colorBytes = 0, depthBytes = 0;
    images.computeImageSizes(&colorBytes, &depthBytes);
    const size_t count = t.size();
    // Stored row r is picture row h − 1 − r.
    auto put = [&](size_t i, float value) {
        // In a 4 x 4 plane, stored index 5 is row 1, column 1; it lands in row 4 - 1 - 1 = 2, at
        // index 9.
        const size_t row = i / w, column = i % w;
        t[(h - 1 - row) * size_t(w) + column] = value;
    };
    const bool raw = images.depthCompression == ImageCodes::Uncompressed;
    // The size test keeps the loop inside the stored plane: a 4 x 4 float plane needs 64 bytes. A
    // plane that is too short takes the decoder branch instead.
    if (raw && images.depthDataType == ImageCodes::Float && depthBytes >= count * 4) {
        for (size_t i = 0; i < count; ++i) {
            float v;
            // Copied bytewise because the data is a plain byte pointer with no promised alignment
            // for a float.
            std::memcpy(&v, data + 4 * i, 4);
            put(i, v);
        }
    } else if (raw && images.depthDataType == ImageCodes::Double && depthBytes >= count * 8) {
        for (size_t i = 0; i < count; ++i) {
            double v;
            std::memcpy(&v, data + 8 * i, 8);
            put(i, float(v));
        }
    } else {
        // Bytes 0 to 255 map to fractions 0 to 1, so 128 becomes about 0.502.
        const ImageDecoding::DecodedPixels decoded =
            ImageDecoding::decodeDepthPixels(images, camera);
        for (size_t i = 0; i < count; ++i)
            put(i, decoded.pixels[i] / 255.0f);
    }
    // Not finite is no surface: background.
    for (float& v : t)
        if (!(v == v) || v > 1.0f) v = 1.0f;
    return t;
}
} // namespace

// Expects a set that checkSet() has accepted; only the camera index is tested here.
CaptureFrame frame(const LightField& lightField, int set, uint32_t camera) {
    const LightFieldImageSet& images = *lightField.imageSets[set];
    if (camera >= images.imageCount)
        throw QException(QStringLiteral("camera %1: the light field has cameras 0 … %2")
                             .arg(camera)
                             .arg(images.imageCount - 1));
    const CameraMatrix& matrix = lightField.parameterization.cameras[camera];
    CaptureFrame frame;
    frame.camera = pinholeOfCaptureCamera(matrix, int(images.width));
    QImage decoded = ImageDecoding::decodeColorImage(images, camera);
    const bool alpha = decoded.hasAlphaChannel();
    // Reduces whatever format the decoder gave to one of two byte layouts, keeping alpha only
    // where the image has it.
    decoded = decoded.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Flips top to bottom only; mirroring the columns as well would no longer match the pinhole.
    frame.color = decoded.mirrored(false, true);
    if (images.hasDepthPlane() && images.depthWidth > 0 &&
        images.depthWidth == images.depthHeight) {
        frame.depthCamera = pinholeOfCaptureCamera(matrix, int(images.depthWidth));
        frame.fraction = depthFractions(images, camera);
    } else {
        // Without usable depth the fraction stays empty, which is what hasDepth() reports, and the
        // depth pinhole just repeats the colour one.
        frame.depthCamera = frame.camera;
    }
    return frame;
}

} // namespace CaptureFrames
