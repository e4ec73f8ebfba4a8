#pragma once

#include "LightFieldImageSet.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CameraUploadLayout;

// Consecutive cameras of one image set on their way into its textures: given
// as images held elsewhere or as their places in a file, made ready for upload
// by prepare() — the images read from the file into the batch's buffers, depth
// chains built, RGB bytes widened to the RGBA of the array storage — then
// uploaded by upload() on the GL thread, with one call per mip level for all
// the batch's cameras where the set is in arrays. Cameras that share a depth
// layer (a channel each) have their depth interleaved into that layer's texels
// by prepare(), so that the layer goes up in one upload; batches are made to
// hold whole layers (camerasFrom()), and a batch that does not keeps the
// channels of the cameras outside it as they were. prepare() calls no GL and
// touches nothing outside the batch but the file, which it reads by position,
// so it may run on any thread while other batches are read or uploaded.
class CameraBatch {
public:
    // The upload layout of `set`, made on the GL thread once the set's textures
    // are named (makeTextures()). Throws the codes' messages as plain text.
    static std::shared_ptr<const CameraUploadLayout> layoutOf(LightFieldImageSet& set);
    // At most this many cameras from `first` on go in one batch of `set`.
    static uint32_t camerasFrom(const CameraUploadLayout& layout, uint32_t first, uint32_t most);
    // The bytes a batch holds for each camera.
    static uint64_t bytesPerCamera(const CameraUploadLayout& layout);

    CameraBatch();
    ~CameraBatch();
    CameraBatch(const CameraBatch&) = delete;
    CameraBatch& operator=(const CameraBatch&) = delete;

    // Starts the batch over for cameras first … first + count − 1.
    void start(std::shared_ptr<const CameraUploadLayout> layout, uint32_t first, uint32_t count);
    // Camera first + i's images are read by prepare() from the file `fd` at these
    // offsets (the depth plane's -1 without one).
    void place(uint32_t i, int fd, int64_t colorAt, int64_t depthAt);
    // Or camera first + i's images as held elsewhere, valid until upload();
    // null ones were released.
    void useImages(uint32_t i, const uint8_t* color, const uint8_t* depth);

    void prepare();
    void upload();

    uint32_t first() const { return m_first; }
    uint32_t count() const { return m_count; }
    const LightFieldImageSet* set() const;

private:
    void readPlaced();
    // Builds camera first + i's depth chain into `space` (level after level).
    template <class T> T* depthChain(uint32_t i, std::vector<uint8_t>& space);
    // Every camera's chain into its channel of the batch's depth layers.
    template <class T> void prepareDepth();
    // Fills a camera's channel of the batch's depth layers with the background.
    template <class T> void fillDepth(uint32_t camera);
    // Reads back the channels of the cameras of the set outside the batch that
    // share its depth layers (GL thread).
    void keepSharedDepth();
    // The cameras outside the batch that share its depth layers.
    std::vector<uint32_t> sharingCameras() const;
    // The depth values a level of the batch has per texel, one per channel of its layers.
    uint64_t depthSlots() const;
    // Where camera's first value of a level lies in m_depthLevels (its next
    // ones follow a channel count apart).
    uint64_t depthValueAt(uint32_t camera, size_t level) const;

    std::shared_ptr<const CameraUploadLayout> m_layout;
    uint32_t m_first = 0, m_count = 0;
    uint32_t m_depthFirstLayer = 0, m_depthLayerCount = 0;
    int m_fd = -1;
    std::vector<int64_t> m_colorAt, m_depthAt;     // placed cameras; -1 for given ones
    std::vector<uint8_t> m_colorRead, m_depthRead; // placed cameras' bytes, camera after camera
    std::vector<const uint8_t*> m_color, m_depth;  // each camera's images
    std::vector<uint8_t> m_colorReady;             // colour converted for upload
    std::vector<uint8_t> m_depthLevels; // each level for all the batch's layers, level after level
    std::vector<uint8_t> m_chain;       // one camera's depth chain, level after level
    std::vector<uint8_t> m_pairChain;   // the chain of the camera sharing its layer
    std::vector<uint8_t> m_scratch;
    std::vector<float> m_floats;
};
