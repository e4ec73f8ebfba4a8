#pragma once

#include <vector>

// A direction to look at the object from, as the viewer's --yaw and --pitch
// (degrees) give it: ViewCamera::orbit(yaw, pitch) after viewAll().
struct OrbitAngles {
    double yaw = 0, pitch = 0;
};

// `count` directions spread evenly over the whole sphere (a Fibonacci lattice:
// equal areas in height, the golden angle around), for novel test views that
// favour no part of the object. Pitch stays within ±(90 − 90 / count) degrees.
std::vector<OrbitAngles> evenlySpreadViews(int count);
