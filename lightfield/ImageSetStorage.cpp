/*
 * Allocates an image set's array textures and makes the per-camera texture names views of their
 * layers. The constructor copies the set's sizes and codes and shares its texture names, so make()
 * works without the set. Colour and depth are made independently of each other.
 */
#include "ImageSetStorage.h"

#include "DepthPyramid.h"
#include "LightFieldImageSet.h"
#include "TextureArrayStorage.h"
#include "TextureUploadFormats.h"

#include <GL/glew.h>

ImageSetStorage::ImageSetStorage(const LightFieldImageSet& set)
    : m_cameras(set.imageCount), m_format(set.format), m_width(set.width), m_height(set.height),
      m_compression(set.compression), m_dataType(set.dataType), m_depthPlane(set.hasDepthPlane()),
      m_depthWidth(set.depthWidth), m_depthHeight(set.depthHeight),
      m_depthCompression(set.depthCompression), m_depthDataType(set.depthDataType),
      m_colorTextures(set.colorTextures.share()), m_depthTextures(set.depthTextures.share()),
      m_colorArray(set.colorArray.share()), m_depthArray(set.depthArray.share()) {}

void ImageSetStorage::make(StorageParts parts) const {
    // The parts are bits: ColorAndDepth is 3, so 3 & 1 and 3 & 2 are both non-zero and both arrays
    // get storage.
    if (int(parts) & int(StorageParts::Color)) makeColor();
    if (int(parts) & int(StorageParts::Depth)) makeDepth();
}

void ImageSetStorage::makeColor() const {
    // nameTextures() leaves the array names empty for a set it refuses.
    if (!m_colorArray) return;
    const TextureArrayStorage color(m_colorArray.data(),
                                    TextureArrayStorage::colorFormat(m_compression, m_format), 1,
                                    m_cameras);
    color.allocate(m_width, m_height);
    color.makeViews(m_colorTextures.data(), m_cameras, GL_LINEAR, GL_LINEAR);
}

void ImageSetStorage::makeDepth() const {
    if (!m_depthArray) return;
    // Depth maps come from the depth plane, or from the colour image of formats
    // whose colour is depth.
    const uint32_t width = m_depthPlane ? m_depthWidth : m_width;
    const uint32_t height = m_depthPlane ? m_depthHeight : m_height;
    const bool floats = m_depthPlane
                            ? TextureUpload::floatDepth(m_depthDataType, m_depthCompression)
                            : TextureUpload::floatDepth(m_dataType, m_compression);
    // Depth has a full mip chain down to 1 × 1: a 1024 × 768 map gets 11 levels.
    const TextureArrayStorage depth(m_depthArray.data(), TextureArrayStorage::depthFormat(floats),
                                    DepthPyramid<float>::levelCount(width, height), m_cameras);
    depth.allocate(width, height);
    // Nearest filtering of texel and level returns a stored depth, not a blend across an edge.
    depth.makeViews(m_depthTextures.data(), m_cameras, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
}
