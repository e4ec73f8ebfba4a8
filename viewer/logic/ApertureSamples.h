#pragma once

#include <vector>

// Eye positions spread over a lens: the Halton points of bases 2 and 3, shifted
// by half a period so that the first is the middle of the square, mapped onto
// the unit disc by the concentric (area-keeping) map. Deterministic; the first
// point is the centre, so that the first of a series is the plain view, and
// every early part of the series is already spread over the whole disc, so an
// average over the first points is close to the average over them all.
class ApertureSamples {
public:
    struct Point {
        double x, y;
    };
    // `count` points (none for a count below 1), all within the unit disc.
    static std::vector<Point> disc(int count);
};
