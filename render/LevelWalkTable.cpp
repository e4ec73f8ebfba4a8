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

uint64_t edgeKey(int32_t from, int32_t to) {
    return (uint64_t(uint32_t(from)) << 32) | uint32_t(to);
}

} // namespace

LevelWalkTable::LevelWalkTable(const LightFieldLOD& lod, const std::vector<Vec>& positions)
    : m_positions(positions) {
    m_cameras.reserve(lod.validTriangles.size());
    for (uint32_t t : lod.validTriangles) {
        const int32_t* c = &lod.indices[3 * size_t(t)];
        m_cameras.push_back({c[0], c[1], c[2]});
    }
    // The edge facing corner k runs from corner k+1 to k+2; the neighbour across
    // it holds the same edge the other way round.
    std::unordered_map<uint64_t, int32_t> edges;
    edges.reserve(3 * m_cameras.size());
    for (size_t t = 0; t < m_cameras.size(); ++t)
        for (int k = 0; k < 3; ++k)
            edges[edgeKey(m_cameras[t][size_t(k + 1) % 3], m_cameras[t][size_t(k + 2) % 3])] =
                int32_t(t);
    m_neighbours.resize(m_cameras.size());
    for (size_t t = 0; t < m_cameras.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const auto across = edges.find(
                edgeKey(m_cameras[t][size_t(k + 2) % 3], m_cameras[t][size_t(k + 1) % 3]));
            m_neighbours[t][size_t(k)] = across == edges.end() ? -1 : across->second;
        }

    m_seeds.assign(size_t(kSeedWidth) * kSeedHeight, 0.0f);
    int32_t start = 0;
    for (int y = 0; y < kSeedHeight && !m_cameras.empty(); ++y)
        for (int x = 0; x < kSeedWidth; ++x) {
            start = triangleToward(seedDirection(x, y), start);
            m_seeds[size_t(y) * kSeedWidth + size_t(x)] = float(start);
        }
}

double LevelWalkTable::inside(size_t t, const Vec& direction, int* worstCorner) const {
    double least = INFINITY;
    for (int k = 0; k < 3; ++k) {
        const Vec& a = m_positions[size_t(m_cameras[t][size_t(k + 1) % 3])];
        const Vec& b = m_positions[size_t(m_cameras[t][size_t(k + 2) % 3])];
        const double side = dot(direction, cross(a, b));
        if (side < least) {
            least = side;
            *worstCorner = k;
        }
    }
    return least;
}

int32_t LevelWalkTable::triangleToward(const Vec& direction, int32_t start) const {
    int32_t t = start;
    int corner = 0;
    // Across the edge the direction lies beyond, until it lies beyond none; on a
    // closed mesh of convex faces this ends well within the triangle count.
    for (size_t step = 0; step < m_cameras.size(); ++step) {
        if (inside(size_t(t), direction, &corner) >= 0.0) return t;
        const int32_t next = m_neighbours[size_t(t)][size_t(corner)];
        if (next < 0) break;
        t = next;
    }
    int32_t nearest = 0;
    double best = -INFINITY;
    for (size_t u = 0; u < m_cameras.size(); ++u) {
        const double side = inside(u, direction, &corner);
        if (side > best) {
            best = side;
            nearest = int32_t(u);
        }
    }
    return nearest;
}

std::vector<float> LevelWalkTable::triangleTexels() const {
    std::vector<float> texels(size_t(triangleRows()) * kTrianglesPerRow * 8, -1.0f);
    for (size_t t = 0; t < m_cameras.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            texels[8 * t + size_t(k)] = float(m_cameras[t][size_t(k)]);
            texels[8 * t + 4 + size_t(k)] = float(m_neighbours[t][size_t(k)]);
        }
    return texels;
}

int LevelWalkTable::triangleRows() const {
    return std::max(1, int((m_cameras.size() + kTrianglesPerRow - 1) / kTrianglesPerRow));
}

Vec LevelWalkTable::seedDirection(int x, int y) {
    const double longitude = 2.0 * M_PI * (x + 0.5) / kSeedWidth - M_PI;
    const double colatitude = M_PI * (y + 0.5) / kSeedHeight;
    return {std::sin(colatitude) * std::cos(longitude), std::sin(colatitude) * std::sin(longitude),
            std::cos(colatitude)};
}
