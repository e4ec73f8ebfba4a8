/*
 * Turns stored images into tightly packed 8-bit rows. decodePixels checks the sizes and the data
 * pointer, then takes the decoder of the compression code, or that of the data type when the
 * compression has none. decodeColorPixels and decodeDepthPixels pick one camera's array from a
 * set, get its byte size from computeImageSizes and hand both on to decodePixels.
 */
#include "ImageDecoding.h"

#include "ImageCodes.h"
#include "LightFieldImageSet.h"
#include "QException.h"

using namespace ImageCodes;

namespace ImageDecoding {

namespace {

[[noreturn]] void fail(const char* message) {
    throw QException(QString::fromLatin1(message));
}

uint64_t storedSize(int channels, uint32_t compression, uint32_t width, uint32_t height,
                    uint32_t dataType) {
    if (channels < 1 || channels > 4) fail("unknown image format!");
    return layoutSize(channels, compression, width, height, dataType);
}

} // namespace

std::vector<uint8_t> decodePixels(const uint8_t* data, uint64_t bytes, int channels,
                                  uint32_t compression, uint32_t width, uint32_t height,
                                  uint32_t dataType) {
    const uint64_t needed = storedSize(channels, compression, width, height, dataType);
    // The size limit comes before anything looks at the data, so a huge claim
    // is refused without touching memory.
    if (width == 0 || height == 0) fail("image is empty!");
    // Each side is held to 536,870,911, so a row of 4-byte pixels still fits a signed 32-bit
    // count, and the area to kMaxPixels: 16,384 × 16,384 is exactly 2^28 and passes, one more row
    // is refused.
    if (width > uint32_t(INT32_MAX) / 4 || height > uint32_t(INT32_MAX) / 4 ||
        uint64_t(width) * height > kMaxPixels)
        fail("image too large to decode!");
    if (!data) fail("image data has been released!");
    if (bytes < needed) fail("image data is shorter than its size!");

    std::vector<uint8_t> out(uint64_t(width) * height * uint64_t(channels));
    const CompressionFacts* code = compressionFacts(compression);
    if (!code) fail("unknown texture compression!"); // storedSize refuses these first
    if (code->decode) {
        code->decode(*code, data, width, height, channels, out.data());
    } else {
        const DataTypeFacts* type = dataTypeFacts(dataType);
        if (!type || !type->decode) throw "unknown data type!"; // as storedSize refuses it
        // The count is in values, one output byte each: a 2 × 2 RGB image has 12.
        type->decode(data, out.size(), out.data());
    }
    return out;
}

namespace {
const uint8_t* pixelsOf(const std::vector<LightFieldImageSet::Pixels>& arrays, uint32_t camera,
                        uint32_t imageCount) {
    // The arrays are public and can be shorter than imageCount, so both bounds count. A released
    // entry passes here as null and is refused by decodePixels.
    if (camera >= imageCount || camera >= arrays.size()) fail("no such camera!");
    return arrays[camera].get();
}
} // namespace

DecodedPixels decodeColorPixels(const LightFieldImageSet& set, uint32_t camera) {
    const uint8_t* data = pixelsOf(set.images, camera, set.imageCount);
    uint64_t colorBytes = 0, depthBytes = 0;
    set.computeImageSizes(&colorBytes, &depthBytes);
    const int channels = channelsOf(set.format);
    return {decodePixels(data, colorBytes, channels, set.compression, set.width, set.height,
                         set.dataType),
            set.width, set.height, channels};
}

DecodedPixels decodeDepthPixels(const LightFieldImageSet& set, uint32_t camera) {
    // Tested first: without a depth plane the array is normally empty, and pixelsOf would blame
    // the camera number.
    if (!set.hasDepthPlane()) fail("image set has no depth planes!");
    const uint8_t* data = pixelsOf(set.depthImages, camera, set.imageCount);
    uint64_t colorBytes = 0, depthBytes = 0;
    set.computeImageSizes(&colorBytes, &depthBytes);
    return {decodePixels(data, depthBytes, 1, set.depthCompression, set.depthWidth, set.depthHeight,
                         set.depthDataType),
            set.depthWidth, set.depthHeight, 1};
}

} // namespace ImageDecoding
