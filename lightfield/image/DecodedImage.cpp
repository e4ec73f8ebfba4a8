/*
 * Wraps decoded pixels in a QImage whose format follows from the channel count. The other
 * functions decode first and pass their result to toImage(), which copies the rows, so the picture
 * does not refer to the decoded buffer.
 */
#include "DecodedImage.h"

#include "QException.h"

#include <cstring>

namespace ImageDecoding {

QImage toImage(const DecodedPixels& decoded) {
    // Indexed by channels − 1, so the count must be 1 to 4.
    static const QImage::Format kFormats[] = {QImage::Format_Grayscale8, QImage::Format_ARGB32,
                                              QImage::Format_RGB888, QImage::Format_RGBA8888};
    const int channels = decoded.channels;
    const uint32_t width = decoded.width, height = decoded.height;
    QImage image(int(width), int(height), kFormats[channels - 1]);
    if (image.isNull()) throw QException(QStringLiteral("out of memory for the decoded image!"));
    const size_t row = size_t(width) * channels;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = decoded.pixels.data() + row * y;
        // Copied row by row because QImage pads scan lines to 4 bytes: five RGB pixels take 15
        // bytes in `decoded` but 16 in the picture.
        uchar* line = image.scanLine(int(y));
        if (channels == 2) {
            QRgb* argb = reinterpret_cast<QRgb*>(line);
            for (uint32_t x = 0; x < width; ++x)
                argb[x] = qRgba(in[2 * x], in[2 * x], in[2 * x], in[2 * x + 1]);
        } else {
            std::memcpy(line, in, row);
        }
    }
    return image;
}

QImage decodeImage(const uint8_t* data, uint64_t bytes, int channels, uint32_t compression,
                   uint32_t width, uint32_t height, uint32_t dataType) {
    return toImage({decodePixels(data, bytes, channels, compression, width, height, dataType),
                    width, height, channels});
}

QImage decodeColorImage(const LightFieldImageSet& set, uint32_t camera) {
    return toImage(decodeColorPixels(set, camera));
}

QImage decodeDepthPlane(const LightFieldImageSet& set, uint32_t camera) {
    return toImage(decodeDepthPixels(set, camera));
}

} // namespace ImageDecoding
