#pragma once

#include "ImageCodes.h"

#include <cstdint>

// The decoders the code tables name (ImageCodes), one kind of stored values
// each, turning them into 8-bit values for looking at: ImageDecoding checks
// sizes and picks the decoder by the codes. Uncompressed floats and doubles are
// mapped from 0 … 1 to 0 … 255 (clamped; NaN gives 0); signed LATC values from
// −1 … 1 to 0 … 255.
namespace PixelDecoders {

// Uncompressed channel values of one data type (ImageCodes::ValueDecoder).
void bytes(const uint8_t* data, uint64_t values, uint8_t* out);
void floats(const uint8_t* data, uint64_t values, uint8_t* out);
void doubles(const uint8_t* data, uint64_t values, uint8_t* out);

// Blocks of one compression code (ImageCodes::BlockDecoder): LATC1/LATC2, one
// 8-byte block a channel, unsigned or signed, and S3TC through squish, of the
// code's kind.
void latcBlocks(const ImageCodes::CompressionFacts& code, const uint8_t* data, uint32_t width,
                uint32_t height, int channels, uint8_t* out);
void signedLatcBlocks(const ImageCodes::CompressionFacts& code, const uint8_t* data, uint32_t width,
                      uint32_t height, int channels, uint8_t* out);
void s3tcBlocks(const ImageCodes::CompressionFacts& code, const uint8_t* data, uint32_t width,
                uint32_t height, int channels, uint8_t* out);

} // namespace PixelDecoders
