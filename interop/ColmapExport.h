#pragma once

#include "ExportFolder.h"
#include "ExportSettings.h"
#include "LightField.h"

#include <cstdint>

// A COLMAP text model of the cameras: sparse/0/cameras.txt (one PINHOLE camera
// that every image shares), images.txt (world to camera in OpenCV's axes as
// quaternion and translation, and each image's 2D points), points3D.txt (the
// depth maps fused as PointFusion does, within the point budget, with their
// colours and tracks), and the colour images in images/. A point's track holds
// every camera that sees it: the point projects into the camera's depth map
// where the depth there agrees with the point's distance within a tolerance
// (half the voxel size, one and a half texel footprints and, for 8-bit depth, a
// step and a half).
namespace ColmapExport {
struct Summary {
    int images = 0;
    int64_t points = 0;
    int64_t observations = 0;
    double voxelSize = 0.0; // light field units
};
Summary write(const LightField& lightField, const ExportSettings& settings, ExportFolder& folder);
} // namespace ColmapExport
