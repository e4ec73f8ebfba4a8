#pragma once

#include "LightFieldParameterization.h"
#include "Vec3.h"

// How a camera's image addresses the unit sphere. The camera's rotation R takes
// a sphere point s to d = R s; the hemisphere facing away from the camera
// (d.z < 0) is projected stereographically from the pole (0, 0, 1) onto the
// unit square: u = d.x / 2 / (1 − d.z) + 0.5, w = d.y / 2 / (1 − d.z) + 0.5.
// Pixel (x, y) of a W × H image has its centre at u = (x + 0.5) / W,
// w = (y + 0.5) / H; row 0 is the first row stored (texture coordinate 0).
namespace HemisphereProjection {

struct TexCoord {
    double u = 0.0, w = 0.0;
};

// d = R s and s = Rᵀ d with R the upper-left 3 × 3 block of a column-major matrix.
inline Vec3 toCamera(const CameraMatrix& m, const Vec3& s) {
    return {m[0] * s.x + m[4] * s.y + m[8] * s.z, m[1] * s.x + m[5] * s.y + m[9] * s.z,
            m[2] * s.x + m[6] * s.y + m[10] * s.z};
}
inline Vec3 fromCamera(const CameraMatrix& m, const Vec3& d) {
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
            m[8] * d.x + m[9] * d.y + m[10] * d.z};
}

// The lookup of a sphere point; false when the camera does not see it (d.z ≥ 0).
bool project(const CameraMatrix& m, const Vec3& s, TexCoord* out);

// The inverse: the sphere point seen at (u, w); false outside the unit disc of
// the projection, which shows no part of the hemisphere.
bool unproject(const CameraMatrix& m, const TexCoord& coord, Vec3* s);
// The same point in the camera's frame (d), before R takes it to the world.
bool unprojectToCamera(const TexCoord& coord, Vec3* d);

// The point (dx, dy) ∈ [0, 1)² of pixel (x, y), from its first corner.
inline TexCoord pixelPoint(int x, int y, int width, int height, double dx, double dy) {
    return {(x + dx) / width, (y + dy) / height};
}

inline TexCoord pixelCentre(int x, int y, int width, int height) {
    return pixelPoint(x, y, width, height, 0.5, 0.5);
}

} // namespace HemisphereProjection
