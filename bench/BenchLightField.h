/*
 * Builds a synthetic light field in memory, with sizes and contents fixed by constants and loop
 * indices, so each benchmark that uses it handles the same data on each run. Cameras and one level
 * of triangles go in first, then the image sets, whose pixels are computed rather than rendered.
 * The caller owns the result.
 */
#pragma once

// The light field the reading and loading benchmarks measure: 642 cameras, two
// format 35 sets of 256 × 256 RGB bytes with a float depth plane (about 589 MB).

#include "LightField.h"

#include <memory>

namespace benchfield {

constexpr uint32_t kCameras = 642;
constexpr uint32_t kSize = 256;
constexpr int kSets = 2;

inline std::unique_ptr<LightField> makeLightField() {
    auto lf = std::make_unique<LightField>();
    auto& p = lf->parameterization;
    p.type = 1;
    p.cameraCount = kCameras;
    for (uint32_t i = 0; i < kCameras; ++i) {
        // Every camera gets the identity matrix: the field is there to be stored and loaded, not
        // to show a sensible view.
        CameraMatrix m{};
        m[0] = m[5] = m[10] = m[15] = 1.0f;
        p.cameras.push_back(m);
    }
    auto lod = std::make_unique<LightFieldLOD>();
    // Consecutive cameras form the triangles (0,1,2), (1,2,3) up to (639,640,641): 640 triangles,
    // 1920 indices, none past the last camera.
    for (uint32_t t = 0; t + 2 < kCameras; ++t)
        lod->indices.insert(lod->indices.end(), {int32_t(t), int32_t(t + 1), int32_t(t + 2)});
    lod->indexCount = uint32_t(lod->indices.size());
    p.lods.push_back(std::move(lod));
    p.lodCount = 1;
    for (int s = 0; s < kSets; ++s) {
        auto set = std::make_unique<LightFieldImageSet>();
        set->format = 35;
        set->width = set->height = set->depthWidth = set->depthHeight = kSize;
        set->compression = set->depthCompression = 1;
        set->dataType = 2;
        set->depthDataType = 16;
        set->imageCount = kCameras;
        uint64_t colorBytes = 0, depthBytes = 0;
        // The sizes are those of one camera's images and follow from the fields set above, so this
        // call has to come after them.
        set->computeImageSizes(&colorBytes, &depthBytes);
        for (uint32_t c = 0; c < kCameras; ++c) {
            set->images.emplace_back(new uint8_t[colorBytes]);
            // The byte wraps modulo 256 and shifts with camera and set: b = 40, c = 3, s = 1 gives
            // 284, stored as 28.
            for (uint64_t b = 0; b < colorBytes; ++b)
                set->images.back()[b] = uint8_t(b * 7 + c + s);
            set->depthImages.emplace_back(new uint8_t[depthBytes]);
            float* depth = reinterpret_cast<float*>(set->depthImages.back().get());
            // Four bytes a float; each row ramps from 0 to 255/256, so depth stays below 1.
            for (uint64_t v = 0; v < depthBytes / 4; ++v)
                depth[v] = float(v % kSize) / kSize;
        }
        lf->appendImageSet(std::move(set));
    }
    lf->backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    return lf;
}

} // namespace benchfield
