/*
 * Takes a run of cameras of one image set from a file or from memory to OpenGL textures.
 * layoutOf() works out sizes and conversions once for the set; each batch then goes through
 * start(), place() or useImages() for its cameras, prepare() and upload(), in that order.
 * prepare() reads the placed images, converts colours and builds a depth pyramid per camera;
 * upload() sends the results to array textures or to one texture per camera. Where cameras share a
 * depth layer, one a channel, the batch writes whole layers, so it also carries the values of
 * neighbours outside it.
 */
#include "CameraBatch.h"

#include "DepthPyramid.h"
#include "ImageCodes.h"
#include "ImageDecoding.h"
#include "QException.h"
#include "TextureArrayStorage.h"
#include "TextureUploadFormats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include <unistd.h>

using namespace ImageCodes;
using namespace TextureUpload;

// What every batch of one set needs to know, worked out once.
struct CameraUploadLayout {
    // Not owned: the set must outlive the layout and the batches that hold it.
    LightFieldImageSet* set = nullptr;
    uint64_t colorBytes = 0, depthBytes = 0; // one camera's images as read
    ColorLayout color;
    // The set's array textures; none where the cameras have textures of their own.
    std::optional<TextureArrayStorage> colorLayers, depthLayers;
    bool widenRgb = false;     // RGB bytes go to the RGBA8 layers as RGBA
    bool colorDoubles = false; // doubles go to the layers as floats
    // Bytes of one camera's converted colour; 0 when the colour goes up as read, which is how
    // upload() tells the two cases apart.
    uint64_t colorReadyBytes = 0;
    // Depth: from the depth plane or from the colour image's first channel.
    bool depth = false, depthFromColor = false, depthFloats = false;
    uint32_t depthDataType = 0, depthCompression = 0;
    int depthChannels = 1;
    uint32_t depthWidth = 0, depthHeight = 0;
    uint64_t depthSourceBytes = 0;
    // One entry a pyramid level: its number of texels, and where it begins in a camera's chain.
    // Levels of 16, 4 and 1 texels start at 0, 16 and 20, and texelsPerCamera is 21.
    std::vector<uint64_t> levelTexels, levelStart; // per camera
    uint64_t texelsPerCamera = 0;
    uint32_t depthPerLayer = 1; // cameras sharing a depth layer, one a channel
    uint32_t depthValueBytes() const { return depthFloats ? 4 : 1; }
};

std::shared_ptr<const CameraUploadLayout> CameraBatch::layoutOf(LightFieldImageSet& set) {
    auto layout = std::make_shared<CameraUploadLayout>();
    layout->set = &set;
    layout->color = colorLayout(set.dataType, set.compression, set.format, set.width, set.height);
    set.computeImageSizes(&layout->colorBytes, &layout->depthBytes);
    const FormatFacts* facts = formatFacts(set.format);
    const bool colorIsDepth = facts && facts->colorIsDepth;
    layout->depth = (set.hasDepthPlane() || colorIsDepth) && bool(set.depthTextures);
    if (layout->depth) {
        // Without a depth plane the colour image is the source, and its type, compression,
        // channels and size take the place of the plane's. `facts` cannot be null in that case, or
        // `depth` would be false.
        layout->depthFromColor = !set.hasDepthPlane();
        layout->depthDataType = set.hasDepthPlane() ? set.depthDataType : set.dataType;
        layout->depthCompression = set.hasDepthPlane() ? set.depthCompression : set.compression;
        layout->depthChannels = set.hasDepthPlane() ? 1 : facts->channels;
        layout->depthWidth = set.hasDepthPlane() ? set.depthWidth : set.width;
        layout->depthHeight = set.hasDepthPlane() ? set.depthHeight : set.height;
        layout->depthSourceBytes = set.hasDepthPlane() ? layout->depthBytes : layout->colorBytes;
        pixelTypeOf(layout->depthDataType); // refuses unknown data types, for blocks too
        layout->depthFloats = floatDepth(layout->depthDataType, layout->depthCompression);
        const uint32_t levels =
            DepthPyramid<float>::levelCount(layout->depthWidth, layout->depthHeight);
        for (uint32_t l = 0; l < levels; ++l) {
            layout->levelStart.push_back(layout->texelsPerCamera);
            layout->levelTexels.push_back(
                uint64_t(DepthPyramid<float>::levelWidth(layout->depthWidth, l)) *
                DepthPyramid<float>::levelWidth(layout->depthHeight, l));
            if (layout->depthWidth == 0 || layout->depthHeight == 0) layout->levelTexels.back() = 0;
            layout->texelsPerCamera += layout->levelTexels.back();
        }
    }
    if (set.colorArray) {
        layout->colorLayers.emplace(set.colorArray.data(),
                                    TextureArrayStorage::colorFormat(set.compression, set.format),
                                    1, set.imageCount);
        layout->depthLayers.emplace(set.depthArray.data(),
                                    TextureArrayStorage::depthFormat(layout->depthFloats),
                                    uint32_t(layout->levelTexels.size()), set.imageCount);
        layout->depthPerLayer = layout->depthLayers->camerasPerLayer();
        const bool uncompressed = !layout->color.compressedFormat;
        layout->widenRgb = uncompressed && layout->color.pixelFormat == GL_RGB &&
                           layout->color.pixelType == GL_UNSIGNED_BYTE;
        layout->colorDoubles = uncompressed && layout->color.pixelType == GL_DOUBLE;
        if (layout->widenRgb) layout->colorReadyBytes = uint64_t(set.width) * set.height * 4;
        if (layout->colorDoubles) layout->colorReadyBytes = layout->color.values * sizeof(float);
    }
    return layout;
}

