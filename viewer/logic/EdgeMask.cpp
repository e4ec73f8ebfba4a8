/*
 * Finds the pixels of a plain view that need refining and covers them with few rectangles. update
 * does all the work in passes: depths become eye distances, each pixel's 3 × 3 range of distances
 * decides whether it is an edge, edge pixels mark tiles, and the tiles are merged row by row into
 * rectangles. The accessors and the two counts describe the last update. The buffers are members
 * so that repeated updates can reuse their memory.
 */
#include "EdgeMask.h"

#include "RefocusCamera.h"

#include <algorithm>
#include <limits>

void EdgeMask::update(const std::uint8_t* rgba, const float* depth, int width, int height,
                      const std::array<double, 16>& projection) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    const size_t w = size_t(m_width), count = w * size_t(m_height);
    m_edge.assign(count, 0);
    m_rects.clear();
    if (count == 0) return;
    // The eye distance, infinite for the background: the range of its
    // neighbourhood finds both silhouettes and jumps.
    constexpr float kBackground = std::numeric_limits<float>::infinity();
    m_distance.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // A depth for which no eye distance exists is treated as background too.
        const auto d = depth[i] < 1.0f ? RefocusCamera::eyeDistance(projection, double(depth[i]))
                                       : std::nullopt;
        m_distance[i] = d ? float(*d) : kBackground;
    }
    // Each pixel's 3 × 3 range (clamped at the borders): along rows, then columns.
    m_rowLow.resize(count);
    m_rowHigh.resize(count);
    for (size_t y = 0; y < size_t(m_height); ++y) {
        const float* v = m_distance.data() + y * w;
        float* lo = m_rowLow.data() + y * w;
        float* hi = m_rowHigh.data() + y * w;
        for (size_t x = 0; x < w; ++x) {
            const size_t a = x > 0 ? x - 1 : 0, b = std::min(x + 1, w - 1);
            lo[x] = std::min({v[a], v[x], v[b]});
            hi[x] = std::max({v[a], v[x], v[b]});
        }
    }
    const float jump = float(1.0 + kDepthJump);
    for (size_t y = 0; y < size_t(m_height); ++y) {
        const size_t a = (y > 0 ? y - 1 : 0) * w, b = std::min(y + 1, size_t(m_height) - 1) * w;
        const size_t c = y * w;
        for (size_t x = 0; x < w; ++x) {
            const float lo = std::min({m_rowLow[a + x], m_rowLow[c + x], m_rowLow[b + x]});
            // The nearest distance is infinite only when the whole neighbourhood is background.
            if (lo == kBackground) continue;
            const float hi = std::max({m_rowHigh[a + x], m_rowHigh[c + x], m_rowHigh[b + x]});
            const bool partlyCovered =
                m_distance[c + x] != kBackground && rgba[4 * (c + x) + 3] < 255;
            // A silhouette needs no test of its own: beside background hi is infinite and exceeds
            // any finite limit. Between surfaces, a nearest distance of 10 makes an edge once the
            // farthest passes 10.2.
            if (hi > lo * jump || partlyCovered) m_edge[c + x] = 1;
        }
    }
    // The tiles with an edge pixel, joined along each row of tiles.
    const int tilesX = (m_width + kTile - 1) / kTile, tilesY = (m_height + kTile - 1) / kTile;
    m_tiles.assign(size_t(tilesX) * size_t(tilesY), 0);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (m_edge[size_t(y) * w + size_t(x)])
                m_tiles[size_t(y / kTile) * size_t(tilesX) + size_t(x / kTile)] = 1;
    // Runs of a row of tiles extend a rectangle of the row below where the
    // union takes in no more than kBridgedTiles tiles beyond the two.
    struct TileRect {
        int x0, x1, y0, y1; // tiles, ends excluded
    };
    // open holds the rectangles that reach down to the previous row of tiles, next those that
    // reach the current one, and done those that can no longer grow.
    std::vector<TileRect> done, open, next;
    for (int ty = 0; ty < tilesY; ++ty) {
        const std::uint8_t* row = m_tiles.data() + size_t(ty) * size_t(tilesX);
        next.clear();
        for (int tx = 0; tx < tilesX;) {
            if (!row[tx]) {
                ++tx;
                continue;
            }
            int end = tx + 1; // one past the run's last edge tile
            // The limit moves along with end, so each gap is measured from the latest edge tile:
            // edges at tiles 0, 5 and 10 form one run.
            for (int n = end; n < tilesX && n <= end + kBridgedTiles; ++n)
                if (row[n]) end = n + 1;
            TileRect run{tx, end, ty, ty + 1};
            for (TileRect& r : open) {
                // Goes on only with a rectangle that overlaps the run in x or touches it at a
                // corner.
                if (r.x1 <= tx - 1 || r.x0 >= end + 1) continue;
                const int x0 = std::min(r.x0, tx), x1 = std::max(r.x1, end);
                // Tiles of the union that lie in neither part. A 3 × 2 rectangle and a run of 5
                // starting at the same column give 15 - 6 - 5 = 4, which is still merged.
                const int waste =
                    (x1 - x0) * (ty + 1 - r.y0) - (r.x1 - r.x0) * (r.y1 - r.y0) - (end - tx);
                if (waste > kBridgedTiles) continue;
                run = {x0, x1, r.y0, ty + 1};
                // The zero width marks it as absorbed, so the loop after this row does not add it
                // to done as well.
                r.x1 = r.x0; // taken over by the run
                break;
            }
            next.push_back(run);
            tx = end;
        }
        for (const TileRect& r : open)
            if (r.x1 > r.x0) done.push_back(r);
        open.swap(next);
    }
    // Rectangles that reach the last row have no later row to retire them.
    for (const TileRect& r : open)
        done.push_back(r);
    for (const TileRect& r : done) {
        const int x0 = r.x0 * kTile, y0 = r.y0 * kTile;
        // Tiles at the right and top borders may stick out: a width of 5 has 3 tiles, and 6 is cut
        // back to 5.
        m_rects.push_back(
            {x0, y0, std::min(r.x1 * kTile, m_width) - x0, std::min(r.y1 * kTile, m_height) - y0});
    }
}

long EdgeMask::edgePixels() const {
    return long(std::count(m_edge.begin(), m_edge.end(), std::uint8_t(1)));
}

long EdgeMask::rectPixels() const {
    long pixels = 0;
    for (const Rect& r : m_rects)
        pixels += long(r.width) * long(r.height);
    return pixels;
}
