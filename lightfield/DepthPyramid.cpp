#include "DepthPyramid.h"

#include <algorithm>

namespace {

// The first and last texel of a level of `from` texels that texel i of the next
// level, of `to` texels, covers.
void cover(uint32_t i, uint32_t from, uint32_t to, uint32_t* first, uint32_t* last) {
    *first = uint32_t(uint64_t(i) * from / to);
    *last = std::min(from - 1, uint32_t((uint64_t(i + 1) * from + to - 1) / to) - 1);
}

// The nearest depth under each texel of the next level down from w × h.
template <class T>
void reduce(const T* plain, uint32_t w, uint32_t h, T* next, std::vector<uint32_t>& columns) {
    const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    if (w == 2 * nw && h == 2 * nh) {
        // Two by two, the common case: plain loops the compiler vectorises.
        for (uint32_t y = 0; y < nh; ++y) {
            const T* r0 = plain + size_t(2 * y) * w;
            const T* r1 = r0 + w;
            T* out = next + size_t(y) * nw;
            for (uint32_t x = 0; x < nw; ++x)
                out[x] = std::min(std::min(r0[2 * x], r0[2 * x + 1]),
                                  std::min(r1[2 * x], r1[2 * x + 1]));
        }
        return;
    }
    // The columns each texel covers are the same in every row.
    columns.resize(2 * size_t(nw));
    for (uint32_t x = 0; x < nw; ++x)
        cover(x, w, nw, &columns[2 * x], &columns[2 * x + 1]);
    for (uint32_t y = 0; y < nh; ++y) {
        uint32_t y0, y1;
        cover(y, h, nh, &y0, &y1);
        for (uint32_t x = 0; x < nw; ++x) {
            T m = plain[size_t(y0) * w + columns[2 * x]];
            for (uint32_t yy = y0; yy <= y1; ++yy)
                for (uint32_t xx = columns[2 * x]; xx <= columns[2 * x + 1]; ++xx)
                    m = std::min(m, plain[size_t(yy) * w + xx]);
            *next++ = m;
        }
    }
}

// Each texel of a w × h level widened by one texel: the nearest depth of it and
// its eight neighbours, as a row pass into `across` and a column pass into `out`.
template <class T> void widen(const T* level, uint32_t w, uint32_t h, T* across, T* out) {
    for (uint32_t y = 0; y < h; ++y) {
        const T* r = level + size_t(y) * w;
        T* a = across + size_t(y) * w;
        if (w == 1) {
            a[0] = r[0];
            continue;
        }
        a[0] = std::min(r[0], r[1]);
        for (uint32_t x = 1; x + 1 < w; ++x)
            a[x] = std::min(std::min(r[x - 1], r[x]), r[x + 1]);
        a[w - 1] = std::min(r[w - 2], r[w - 1]);
    }
    for (uint32_t y = 0; y < h; ++y) {
        const T* above = across + size_t(y ? y - 1 : 0) * w;
        const T* row = across + size_t(y) * w;
        const T* below = across + size_t(std::min(h - 1, y + 1)) * w;
        T* o = out + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x)
            o[x] = std::min(std::min(above[x], row[x]), below[x]);
    }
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
    // widened by a texel into its destination; the row pass of the widening
    // takes the space of the largest level after it.
    size_t plainSize = 0, largest = 0;
    for (uint32_t w = width, h = height; w > 1 || h > 1;) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        plainSize += size_t(w) * h;
        largest = std::max(largest, size_t(w) * h);
    }
    if (scratch.size() < plainSize + largest) scratch.resize(plainSize + largest);
    T* across = scratch.data() + plainSize;
    const T* plain = base;
    T* next = scratch.data();
    std::vector<uint32_t> columns;
    uint32_t w = width, h = height;
    for (uint32_t level = 1; w > 1 || h > 1; ++level) {
        const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        reduce(plain, w, h, next, columns);
        widen(next, nw, nh, across, levels[level]);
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
