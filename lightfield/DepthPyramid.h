#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

class TextureArrayStorage;

// The nearest-depth mip chain of one depth map, built on the CPU from the
// values as stored (bytes stay bytes, floats floats) and uploaded as the
// texture's mip levels. Level 0 is the map itself. A texel of level L ≥ 1 is
// the smallest depth of the map under it and under its eight neighbours: a
// lookup at a point then bounds the depth over at least one whole texel of
// level L around the point in every direction, wherever the point lies inside
// its texel. The ray caster skips
// a stretch of a line of sight with one lookup at the level whose texel spans
// the stretch's footprint.
template <class T> class DepthPyramid {
public:
    struct Level {
        uint32_t width, height;
        std::vector<T> values; // rows bottom to top, as GL takes them
    };

    DepthPyramid(std::vector<T> base, uint32_t width, uint32_t height);

    const std::vector<Level>& levels() const { return m_levels; }

    // Uploads every level into the bound GL_TEXTURE_2D (GL_RED pixels of the
    // given type) with nearest sampling of the level asked for.
    void upload(GLint internalFormat, GLenum pixelType) const;
    // Uploads every level into one layer of an array texture's storage.
    void uploadLayer(const TextureArrayStorage& storage, uint32_t layer, GLenum pixelType) const;
    // The number of levels of a chain down from width × height (to 1 × 1).
    static uint32_t levelCount(uint32_t width, uint32_t height);

private:
    std::vector<Level> m_levels;
};
