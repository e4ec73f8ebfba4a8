#include "ApertureSamples.h"

#include <cmath>

namespace {

// The radical inverse: i's digits in `base` mirrored behind the point.
double radicalInverse(int i, int base) {
    double scale = 1.0, value = 0.0;
    for (; i > 0; i /= base) {
        scale /= base;
        value += scale * (i % base);
    }
    return value;
}

// The square [0, 1)² onto the unit disc, equal areas to equal areas, its
// centre to the disc's centre and concentric squares to concentric circles.
ApertureSamples::Point concentric(double u, double v) {
    const double a = 2.0 * u - 1.0, b = 2.0 * v - 1.0;
    if (a == 0.0 && b == 0.0) return {0.0, 0.0};
    double r, angle;
    if (std::abs(a) > std::abs(b)) {
        r = a;
        angle = M_PI / 4.0 * (b / a);
    } else {
        r = b;
        angle = M_PI / 2.0 - M_PI / 4.0 * (a / b);
    }
    return {r * std::cos(angle), r * std::sin(angle)};
}

} // namespace

std::vector<ApertureSamples::Point> ApertureSamples::disc(int count) {
    std::vector<Point> points;
    if (count < 1) return points;
    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        points.push_back(concentric(std::fmod(radicalInverse(i, 2) + 0.5, 1.0),
                                    std::fmod(radicalInverse(i, 3) + 0.5, 1.0)));
    return points;
}
