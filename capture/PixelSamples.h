#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Where the rays of one pixel go and how their results combine. The pattern is
// stratified: n × n rays, one through the centre of each cell of an n × n grid
// over the pixel (n = 1: the pixel centre). The light field maker and the
// reference renderer share it, so `--samples N` means N × N rays in both.
class PixelSamples {
public:
    static constexpr int kMaxPerSide = 16;
    // Sample depths closer than this (a fraction of the way from the camera to
    // the sphere point) belong to one surface.
    static constexpr float kSurfaceGap = 0.02f;

    struct Offset {
        double x, y; // within the pixel, 0 … 1 from its top-left corner
    };

    // Throws QException for a count outside 1 … kMaxPerSide.
    explicit PixelSamples(int perSide);

    int perSide() const { return m_perSide; }
    int count() const { return int(m_offsets.size()); }
    const std::vector<Offset>& offsets() const { return m_offsets; }

    // The depth of the surface that covers most of a pixel: `depths` holds one
    // value per sample, 1 for a sample that saw nothing. Sorted depths are cut
    // into surfaces where neighbours lie more than kSurfaceGap apart (and
    // between hits and misses); the largest surface wins, the nearer on a tie,
    // and its mean depth is returned (1 when the misses win). Never a blend of
    // two surfaces, which would put a point between them. Reorders `depths`.
    static float coveredDepth(float* depths, size_t count);

private:
    int m_perSide;
    std::vector<Offset> m_offsets;
};

// Inline: the light field maker calls it for every pixel.
inline float PixelSamples::coveredDepth(float* depths, size_t count) {
    if (count == 0) return 1.0f;
    if (count == 4) {
        // The default 2 × 2 samples: a sorting network, the order std::sort gives.
        auto order = [&](int a, int b) {
            const float lo = std::min(depths[a], depths[b]), hi = std::max(depths[a], depths[b]);
            depths[a] = lo;
            depths[b] = hi;
        };
        order(0, 1);
        order(2, 3);
        order(0, 2);
        order(1, 3);
        order(1, 2);
    } else {
        std::sort(depths, depths + count);
    }
    size_t bestStart = 0, bestSize = 0;
    for (size_t start = 0; start < count;) {
        size_t end = start + 1;
        while (end < count && depths[end] - depths[end - 1] <= kSurfaceGap &&
               (depths[end] < 1.0f) == (depths[start] < 1.0f))
            ++end;
        // Strictly larger: on a tie the nearer surface, found first, stays.
        if (end - start > bestSize) {
            bestStart = start;
            bestSize = end - start;
        }
        start = end;
    }
    if (depths[bestStart] >= 1.0f) return 1.0f;
    double sum = 0.0;
    for (size_t i = bestStart; i < bestStart + bestSize; ++i)
        sum += depths[i];
    return float(sum / double(bestSize));
}
