#pragma once

#include "Vec3.h"

#include <cstdint>

// The directions of a camera's rays in the model's frame, several rays an
// instruction: for sphere points d given in the camera's frame,
// turn(R d − position), R the camera's rotation (rows r) and turn the
// turntable's rotation about +y (cos c, sin s), as floats; value for value what
// Turntable::toModel(HemisphereProjection::fromCamera(m, d) − position) gives.
struct CameraRays {
    double r[9];   // R row by row: m[0], m[1], m[2], m[4], … m[10] of a column-major matrix
    Vec3 position; // the camera's
    double c, s;   // the turn's cos and sin

    void directions(const Vec3* d, uint32_t count, float* x, float* y, float* z) const;
};
