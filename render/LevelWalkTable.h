#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class LightFieldLOD;

// What the fragment stage needs to find, for an eye ray, the triangle of a level
// that it meets, without drawing the level's triangles: each drawn triangle's
// three cameras and the triangles across its three edges, and a map from
// directions to a triangle near them to start the walk from.
class LevelWalkTable {
public:
    // The start map: longitude × colatitude, in texels.
    static constexpr int kSeedWidth = 1024;
    static constexpr int kSeedHeight = 512;
    // Triangles a row of the triangle table, and the RGBA texels of each.
    static constexpr int kTrianglesPerRow = 2048;
    static constexpr int kTexelsPerTriangle = 2;

    // The level's drawn triangles (its valid ones, in order), their corners at
    // `positions` (one a camera, on the unit sphere).
    LevelWalkTable(const LightFieldLOD& lod, const std::vector<std::array<double, 3>>& positions);

    size_t triangleCount() const { return m_cameras.size(); }
    // Triangle t's cameras, and its neighbour across the edge facing corner k
    // (−1 where no drawn triangle shares that edge).
    const std::array<int32_t, 3>& cameras(size_t t) const { return m_cameras[t]; }
    const std::array<int32_t, 3>& neighbours(size_t t) const { return m_neighbours[t]; }

    // RGBA texels: per triangle its cameras, then its neighbours, kTrianglesPerRow a row.
    std::vector<float> triangleTexels() const;
    int triangleRows() const;
    // One texel per start-map cell: the triangle whose cone from the centre holds
    // the cell's centre; toward a hole in the mesh, one near it.
    const std::vector<float>& seedTexels() const { return m_seeds; }

    // The direction of the start map's cell (x, y).
    static std::array<double, 3> seedDirection(int x, int y);

private:
    void markSeeds();
    void fillUnmarkedSeeds();

    const std::vector<std::array<double, 3>>& m_positions;
    std::vector<std::array<int32_t, 3>> m_cameras;
    std::vector<std::array<int32_t, 3>> m_neighbours;
    std::vector<float> m_seeds;
};
