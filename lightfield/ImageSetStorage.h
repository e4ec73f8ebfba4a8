#pragma once

#include "TextureNames.h"

#include <cstdint>

class LightFieldImageSet;

// Which of an image set's array textures get their storage.
enum class StorageParts { Color = 1, Depth = 2, ColorAndDepth = 3 };

// What making an image set's array texture storage needs, held by value: the
// set's sizes and codes, and handles on its texture names that share their
// ownership. A job on another thread that holds one touches nothing of the set,
// and the textures it fills live until the job lets go of them, however long
// the set lives. Made on the GL thread from a set named by nameTextures();
// make() in any context of the naming one's share group.
class ImageSetStorage {
public:
    explicit ImageSetStorage(const LightFieldImageSet& set);

    // The storage of those arrays and the per-camera views of their layers;
    // nothing where the set has no arrays.
    void make(StorageParts parts) const;

private:
    void makeColor() const;
    void makeDepth() const;

    uint32_t m_cameras, m_format, m_width, m_height, m_compression, m_dataType;
    bool m_depthPlane;
    uint32_t m_depthWidth, m_depthHeight, m_depthCompression, m_depthDataType;
    TextureNames m_colorTextures, m_depthTextures, m_colorArray, m_depthArray;
};
