#pragma once

// The viewer's starting camera (radius 1.1 fitted by viewAll, zoom 1.5, its
// 57.295 degrees to the radian) for a square view, turned by yaw and then pitch
// degrees, loaded into GL.

#include "LoadCameraView.h"
#include "ViewCamera.h"

namespace benchcamera {

inline void loadViewerCamera(int size, double yawDegrees, double pitchDegrees) {
    ViewCamera camera;
    camera.sceneRadius = 1.1;
    camera.viewAll();
    camera.zoom = 1.5;
    camera.degreesPerRadian = 57.295;
    camera.orbit(yawDegrees, pitchDegrees);
    loadCameraView(camera.view(size, size));
}

} // namespace benchcamera
