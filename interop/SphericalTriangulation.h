#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Triangle meshes of camera directions on the unit sphere, as a light field's
// levels of detail want them: each level the spherical Delaunay triangulation
// of its cameras (the convex hull of the unit directions), wound
// counter-clockwise seen from outside, with the triangles over uncovered caps
// left out.
namespace SphericalTriangulation {

using Direction = std::array<double, 3>;

// A triangle is left out when the cap it spans (its circumcircle on the
// sphere, which by the Delaunay property holds no other camera) has an angular
// radius above kCapMedianFactor times the level's median, or above
// kMaxCapDegrees: such a triangle bridges a region no camera covers, like the
// open side of a rig over one hemisphere.
constexpr double kCapMedianFactor = 3.0;
constexpr double kMaxCapDegrees = 80.0;

// The convex hull of unit directions (`subset` indexes `directions`; empty:
// all), three indices into `directions` per triangle, outward-facing. Repeated
// directions (closer than 1e-9) keep the first. Throws QException when the
// directions span no volume (fewer than 4, or all on one circle).
std::vector<int32_t> convexHull(const std::vector<Direction>& directions,
                                const std::vector<int32_t>& subset = {});

// The angular radius (radians) of the cap a hull triangle spans.
double capRadius(const Direction& a, const Direction& b, const Direction& c);

// The hull without the oversized triangles.
std::vector<int32_t> coveredTriangles(const std::vector<Direction>& directions,
                                      const std::vector<int32_t>& hull);

// The directions in farthest-point order: the first, then each next the one
// farthest from all before it (ties to the lower index).
std::vector<int32_t> farthestPointOrder(const std::vector<Direction>& directions);

// Levels of detail from coarse to fine: the finest of all cameras, each
// coarser one of the first quarter as many in farthest-point order, while that
// leaves at least `minimumCameras`.
std::vector<std::vector<int32_t>> levels(const std::vector<Direction>& directions,
                                         int minimumCameras = 12);

} // namespace SphericalTriangulation
