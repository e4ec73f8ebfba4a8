#pragma once

#include <array>
#include <optional>
#include <vector>

// The sphere that camera centres lie on: centre and radius, fitted by least
// squares (|p|² = 2 c·p + k, linear in c and k), or given.
struct SphereFit {
    std::array<double, 3> center{0, 0, 0};
    double radius = 1;
    // How far the centres are from the sphere: the largest |distance − radius|
    // over the radius, and the nearest and farthest distances.
    double deviation = 0, nearest = 0, farthest = 0;
};

namespace SphereFitting {
// Fits the sphere (or takes the given centre and radius; a given centre alone
// gets the mean distance as radius). Throws QException when there are fewer
// than 4 centres to fit, or they lie on one plane and no centre is given.
SphereFit fit(const std::vector<std::array<double, 3>>& centres,
              const std::optional<std::array<double, 3>>& center = std::nullopt,
              const std::optional<double>& radius = std::nullopt);
} // namespace SphereFitting
