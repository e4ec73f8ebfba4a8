#include "RaycastSingleDraw.h"

#include "LevelWalkTable.h"
#include "LightFieldImageSet.h"
#include "LightFieldLOD.h"
#include "TextureArrayStorage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Texels a camera in the camera table: its rotation's three columns, the first
// two with its colour array and its place (two a layer) in its depth array in
// their fourth component, and its position with its layer in the colour arrays.
constexpr int kCameraTexels = 4;

// The shell's faces lie at least this far from the centre: the ray caster
// discards every line of sight that misses the ball of radius √0.5, which holds
// the object and lies inside every level (inscribed in the unit sphere, the
// coarsest already holds the ball of radius 0.79).
constexpr double kShellInradius = 0.7072;

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// An icosahedron around the ball of radius kShellInradius: 20 faces, counter-
// clockwise seen from outside, three corners each.
std::vector<float> shellCorners() {
    const double g = (1.0 + std::sqrt(5.0)) / 2.0;
    const double vertices[12][3] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0},
                                    {0, -1, g}, {0, 1, g}, {0, -1, -g}, {0, 1, -g},
                                    {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // The faces' planes lie at |centroid| from the centre; scaled to the inradius.
    const double* a = vertices[0];
    const double* b = vertices[11];
    const double* c = vertices[5];
    const double centroid[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                                (a[2] + b[2] + c[2]) / 3};
    const double scale =
        kShellInradius / std::sqrt(centroid[0] * centroid[0] + centroid[1] * centroid[1] +
                                   centroid[2] * centroid[2]);
    std::vector<float> corners;
    corners.reserve(20 * 9);
    for (const auto& face : faces)
        for (int k : face)
            for (int i = 0; i < 3; ++i)
                corners.push_back(float(vertices[k][i] * scale));
    return corners;
}

// A float RGBA or red texture read with texelFetch, on the bound 2D target.
void fetchTexture(const GLTexture& texture, GLenum format, GLsizei width, GLsizei height,
                  const float* texels) {
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RED ? GL_R32F : GL_RGBA32F, width, height, 0,
                 format, GL_FLOAT, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

} // namespace

int RaycastSingleDraw::firstTableUnit(uint32_t pages) {
    return pages > 1 ? int(pages + TextureArrayStorage::depthPagesOf(pages)) : 6;
}

std::vector<std::pair<QString, int>> RaycastSingleDraw::tableUnits(uint32_t pages) {
    const int cameras = firstTableUnit(pages);
    return {{QStringLiteral("CameraTable"), cameras},
            {QStringLiteral("LevelTriangles"), cameras + 1},
            {QStringLiteral("LevelSeeds"), cameras + 2}};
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
        return QStringLiteral("%1 cameras, %2 rows of the camera table")
            .arg(cameraCount)
            .arg(maxSize);
    const GLint tableWidth =
        std::max(LevelWalkTable::kTexelsPerTriangle * LevelWalkTable::kTrianglesPerRow,
                 LevelWalkTable::kSeedWidth);
    if (maxSize < tableWidth)
        return QStringLiteral("textures of %1 texels, tables of %2").arg(maxSize).arg(tableWidth);
    // Every page's colour and depth arrays on units of their own for the fragment
    // stage, and the three tables on three more.
    const uint32_t pages = uint32_t(set.colorArray.size());
    const GLint fragmentUnits = integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    const int lastUnit = tableUnits(pages).back().second;
    if (lastUnit >= fragmentUnits)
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
    : m_triangleCounts(levelCount, 0) {
    m_triangles.reserve(levelCount);
    m_seeds.reserve(levelCount);
    for (size_t i = 0; i < levelCount; ++i) {
        m_triangles.emplace_back(NoCreate);
        m_seeds.emplace_back(NoCreate);
    }
    // Row c holds camera c: its rotation as three columns, in the order the
    // per-triangle path uploads its matrices, then its position and places.
    const uint32_t pageLayers = TextureArrayStorage::pageLayers();
    const uint32_t depthPlaces = TextureArrayStorage::kDepthCamerasPerLayer * pageLayers;
    std::vector<float> texels;
    texels.reserve(cameras.size() * 4 * kCameraTexels);
    m_positions.reserve(cameras.size());
    for (uint32_t c = 0; c < cameras.size(); ++c) {
        const CameraMatrix& m = cameras[c];
        const double columns[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
        const float places[3] = {float(c / pageLayers), float(c % depthPlaces), 0.0f};
        for (int k = 0; k < 3; ++k)
            texels.insert(texels.end(), {float(columns[k][0]), float(columns[k][1]),
                                         float(columns[k][2]), places[k]});
        m_positions.push_back(cameraPosition(m));
        const std::array<double, 3>& p = m_positions.back();
        texels.insert(texels.end(), {float(p[0]), float(p[1]), float(p[2]), float(c % pageLayers)});
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    fetchTexture(m_cameraTable, GL_RGBA, kCameraTexels, GLsizei(cameras.size()),
                 texels.empty() ? nullptr : texels.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    const std::vector<float> shell = shellCorners();
    m_shell.setData(GL_ARRAY_BUFFER, GLsizeiptr(shell.size() * sizeof(float)), shell.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void RaycastSingleDraw::prepare(size_t level, const LightFieldLOD& lod) {
    if (m_triangles[level]) return;
    const LevelWalkTable table(lod, m_positions);
    m_triangles[level] = GLTexture();
    m_seeds[level] = GLTexture();
    m_triangleCounts[level] = table.triangleCount();
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    const std::vector<float> triangles = table.triangleTexels();
    fetchTexture(m_triangles[level], GL_RGBA,
                 LevelWalkTable::kTexelsPerTriangle * LevelWalkTable::kTrianglesPerRow,
                 table.triangleRows(), triangles.data());
    fetchTexture(m_seeds[level], GL_RED, LevelWalkTable::kSeedWidth, LevelWalkTable::kSeedHeight,
                 table.seedTexels().data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void RaycastSingleDraw::draw(size_t level, const LightFieldImageSet& set) {
    if (!m_triangleCounts[level]) return; // a level without a triangle to draw
    const uint32_t pages = uint32_t(set.colorArray.size());
    const uint32_t depthPages = uint32_t(set.depthArray.size());
    glBindBuffer(GL_ARRAY_BUFFER, m_shell.id());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);

    const GLuint tables[3] = {m_cameraTable.id(), m_triangles[level].id(), m_seeds[level].id()};
    const int firstTable = firstTableUnit(pages);
    for (int k = 0; k < 3; ++k) {
        glActiveTexture(GLenum(GL_TEXTURE0 + firstTable + k));
        glBindTexture(GL_TEXTURE_2D, tables[k]);
    }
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
    glDrawArrays(GL_TRIANGLES, 0, 60);
    glDisable(GL_CULL_FACE);
    for (int unit = firstTable + 2; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(unit >= firstTable ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
