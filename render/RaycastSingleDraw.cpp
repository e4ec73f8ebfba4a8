#include "RaycastSingleDraw.h"

#include "LightFieldImageSet.h"
#include "LightFieldLOD.h"
#include "TextureArrayStorage.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// A corner: its camera's position, its barycentric weight, the three cameras'
// positions, their indices, their layers and arrays in the colour arrays, and
// their places (two a layer) in their depth arrays.
struct Corner {
    float position[3];
    float weight[3];
    float cameras[3][3];
    float indices[3];
    float layers[3];
    float pages[3];
    float depthPlaces[3];
};

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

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

int RaycastSingleDraw::rotationUnit(uint32_t pages) {
    return pages > 1 ? int(pages + TextureArrayStorage::depthPagesOf(pages)) : 6;
}

std::vector<std::pair<QString, int>> RaycastSingleDraw::imageUnits(uint32_t pages) {
    std::vector<std::pair<QString, int>> units;
    for (int k = 0; pages <= 1 && k < 3; ++k) {
        units.emplace_back(QStringLiteral("DecalMap%1").arg(k), k);
        units.emplace_back(QStringLiteral("DepthMap%1").arg(k), 3 + k);
    }
    const uint32_t depthPages = pages > 1 ? TextureArrayStorage::depthPagesOf(pages) : 0;
    for (uint32_t p = 0; pages > 1 && p < pages; ++p)
        units.emplace_back(QStringLiteral("DecalPages[%1]").arg(p), int(p));
    for (uint32_t q = 0; q < depthPages; ++q)
        units.emplace_back(QStringLiteral("DepthPages[%1]").arg(q), int(pages + q));
    return units;
}

QString RaycastSingleDraw::refusal(const LightFieldImageSet& set, size_t cameraCount) {
    if (!set.colorArray || !set.depthArray)
        return QString::fromStdString(set.arrayRefusal.empty() ? "no arrays" : set.arrayRefusal);
    if (set.depthArray.size() != TextureArrayStorage::depthPagesOf(uint32_t(set.colorArray.size())))
        return QStringLiteral("depth arrays of their own layers");
    const GLint maxSize = integer(GL_MAX_TEXTURE_SIZE);
    if (cameraCount > size_t(maxSize))
        return QStringLiteral("%1 cameras, %2 rotations").arg(cameraCount).arg(maxSize);
    // Every page's colour and depth arrays on units of their own for the fragment
    // stage, and the rotations on one more.
    const uint32_t pages = uint32_t(set.colorArray.size());
    const GLint fragmentUnits = integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    const GLint allUnits = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    if (pages > 1 && (rotationUnit(pages) > fragmentUnits || rotationUnit(pages) >= allUnits))
        return QStringLiteral("%1 arrays, %2 texture units").arg(pages).arg(fragmentUnits);
    return {};
}

bool RaycastSingleDraw::inFirstPage(const LightFieldLOD& lod) {
    const uint32_t pageLayers = TextureArrayStorage::pageLayers();
    return std::all_of(lod.validTriangles.begin(), lod.validTriangles.end(), [&](uint32_t t) {
        const int32_t* c = &lod.indices[3 * size_t(t)];
        return uint32_t(c[0]) < pageLayers && uint32_t(c[1]) < pageLayers &&
               uint32_t(c[2]) < pageLayers;
    });
}

RaycastSingleDraw::RaycastSingleDraw(const std::vector<CameraMatrix>& cameras, size_t levelCount)
    : m_cameras(cameras), m_pageLayers(TextureArrayStorage::pageLayers()),
      m_corners(levelCount, 0) {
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
    std::vector<Corner> corners;
    corners.reserve(3 * lod.validTriangles.size());
    const float weights[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (uint32_t t : lod.validTriangles) {
        const int32_t* c = &lod.indices[3 * size_t(t)];
        Corner corner{};
        for (int k = 0; k < 3; ++k) {
            const std::array<double, 3> p = cameraPosition(m_cameras[size_t(c[k])]);
            for (int i = 0; i < 3; ++i)
                corner.cameras[k][i] = float(p[size_t(i)]);
            corner.indices[k] = float(c[k]);
            corner.layers[k] = float(uint32_t(c[k]) % m_pageLayers);
            corner.pages[k] = float(uint32_t(c[k]) / m_pageLayers);
            corner.depthPlaces[k] =
                float(uint32_t(c[k]) % (TextureArrayStorage::kDepthCamerasPerLayer * m_pageLayers));
        }
        for (int k = 0; k < 3; ++k) {
            std::copy(corner.cameras[k], corner.cameras[k] + 3, corner.position);
            std::copy(weights[k], weights[k] + 3, corner.weight);
            corners.push_back(corner);
        }
    }
    m_levels[level] = GLBuffer();
    m_corners[level] = GLsizei(corners.size());
    if (corners.empty()) return;
    m_levels[level].setData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(Corner)),
                            corners.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void RaycastSingleDraw::draw(size_t level, const LightFieldImageSet& set) {
    if (!m_corners[level]) return; // a level without a triangle to draw
    const uint32_t pages = uint32_t(set.colorArray.size());
    const uint32_t depthPages = uint32_t(set.depthArray.size());
    // The arrays' coordinates only where the cameras fill more than one.
    const int coordinates = depthPages > 1 ? 7 : pages > 1 ? 6 : 5;
    glBindBuffer(GL_ARRAY_BUFFER, m_levels[level].id());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Corner), at(offsetof(Corner, position)));
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, sizeof(Corner), at(offsetof(Corner, weight)));
    for (int k = 0; k < 3; ++k)
        texCoordArray(k, offsetof(Corner, cameras) + size_t(k) * 3 * sizeof(float));
    texCoordArray(3, offsetof(Corner, indices));
    texCoordArray(4, offsetof(Corner, layers));
    if (pages > 1) texCoordArray(5, offsetof(Corner, pages));
    if (depthPages > 1) texCoordArray(6, offsetof(Corner, depthPlaces));

    const int rotations = rotationUnit(pages);
    glActiveTexture(GLenum(GL_TEXTURE0 + rotations));
    glBindTexture(GL_TEXTURE_2D, m_rotations.id());
    // One array: on each corner's units. Several: each page on its own unit.
    const uint32_t colorUnits = pages > 1 ? pages : 3, depthUnits = pages > 1 ? depthPages : 3;
    for (uint32_t i = 0; i < std::max(colorUnits, depthUnits); ++i) {
        if (i < colorUnits) {
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            glBindTexture(GL_TEXTURE_2D_ARRAY, set.colorArray[pages > 1 ? i : 0]);
        }
        if (i < depthUnits) {
            glActiveTexture(GLenum(GL_TEXTURE0 + colorUnits + i));
            glBindTexture(GL_TEXTURE_2D_ARRAY, set.depthArray[pages > 1 ? i : 0]);
        }
    }
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, m_corners[level]);
    glDisable(GL_CULL_FACE);
    for (int unit = rotations; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(unit == rotations ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY, 0);
    }

    for (int k = coordinates - 1; k >= 0; --k) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + k));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
