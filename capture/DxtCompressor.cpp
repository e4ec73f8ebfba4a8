/*
 * Compresses a band of rows in 4 × 4 blocks, sending mixed blocks straight to squish and
 * one-colour blocks through a map that lasts as long as the object. The map is filled without a
 * lock, so threads must not share an object.
 */
#include "DxtCompressor.h"

#include <squish.h>

#include <cstring>

DxtCompressor::DxtCompressor(int width, int height, int squishFlags)
    : m_width(width), m_height(height), m_flags(squishFlags),
      m_blockBytes((squishFlags & (squish::kDxt1 | squish::kBc4)) ? 8 : 16) {}

void DxtCompressor::compressRows(const uint8_t* rgba, int y0, int y1, uint8_t* blocks) {
    const size_t blocksAcross = size_t(m_width + 3) / 4;
    for (int y = y0; y < y1; y += 4) {
        // `blocks` is the start of the whole image's output, though `rgba` starts at row y0: at
        // width 10 with 8-byte blocks, y = 8 lands at 2 · 3 · 8 = 48.
        uint8_t* target = blocks + size_t(y / 4) * blocksAcross * m_blockBytes;
        for (int x = 0; x < m_width; x += 4, target += m_blockBytes) {
            uint8_t block[16 * 4] = {};
            int mask = 0;
            bool uniform = true;
            uint32_t first = 0;
            for (int py = 0; py < 4; ++py)
                for (int px = 0; px < 4; ++px) {
                    const int sx = x + px, sy = y + py;
                    // Skipped pixels keep their mask bit clear; at width 10 the last full-height
                    // block has mask 0x3333.
                    if (sx >= m_width || sy >= m_height) continue;
                    uint32_t pixel;
                    std::memcpy(&pixel, rgba + (size_t(sy - y0) * m_width + sx) * 4, 4);
                    std::memcpy(block + 4 * (4 * py + px), &pixel, 4);
                    if (!mask) first = pixel;
                    uniform = uniform && pixel == first;
                    mask |= 1 << (4 * py + px);
                }
            if (!uniform) {
                squish::CompressMasked(block, mask, target, m_flags);
                continue;
            }
            // The mask is part of the key, so edge blocks never share an entry with full blocks of
            // the same colour.
            const uint64_t key = uint64_t(uint32_t(mask)) << 32 | first;
            auto found = m_uniform.find(key);
            if (found == m_uniform.end()) {
                std::array<uint8_t, 16> compressed{};
                squish::CompressMasked(block, mask, compressed.data(), m_flags);
                found = m_uniform.emplace(key, compressed).first;
            }
            std::memcpy(target, found->second.data(), m_blockBytes);
        }
    }
}
