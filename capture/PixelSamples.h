#pragma once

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
