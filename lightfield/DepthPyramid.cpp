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
        std::vector<T> next(size_t(nw) * nh);
        for (uint32_t y = 0; y < nh; ++y) {
            uint32_t y0, y1;
            cover(y, h, nh, &y0, &y1);
            for (uint32_t x = 0; x < nw; ++x) {
                uint32_t x0, x1;
                cover(x, w, nw, &x0, &x1);
                T m = plain[size_t(y0) * w + x0];
                for (uint32_t yy = y0; yy <= y1; ++yy)
                    for (uint32_t xx = x0; xx <= x1; ++xx)
                        m = std::min(m, plain[size_t(yy) * w + xx]);
                next[size_t(y) * nw + x] = m;
            }
        }
        Level widened{nw, nh, std::vector<T>(next.size())};
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x) {
                T m = next[size_t(y) * nw + x];
                for (uint32_t yy = y ? y - 1 : 0; yy <= std::min(nh - 1, y + 1); ++yy)
                    for (uint32_t xx = x ? x - 1 : 0; xx <= std::min(nw - 1, x + 1); ++xx)
                        m = std::min(m, next[size_t(yy) * nw + xx]);
                widened.values[size_t(y) * nw + x] = m;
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
