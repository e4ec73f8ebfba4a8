#pragma once

#include "CameraView.h"

// Loads a camera's projection and model-view into OpenGL's matrix stacks (the
// model-view stack stays selected). The context must be current.
void loadCameraView(const CameraView& view);
