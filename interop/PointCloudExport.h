#pragma once

#include "ExportSettings.h"
#include "PointFusion.h"

#include <QByteArray>

// A fused point cloud as one binary little-endian PLY: per vertex float x, y,
// z, float nx, ny, nz (0 0 0 where no normal could be estimated) and uchar
// red, green, blue, in output units (ExportSettings::toOutput).
namespace PointCloudExport {
QByteArray ply(const FusedCloud& cloud, const ExportSettings& settings);
} // namespace PointCloudExport
