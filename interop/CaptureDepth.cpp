#include "CaptureDepth.h"

#include <cmath>

namespace CaptureDepth {
double cosineToAxis(double x, double y, int size) {
    // The focal length is half the image width: the picture plane spans ±1.
    const double half = 0.5 * size;
    const double px = (x - half) / half, py = (y - half) / half;
    return 1.0 / std::sqrt(1.0 + px * px + py * py);
}

double rangeOfFraction(double t, double cosine) {
    return 2.0 * t * cosine;
}

double zDepthOfFraction(double t, double cosine) {
    return 2.0 * t * cosine * cosine;
}

double fractionOfPoint(const std::array<double, 3>& v, const std::array<double, 3>& p) {
    const double d[3] = {p[0] - v[0], p[1] - v[1], p[2] - v[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length == 0.0) return 0.0;
    // |s − v| = −2 v · dir for a unit v; the sign of the dot product tells
    // whether p lies in front of the camera at all.
    const double chord = -2.0 * (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length;
    if (chord <= 0.0) return -1.0;
    return length / chord;
}
} // namespace CaptureDepth
