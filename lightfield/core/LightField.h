#pragma once

#include "LightFieldImageSet.h"
#include "LightFieldParameterization.h"
#include "LightFieldStream.h"

#include <QIODevice>
#include <QList>

#include <array>
#include <functional>
#include <memory>

// A light field: cameras on the unit sphere with their triangulations, one or
// more image sets, and a background colour. Read from and written to the
// little-endian `.lfs` layout.
class LightField {
public:
    struct ReadOptions {
        LightFieldStream::Progress progress;              // bytes read of the file's size
        std::function<void(LightFieldImageSet&)> setRead; // each set, right after it is read
        // With `cameraRead`, sets keep no pixel arrays: `setStarted` runs after
        // each set's header, then every camera's images go to `cameraRead`
        // (the bytes are valid during the call only).
        std::function<void(LightFieldImageSet&)> setStarted;
        std::function<void(LightFieldImageSet&, uint32_t camera, const uint8_t* color,
                           const uint8_t* depth)>
            cameraRead;
        // Instead of `cameraRead`: no image bytes are read, each camera's place
        // in the device goes to `cameraPlaced` (after `setStarted`), for the
        // caller to read them itself.
        std::function<void(LightFieldImageSet&, uint32_t camera, int64_t colorAt, int64_t depthAt)>
            cameraPlaced;
        // When the read fails, before the sets read so far (and the one being
        // read) are released: work that the callbacks started on them stops here.
        std::function<void()> failed;
    };

    // An empty light field, to be filled by a program that makes one.
    LightField();
    // Reads a whole file from the device's current position. Throws QException
    // "Read error!" when the device holds less than the file claims, and the
    // codes' messages as plain text; what was read so far is released.
    explicit LightField(QIODevice& device, const ReadOptions& options = {});
    virtual ~LightField();

    LightField(const LightField&) = delete;
    LightField& operator=(const LightField&) = delete;

    void write(QIODevice& device) const;
    // Writes the file with each set's header from this object but its images
    // written by `writeImages(set, stream)` (every camera, in order), for files
    // put together from pieces too large to hold in memory.
    using ImageWriter = std::function<void(int set, LightFieldStream& stream)>;
    void write(QIODevice& device, const ImageWriter& writeImages) const;

    LightFieldParameterization parameterization;
    QList<LightFieldImageSet*> imageSets; // owned
    std::array<float, 4> backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};

    // The version the file was written with (the writer writes 1.0).
    uint8_t versionMajor = 1;
    uint8_t versionMinor = 0;

    // Takes ownership of a set and appends it.
    void appendImageSet(std::unique_ptr<LightFieldImageSet> set);

private:
    void releaseImageSets();
};
