#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The nearest-depth mip chain of one depth map, built on the CPU from the
// values as stored (bytes stay bytes, floats floats) and uploaded as the
// texture's mip levels. Level 0 is the map itself. A texel of level L ≥ 1 is
// the smallest depth of the map under it and under its eight neighbours: a
// lookup at a point then bounds the depth over at least one whole texel of
// level L around the point in every direction, wherever the point lies inside
// its texel. The ray caster skips a stretch of a line of sight with one lookup
// at the level whose texel spans the stretch's footprint.
//
// Building touches no GL, so it may run on any thread.
template <class T> class DepthPyramid {
public:
    struct Level {
        uint32_t width, height;
        std::vector<T> values; // rows bottom to top, as GL takes them
    };

    DepthPyramid(std::vector<T> base, uint32_t width, uint32_t height);

    const std::vector<Level>& levels() const { return m_levels; }

    // The number of levels of a chain down from width × height (to 1 × 1).
    static uint32_t levelCount(uint32_t width, uint32_t height);
    // The size of `level` of a chain down from width × height.
    static uint32_t levelWidth(uint32_t width, uint32_t level);
    // Writes levels 1 … levelCount − 1 of the chain of `base` (width × height,
    // both at least 1) to `levels[1]` …, each level's texels tightly packed;
    // `scratch` is working space, kept between calls to save allocations.
    static void build(const T* base, uint32_t width, uint32_t height, T* const* levels,
                      std::vector<T>& scratch);

private:
    std::vector<Level> m_levels;
};
