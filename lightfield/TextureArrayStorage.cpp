/*
 * Holds one image set's images in pages of immutable array textures and hands out a 2D view per
 * camera. The static functions turn codes and counts into formats, page counts or a refusal; an
 * object then allocates the pages, fills them range by range and makes the views. Storage must
 * come before uploads and views, as glTextureView accepts only immutable textures. A layer's page
 * and its place there come from dividing by the page size, which the constructor reads from the
 * current GL context.
 */
#include "TextureArrayStorage.h"

#include "ImageCodes.h"

#include <algorithm>

using namespace ImageCodes;

TextureArrayStorage::Format TextureArrayStorage::colorFormat(uint32_t compression,
                                                             uint32_t format) {
    Format f;
    const ArrayStorageFacts* storage = arrayStorageOf(compression, format);
    if (!storage) return f;
    f.internalFormat = storage->internalFormat;
    f.pixelFormat = storage->pixelFormat;
    for (size_t c = 0; c < f.swizzle.size(); ++c)
        f.swizzle[c] = GLint(storage->swizzle[c]);
    return f;
}

TextureArrayStorage::Format TextureArrayStorage::depthFormat(bool floats) {
    // As the single-channel maps sampled: R32F gives (depth, 0, 0, 1), R8 as
    // intensity (depth, depth, depth, depth).
    if (floats) return {GL_RG32F, GL_RG, {GL_RED, GL_ZERO, GL_ZERO, GL_ONE}, kDepthCamerasPerLayer};
    return {GL_RG8, GL_RG, {GL_RED, GL_RED, GL_RED, GL_RED}, kDepthCamerasPerLayer};
}

uint32_t TextureArrayStorage::pageLayers() {
    GLint maxLayers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    // Clearing the lowest bit makes an odd limit even, 2047 becoming 2046. The floor of 2 keeps
    // the divisor of the page arithmetic from being zero.
    return std::max(uint32_t(maxLayers) & ~1u, 2u);
}

uint32_t TextureArrayStorage::pagesFor(uint32_t layers) {
    const uint32_t page = pageLayers();
    return (layers + page - 1) / page;
}

uint32_t TextureArrayStorage::depthPagesFor(uint32_t cameras) {
    // Rounds up twice, to layers and then to pages: with 2048 layers a page, 4097 cameras need
    // 2049 layers and so 2 pages.
    return pagesFor((cameras + kDepthCamerasPerLayer - 1) / kDepthCamerasPerLayer);
}

uint32_t TextureArrayStorage::depthPagesOf(uint32_t colorPages) {
    // Pages of equal layers: a depth page holds the cameras of that many colour pages.
    return (colorPages + kDepthCamerasPerLayer - 1) / kDepthCamerasPerLayer;
}

std::string TextureArrayStorage::refusal(uint32_t layers, uint32_t width, uint32_t height) {
    if (!GLEW_ARB_texture_storage || !GLEW_ARB_texture_view || !GLEW_EXT_texture_array)
        return "no texture views";
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (layers == 0) return "no images";
    if (pagesFor(layers) > kMaxPages)
        return std::to_string(layers) + " cameras, " + std::to_string(kMaxPages) + " × " +
               std::to_string(pageLayers()) + " layers";
    if (width > uint32_t(maxSize) || height > uint32_t(maxSize))
        return "images over " + std::to_string(maxSize) + " px";
    return {};
}

// Only the pointer to the names is kept, so the caller's array must outlive this object. Layers
// round up: 5 cameras at two a layer take 3.
TextureArrayStorage::TextureArrayStorage(const unsigned* textures, const Format& format,
                                         uint32_t levels, uint32_t cameras)
    : m_textures(textures), m_format(format), m_levels(levels), m_cameras(cameras),
      m_layers((cameras + format.camerasPerLayer - 1) / format.camerasPerLayer),
      m_pageLayers(pageLayers()) {}

