#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>

// One image set's images as the layers of array textures with immutable
// storage, each camera's texture a GL_TEXTURE_2D view of its layer: the ray
// caster samples the arrays in a single draw, everything else binds the
// per-camera textures as before, and the images are held once. Cameras beyond
// the context's layer limit go on into further arrays ("pages", each full but
// the last): camera i is layer i % pageLayers of page i / pageLayers.
//
// Depth maps go two to a layer, camera 2j in the red channel of layer j and
// camera 2j + 1 in the green one (a set of odd count leaves the last green
// channel unused), so that up to twice the layer limit of cameras fit one depth
// array: the ray caster then picks a camera's channel by arithmetic where it
// would otherwise pick its array by branches. Each camera's view swizzles its
// own channel into red, so that it samples as a single-channel map.
//
// Immutable storage takes sized formats only, so the legacy ones are stored as
// their modern twins and swizzled back to the values they gave: intensity as R8
// (R,R,R,R), luminance-alpha as RG8 (R,R,R,G), LATC1/LATC2 as RGTC1/RGTC2 with
// the same block layout (R,R,R,1 and R,R,R,G). RGB is stored as RGBA8 (alpha
// 1, as RGB samples): llvmpipe keeps RGB8 in four bytes a pixel anyway, and an
// upload of RGBA bytes is then a plain copy instead of a conversion.
class TextureArrayStorage {
public:
    struct Format {
        GLenum internalFormat = 0;
        GLenum pixelFormat = 0; // of uncompressed uploads; 0 for compressed ones
        // What a camera's texture samples; where cameras share a layer, GL_RED
        // stands for the camera's own channel.
        std::array<GLint, 4> swizzle{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        uint32_t camerasPerLayer = 1; // each in a channel of its own
    };
    // The storage of colour images by compression and format code, as the code
    // tables give it (ImageCodes::arrayStorageOf); internal format 0 when there is none.
    static Format colorFormat(uint32_t compression, uint32_t format);
    // Depth maps, two cameras a layer: 8-bit, sampled as intensity, or 32-bit
    // float, sampled as one red channel.
    static Format depthFormat(bool floats);
    static constexpr uint32_t kDepthCamerasPerLayer = 2;

    static constexpr uint32_t kMaxPages = 8;
    // The layers of a full page in this context: an even number, so that a pair
    // of cameras never straddles two colour pages.
    static uint32_t pageLayers();
    // How many pages `layers` images take.
    static uint32_t pagesFor(uint32_t layers);
    // How many pages the depth maps of `cameras` cameras take.
    static uint32_t depthPagesFor(uint32_t cameras);
    // The depth pages of a set whose colour images fill `colorPages` pages.
    static uint32_t depthPagesOf(uint32_t colorPages);
    // Why `layers` images of width × height do not fit kMaxPages array textures
    // of this context; empty when they do.
    static std::string refusal(uint32_t layers, uint32_t width, uint32_t height);

    // The array textures `textures` of `levels` mip levels, holding the images
    // of `cameras` cameras in `format` (pagesFor() their layers).
    TextureArrayStorage(const unsigned* textures, const Format& format, uint32_t levels,
                        uint32_t cameras);

    // Gives the textures, fresh names, their storage of width × height images.
    void allocate(uint32_t width, uint32_t height) const;

    // Uploads one level of `layers` consecutive layers from `layer` on, all in
    // one page: tightly packed rows of `pixelFormat` pixels, layer after layer
    // (for shared layers every camera's channel of each texel), or
    // `compressedBytes` of blocks for all of them.
    void upload(uint32_t layer, uint32_t layers, uint32_t level, uint32_t width, uint32_t height,
                GLenum pixelFormat, GLenum pixelType, const void* pixels,
                uint64_t compressedBytes = 0) const;
    const Format& format() const { return m_format; }
    // How many layers from `layer` on lie in its page.
    uint32_t layersInPageFrom(uint32_t layer) const;
    uint32_t camerasPerLayer() const { return m_format.camerasPerLayer; }

    // Makes each of `count` fresh names (camera 0 on) a GL_TEXTURE_2D view of
    // its camera's layer, with the swizzle of its channel, the filters and
    // clamped edges; binds them on GL_TEXTURE_2D.
    void makeViews(const unsigned* names, uint32_t count, GLint minFilter, GLint magFilter) const;

private:
    const unsigned* m_textures;
    Format m_format;
    uint32_t m_levels, m_cameras, m_layers, m_pageLayers;
};
