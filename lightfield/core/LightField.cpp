/*
 * Reads and writes a whole light field in one fixed order: version, parameterization, set count,
 * the sets, background colour. The parameterization has to come before the sets, because its
 * camera count tells each set how many images to read. Sets are owned through raw pointers in
 * imageSets, which releaseImageSets deletes both on destruction and after a failed read.
 */
#include "LightField.h"

#include <QtGlobal>

LightField::LightField() = default;

LightField::LightField(QIODevice& device, const ReadOptions& options) {
    LightFieldStream stream(device, options.progress);
    // Declared outside the try block so that a half-read set is still alive when options.failed
    // runs; inside, unwinding would destroy it before the handler.
    std::unique_ptr<LightFieldImageSet> set; // the one being read
    try {
        versionMajor = stream.readUint8();
        versionMinor = stream.readUint8();
        if (versionMajor > 1 || (versionMajor == 1 && versionMinor > 0))
            qWarning(
                "WARNING: version of light field data is higher thatn version of this converter!");
        parameterization.read(stream);
        const int32_t setCount = stream.readInt32();
        for (int32_t s = 0; s < setCount; ++s) {
            set = std::make_unique<LightFieldImageSet>();
            if (options.cameraRead || options.cameraPlaced) {
                LightFieldImageSet& streamed = *set;
                set->readStreamed(
                    stream, parameterization,
                    [&] {
                        if (options.setStarted) options.setStarted(streamed);
                    },
                    [&](uint32_t camera, const uint8_t* color, const uint8_t* depth) {
                        // Reached only without cameraPlaced, since readStreamed prefers the place
                        // callback, so cameraRead is set here.
                        options.cameraRead(streamed, camera, color, depth);
                    },
                    options.cameraPlaced
                        ? LightFieldImageSet::CameraPlace(
                              [&](uint32_t camera, int64_t colorAt, int64_t depthAt) {
                                  options.cameraPlaced(streamed, camera, colorAt, depthAt);
                              })
                        : LightFieldImageSet::CameraPlace());
            } else {
                set->read(stream, parameterization);
            }
            // Appended before the release: if append throws, the unique_ptr still owns the set.
            imageSets.append(set.get());
            LightFieldImageSet& added = *set.release();
            if (options.setRead) options.setRead(added);
        }
        stream.readWords(backgroundColor.data(), 4);
    } catch (...) {
        if (options.failed) options.failed();
        // The constructor does not finish, so the destructor will not run.
        set.reset();
        releaseImageSets();
        throw;
    }
}

LightField::~LightField() {
    releaseImageSets();
}

void LightField::releaseImageSets() {
    while (!imageSets.isEmpty())
        delete imageSets.takeFirst();
}

void LightField::appendImageSet(std::unique_ptr<LightFieldImageSet> set) {
    imageSets.append(set.release());
}

void LightField::write(QIODevice& device) const {
    write(device, {});
}

void LightField::write(QIODevice& device, const ImageWriter& writeImages) const {
    LightFieldStream stream(device);
    stream.writeUint8(1);
    stream.writeUint8(0);
    parameterization.write(stream);
    stream.writeInt32(int32_t(imageSets.size()));
    for (int k = 0; k < int(imageSets.size()); ++k) {
        if (!writeImages) {
            imageSets[k]->write(stream);
            continue;
        }
        // The callback must write exactly the bytes this header implies for every camera; nothing
        // here checks it, and a wrong amount shifts all that follows.
        imageSets[k]->writeHeader(stream);
        writeImages(k, stream);
    }
    stream.writeWords(backgroundColor.data(), 4);
}
