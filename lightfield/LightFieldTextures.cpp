// Texture creation and upload of an image set: the GL part of LightFieldImageSet,
// kept in the GL library so that the records link no GL.
#include "LightFieldImageSet.h"

#include "CameraBatch.h"
#include "GLTextures.h"
#include "ImageCodes.h"
#include "ImageSetStorage.h"
#include "TextureArrayStorage.h"
#include "TextureUploadFormats.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

using namespace ImageCodes;
using namespace TextureUpload;

// The names are made here with a GLTextures owner, which the record keeps in its
// TextureNames: the record's library needs no GL, and the textures are deleted
// with the record while their context is current (GLTextures' rule).
namespace {
TextureNames makeTextureNames(uint32_t count) {
    GLTextures textures{GLsizei(count)};
    std::vector<uint32_t> names(textures.ids().begin(), textures.ids().end());
    return TextureNames(std::move(names), std::move(textures));
}

} // namespace

void LightFieldImageSet::makeTextures() {
    if (colorTextures) return;
    nameTextures();
    ImageSetStorage(*this).make(StorageParts::ColorAndDepth);
}

void LightFieldImageSet::nameTextures() {
    if (colorTextures) return;
    colorTextures = makeTextureNames(imageCount);
    const FormatFacts* facts = formatFacts(format);
    const bool colorIsDepth = facts && facts->colorIsDepth;
    if (hasDepthPlane() || colorIsDepth) depthTextures = makeTextureNames(imageCount);
    // Array textures for the ray caster's single draw, where the set fits them:
    // ImageSetStorage makes their storage and each camera's textures views of
    // their layers, and uploadCamera() fills the layers.
    arrayRefusal.clear();
    if (!hasDepthPlane() && !colorIsDepth)
        arrayRefusal = "no depth maps";
    else if (!TextureArrayStorage::colorFormat(compression, format).internalFormat)
        arrayRefusal = "image format";
    else
        arrayRefusal = TextureArrayStorage::refusal(
            imageCount, std::max(width, hasDepthPlane() ? depthWidth : 0),
            std::max(height, hasDepthPlane() ? depthHeight : 0));
    if (!arrayRefusal.empty()) return;
    colorArray = makeTextureNames(TextureArrayStorage::pagesFor(imageCount));
    depthArray = makeTextureNames(TextureArrayStorage::depthPagesFor(imageCount));
}

void LightFieldImageSet::createTextures() {
    if (colorTextures) return;
    makeTextures();
    if (imageCount == 0 || images.empty()) return;
    const std::shared_ptr<const CameraUploadLayout> layout = CameraBatch::layoutOf(*this);
    CameraBatch batch;
    // Cameras that share a depth layer go up together.
    const uint32_t count = std::min<uint32_t>(imageCount, uint32_t(images.size()));
    for (uint32_t first = 0, n = 0; first < count; first += n) {
        n = std::min(CameraBatch::camerasFrom(*layout, first, 1), count - first);
        batch.start(layout, first, n);
        for (uint32_t i = first; i < first + n; ++i)
            batch.useImages(i - first, images[i].get(),
                            hasDepthPlane() ? depthImages[i].get() : nullptr);
        batch.prepare();
        batch.upload();
        for (uint32_t i = first; i < first + n; ++i) {
            images[i].reset();
            if (hasDepthPlane()) depthImages[i].reset();
        }
    }
}

void LightFieldImageSet::uploadCamera(uint32_t camera, const uint8_t* color, const uint8_t* depth) {
    if (camera >= colorTextures.size()) return;
    CameraBatch batch;
    batch.start(CameraBatch::layoutOf(*this), camera, 1);
    batch.useImages(0, color, depth);
    batch.prepare();
    batch.upload();
}

void LightFieldImageSet::uploadTextures(uint32_t dataType, uint32_t compression, uint32_t format,
                                        uint32_t width, uint32_t height, Pixels* pixelArrays,
                                        uint32_t count, const unsigned* textureNames, int filter,
                                        bool release) {
    const ColorLayout layout = colorLayout(dataType, compression, format, width, height);
    const TightRows rows;
    std::vector<float> converted;
    for (uint32_t i = 0; i < count; ++i) {
        uploadColorTexture(layout, pixelArrays[i].get(), textureNames[i], filter, converted);
        if (release) pixelArrays[i].reset();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}
