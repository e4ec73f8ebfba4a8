#pragma once

// How the images of an image set go to GL: the pixel types and formats of
// their codes, and the upload of one image into a plain 2D texture.
#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace TextureUpload {

// The GL pixel type of a data type code; throws "bad color data type!".
GLenum pixelTypeOf(uint32_t dataType);

// How the colour images of a set go to GL.
struct ColorLayout {
    GLenum pixelType = 0;
    GLenum pixelFormat = 0;
    GLenum compressedFormat = 0;
    GLint internalFormat = 0;
    uint64_t compressedBytes = 0;
    uint64_t values = 0; // channel values of one uncompressed image
    uint32_t width = 0, height = 0;
};

// Throws the codes' messages as plain text.
ColorLayout colorLayout(uint32_t dataType, uint32_t compression, uint32_t format, uint32_t width,
                        uint32_t height);

// Whether depth of these codes is kept as 32-bit floats (else as bytes).
bool floatDepth(uint32_t dataType, uint32_t compression);

// Uploads one colour image into the texture with the filter and clamped edges,
// straight from `pixels` unless GL cannot take their type; `converted` is
// scratch space kept between images.
void uploadColorTexture(const ColorLayout& layout, const uint8_t* pixels, unsigned textureName,
                        int filter, std::vector<float>& converted);

// RGB bytes as RGBA with alpha 255, as the RGBA8 array layers take them.
void widenRgbToRgba(const uint8_t* rgb, uint8_t* rgba, uint64_t pixels);

// Rows in the file are tightly packed, whatever their byte length: the unpack
// alignment is 1 while an upload runs, and as it was afterwards.
class TightRows {
public:
    TightRows() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_previous);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TightRows() { glPixelStorei(GL_UNPACK_ALIGNMENT, m_previous); }
    TightRows(const TightRows&) = delete;
    TightRows& operator=(const TightRows&) = delete;

private:
    GLint m_previous = 4;
};

} // namespace TextureUpload