// How many cameras the next batch should take from `first`; 0 past the end of the set. To end on a
// whole layer the result may be larger than `most`.
uint32_t CameraBatch::camerasFrom(const CameraUploadLayout& layout, uint32_t first, uint32_t most) {
    const uint32_t left = first < layout.set->imageCount ? layout.set->imageCount - first : 0;
    uint32_t count = std::min(most, left);
    if (layout.colorLayers) count = std::min(count, layout.colorLayers->layersInPageFrom(first));
    // Cameras that share a depth layer go up in one batch: it ends with a whole
    // layer (a page ends with one too), unless the set ends sooner.
    const uint32_t past = (first + count) % layout.depthPerLayer;
    // With two cameras a layer in a set of 10, page limits aside: first 0 and most 5 leaves one
    // over and is cut to 4; most 1 cannot be cut and grows to 2. In a set of 9 the last camera
    // goes alone.
    if (past && first + count < layout.set->imageCount)
        count = count > past ? count - past : count + layout.depthPerLayer - past;
    return count;
}

uint64_t CameraBatch::bytesPerCamera(const CameraUploadLayout& layout) {
    return layout.colorBytes + layout.depthBytes + layout.colorReadyBytes +
           layout.texelsPerCamera * layout.depthValueBytes();
}

CameraBatch::CameraBatch() = default;
CameraBatch::~CameraBatch() = default;

const LightFieldImageSet* CameraBatch::set() const {
    return m_layout ? m_layout->set : nullptr;
}

// Resets the batch for `count` cameras from `first`. Images must be given after this call, since
// it clears them. The value buffers only grow, so a reused batch need not allocate again for a run
// of equal size.
void CameraBatch::start(std::shared_ptr<const CameraUploadLayout> layout, uint32_t first,
                        uint32_t count) {
    m_layout = std::move(layout);
    m_first = first;
    m_count = count;
    m_color.assign(count, nullptr);
    m_depth.assign(count, nullptr);
    m_colorAt.assign(count, -1);
    m_depthAt.assign(count, -1);
    const CameraUploadLayout& l = *m_layout;
    if (m_colorReady.size() < count * l.colorReadyBytes)
        m_colorReady.resize(count * l.colorReadyBytes);
    // Cameras 2 to 4 with two a layer: first layer 1, last layer 4 / 2 = 2, so 2 layers. A count
    // of 0 is handled apart, as first + count − 1 could wrap below zero. depthSlots() reads the
    // layer count, so this precedes the buffer size.
    m_depthFirstLayer = first / l.depthPerLayer;
    m_depthLayerCount = count ? (first + count - 1) / l.depthPerLayer - m_depthFirstLayer + 1 : 0;
    const uint64_t depthBytes = depthSlots() * l.texelsPerCamera * l.depthValueBytes();
    if (m_depthLevels.size() < depthBytes) m_depthLevels.resize(depthBytes);
}

