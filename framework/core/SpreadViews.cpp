/*
 * Steps down the sphere in equal heights while turning by a fixed angle, and converts each point
 * to yaw and pitch.
 */
#include "SpreadViews.h"

#include <cmath>

std::vector<OrbitAngles> evenlySpreadViews(int count) {
    std::vector<OrbitAngles> views;
    if (count <= 0) return views;
    views.reserve(size_t(count));
    const double pi = 3.14159265358979323846;
    const double goldenAngle = pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        // The half step keeps clear of the poles: count 2 gives heights 0.5 and -0.5, pitches 30
        // and -30.
        const double height = 1.0 - (i + 0.5) * 2.0 / count;
        const double around = std::remainder(i * goldenAngle, 2.0 * pi);
        views.push_back({around * 180.0 / pi, std::asin(height) * 180.0 / pi});
    }
    return views;
}
