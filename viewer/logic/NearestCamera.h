#pragma once

#include "CArcBall.h"
#include "LightFieldParameterization.h"

#include <array>
#include <vector>

// The captured camera a view looks from, and the view that looks from a camera.
// Cameras sit on the unit sphere around the light field's centre.
namespace NearestCamera {

// The direction from the scene's centre to the eye, in the light field's own
// frame, of a model-view matrix (column-major) that includes the scene's orientation.
std::array<double, 3> eyeDirection(const std::array<double, 16>& modelview);

// The camera whose position has the largest dot product with `direction`; −1 without cameras.
int nearest(const std::vector<CameraMatrix>& cameras, const std::array<double, 3>& direction);

// The arcball under which the viewer looks from `camera`, seeing the scene the
// way up the camera's image has it. `orientation` is the scene's orientation
// (column-major), or null.
CArcBall lookingFrom(const CameraMatrix& camera, const double* orientation);

} // namespace NearestCamera