void TextureArrayStorage::allocate(uint32_t width, uint32_t height) const {
    for (uint32_t first = 0, page = 0; first < m_layers; first += m_pageLayers, ++page) {
        glBindTexture(GL_TEXTURE_2D_ARRAY, m_textures[page]);
        // The last page gets just the rest: 5000 layers at 2048 a page are stored as 2048, 2048
        // and 904.
        glTexStorage3D(GL_TEXTURE_2D_ARRAY, GLsizei(m_levels), m_format.internalFormat,
                       GLsizei(width), GLsizei(height),
                       GLsizei(std::min(m_pageLayers, m_layers - first)));
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

void TextureArrayStorage::upload(uint32_t layer, uint32_t layers, uint32_t level, uint32_t width,
                                 uint32_t height, GLenum pixelFormat, GLenum pixelType,
                                 const void* pixels, uint64_t compressedBytes) const {
    if (!pixels || layers == 0) return; // released images: the layers keep their storage
    // Only the first layer's page is bound, so a range running past its end would not continue in
    // the next; layersInPageFrom() gives the longest range allowed.
    glBindTexture(GL_TEXTURE_2D_ARRAY, m_textures[layer / m_pageLayers]);
    const GLint z = GLint(layer % m_pageLayers);
    // A nonzero byte count selects the block upload, which ignores pixelFormat and pixelType and
    // names the storage's own format, as GL demands that the two match.
    if (compressedBytes)
        glCompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, z, GLsizei(width),
                                  GLsizei(height), GLsizei(layers), m_format.internalFormat,
                                  GLsizei(compressedBytes), pixels);
    else
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, z, GLsizei(width), GLsizei(height),
                        GLsizei(layers), pixelFormat, pixelType, pixels);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

uint32_t TextureArrayStorage::layersInPageFrom(uint32_t layer) const {
    // Without this test the unsigned m_layers - layer below would wrap to a huge count.
    if (layer >= m_layers) return 0;
    return std::min(m_pageLayers - layer % m_pageLayers, m_layers - layer);
}

namespace {
// Acts on the texture bound to the target. Views carry sampling state apart from their array's, so
// both need this call.
void sampling(GLenum target, const std::array<GLint, 4>& swizzle, uint32_t levels, GLint minFilter,
              GLint magFilter) {
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle.data());
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
} // namespace

void TextureArrayStorage::makeViews(const unsigned* names, uint32_t count, GLint minFilter,
                                    GLint magFilter) const {
    const uint32_t perLayer = m_format.camerasPerLayer;
    for (uint32_t i = 0; i < count && i < m_cameras; ++i) {
        const uint32_t layer = i / perLayer;
        // The name must not have been bound before this call, which gives it its target and
        // storage. With two cameras a layer, camera 5 views layer 2.
        glTextureView(names[i], GL_TEXTURE_2D, m_textures[layer / m_pageLayers],
                      m_format.internalFormat, 0, m_levels, layer % m_pageLayers, 1);
        glBindTexture(GL_TEXTURE_2D, names[i]);
        // The camera's own channel where it shares the layer.
        const GLint own = i % perLayer ? GL_GREEN : GL_RED;
        // A copy, as the replacement differs by camera: float depth of an odd camera samples (G,
        // 0, 0, 1). With one camera a layer, own stays GL_RED and nothing changes.
        std::array<GLint, 4> swizzle = m_format.swizzle;
        for (GLint& s : swizzle)
            if (s == GL_RED) s = own;
        sampling(GL_TEXTURE_2D, swizzle, m_levels, minFilter, magFilter);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Shared layers are sampled channel by channel, as stored.
    const std::array<GLint, 4> asStored{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    for (uint32_t first = 0, page = 0; first < m_layers; first += m_pageLayers, ++page) {
        glBindTexture(GL_TEXTURE_2D_ARRAY, m_textures[page]);
        // The float depth swizzle would put zero in green and hide every odd camera from a shader
        // reading the array.
        sampling(GL_TEXTURE_2D_ARRAY, perLayer > 1 ? asStored : m_format.swizzle, m_levels,
                 minFilter, magFilter);
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}
