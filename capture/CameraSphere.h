#pragma once

#include "LightFieldParameterization.h"
#include "Vec3.h"

#include <cstdint>
#include <vector>

// The cameras of a light field: the vertices of an icosahedron on the unit
// sphere, subdivided s times (s = 0 … 4: 12, 42, 162, 642, 2562 cameras).
// Subdivision keeps the earlier vertices, so level k (the triangulation after k
// subdivisions, 20 · 4^k triangles) indexes the one shared camera array. Every
// triangle is wound counter-clockwise seen from outside.
class CameraSphere {
public:
    static constexpr int kMaxSubdivisions = 4;

    // Throws QException for s outside 0 … 4.
    explicit CameraSphere(int subdivisions);

    int subdivisions() const { return int(m_levels.size()) - 1; }
    const std::vector<Vec3>& positions() const { return m_positions; }
    // Level k: 3 camera indices per triangle.
    const std::vector<std::vector<int32_t>>& levels() const { return m_levels; }

    // The matrix of the camera at a unit-sphere position: R's third row is the
    // position (so R maps it to (0, 0, 1)), the first two rows are an
    // orthonormal, right-handed basis with the second row as close to world +y
    // as possible (world +z near the poles). Column-major; the rest as the
    // identity has it.
    static CameraMatrix cameraMatrix(const Vec3& position);

    // Fills a sphere-hemisphere parameterization: type 1, the cameras, one
    // level of detail per subdivision level, coarsest first.
    void fill(LightFieldParameterization& parameterization) const;

private:
    std::vector<Vec3> m_positions;
    std::vector<std::vector<int32_t>> m_levels;
};
