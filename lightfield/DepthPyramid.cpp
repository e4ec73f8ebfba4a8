#include "DepthPyramid.h"

#include "TextureArrayStorage.h"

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
    // The plain nearest-depth chain, from which each level is widened by a texel.
    std::vector<T> plain = m_levels[0].values;
    uint32_t w = width, h = height;
    while (w > 1 || h > 1) {
        const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        std::vector<T> next;
        next.reserve(size_t(nw) * nh);
        // The columns each texel covers are the same in every row.
        std::vector<uint32_t> columns(2 * size_t(nw));
        for (uint32_t x = 0; x < nw; ++x)
            cover(x, w, nw, &columns[2 * x], &columns[2 * x + 1]);
        for (uint32_t y = 0; y < nh; ++y) {
            uint32_t y0, y1;
            cover(y, h, nh, &y0, &y1);
            const T* row = plain.data() + size_t(y0) * w;
            for (uint32_t x = 0; x < nw; ++x) {
                const uint32_t x0 = columns[2 * x], x1 = columns[2 * x + 1];
                T m = row[x0];
                if (x1 == x0 + 1 && y1 == y0 + 1) {
                    // Two by two, the common case, in the order of the general loop.
                    m = std::min(m, row[x0]);
                    m = std::min(m, row[x1]);
                    m = std::min(m, row[w + x0]);
                    m = std::min(m, row[w + x1]);
                } else {
                    for (uint32_t yy = y0; yy <= y1; ++yy)
                        for (uint32_t xx = x0; xx <= x1; ++xx)
                            m = std::min(m, plain[size_t(yy) * w + xx]);
                }
                next.push_back(m);
            }
        }
        Level widened{nw, nh, {}};
        widened.values.reserve(next.size());
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x) {
                T m = next[size_t(y) * nw + x];
                if (x > 0 && y > 0 && x + 1 < nw && y + 1 < nh) {
                    // Inside the level all nine texels exist: the same order, unrolled.
                    for (const T* r = &next[size_t(y - 1) * nw + x];
                         r <= &next[size_t(y + 1) * nw + x]; r += nw) {
                        m = std::min(m, r[-1]);
                        m = std::min(m, r[0]);
                        m = std::min(m, r[1]);
                    }
                } else {
                    for (uint32_t yy = y ? y - 1 : 0; yy <= std::min(nh - 1, y + 1); ++yy)
                        for (uint32_t xx = x ? x - 1 : 0; xx <= std::min(nw - 1, x + 1); ++xx)
                            m = std::min(m, next[size_t(yy) * nw + xx]);
                }
                widened.values.push_back(m);
            }
        m_levels.push_back(std::move(widened));
        plain = std::move(next);
        w = nw;
        h = nh;
    }
}

template <class T> void DepthPyramid<T>::upload(GLint internalFormat, GLenum pixelType) const {
    for (size_t level = 0; level < m_levels.size(); ++level) {
        const Level& l = m_levels[level];
        glTexImage2D(GL_TEXTURE_2D, GLint(level), internalFormat, GLsizei(l.width),
                     GLsizei(l.height), 0, GL_RED, pixelType,
                     l.values.empty() ? nullptr : l.values.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(m_levels.size()) - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

template <class T>
void DepthPyramid<T>::uploadLayer(const TextureArrayStorage& storage, uint32_t layer,
                                  GLenum pixelType) const {
    for (size_t level = 0; level < m_levels.size(); ++level) {
        const Level& l = m_levels[level];
        storage.upload(layer, uint32_t(level), l.width, l.height, pixelType,
                       l.values.empty() ? nullptr : l.values.data());
    }
}

template <class T> uint32_t DepthPyramid<T>::levelCount(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    return levels;
}

template class DepthPyramid<uint8_t>;
template class DepthPyramid<float>;
