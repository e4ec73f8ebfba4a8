#pragma once

#include "PosedDataset.h"

// Reads a `transforms.json` as the NeRF family writes it: intrinsics from
// `camera_angle_x` (and `camera_angle_y`) or `fl_x`, `fl_y`, `cx`, `cy`, `w`,
// `h`, at the top or per frame; `frames[]` with `file_path` (relative to the
// json's folder; without a suffix, .png, .jpg, .jpeg are tried),
// `transform_matrix` (camera to world, OpenGL axes) and `depth_file_path`, with
// `integer_depth_scale` (top or per frame) for 16-bit PNG depth, else
// `defaultDepthScale`. Picture sizes are read from the files' headers where the
// json gives none, and checked against the json where it does. The units an
// Orbicon export records under "orbicon" (scale and centre) go into the
// dataset's `units`; the cameras stay in the file's units.
//
// Throws QException "FILE: cause" on the first problem: not JSON, a missing or
// wrong key, more than kMaxFrames frames (before any other file is opened), a
// transform that is not finite or not a rotation and translation, lens
// distortion, a missing picture or depth map, a picture of the wrong size.
PosedDataset readNerfDataset(const QString& jsonPath, double defaultDepthScale);
