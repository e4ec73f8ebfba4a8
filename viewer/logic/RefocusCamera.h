#pragma once

#include "CameraView.h"

#include <array>
#include <optional>

// The camera of one eye position on a thin lens: the eye moved across the view
// direction by (dx, dy) in eye space, its frustum sheared so that the plane at
// distance `focus` in front of the original eye projects exactly as before.
// Averaging such views over the lens keeps that plane sharp and blurs the rest.
class RefocusCamera {
public:
    // The view from the shifted eye: model-view translated, projection sheared.
    static CameraView shifted(const CameraView& view, double dx, double dy, double focus);
    // The distance in front of the eye of a point whose window depth (0 at the
    // near plane, 1 at the far plane) a perspective projection gave; none for
    // the far plane itself (nothing drawn there) or a depth outside [0, 1).
    static std::optional<double> eyeDistance(const std::array<double, 16>& projection,
                                             double depth);
};