// Notes where the images lie and reads nothing yet. One descriptor serves the whole batch, so the
// placed cameras must share a file, and it must stay open until prepare() has run.
void CameraBatch::place(uint32_t i, int fd, int64_t colorAt, int64_t depthAt) {
    m_fd = fd;
    m_colorAt[i] = colorAt;
    m_depthAt[i] = depthAt;
}

// The pointers are kept and the images are not copied: they must stay valid until upload() is
// done, which sends unconverted colour straight from them. Null means the camera has no such
// image.
void CameraBatch::useImages(uint32_t i, const uint8_t* color, const uint8_t* depth) {
    m_color[i] = color;
    m_depth[i] = depth;
}

namespace {

// Reads `bytes` at `offset` of the file; a file shorter than its records said
// (cut while it loads) is a read error, as it is for the stream.
void readAt(int fd, int64_t offset, uint8_t* to, uint64_t bytes) {
    // pread() may return less than asked or be interrupted by a signal, so it is repeated until
    // all bytes have arrived, with each request capped at 1 GiB. It leaves the file position
    // alone.
    while (bytes > 0) {
        const ssize_t got =
            pread(fd, to, size_t(std::min<uint64_t>(bytes, 1u << 30)), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw QException(QStringLiteral("Read error!"));
        to += got;
        offset += got;
        bytes -= uint64_t(got);
    }
}

// The first channel of `pixels` (of `channels` values a pixel) as `To`.
template <class From, class To>
void firstChannel(const uint8_t* pixels, uint64_t pixelCount, int channels, To* out) {
    const From* source = reinterpret_cast<const From*>(pixels);
    if (channels == 1 && sizeof(From) == sizeof(To) && std::is_same<From, To>::value) {
        std::memcpy(out, source, pixelCount * sizeof(To));
        return;
    }
    for (uint64_t i = 0; i < pixelCount; ++i)
        out[i] = To(source[i * uint64_t(channels)]);
}

// The farthest depth in either storage: 1 as a float, 255 as a byte.
template <class T> T background() {
    return std::is_same<T, float>::value ? T(1) : T(255);
}

} // namespace

uint64_t CameraBatch::depthSlots() const {
    return uint64_t(m_depthLayerCount) * m_layout->depthPerLayer;
}

// Index, in values and not bytes, of a camera's first texel at a level. The buffer holds level
// after level, within each the layers, and within those the cameras' values interleaved. With two
// a layer, batch layers 1 and 2, and levels of 16 and 4 texels, camera 5 at level 1 is at 4 × 16 +
// 1 × 2 × 4 + 1 = 73.
uint64_t CameraBatch::depthValueAt(uint32_t camera, size_t level) const {
    const CameraUploadLayout& l = *m_layout;
    const uint32_t layer = camera / l.depthPerLayer - m_depthFirstLayer;
    return depthSlots() * l.levelStart[level] +
           uint64_t(layer) * l.depthPerLayer * l.levelTexels[level] + camera % l.depthPerLayer;
}

// Cameras 3 and 4 with two a layer give 2 and 5. The list can run past the set's last camera, so a
// caller has to check before it looks up a texture.
std::vector<uint32_t> CameraBatch::sharingCameras() const {
    std::vector<uint32_t> cameras;
    const uint32_t perLayer = m_layout->depthPerLayer;
    for (uint32_t c = m_depthFirstLayer * perLayer; c < m_first; ++c)
        cameras.push_back(c);
    for (uint32_t c = m_first + m_count; c < (m_depthFirstLayer + m_depthLayerCount) * perLayer;
         ++c)
        cameras.push_back(c);
    return cameras;
}

// Builds one camera's whole pyramid in `space`, level after level without interleaving, and
// returns its start. The pointer holds until `space` is resized or filled again, hence a buffer of
// its own for each chain of a pair.
template <class T> T* CameraBatch::depthChain(uint32_t i, std::vector<uint8_t>& space) {
    const CameraUploadLayout& l = *m_layout;
    const uint8_t* pixels = l.depthFromColor ? m_color[i] : m_depth[i];
    const uint64_t pixelCount = l.levelTexels[0];
    if (space.size() < l.texelsPerCamera * sizeof(T)) space.resize(l.texelsPerCamera * sizeof(T));
    T* chain = reinterpret_cast<T*>(space.data());
    T* base = chain;
    // Each map is filled once: from the pixels, or with the background.
    if (!pixels) {
        // A camera without an image still gets a full pyramid, built from background values.
        std::fill(base, base + pixelCount, background<T>());
    } else if constexpr (std::is_same<T, float>::value) {
        if (l.depthDataType == Double)
            firstChannel<double>(pixels, pixelCount, l.depthChannels, base);
        else
            firstChannel<float>(pixels, pixelCount, l.depthChannels, base);
    } else if (l.depthCompression == Uncompressed) {
        firstChannel<uint8_t>(pixels, pixelCount, l.depthChannels, base);
    } else {
        const std::vector<uint8_t> decoded = ImageDecoding::decodePixels(
            pixels, l.depthSourceBytes, l.depthChannels, l.depthCompression, l.depthWidth,
            l.depthHeight, l.depthDataType);
        firstChannel<uint8_t>(decoded.data(), pixelCount, l.depthChannels, base);
    }
    if (pixelCount == 0) return chain;
    std::vector<T*> levels(l.levelTexels.size());
    for (size_t level = 0; level < levels.size(); ++level)
        levels[level] = chain + l.levelStart[level];
    if constexpr (std::is_same<T, float>::value)
        DepthPyramid<float>::build(base, l.depthWidth, l.depthHeight, levels.data(), m_floats);
    else
        DepthPyramid<uint8_t>::build(base, l.depthWidth, l.depthHeight, levels.data(), m_scratch);
    return chain;
}

template <class T> void CameraBatch::prepareDepth() {
    const CameraUploadLayout& l = *m_layout;
    T* values = reinterpret_cast<T*>(m_depthLevels.data());
    const uint32_t stride = l.depthPerLayer;
    // Each camera's chain is built level after level, then each level goes to
    // its channel of the batch's layers: the two cameras of a layer together
    // where the batch holds both (a plain interleaving loop, which the compiler
    // vectorises), a camera alone in its channel otherwise.
    for (uint32_t i = 0; i < m_count;) {
        const uint32_t camera = m_first + i;
        const T* own = depthChain<T>(i, m_chain);
        // A pair needs an even camera whose successor is in the batch too. Cameras 3 to 6 go as 3
        // alone, 4 and 5 together, 6 alone.
        const bool pair = stride == 2 && camera % 2 == 0 && i + 1 < m_count;
        const T* next = pair ? depthChain<T>(i + 1, m_pairChain) : nullptr;
        for (size_t level = 0; level < l.levelTexels.size(); ++level) {
            const T* from = own + l.levelStart[level];
            const uint64_t texels = l.levelTexels[level];
            T* to = values + depthValueAt(camera, level);
            if (pair) {
                const T* second = next + l.levelStart[level];
                for (uint64_t t = 0; t < texels; ++t) {
                    to[2 * t] = from[t];
                    to[2 * t + 1] = second[t];
                }
            } else if (stride == 1) {
                std::copy(from, from + texels, to);
            } else {
                // Only this camera's channel is written; the values between belong to a neighbour
                // outside the batch and are filled later by prepare() and keepSharedDepth().
                for (uint64_t t = 0; t < texels; ++t)
                    to[t * stride] = from[t];
            }
        }
        i += pair ? 2 : 1;
    }
}

template <class T> void CameraBatch::fillDepth(uint32_t camera) {
    const CameraUploadLayout& l = *m_layout;
    T* values = reinterpret_cast<T*>(m_depthLevels.data());
    for (size_t level = 0; level < l.levelTexels.size(); ++level) {
        T* to = values + depthValueAt(camera, level);
        for (uint64_t t = 0; t < l.levelTexels[level]; ++t)
            to[t * l.depthPerLayer] = background<T>();
    }
}

void CameraBatch::readPlaced() {
    const CameraUploadLayout& l = *m_layout;
    for (uint32_t i = 0; i < m_count; ++i) {
        // Without a colour position the images came through useImages() or are absent. A depth
        // position without a colour one is not read.
        if (m_colorAt[i] < 0) continue;
        // Sized for the whole batch at the first camera that needs it, so no later resize moves
        // the images that m_color already points to. Camera i has a fixed place, which lays the
        // colours one after the other for upload().
        if (m_colorRead.size() < m_count * l.colorBytes) m_colorRead.resize(m_count * l.colorBytes);
        uint8_t* color = m_colorRead.data() + i * l.colorBytes;
        readAt(m_fd, m_colorAt[i], color, l.colorBytes);
        m_color[i] = color;
        if (m_depthAt[i] < 0) continue;
        if (m_depthRead.size() < m_count * l.depthBytes) m_depthRead.resize(m_count * l.depthBytes);
        uint8_t* depth = m_depthRead.data() + i * l.depthBytes;
        readAt(m_fd, m_depthAt[i], depth, l.depthBytes);
        m_depth[i] = depth;
    }
}

void CameraBatch::prepare() {
    const CameraUploadLayout& l = *m_layout;
    readPlaced();
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint8_t* color = m_color[i];
        uint8_t* ready = m_colorReady.data() + i * l.colorReadyBytes;
        if (color && l.widenRgb)
            widenRgbToRgba(color, ready, uint64_t(l.color.width) * l.color.height);
        else if (color && l.colorDoubles)
            firstChannel<double>(color, l.color.values, 1, reinterpret_cast<float*>(ready));
    }
    if (l.depth && l.depthFloats)
        prepareDepth<float>();
    else if (l.depth)
        prepareDepth<uint8_t>();
    // The channels of cameras outside the batch that share its layers: the
    // background where the set has no such camera; upload() keeps the others.
    for (uint32_t camera : l.depth ? sharingCameras() : std::vector<uint32_t>()) {
        if (l.depthFloats)
            fillDepth<float>(camera);
        else
            fillDepth<uint8_t>(camera);
    }
}

