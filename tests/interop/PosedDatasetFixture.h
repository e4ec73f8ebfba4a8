#pragma once

// Posed datasets for the import tests and bench, traced from the demo scene:
// pinhole cameras at chosen directions around a centre, at a radius, looking
// at the centre, their pictures and depth maps written as the NeRF family and
// COLMAP lay them out.

#include "PinholeCamera.h"
#include "PosedDataset.h"

#include <QString>

#include <array>
#include <vector>

class RayTracer;

namespace fixtures {

enum class DepthFormat { Png16, Exr, Npy, ColmapBin };

struct PosedRig {
    std::vector<std::array<double, 3>> directions; // unit, from the centre
    std::vector<double> distanceFactors;           // per camera, times radius (empty: 1)
    std::array<double, 3> center{1, 2, 3};
    double radius = 3;
    int width = 80, height = 64;
    double fx = 34, fy = 34; // about 100° × 87°: the object always in view
    double roll = 0.3;       // radians the up vector leans, so axes differ from the capture's
    DepthKind depthKind = DepthKind::Z;
    DepthFormat depthFormat = DepthFormat::Png16;
    double integerDepthScale = 1e-4; // dataset units per PNG step
    bool dropSuffix = false;         // file_path without ".png", as Blender's scenes have it
};

// The rig's cameras, in the dataset's units.
std::vector<PinholeCamera> rigCameras(const PosedRig& rig);

// Traces the demo scene (placed as `lfkit make` places it, scaled by the
// rig's radius about its centre) from every camera: 2 × 2 rays a pixel for
// the colour over a black background, the centre ray for the depth (0 where it
// misses). Writes images/NNN.png and depth/NNN.* into `folder` and
// transforms.json (NeRF) or sparse/cameras.txt and images.txt (COLMAP, for
// DepthFormat::ColmapBin) and returns the path to pass to lfkit import.
QString writeTracedDataset(const QString& folder, const PosedRig& rig, const RayTracer& tracer);

// Writes a .npy float32 array of shape (height, width).
void writeNpy(const QString& path, int width, int height, const std::vector<float>& values);

} // namespace fixtures
