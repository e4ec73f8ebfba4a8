#pragma once

#include "ImageDecoding.h"

#include <QImage>

// Decoded light field images as pictures: luminance as Grayscale8,
// luminance-alpha as ARGB32 with grey colour, RGB as RGB888, RGBA as RGBA8888.
// Row 0 of the stored image is the picture's scan line 0.
namespace ImageDecoding {

QImage toImage(const DecodedPixels& decoded);
// decodePixels() as a picture.
QImage decodeImage(const uint8_t* data, uint64_t bytes, int channels, uint32_t compression,
                   uint32_t width, uint32_t height, uint32_t dataType);
QImage decodeColorImage(const LightFieldImageSet& set, uint32_t camera);
QImage decodeDepthPlane(const LightFieldImageSet& set, uint32_t camera);

} // namespace ImageDecoding
