#pragma once

#include "CaptureModel.h"

#include <vector>

// The built-in scene of `lfkit make --demo`: a sphere with a striped and
// checkered texture (colour and fine detail), a torus with vertex colours,
// three coloured boxes in front of it (depth discontinuities), thin rods a few
// capture pixels across, and a finely tiled plate underneath that most cameras
// see at a grazing angle; all inside radius 0.6 around the origin. Made in
// code; needs no files. It shows where capture and rendering strain as well as
// what they do well.
namespace DemoScene {

CaptureModel make();
// The same scene as two layers, in the same place: the ball with the torus, and
// the boxes with the rods and the plate, which stand partly in front of the ball.
std::vector<CaptureModel> layers();

// Building blocks, also used for test fixtures. Triangles are wound counter-
// clockwise seen from outside, with smooth normals (flat for the box).
CaptureModel::Mesh sphere(const Vec3& centre, double radius, int slices, int stacks);
CaptureModel::Mesh torus(const Vec3& centre, double majorRadius, double minorRadius, int segments,
                         int sides);
CaptureModel::Mesh box(const Vec3& centre, const Vec3& halfSize);
// A capped cylinder from one point to another.
CaptureModel::Mesh rod(const Vec3& from, const Vec3& to, double radius, int sides);
// A horizontal disc facing +y; texture coordinates are x and z times uvScale.
CaptureModel::Mesh disc(const Vec3& centre, double radius, int segments, double uvScale);

} // namespace DemoScene
