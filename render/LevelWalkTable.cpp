/*
 * Turns a level's valid triangles into arrays for walking from triangle to triangle towards a
 * direction. The constructor copies the corners, links triangles across shared edges through a
 * hash map, marks the start map, then fills its gaps; the order matters, as marking needs the
 * corners and filling spreads what marking wrote. Triangles are numbered by their place in
 * validTriangles throughout, so cameras, neighbours and seeds all agree. Corners must be wound the
 * same way everywhere, since both the edge links and the cone test rely on it.
 */
#include "LevelWalkTable.h"

#include "LightFieldLOD.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using Vec = std::array<double, 3>;

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Packs a directed edge into 64 bits, so 2-5 and 5-2 get different keys. The casts to uint32_t
// keep a negative index from spreading its sign bits over the other half.
uint64_t edgeKey(int32_t from, int32_t to) {
    return (uint64_t(uint32_t(from)) << 32) | uint32_t(to);
}

} // namespace

// `positions` is held by reference, not copied; markSeeds() reads it during construction, and it
// needs an entry for each camera that a valid triangle names.
LevelWalkTable::LevelWalkTable(const LightFieldLOD& lod, const std::vector<Vec>& positions)
    : m_positions(positions) {
    m_cameras.reserve(lod.validTriangles.size());
    // With validTriangles {0, 3, 4}, the level's triangle 3 becomes triangle 1 here.
    for (uint32_t t : lod.validTriangles) {
        const int32_t* c = &lod.indices[3 * size_t(t)];
        m_cameras.push_back({c[0], c[1], c[2]});
    }
    // The edge facing corner k runs from corner k+1 to k+2; the neighbour across
    // it holds the same edge the other way round.
    std::unordered_map<uint64_t, int32_t> edges;
    edges.reserve(3 * m_cameras.size());
    // If two triangles hold the same edge in the same direction, the later one replaces the
    // earlier in the map.
    for (size_t t = 0; t < m_cameras.size(); ++t)
        for (int k = 0; k < 3; ++k)
            edges[edgeKey(m_cameras[t][size_t(k + 1) % 3], m_cameras[t][size_t(k + 2) % 3])] =
                int32_t(t);
    m_neighbours.resize(m_cameras.size());
    for (size_t t = 0; t < m_cameras.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            // For cameras {4, 7, 9}, corner 0 faces the edge 7-9, so the neighbour is whichever
            // triangle stored 9-7.
            const auto across = edges.find(
                edgeKey(m_cameras[t][size_t(k + 2) % 3], m_cameras[t][size_t(k + 1) % 3]));
            m_neighbours[t][size_t(k)] = across == edges.end() ? -1 : across->second;
        }

    markSeeds();
    fillUnmarkedSeeds();
}

namespace {

constexpr double kPi = 3.14159265358979323846;

double longitudeOf(const Vec& d) {
    return std::atan2(d[1], d[0]);
}

// Rounding can push a unit vector's z just past 1, where acos() would give NaN; the clamp prevents
// that.
double colatitudeOf(const Vec& d) {
    return std::acos(std::clamp(d[2], -1.0, 1.0));
}

} // namespace

