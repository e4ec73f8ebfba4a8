#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A depth map of another tool, one float per pixel, rows from the top. A value
// of 0 or NaN means no depth there (the conventions of the tools that write
// these files); every other value is finite and positive.
struct DepthMap {
    int width = 0, height = 0;
    std::vector<float> values;
    float at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

namespace DepthMapFile {

// Files larger than this are refused before anything is allocated.
constexpr int kMaxSide = 16384;

// Reads a depth map by its suffix, which must be width × height pixels:
//  .png  16-bit grayscale, each value times `integerScale` (0 stays "no depth");
//  .exr  32-bit or 16-bit float, the channel Z, depth, Y or R, or the only one;
//  .npy  NumPy float32 or float64, shape (height, width) or (height, width, 1);
//  .bin  COLMAP's dense depth maps ("W&H&1&" then float32 values).
// Throws QException with the cause (not the path): unreadable, another size,
// a negative or infinite value (naming the pixel), an unknown suffix.
DepthMap read(const QString& path, int width, int height, double integerScale);

// The same for a NumPy array alone (what read() does for .npy), from its bytes.
DepthMap parseNpy(const QByteArray& bytes, int width, int height);

} // namespace DepthMapFile
