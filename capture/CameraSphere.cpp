/*
 * Builds a sphere of cameras by splitting an icosahedron's triangles and writes it out as a light
 * field parameterization. The constructor does all the geometry: it appends new vertices to one
 * shared position list and keeps one index list per level. Because positions are only appended,
 * the indices of a coarser level stay valid after finer ones are added. fill then turns the
 * positions into matrices and the index lists into levels of detail, without changing the sphere.
 */
#include "CameraSphere.h"

#include "QException.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {
// The icosahedron: 12 vertices (0, ±1, ±φ) and its cyclic permutations, 20 faces.
void icosahedron(std::vector<Vec3>& positions, std::vector<int32_t>& triangles) {
    // The golden ratio, about 1.618. The raw corners have length sqrt(1 + p²), about 1.902, so
    // they are normalized onto the unit sphere.
    const double p = (1.0 + std::sqrt(5.0)) / 2.0;
    const Vec3 v[12] = {{-1, p, 0},  {1, p, 0},  {-1, -p, 0}, {1, -p, 0}, {0, -1, p},  {0, 1, p},
                        {0, -1, -p}, {0, 1, -p}, {p, 0, -1},  {p, 0, 1},  {-p, 0, -1}, {-p, 0, 1}};
    for (const Vec3& x : v)
        positions.push_back(x.normalized());
    const int32_t faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                  {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                  {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                  {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (const auto& f : faces) {
        int32_t a = f[0], b = f[1], c = f[2];
        // Wind counter-clockwise seen from outside: the face normal points away
        // from the centre.
        const Vec3 n = cross(positions[b] - positions[a], positions[c] - positions[a]);
        // The solid is centred on the origin, so the sum of a face's corners points outwards. A
        // normal against it means clockwise winding, and swapping two corners reverses that.
        if (dot(n, positions[a] + positions[b] + positions[c]) < 0.0) std::swap(b, c);
        triangles.insert(triangles.end(), {a, b, c});
    }
}
} // namespace

CameraSphere::CameraSphere(int subdivisions) {
    if (subdivisions < 0 || subdivisions > kMaxSubdivisions)
        throw QException(QStringLiteral("subdivisions must be 0 to %1, not %2")
                             .arg(kMaxSubdivisions)
                             .arg(subdivisions));
    m_levels.emplace_back();
    icosahedron(m_positions, m_levels.back());
    for (int level = 1; level <= subdivisions; ++level) {
        // This reference holds only until push_back at the end of the loop, which may move the
        // outer vector. The new triangles are therefore gathered in a separate list.
        const std::vector<int32_t>& coarse = m_levels.back();
        std::vector<int32_t> fine;
        fine.reserve(coarse.size() * 4);
        // Two triangles share each edge, and the map makes them share its midpoint too. Level 1
        // thus adds one vertex for each of the 30 edges: 12 + 30 = 42.
        std::map<std::pair<int32_t, int32_t>, int32_t> midpoints;
        auto midpoint = [&](int32_t a, int32_t b) {
            // Neighbours run along their common edge in opposite directions, so the pair is sorted
            // to give both the same key.
            const auto key = std::minmax(a, b);
            const auto found = midpoints.find(key);
            if (found != midpoints.end()) return found->second;
            const int32_t index = int32_t(m_positions.size());
            // The middle of a chord lies inside the sphere; normalizing pushes it back out to the
            // surface.
            m_positions.push_back((m_positions[a] + m_positions[b]).normalized());
            midpoints.emplace(key, index);
            return index;
        };
        for (size_t t = 0; t + 2 < coarse.size(); t += 3) {
            const int32_t a = coarse[t], b = coarse[t + 1], c = coarse[t + 2];
            const int32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // The four children keep the parent's orientation.
            fine.insert(fine.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        m_levels.push_back(std::move(fine));
    }
}

CameraMatrix CameraSphere::cameraMatrix(const Vec3& position) {
    const Vec3 z = position.normalized();
    Vec3 up(0.0, 1.0, 0.0);
    // The length is the sine of the angle between the two, and near zero x would have no usable
    // direction. The pole (0, 1, 0) does occur from level 1 on, as the midpoint of the first two
    // corners; it gets x = (-1, 0, 0) and y = (0, 0, 1).
    if (cross(up, z).length() < 1e-6) up = Vec3(0.0, 0.0, 1.0);
    const Vec3 x = cross(up, z).normalized();
    // Already of unit length, since z and x are perpendicular unit vectors.
    const Vec3 y = cross(z, x);
    const Vec3 rows[3] = {x, y, z};
    CameraMatrix m{};
    for (int row = 0; row < 3; ++row) {
        // Column-major: element (row, col) is value 4 · col + row.
        m[0 + row] = float(rows[row].x);
        m[4 + row] = float(rows[row].y);
        m[8 + row] = float(rows[row].z);
    }
    m[15] = 1.0f;
    return m;
}

void CameraSphere::fill(LightFieldParameterization& parameterization) const {
    parameterization.type = 1;
    parameterization.cameraCount = uint32_t(m_positions.size());
    // Emptied first, as are the levels below, so that filling the same object again replaces its
    // contents.
    parameterization.cameras.clear();
    for (const Vec3& p : m_positions)
        parameterization.cameras.push_back(cameraMatrix(p));
    parameterization.lods.clear();
    for (const std::vector<int32_t>& level : m_levels) {
        auto lod = std::make_unique<LightFieldLOD>();
        lod->indexCount = uint32_t(level.size());
        lod->indices = level;
        lod->findValidTriangles(parameterization.cameraCount);
        parameterization.lods.push_back(std::move(lod));
    }
    // Fits easily in eight bits: the constructor allows at most five levels.
    parameterization.lodCount = uint8_t(parameterization.lods.size());
}
