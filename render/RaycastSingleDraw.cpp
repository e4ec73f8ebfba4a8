#include "RaycastSingleDraw.h"

#include "LightFieldImageSet.h"
#include "LightFieldLOD.h"
#include "TextureArrayStorage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>

namespace {

// A corner: its camera's position, its barycentric weight, the three cameras'
// positions and their indices.
struct Corner {
    float position[3];
    float weight[3];
    float cameras[3][3];
    float indices[3];
    float layers[3];
};

// The byte offset of a corner's member in the bound buffer, as GL takes it.
const void* at(size_t offset) {
    return reinterpret_cast<const void*>(offset);
}

void texCoordArray(int unit, size_t offset) {
    glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, sizeof(Corner), at(offset));
}

} // namespace

QString RaycastSingleDraw::refusal(const LightFieldImageSet& set, size_t cameraCount) {
    if (!set.colorArray || !set.depthArray)
        return QString::fromStdString(set.arrayRefusal.empty() ? "no arrays" : set.arrayRefusal);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (cameraCount > size_t(maxSize))
        return QStringLiteral("%1 cameras, %2 rotations").arg(cameraCount).arg(maxSize);
    return {};
}

size_t RaycastSingleDraw::drawCount(const LightFieldLOD& lod) {
    const uint32_t pageLayers = TextureArrayStorage::pageLayers();
    std::vector<bool> seen(size_t(TextureArrayStorage::kMaxPages) * TextureArrayStorage::kMaxPages *
                           TextureArrayStorage::kMaxPages);
    size_t draws = 0;
    for (uint32_t t : lod.validTriangles) {
        size_t key = 0;
        for (int k = 0; k < 3; ++k)
            key = key * TextureArrayStorage::kMaxPages +
                  std::min<uint32_t>(uint32_t(lod.indices[3 * size_t(t) + size_t(k)]) / pageLayers,
                                     TextureArrayStorage::kMaxPages - 1);
        if (!seen[key]) ++draws;
        seen[key] = true;
    }
    return draws;
}

RaycastSingleDraw::RaycastSingleDraw(const std::vector<CameraMatrix>& cameras, size_t levelCount)
    : m_cameras(cameras), m_pageLayers(TextureArrayStorage::pageLayers()), m_groups(levelCount) {
    m_levels.reserve(levelCount);
    for (size_t i = 0; i < levelCount; ++i)
        m_levels.emplace_back(NoCreate);
    // Row c holds camera c's rotation as three columns, in the order the
    // per-triangle path uploads its matrices.
    std::vector<float> texels;
    texels.reserve(cameras.size() * 12);
    for (const CameraMatrix& m : cameras) {
        const double columns[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
        for (const auto& column : columns)
            texels.insert(texels.end(),
                          {float(column[0]), float(column[1]), float(column[2]), 0.0f});
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, m_rotations.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, GLsizei(cameras.size()), 0, GL_RGBA, GL_FLOAT,
                 texels.empty() ? nullptr : texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void RaycastSingleDraw::prepare(size_t level, const LightFieldLOD& lod) {
    if (m_levels[level]) return;
    // Corners grouped by their cameras' arrays, groups in order of those.
    std::map<std::array<uint32_t, 3>, std::vector<Corner>> groups;
    const float weights[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (uint32_t t : lod.validTriangles) {
        const int32_t* c = &lod.indices[3 * size_t(t)];
        Corner corner{};
        std::array<uint32_t, 3> pages{};
        for (int k = 0; k < 3; ++k) {
            const std::array<double, 3> p = cameraPosition(m_cameras[size_t(c[k])]);
            for (int i = 0; i < 3; ++i)
                corner.cameras[k][i] = float(p[size_t(i)]);
            corner.indices[k] = float(c[k]);
            corner.layers[k] = float(uint32_t(c[k]) % m_pageLayers);
            pages[size_t(k)] = uint32_t(c[k]) / m_pageLayers;
        }
        std::vector<Corner>& group = groups[pages];
        for (int k = 0; k < 3; ++k) {
            std::copy(corner.cameras[k], corner.cameras[k] + 3, corner.position);
            std::copy(weights[k], weights[k] + 3, corner.weight);
            group.push_back(corner);
        }
    }
    std::vector<Corner> corners;
    m_groups[level].clear();
    for (const auto& [pages, group] : groups) {
        m_groups[level].push_back(
            {{pages[0], pages[1], pages[2]}, GLint(corners.size()), GLsizei(group.size())});
        corners.insert(corners.end(), group.begin(), group.end());
    }
    m_levels[level] = GLBuffer();
    if (corners.empty()) return;
    m_levels[level].setData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(Corner)),
                            corners.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void RaycastSingleDraw::draw(size_t level, const LightFieldImageSet& set) {
    if (m_groups[level].empty()) return; // a level without a triangle to draw
    glBindBuffer(GL_ARRAY_BUFFER, m_levels[level].id());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Corner), at(offsetof(Corner, position)));
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, sizeof(Corner), at(offsetof(Corner, weight)));
    for (int k = 0; k < 3; ++k)
        texCoordArray(k, offsetof(Corner, cameras) + size_t(k) * 3 * sizeof(float));
    texCoordArray(3, offsetof(Corner, indices));
    texCoordArray(4, offsetof(Corner, layers));

    glActiveTexture(GL_TEXTURE0 + kRotationUnit);
    glBindTexture(GL_TEXTURE_2D, m_rotations.id());
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    uint32_t bound[3] = {~0u, ~0u, ~0u}; // the page on each corner's units
    for (const Group& group : m_groups[level]) {
        for (int k = 0; k < 3; ++k) {
            if (bound[k] == group.pages[k]) continue;
            bound[k] = group.pages[k];
            glActiveTexture(GLenum(GL_TEXTURE0 + k));
            glBindTexture(GL_TEXTURE_2D_ARRAY, set.colorArray[group.pages[k]]);
            glActiveTexture(GLenum(GL_TEXTURE3 + k));
            glBindTexture(GL_TEXTURE_2D_ARRAY, set.depthArray[group.pages[k]]);
        }
        glDrawArrays(GL_TRIANGLES, group.first, group.count);
    }
    glDisable(GL_CULL_FACE);
    for (int unit = kRotationUnit; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(unit == kRotationUnit ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY, 0);
    }

    for (int k = 4; k >= 0; --k) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + k));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
