#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

// S3TC compression of an RGBA image a band of rows at a time, block for block
// what squish::CompressImage makes of the whole image (each 4 × 4 block is
// compressed on its own, pixels past the image's edge masked out), but a block
// of one colour throughout is compressed once and then looked up: background
// and the disc's corners make up much of a capture image. One per thread.
class DxtCompressor {
public:
    // `squishFlags`: squish's flags for the code (kDxt1, kDxt5, …).
    DxtCompressor(int width, int height, int squishFlags);

    size_t blockBytes() const { return m_blockBytes; }
    // Compresses rows y0 … y1 − 1 of the image (y0 a multiple of 4; y1 too, or
    // the height), given from row y0 on at `rgba` (4 bytes a pixel, rows
    // packed), into their blocks of the image's compressed form at `blocks`.
    void compressRows(const uint8_t* rgba, int y0, int y1, uint8_t* blocks);

private:
    int m_width, m_height, m_flags;
    size_t m_blockBytes;
    std::unordered_map<uint64_t, std::array<uint8_t, 16>> m_uniform; // (mask, colour) → block
};