void LevelWalkTable::markSeeds() {
    // Each triangle marks the cells whose directions its cone holds, among the
    // cells within its bounds in longitude and colatitude (taken from points
    // along its edges, a cell wider): the work is about the map's size, however
    // the triangles cover it.
    m_seeds.assign(size_t(kSeedWidth) * kSeedHeight, -1.0f);
    constexpr int kEdgePoints = 8;
    const Vec north{0, 0, 1}, south{0, 0, -1};
    // The cells' directions by row (colatitude) and column (longitude), as
    // seedDirection() gives them.
    std::vector<double> ring(kSeedHeight), height(kSeedHeight);
    std::vector<std::array<double, 2>> around(kSeedWidth);
    for (int y = 0; y < kSeedHeight; ++y) {
        const double colatitude = kPi * (y + 0.5) / kSeedHeight;
        ring[size_t(y)] = std::sin(colatitude);
        height[size_t(y)] = std::cos(colatitude);
    }
    for (int x = 0; x < kSeedWidth; ++x) {
        // Cell centres, half a cell in from -π: column 0 lies at -π + π/1024, column 512 at
        // π/1024. seedDirection() must keep the same formula.
        const double longitude = 2.0 * kPi * (x + 0.5) / kSeedWidth - kPi;
        around[size_t(x)] = {std::cos(longitude), std::sin(longitude)};
    }
    for (size_t t = 0; t < m_cameras.size(); ++t) {
        // The planes through the centre and each edge; a direction on the inner
        // side of all three lies in the cone.
        std::array<Vec, 3> planes;
        // Each normal points towards corner k if the corners run counterclockwise seen from
        // outside. With the opposite winding, holds() would accept the cone on the far side of the
        // centre.
        for (int k = 0; k < 3; ++k)
            planes[size_t(k)] = cross(m_positions[size_t(m_cameras[t][size_t(k + 1) % 3])],
                                      m_positions[size_t(m_cameras[t][size_t(k + 2) % 3])]);
        const auto holds = [&planes](const Vec& d) {
            return dot(d, planes[0]) >= 0 && dot(d, planes[1]) >= 0 && dot(d, planes[2]) >= 0;
        };
        std::vector<Vec> points;
        for (int k = 0; k < 3; ++k) {
            const Vec& a = m_positions[size_t(m_cameras[t][size_t(k)])];
            const Vec& b = m_positions[size_t(m_cameras[t][size_t(k + 1) % 3])];
            // Stops at 7/8 of the edge because the next edge starts with the shared corner.
            for (int i = 0; i < kEdgePoints; ++i) {
                const double f = double(i) / kEdgePoints;
                Vec p{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
                const double length = std::sqrt(dot(p, p));
                // The chord between opposite corners passes through the centre, where a point has
                // no direction.
                if (length > 0) points.push_back({p[0] / length, p[1] / length, p[2] / length});
            }
        }
        if (points.empty()) continue;
        double top = kPi, bottom = 0, west = 0, east = 0;
        bool allLongitudes = false;
        const double reference = longitudeOf(points[0]);
        for (const Vec& p : points) {
            top = std::min(top, colatitudeOf(p));
            bottom = std::max(bottom, colatitudeOf(p));
            // A point at a pole has no longitude of its own.
            allLongitudes = allLongitudes || std::abs(p[2]) > 1.0 - 1e-9;
            double offset = longitudeOf(p) - reference;
            // Takes the short way round, so a triangle across the ±π seam keeps narrow bounds:
            // from reference 3.0 to -3.0 the offset is -6.0, which becomes about 0.28.
            offset -= 2 * kPi * std::round(offset / (2 * kPi));
            west = std::min(west, offset);
            east = std::max(east, offset);
        }
        // A pole inside the triangle is not reached by points on its edges, so the bounds are
        // stretched to it here.
        if (holds(north)) top = 0, allLongitudes = true;
        if (holds(south)) bottom = kPi, allLongitudes = true;
        allLongitudes = allLongitudes || east - west > kPi;
        const int y0 = std::max(0, int(std::floor(top / kPi * kSeedHeight)) - 1);
        const int y1 = std::min(kSeedHeight - 1, int(std::floor(bottom / kPi * kSeedHeight)) + 1);
        const double cell = 2 * kPi / kSeedWidth;
        // May run below 0 or past the last column; the loop wraps it instead of cutting it off.
        const int x0 = allLongitudes ? 0 : int(std::floor((reference + west + kPi) / cell)) - 1;
        const int x1 =
            allLongitudes ? kSeedWidth - 1 : int(std::floor((reference + east + kPi) / cell)) + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // The remainder of a negative number is negative in C++, so the width is added
                // first: -1 becomes 1023.
                const int column = ((x % kSeedWidth) + kSeedWidth) % kSeedWidth;
                float& seed = m_seeds[size_t(y) * kSeedWidth + size_t(column)];
                // The first triangle to hold a cell keeps it. A centre exactly on a shared edge
                // passes both cone tests and so goes to the lower index.
                if (seed >= 0) continue;
                const Vec d{ring[size_t(y)] * around[size_t(column)][0],
                            ring[size_t(y)] * around[size_t(column)][1], height[size_t(y)]};
                if (holds(d)) seed = float(t);
            }
    }
}

