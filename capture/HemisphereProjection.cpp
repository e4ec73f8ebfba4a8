#include "HemisphereProjection.h"

namespace HemisphereProjection {

bool project(const CameraMatrix& m, const Vec3& s, TexCoord* out) {
    const Vec3 d = toCamera(m, s);
    if (d.z >= 0.0) return false;
    out->u = d.x / 2.0 / (1.0 - d.z) + 0.5;
    out->w = d.y / 2.0 / (1.0 - d.z) + 0.5;
    return true;
}

bool unprojectToCamera(const TexCoord& coord, Vec3* d) {
    // Plane coordinates a = d.x / (1 − d.z), b = d.y / (1 − d.z); the inverse of
    // the stereographic projection puts them back on the sphere.
    const double a = 2.0 * (coord.u - 0.5), b = 2.0 * (coord.w - 0.5);
    const double r2 = a * a + b * b;
    if (r2 >= 1.0) return false;
    *d = Vec3(2.0 * a / (1.0 + r2), 2.0 * b / (1.0 + r2), (r2 - 1.0) / (r2 + 1.0));
    return true;
}

bool unproject(const CameraMatrix& m, const TexCoord& coord, Vec3* s) {
    Vec3 d;
    if (!unprojectToCamera(coord, &d)) return false;
    *s = fromCamera(m, d);
    return true;
}

} // namespace HemisphereProjection
