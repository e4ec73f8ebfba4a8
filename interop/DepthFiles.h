#pragma once

#include "CaptureFrame.h"
#include "ExportSettings.h"

#include <QString>

#include <vector>

// Depth maps as other tools read them: one float per texel, top row first,
// in output units (ExportSettings::scale), 0 on background.
namespace DepthFiles {
// 16-bit PNG values are depth / kPngUnit (in units of the light field times
// scale): 32000 steps a unit reach past the farthest surface a camera sees (2).
constexpr double kPngStepsPerUnit = 32000.0;
inline double pngDepthScale(double scale) {
    return scale / kPngStepsPerUnit;
}

// The frame's depth as `kind`, times `scale`; 0 where the fraction is background.
std::vector<float> depthOfFrame(const CaptureFrame& frame, ExportSettings::DepthKind kind,
                                double scale);
// From a traced range along each ray (0: nothing hit) of a pinhole picture.
std::vector<float> depthOfRange(const std::vector<float>& range, const PinholeCamera& camera,
                                ExportSettings::DepthKind kind, double scale);

// Both throw QException with the cause (not the path).
void writePng16(const QString& path, const std::vector<float>& depth, int width, int height,
                double pngScale);
void writeExr(const QString& path, const std::vector<float>& depth, int width, int height);
} // namespace DepthFiles
