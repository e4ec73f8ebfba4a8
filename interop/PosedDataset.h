#pragma once

#include "ExportUnits.h"
#include "PinholeCamera.h"

#include <QString>

#include <optional>
#include <vector>

// Posed pictures from another tool: per frame a pinhole camera in the
// dataset's own units and axes, its colour picture and its depth map.
struct PosedFrame {
    PinholeCamera camera;
    QString imagePath, depthPath;
    double depthScale = 1.0; // what one step of a 16-bit PNG depth is in the dataset's units
    QString name;            // for messages: the dataset file and the frame
};

struct PosedDataset {
    QString source; // the file or folder read
    std::vector<PosedFrame> frames;
    // The units an Orbicon export recorded: its cameras' sphere is exactly the
    // one of radius `scale` about `center`.
    std::optional<ExportUnits> units;
};

// What a depth value means in a dataset: distance along the pixel's ray, or
// z-depth (along the camera's optical axis, as nerfstudio and COLMAP store it).
enum class DepthKind { Range, Z };

namespace PosedDatasetLimits {
// More frames than this are refused before any picture is looked at: a light
// field of that many cameras would not load into the viewer anyway.
constexpr int kMaxFrames = 16384;
// Picture sides above this are refused.
constexpr int kMaxSide = 16384;
} // namespace PosedDatasetLimits
