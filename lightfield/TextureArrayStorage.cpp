#include "TextureArrayStorage.h"

#include "ImageCodes.h"

using namespace ImageCodes;

TextureArrayStorage::Format TextureArrayStorage::colorFormat(uint32_t compression,
                                                             uint32_t format) {
    const std::array<GLint, 4> luminance{GL_RED, GL_RED, GL_RED, GL_ONE};
    const std::array<GLint, 4> luminanceAlpha{GL_RED, GL_RED, GL_RED, GL_GREEN};
    Format f;
    switch (compression) {
    case Uncompressed:
        switch (channelsOf(format)) {
        case 1:
            return {GL_R8, GL_RED, {GL_RED, GL_RED, GL_RED, GL_RED}};
        case 2:
            return {GL_RG8, GL_RG, luminanceAlpha};
        case 3:
            return {GL_RGB8, GL_RGB, f.swizzle};
        case 4:
            return {GL_RGBA8, GL_RGBA, f.swizzle};
        default:
            return f;
        }
    case Latc1:
        return {GL_COMPRESSED_RED_RGTC1, 0, luminance};
    case SignedLatc1:
        return {GL_COMPRESSED_SIGNED_RED_RGTC1, 0, luminance};
    case Latc2:
        return {GL_COMPRESSED_RG_RGTC2, 0, luminanceAlpha};
    case SignedLatc2:
        return {GL_COMPRESSED_SIGNED_RG_RGTC2, 0, luminanceAlpha};
    case Dxt1Rgb:
        return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, f.swizzle};
    case Dxt1Rgba:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, f.swizzle};
    case Dxt3:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, f.swizzle};
    case Dxt5:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, f.swizzle};
    default:
        return f;
    }
}

TextureArrayStorage::Format TextureArrayStorage::depthFormat(bool floats) {
    if (floats) return {GL_R32F, GL_RED, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    return {GL_R8, GL_RED, {GL_RED, GL_RED, GL_RED, GL_RED}};
}

std::string TextureArrayStorage::refusal(uint32_t layers, uint32_t width, uint32_t height) {
    if (!GLEW_ARB_texture_storage || !GLEW_ARB_texture_view || !GLEW_EXT_texture_array)
        return "no texture views";
    GLint maxLayers = 0, maxSize = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (layers == 0) return "no images";
    if (layers > uint32_t(maxLayers))
        return std::to_string(layers) + " cameras, " + std::to_string(maxLayers) + " layers";
    if (width > uint32_t(maxSize) || height > uint32_t(maxSize))
        return "images over " + std::to_string(maxSize) + " px";
    return {};
}

TextureArrayStorage::TextureArrayStorage(GLuint texture, const Format& format, uint32_t width,
                                         uint32_t height, uint32_t levels, uint32_t layers)
    : m_texture(texture), m_format(format), m_width(width), m_height(height), m_levels(levels) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, GLsizei(levels), format.internalFormat, GLsizei(width),
                   GLsizei(height), GLsizei(layers));
}

void TextureArrayStorage::upload(uint32_t layer, uint32_t level, uint32_t width, uint32_t height,
                                 GLenum pixelType, const void* pixels,
                                 uint64_t compressedBytes) const {
    if (!pixels) return; // a released image: the layer keeps its (undefined) storage
    if (compressedBytes)
        glCompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, GLint(layer),
                                  GLsizei(width), GLsizei(height), 1, m_format.internalFormat,
                                  GLsizei(compressedBytes), pixels);
    else
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, GLint(layer), GLsizei(width),
                        GLsizei(height), 1, m_format.pixelFormat, pixelType, pixels);
}

void TextureArrayStorage::makeViews(const unsigned* names, uint32_t count, GLint minFilter,
                                    GLint magFilter) const {
    for (uint32_t i = 0; i < count; ++i) {
        glTextureView(names[i], GL_TEXTURE_2D, m_texture, m_format.internalFormat, 0, m_levels, i,
                      1);
        glBindTexture(GL_TEXTURE_2D, names[i]);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, m_format.swizzle.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(m_levels) - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, m_texture);
    glTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_RGBA, m_format.swizzle.data());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, GLint(m_levels) - 1);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}
