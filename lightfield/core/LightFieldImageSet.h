#pragma once

#include "TextureNames.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LightFieldParameterization;
class LightFieldStream;

// One image per camera (plus, for formats with bit 0x20, one depth plane per
// camera), and the GL textures made from them. Pixel arrays are released as
// their textures are uploaded; a released entry is null.
//
// The record itself needs no GL: the texture names are held in TextureNames,
// which the GL layer fills together with the owner that deletes them.
// createTextures() and uploadTextures() are defined in the `lightfield` library
// (LightFieldTextures.cpp); only code that links it may call them.
class LightFieldImageSet {
public:
    using Pixels = std::unique_ptr<uint8_t[]>;

    LightFieldImageSet() = default;
    virtual ~LightFieldImageSet() = default;
    LightFieldImageSet(const LightFieldImageSet&) = delete;
    LightFieldImageSet& operator=(const LightFieldImageSet&) = delete;

    uint32_t imageCount = 0;
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depthWidth = 0;
    uint32_t depthHeight = 0;
    uint32_t compression = 0;
    uint32_t depthCompression = 0;
    uint32_t dataType = 0;
    uint32_t depthDataType = 0;
    std::vector<Pixels> images;
    std::vector<Pixels> depthImages; // empty unless the format has a depth plane
    TextureNames colorTextures;      // empty until createTextures()
    TextureNames depthTextures;      // empty unless the format has depth textures
    // Where the images fit array textures (colour, depth; more than one where the
    // cameras are more than an array's layers): the arrays, whose layers the
    // per-camera textures above are views of. Otherwise empty, and arrayRefusal
    // says why.
    TextureNames colorArray;
    TextureNames depthArray;
    std::string arrayRefusal;

    bool hasDepthPlane() const;
    // Byte sizes of one colour image and one depth plane (0 without one). Throws
    // the size messages of the codes as plain text.
    void computeImageSizes(uint64_t* colorBytes, uint64_t* depthBytes) const;

    // Reads the header and the images of every camera of the parameterization.
    void read(LightFieldStream& stream, const LightFieldParameterization& parameterization);
    // One camera's images as read: its colour image and its depth plane (null
    // without one), in a buffer reused for the next camera.
    using CameraSink =
        std::function<void(uint32_t camera, const uint8_t* color, const uint8_t* depth)>;
    // Where a camera's colour image and depth plane (-1 without one) start in
    // the device.
    using CameraPlace = std::function<void(uint32_t camera, int64_t colorAt, int64_t depthAt)>;
    // Reads like read() but keeps no pixel arrays: `headerRead` runs once the
    // header and the count are checked, then each camera's bytes go to `sink`.
    // With `place`, no image bytes are read: each camera's place goes to
    // `place`, for the caller to read them itself, and the stream moves past.
    // `images` and `depthImages` hold released (null) entries afterwards.
    void readStreamed(LightFieldStream& stream, const LightFieldParameterization& parameterization,
                      const std::function<void()>& headerRead, const CameraSink& sink,
                      const CameraPlace& place = {});
    // Writes header and images; a released image is a write error.
    void write(LightFieldStream& stream) const;
    // The header alone (format, sizes, codes): what precedes the images.
    void readHeader(LightFieldStream& stream);
    void writeHeader(LightFieldStream& stream) const;

    // Makes the colour textures and, for formats with depth, the depth textures,
    // releasing the pixel arrays as it goes. Needs the GL context current; does
    // nothing when the colour textures exist already.
    void createTextures();
    // Makes the texture names of the colour and (for formats with depth) depth
    // textures, and the array textures where the set fits them (the per-camera
    // textures then views of their layers), empty until uploadCamera() fills
    // them; kept when they exist. The same as nameTextures() and then the
    // colour and depth storage (ImageSetStorage, which makes it in any context
    // of the naming one's share group, as it takes long for large sets).
    void makeTextures();
    // The names alone, and whether the set goes in array textures (arrayRefusal).
    void nameTextures();
    // Uploads one camera's colour image and its depth (the depth plane, or the
    // colour image of formats whose colour is depth) into its textures. A null
    // image leaves the colour texture empty and makes the depth background.
    void uploadCamera(uint32_t camera, const uint8_t* color, const uint8_t* depth);
    // Uploads `count` images into the given textures, in camera order, with the
    // filter (a GL enum) for both minification and magnification and edge clamping.
    static void uploadTextures(uint32_t dataType, uint32_t compression, uint32_t format,
                               uint32_t width, uint32_t height, Pixels* pixelArrays, uint32_t count,
                               const unsigned* textureNames, int filter, bool release);
};
