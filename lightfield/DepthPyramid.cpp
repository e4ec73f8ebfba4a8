#include "DepthPyramid.h"

#include <algorithm>

namespace {

// The first and last texel of a level of `from` texels that texel i of the next
// level, of `to` texels, covers.
void cover(uint32_t i, uint32_t from, uint32_t to, uint32_t* first, uint32_t* last) {
    *first = uint32_t(uint64_t(i) * from / to);
    *last = std::min(from - 1, uint32_t((uint64_t(i + 1) * from + to - 1) / to) - 1);
}

} // namespace

template <class T>
DepthPyramid<T>::DepthPyramid(std::vector<T> base, uint32_t width, uint32_t height) {
    m_levels.push_back({width, height, std::move(base)});
    if (width == 0 || height == 0) return;
    const uint32_t count = levelCount(width, height);
    for (uint32_t level = 1; level < count; ++level) {
        const uint32_t w = levelWidth(width, level), h = levelWidth(height, level);
        m_levels.push_back({w, h, std::vector<T>(size_t(w) * h)});
    }
    std::vector<T*> destinations(count, nullptr);
    for (uint32_t level = 1; level < count; ++level)
        destinations[level] = m_levels[level].values.data();
    std::vector<T> scratch;
    build(m_levels[0].values.data(), width, height, destinations.data(), scratch);
}

template <class T>
void DepthPyramid<T>::build(const T* base, uint32_t width, uint32_t height, T* const* levels,
                            std::vector<T>& scratch) {
    // The plain nearest-depth chain goes to `scratch`, from which each level is
    // widened by a texel into its destination.
    size_t plainSize = 0;
    for (uint32_t w = width, h = height; w > 1 || h > 1;) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        plainSize += size_t(w) * h;
    }
    if (scratch.size() < plainSize) scratch.resize(plainSize);
    const T* plain = base;
    T* next = scratch.data();
    std::vector<uint32_t> columns;
    uint32_t w = width, h = height;
    for (uint32_t level = 1; w > 1 || h > 1; ++level) {
        const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        // The columns each texel covers are the same in every row.
        columns.resize(2 * size_t(nw));
        for (uint32_t x = 0; x < nw; ++x)
            cover(x, w, nw, &columns[2 * x], &columns[2 * x + 1]);
        T* out = next;
        for (uint32_t y = 0; y < nh; ++y) {
            uint32_t y0, y1;
            cover(y, h, nh, &y0, &y1);
            const T* row = plain + size_t(y0) * w;
            for (uint32_t x = 0; x < nw; ++x) {
                const uint32_t x0 = columns[2 * x], x1 = columns[2 * x + 1];
                T m = row[x0];
                if (x1 == x0 + 1 && y1 == y0 + 1) {
                    // Two by two, the common case.
                    m = std::min(m, row[x1]);
                    m = std::min(m, row[w + x0]);
                    m = std::min(m, row[w + x1]);
                } else {
                    for (uint32_t yy = y0; yy <= y1; ++yy)
                        for (uint32_t xx = x0; xx <= x1; ++xx)
                            m = std::min(m, plain[size_t(yy) * w + xx]);
                }
                *out++ = m;
            }
        }
        T* widened = levels[level];
        for (uint32_t y = 0; y < nh; ++y) {
            const uint32_t ya = y ? y - 1 : 0, yb = std::min(nh - 1, y + 1);
            for (uint32_t x = 0; x < nw; ++x) {
                T m = next[size_t(y) * nw + x];
                if (x > 0 && x + 1 < nw) {
                    // Both neighbouring columns exist: each row's three unrolled.
                    for (const T* r = &next[size_t(ya) * nw + x]; r <= &next[size_t(yb) * nw + x];
                         r += nw) {
                        m = std::min(m, r[-1]);
                        m = std::min(m, r[0]);
                        m = std::min(m, r[1]);
                    }
                } else {
                    for (uint32_t yy = ya; yy <= yb; ++yy)
                        for (uint32_t xx = x ? x - 1 : 0; xx <= std::min(nw - 1, x + 1); ++xx)
                            m = std::min(m, next[size_t(yy) * nw + xx]);
                }
                *widened++ = m;
            }
        }
        plain = next;
        next += size_t(nw) * nh;
        w = nw;
        h = nh;
    }
}

template <class T> uint32_t DepthPyramid<T>::levelCount(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    return levels;
}

template <class T> uint32_t DepthPyramid<T>::levelWidth(uint32_t width, uint32_t level) {
    return level >= 32 ? 1u : std::max(1u, width >> level);
}

template class DepthPyramid<uint8_t>;
template class DepthPyramid<float>;
