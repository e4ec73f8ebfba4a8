#pragma once

#include "PosedDataset.h"

// Reads a COLMAP text model: `cameras.txt` (PINHOLE or SIMPLE_PINHOLE cameras;
// any other model is refused, naming it, as its lens distortion would be lost)
// and `images.txt` (per image the world-to-camera quaternion and translation
// in OpenCV axes, the camera id and the picture's name, then a line of 2D
// points, which is skipped). Pictures are looked up in `imageFolder`, depth maps
// in `depthFolder` as NAME.geometric.bin or NAME.photometric.bin (COLMAP's dense
// maps), or the name with its suffix replaced by .exr, .npy or .png (16-bit,
// times `depthScale`).
//
// Throws QException "FILE: cause" on the first problem (missing files, a line
// that does not parse, an unknown camera id, more than kMaxFrames images, a
// picture whose size is not its camera's).
PosedDataset readColmapModel(const QString& modelFolder, const QString& imageFolder,
                             const QString& depthFolder, double depthScale);
