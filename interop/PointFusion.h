#pragma once

#include "CaptureFrame.h"
#include "ExportSettings.h"
#include "LightField.h"

#include <array>
#include <cstdint>
#include <vector>

// One point cloud from every camera's depth: each object texel of a depth plane
// is a surface point (with the colour the camera saw there and, where its
// neighbours along the row and the column lie on the same surface, the normal
// of the triangle they span, turned towards the camera). Points are merged by
// a voxel grid: the mean of the samples in a voxel; the voxel starts at half a
// texel's footprint at the object and grows by whole factors until at most
// `budget` voxels are filled. Positions in the light field's units.
struct FusedPoint {
    std::array<double, 3> position{0, 0, 0};
    std::array<float, 3> normal{0, 0, 0}; // zero where none could be estimated
    std::array<uint8_t, 3> color{0, 0, 0};
    int samples = 0;
};

struct FusedCloud {
    std::vector<FusedPoint> points;
    double voxelSize = 0.0; // light field units
    int64_t samples = 0;    // object texels over all cameras
};

namespace PointFusion {
// Throws QException (an image set without depth, not square) or for budget < 1.
FusedCloud fuse(const LightField& lightField, const ExportSettings& settings, int64_t budget);
} // namespace PointFusion
