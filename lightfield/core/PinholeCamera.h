#pragma once

#include "CameraView.h"
#include "LightFieldParameterization.h"

#include <array>

// A pinhole camera in the axes OpenGL and the NeRF family use: the camera looks
// down its −z axis, x to the right of the picture and y up. `toWorld` turns
// camera directions into world ones (its columns are the camera's axes in the
// world, row-major 3 × 3); `position` is the camera's centre. The intrinsics
// are in pixels of a picture stored top row first (as PNG and every other tool
// has it), the top-left pixel's centre at (0.5, 0.5): a point at camera
// coordinates (x, y, z), z < 0, lands at column cx + fx · x / −z and row
// cy − fy · y / −z.
struct PinholeCamera {
    std::array<double, 9> toWorld{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 3> position{0, 0, 0};
    int width = 0, height = 0;
    double fx = 0, fy = 0, cx = 0, cy = 0;

    // World point into camera coordinates.
    std::array<double, 3> toCamera(const std::array<double, 3>& world) const;
    // Camera coordinates into a world point.
    std::array<double, 3> toWorldPoint(const std::array<double, 3>& camera) const;
    // The horizontal field of view in radians.
    double horizontalFieldOfView() const;
};

// A light field camera as a pinhole: its hemisphere image of imageSize pixels a
// side is the picture of a pinhole at the camera's place looking at the origin,
// 90° wide, focal length half the image width, principal point at the centre;
// the camera matrix's first two rows are the picture's x and y axes. The light
// field stores rows from the bottom up: row w of the file is row
// imageSize − 1 − w of the picture.
PinholeCamera pinholeOfCaptureCamera(const CameraMatrix& camera, int imageSize);

// The pinhole of an OpenGL view: camera to world is the inverse of the
// model-view matrix (which must be a rotation and a translation), intrinsics
// from the projection (a glFrustum, off-centre allowed) and the picture size.
PinholeCamera pinholeOfView(const CameraView& view);
// Back: the view whose picture is the pinhole's, with near and far planes that
// hold the unit sphere (the near plane no closer than 1% of the distance to the
// origin when the camera is inside it). No pose.
CameraView viewOfPinhole(const PinholeCamera& camera);

// The NeRF family's `transform_matrix`: camera to world, row-major 4 × 4.
std::array<double, 16> nerfTransform(const PinholeCamera& camera);
// A pinhole from a `transform_matrix` (row-major 4 × 4, its last row 0 0 0 1)
// and intrinsics. The upper 3 × 3 is orthonormalised; throws QException when
// it is not close to a rotation (scale, shear, mirroring or not finite).
PinholeCamera pinholeOfNerfTransform(const std::array<double, 16>& rowMajor, int width, int height,
                                     double fx, double fy, double cx, double cy);

// COLMAP's image pose: world to camera in OpenCV's axes (x right, y down,
// looking down +z), as the quaternion qw qx qy qz and the translation t of
// images.txt, so that a world point X is R(q) X + t in the camera.
struct ColmapPose {
    std::array<double, 4> quaternion{1, 0, 0, 0}; // qw, qx, qy, qz
    std::array<double, 3> translation{0, 0, 0};
};
ColmapPose colmapPoseOf(const PinholeCamera& camera);
// The intrinsics are COLMAP's PINHOLE parameters (fx, fy, cx, cy), the same as
// PinholeCamera's. Throws QException for a quaternion that is zero or not finite.
PinholeCamera pinholeOfColmapPose(const ColmapPose& pose, int width, int height, double fx,
                                  double fy, double cx, double cy);
