/*
 * Finds the sphere a set of camera centres lies on, by a linear least-squares fit or around a
 * centre the caller gives. fit gathers the centres into four normal equations, which solve4 solves
 * for the sphere's centre. The radius is then the given one or the mean distance, and the spread
 * of the distances is measured against it.
 */
#include "SphereFit.h"

#include "QException.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Solves the 4 × 4 system a x = b by Gaussian elimination with partial
// pivoting; false when it is (nearly) singular relative to its scale.
bool solve4(std::array<std::array<double, 5>, 4> a, std::array<double, 4>* x) {
    // The largest coefficient, with the right-hand side left out, makes the pivot test below
    // independent of the system's magnitude.
    double scale = 0;
    for (auto& row : a)
        for (int c = 0; c < 4; ++c)
            scale = std::max(scale, std::abs(row[size_t(c)]));
    if (scale == 0) return false;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[size_t(r)][size_t(col)]) > std::abs(a[size_t(pivot)][size_t(col)]))
                pivot = r;
        if (std::abs(a[size_t(pivot)][size_t(col)]) < 1e-10 * scale) return false;
        std::swap(a[size_t(col)], a[size_t(pivot)]);
        // Clears the column above the diagonal as well as below it, so one division per row at the
        // end gives the solution without back substitution.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[size_t(r)][size_t(col)] / a[size_t(col)][size_t(col)];
            for (int c = col; c < 5; ++c)
                a[size_t(r)][size_t(c)] -= f * a[size_t(col)][size_t(c)];
        }
    }
    for (int r = 0; r < 4; ++r)
        (*x)[size_t(r)] = a[size_t(r)][4] / a[size_t(r)][size_t(r)];
    return true;
}

} // namespace

namespace SphereFitting {

SphereFit fit(const std::vector<std::array<double, 3>>& centres,
              const std::optional<std::array<double, 3>>& center,
              const std::optional<double>& radius) {
    SphereFit result;
    if (centres.empty()) throw QException(QStringLiteral("no cameras"));
    // A given centre skips the fit, so even one camera or a flat ring is enough.
    if (center) {
        result.center = *center;
    } else {
        if (centres.size() < 4)
            throw QException(QStringLiteral("%1 cameras are too few to fit a sphere to; give "
                                            "--center")
                                 .arg(centres.size()));
        // Shifted to their mean and scaled, so that the system is well conditioned.
        std::array<double, 3> mean{0, 0, 0};
        for (const auto& p : centres)
            for (int k = 0; k < 3; ++k)
                mean[size_t(k)] += p[size_t(k)] / double(centres.size());
        double spread = 0;
        for (const auto& p : centres)
            for (int k = 0; k < 3; ++k)
                spread = std::max(spread, std::abs(p[size_t(k)] - mean[size_t(k)]));
        if (spread == 0) throw QException(QStringLiteral("every camera is at the same place"));
        // Unknowns (cx, cy, cz, k): 2 c·q + k = |q|², q the scaled centre.
        std::array<std::array<double, 5>, 4> normal{};
        for (const auto& p : centres) {
            const double q[3] = {(p[0] - mean[0]) / spread, (p[1] - mean[1]) / spread,
                                 (p[2] - mean[2]) / spread};
            // From |q - c|² = r² follows |q|² = 2 c·q + (r² - |c|²), so k stands for r² - |c|² and
            // the equation is linear in the unknowns. Summing the products of each row gives the
            // least-squares normal equations.
            const double row[4] = {2 * q[0], 2 * q[1], 2 * q[2], 1};
            const double rhs = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j)
                    normal[size_t(i)][size_t(j)] += row[i] * row[j];
                normal[size_t(i)][4] += row[i] * rhs;
            }
        }
        std::array<double, 4> x{};
        if (!solve4(normal, &x))
            throw QException(QStringLiteral("the cameras lie on one plane (a ring?), so no sphere "
                                            "fits them; give --center and --radius"));
        // Undoes the shift and scaling: mean 10, spread 2 and solution 0.5 give 11. The fourth
        // unknown is left unused, as the radius comes from the distances below.
        for (int k = 0; k < 3; ++k)
            result.center[size_t(k)] = mean[size_t(k)] + spread * x[size_t(k)];
    }
    std::vector<double> distances;
    double sum = 0;
    for (const auto& p : centres) {
        const double d =
            std::hypot(p[0] - result.center[0], p[1] - result.center[1], p[2] - result.center[2]);
        distances.push_back(d);
        sum += d;
    }
    result.radius = radius ? *radius : sum / double(distances.size());
    // The negated comparison refuses NaN as well as zero and negative radii, including a radius
    // passed in.
    if (!(result.radius > 0) || !std::isfinite(result.radius))
        throw QException(QStringLiteral("the cameras' sphere has no size"));
    result.nearest = *std::min_element(distances.begin(), distances.end());
    result.farthest = *std::max_element(distances.begin(), distances.end());
    // The worst relative miss on either side: distances from 0.9 to 1.05 at radius 1 give 0.1.
    result.deviation = std::max(std::abs(result.farthest - result.radius),
                                std::abs(result.nearest - result.radius)) /
                       result.radius;
    return result;
}

} // namespace SphereFitting