// Has to run after prepare(), which puts the background in these channels, and before the depth
// layers go up: the upload writes whole layers and would wipe the depth of neighbours loaded by
// another batch.
void CameraBatch::keepSharedDepth() {
    const CameraUploadLayout& l = *m_layout;
    const LightFieldImageSet& set = *l.set;
    const uint32_t bytes = l.depthValueBytes();
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Byte layers can have rows whose length is not a multiple of 4, and the buffer has no room
    // for padding; the old alignment is restored at the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> layer;
    for (uint32_t camera : sharingCameras()) {
        if (camera >= set.imageCount) continue;
        // The camera's view holds the whole layer; its channel is copied into
        // the batch's values, so that the upload writes it back unchanged.
        glBindTexture(GL_TEXTURE_2D, set.depthTextures[camera]);
        for (size_t level = 0; level < l.levelTexels.size(); ++level) {
            layer.resize(l.levelTexels[level] * l.depthPerLayer * bytes);
            glGetTexImage(GL_TEXTURE_2D, GLint(level), l.depthLayers->format().pixelFormat,
                          l.depthFloats ? GL_FLOAT : GL_UNSIGNED_BYTE, layer.data());
            uint8_t* to = m_depthLevels.data() + depthValueAt(camera, level) * bytes;
            // The layer read back is interleaved like the batch's own, so the channel has the same
            // offset in both, and both advance by one whole texel.
            const uint8_t* from = layer.data() + (camera % l.depthPerLayer) * bytes;
            for (uint64_t t = 0; t < l.levelTexels[level]; ++t)
                std::memcpy(to + t * l.depthPerLayer * bytes, from + t * l.depthPerLayer * bytes,
                            bytes);
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

void CameraBatch::upload() {
    const CameraUploadLayout& l = *m_layout;
    const LightFieldImageSet& set = *l.set;
    const TightRows rows;
    const GLenum depthType = l.depthFloats ? GL_FLOAT : GL_UNSIGNED_BYTE;
    if (l.colorLayers) {
        // One call for the whole batch where its images lie one after the other.
        const bool converted = l.colorReadyBytes != 0;
        // A single call needs each camera to have an image and the images to be `stride` bytes
        // apart. Converted colours are laid out that way by prepare(); unconverted ones are tested
        // by address, as useImages() may point anywhere.
        const uint64_t stride = converted ? l.colorReadyBytes : l.colorBytes;
        const uint8_t* base = converted ? m_colorReady.data() : m_color[0];
        bool together = true;
        for (uint32_t i = 0; i < m_count; ++i)
            together = together && m_color[i] && (converted || m_color[i] == base + i * stride);
        const GLenum format = l.widenRgb ? GL_RGBA : l.colorLayers->format().pixelFormat;
        const GLenum type = l.colorDoubles ? GL_FLOAT : l.color.pixelType;
        const uint64_t blocks = l.color.compressedFormat ? l.color.compressedBytes : 0;
        if (together) {
            l.colorLayers->upload(m_first, m_count, 0, l.color.width, l.color.height, format, type,
                                  base, blocks * m_count);
        } else {
            for (uint32_t i = 0; i < m_count; ++i)
                l.colorLayers->upload(m_first + i, 1, 0, l.color.width, l.color.height, format,
                                      type,
                                      !m_color[i] ? nullptr
                                      : converted ? base + i * stride
                                                  : m_color[i],
                                      blocks);
        }
        if (l.depth) {
            keepSharedDepth();
            for (size_t level = 0; level < l.levelTexels.size(); ++level)
                l.depthLayers->upload(
                    m_depthFirstLayer, m_depthLayerCount, uint32_t(level),
                    DepthPyramid<float>::levelWidth(l.depthWidth, uint32_t(level)),
                    DepthPyramid<float>::levelWidth(l.depthHeight, uint32_t(level)),
                    l.depthLayers->format().pixelFormat, depthType,
                    m_depthLevels.data() +
                        depthSlots() * l.levelStart[level] * l.depthValueBytes());
        }
    } else {
        for (uint32_t i = 0; i < m_count; ++i) {
            const uint32_t camera = m_first + i;
            uploadColorTexture(l.color, m_color[i], set.colorTextures[camera], GL_LINEAR, m_floats);
            if (!l.depth) continue;
            glBindTexture(GL_TEXTURE_2D, set.depthTextures[camera]);
            for (size_t level = 0; level < l.levelTexels.size(); ++level) {
                // With a texture per camera depthPerLayer is 1, so a camera's level lies in one
                // unbroken run and can go to glTexImage2D() as it is.
                const uint8_t* values =
                    m_depthLevels.data() + depthValueAt(camera, level) * l.depthValueBytes();
                glTexImage2D(
                    GL_TEXTURE_2D, GLint(level), l.depthFloats ? GL_R32F : GL_INTENSITY,
                    GLsizei(DepthPyramid<float>::levelWidth(l.depthWidth, uint32_t(level))),
                    GLsizei(DepthPyramid<float>::levelWidth(l.depthHeight, uint32_t(level))), 0,
                    GL_RED, depthType, l.levelTexels[level] ? values : nullptr);
            }
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            // The last level is named because GL otherwise expects a chain down to 1 × 1, by its
            // own halving, before it counts the texture as complete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(l.levelTexels.size()) - 1);
            // Neither filter blends texels or levels, since a mean of two depths would be a
            // surface that is not there.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // A texture GL found no memory for fails the load as a pixel array would.
    if (glGetError() == GL_OUT_OF_MEMORY) throw std::bad_alloc();
}
