#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// Block compression of 8-bit images into the layouts a light field stores, for
// the programs and tests that make light fields. Input rows are tightly packed
// and taken in the order they are given: row 0 becomes the first row of blocks,
// exactly as the file stores it. Partial blocks at the right and bottom edges
// are filled from the pixels that exist.
namespace ImageEncoding {

// S3TC DXT1 without alpha (compression 259) from RGB rows, 3 bytes a pixel.
std::vector<uint8_t> encodeDxt1(const uint8_t* rgb, uint32_t width, uint32_t height);
// S3TC DXT5 (compression 1287) from RGBA rows, 4 bytes a pixel.
std::vector<uint8_t> encodeDxt5(const uint8_t* rgba, uint32_t width, uint32_t height);
// LATC1 (compression 257) from grey rows, 1 byte a pixel.
std::vector<uint8_t> encodeLatc1(const uint8_t* luminance, uint32_t width, uint32_t height);
// LATC2 (compression 517) from luminance-alpha rows, 2 bytes a pixel.
std::vector<uint8_t> encodeLatc2(const uint8_t* luminanceAlpha, uint32_t width, uint32_t height);

// The same from a QImage (converted to RGB888 or RGBA8888 first); the image's
// first scan line is row 0.
std::vector<uint8_t> encodeDxt1(const QImage& image);
std::vector<uint8_t> encodeDxt5(const QImage& image);

} // namespace ImageEncoding
