#pragma once

#include <array>

// Depth as the light field stores it and as other tools want it. A capture
// camera at v on the unit sphere stores, per pixel, the fraction t of the way
// from v to the point s where the pixel's ray leaves the sphere: the surface
// point is v + t (s − v). With θ the angle between the ray and the optical
// axis (from v to the origin), |s − v| = 2 cos θ, so the distance along the
// ray is 2 t cos θ and the z-depth (along the axis) 2 t cos² θ.
namespace CaptureDepth {
// cos θ of the ray through a picture point (column x, row y from the top, in
// pixels, centres at +0.5) of a capture image of `size` pixels a side.
double cosineToAxis(double x, double y, int size);
double rangeOfFraction(double t, double cosine);
double zDepthOfFraction(double t, double cosine);
// The fraction t at which a camera at v (on the unit sphere) sees the point p
// on its ray; above 1 when p lies outside the sphere, negative behind v.
double fractionOfPoint(const std::array<double, 3>& v, const std::array<double, 3>& p);
} // namespace CaptureDepth
