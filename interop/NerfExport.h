#pragma once

#include "ExportFolder.h"
#include "ExportSettings.h"
#include "LightField.h"

// The layout the NeRF family reads: transforms.json as the Blender synthetic
// scenes and nerfstudio write it (camera_angle_x, fl_x, fl_y, cx, cy, w, h;
// frames with file_path, depth_file_path and transform_matrix, camera to world
// in OpenGL's axes), colour PNGs top row first (alpha 0 on background with
// `alpha`), depth per frame as a 16-bit PNG (value × integer_depth_scale is
// the depth) or a 32-bit float EXR. With a holdout or test poses also
// transforms_train.json, transforms_val.json and transforms_test.json, and the
// split in transforms.json (train_filenames, val_filenames, test_filenames).
// Test poses are traced from the model (GroundTruthSource) at evenly spread
// directions, with the capture cameras' intrinsics and distance.
namespace NerfExport {
// Returns the frames written (cameras and test poses). Throws QException.
int write(const LightField& lightField, const ExportSettings& settings, ExportFolder& folder);
} // namespace NerfExport
