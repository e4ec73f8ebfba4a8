#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The pixels of a plain view that anti-aliasing refines: those whose 3 × 3
// neighbourhood holds both background and object, or surfaces at depths that
// jump (the farthest beyond the nearest by more than kDepthJump of its
// distance), or that the object covers in part (alpha below 1, from an RGBA
// capture). A sample moved by less than half a pixel can only see another
// surface where such an edge crosses its pixel, so elsewhere the plain sample
// stands.
class EdgeMask {
public:
    static constexpr double kDepthJump = 0.02;
    // The rectangles' grain, in pixels, and the tiles without an edge pixel
    // that a rectangle takes in rather than being split: the fragments of a
    // rectangle's pixels that are not edges still cost a little to end, and a
    // draw a little more (measured with bench/antialias-cost).
    static constexpr int kTile = 2;
    static constexpr int kBridgedTiles = 4;

    struct Rect {
        int x, y, width, height; // pixels, y from the bottom row
    };

    // From the plain view's RGBA8 colour and window depth (0 near, 1 far: the
    // background), bottom row first, as glReadPixels gives them, drawn with
    // `projection` (for the depth's distance from the eye). Reuses its buffers.
    void update(const std::uint8_t* rgba, const float* depth, int width, int height,
                const std::array<double, 16>& projection);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEdge(int x, int y) const {
        return m_edge[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] != 0;
    }
    // Rectangles covering every edge pixel: the kTile × kTile tiles holding
    // one, joined along each row of tiles across gaps of up to kBridgedTiles.
    const std::vector<Rect>& rects() const { return m_rects; }
    // One byte a pixel, 1 at an edge, else 0; bottom row first.
    const std::uint8_t* pixels() const { return m_edge.data(); }
    long edgePixels() const;
    long rectPixels() const; // pixels inside the rectangles

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_edge, m_tiles; // 1 for a pixel (tile) to refine
    std::vector<Rect> m_rects;
    std::vector<float> m_distance, m_rowLow, m_rowHigh;
};