void LevelWalkTable::fillUnmarkedSeeds() {
    // Cells that no cone holds (toward holes in the mesh) start from a triangle
    // near them: the last marked one before them in their row, going round, or
    // the nearest row's.
    std::vector<bool> rowMarked(kSeedHeight, false);
    for (int y = 0; y < kSeedHeight; ++y) {
        float* row = &m_seeds[size_t(y) * kSeedWidth];
        // Finding the row's last marked cell first lets the cells before the first marked one take
        // it: a row of -, 5, -, 7, - becomes 7, 5, 5, 7, 7.
        float last = -1;
        for (int x = 0; x < kSeedWidth; ++x)
            if (row[x] >= 0) last = row[x];
        if (last < 0) continue;
        rowMarked[size_t(y)] = true;
        for (int x = 0; x < kSeedWidth; ++x) {
            if (row[x] < 0) row[x] = last;
            last = row[x];
        }
    }
    for (int y = 0; y < kSeedHeight; ++y) {
        // Rows copied below are not flagged as marked, so a copy is taken from a row that some
        // cone reached, not from another copy.
        if (rowMarked[size_t(y)]) continue;
        int from = -1;
        // At equal distance the row above wins.
        for (int distance = 1; distance < kSeedHeight && from < 0; ++distance) {
            if (y - distance >= 0 && rowMarked[size_t(y - distance)])
                from = y - distance;
            else if (y + distance < kSeedHeight && rowMarked[size_t(y + distance)])
                from = y + distance;
        }
        // Without any marked row, `from` stays -1 and row 0 merely gives a valid pointer; the
        // whole map then becomes 0.
        const float* source = &m_seeds[size_t(std::max(from, 0)) * kSeedWidth];
        float* row = &m_seeds[size_t(y) * kSeedWidth];
        for (int x = 0; x < kSeedWidth; ++x)
            row[x] = from < 0 ? 0.0f : source[x];
    }
}

std::vector<float> LevelWalkTable::triangleTexels() const {
    constexpr size_t floats = 4 * kTexelsPerTriangle;
    std::vector<float> texels(size_t(triangleRows()) * kTrianglesPerRow * floats, -1.0f);
    for (size_t t = 0; t < m_cameras.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            // Triangle 3 starts at float 24: cameras in 24-26, neighbours in 28-30. Floats 27 and
            // 31 keep the -1 fill, as does the unused end of the last row.
            texels[floats * t + size_t(k)] = float(m_cameras[t][size_t(k)]);
            texels[floats * t + 4 + size_t(k)] = float(m_neighbours[t][size_t(k)]);
        }
    return texels;
}

int LevelWalkTable::triangleRows() const {
    // Rounds up: 2048 triangles take one row, 2049 take two. An empty level still gets one row.
    return std::max(1, int((m_cameras.size() + kTrianglesPerRow - 1) / kTrianglesPerRow));
}

Vec LevelWalkTable::seedDirection(int x, int y) {
    const double longitude = 2.0 * M_PI * (x + 0.5) / kSeedWidth - M_PI;
    const double colatitude = M_PI * (y + 0.5) / kSeedHeight;
    return {std::sin(colatitude) * std::cos(longitude), std::sin(colatitude) * std::sin(longitude),
            std::cos(colatitude)};
}
