#include "NearestCamera.h"

#include "CMatrix.h"

#include <algorithm>
#include <cmath>

namespace NearestCamera {

std::array<double, 3> eyeDirection(const std::array<double, 16>& modelview) {
    // The eye looks along −z of eye space: +z taken back through the rotation,
    // i.e. the rotation's third row, normalised against any scale.
    std::array<double, 3> d{modelview[2], modelview[6], modelview[10]};
    const double length = std::hypot(d[0], d[1], d[2]);
    if (length > 0)
        for (double& v : d)
            v /= length;
    return d;
}

int nearest(const std::vector<CameraMatrix>& cameras, const std::array<double, 3>& direction) {
    int best = -1;
    double bestDot = -INFINITY;
    for (size_t i = 0; i < cameras.size(); ++i) {
        const std::array<double, 3> p = cameraPosition(cameras[i]);
        const double dot = p[0] * direction[0] + p[1] * direction[1] + p[2] * direction[2];
        if (dot > bestDot) {
            bestDot = dot;
            best = int(i);
        }
    }
    return best;
}

CArcBall lookingFrom(const CameraMatrix& camera, const double* orientation) {
    // The view's rotation is the object rotation times the orientation; it is to
    // be the camera's R, so the object rotation is R · orientation⁻¹.
    CMatrix r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.at(row, col) = camera[size_t(4 * col + row)];
    if (orientation) r = r * CMatrix::fromColumnMajor(orientation).getInverse();

    // Rotation matrix to unit quaternion (Shepperd), then to axis and angle.
    const double trace = r.at(0, 0) + r.at(1, 1) + r.at(2, 2);
    double w, x, y, z;
    if (trace > 0) {
        const double s = 2.0 * std::sqrt(1.0 + trace);
        w = 0.25 * s;
        x = (r.at(2, 1) - r.at(1, 2)) / s;
        y = (r.at(0, 2) - r.at(2, 0)) / s;
        z = (r.at(1, 0) - r.at(0, 1)) / s;
    } else if (r.at(0, 0) > r.at(1, 1) && r.at(0, 0) > r.at(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + r.at(0, 0) - r.at(1, 1) - r.at(2, 2));
        w = (r.at(2, 1) - r.at(1, 2)) / s;
        x = 0.25 * s;
        y = (r.at(0, 1) + r.at(1, 0)) / s;
        z = (r.at(0, 2) + r.at(2, 0)) / s;
    } else if (r.at(1, 1) > r.at(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + r.at(1, 1) - r.at(0, 0) - r.at(2, 2));
        w = (r.at(0, 2) - r.at(2, 0)) / s;
        x = (r.at(0, 1) + r.at(1, 0)) / s;
        y = 0.25 * s;
        z = (r.at(1, 2) + r.at(2, 1)) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + r.at(2, 2) - r.at(0, 0) - r.at(1, 1));
        w = (r.at(1, 0) - r.at(0, 1)) / s;
        x = (r.at(0, 2) + r.at(2, 0)) / s;
        y = (r.at(1, 2) + r.at(2, 1)) / s;
        z = 0.25 * s;
    }
    CArcBall ball;
    const double sine = std::hypot(x, y, z);
    if (sine > 1e-12) ball.rotate(2.0 * std::atan2(sine, w), CVector(x / sine, y / sine, z / sine));
    return ball;
}

} // namespace NearestCamera
