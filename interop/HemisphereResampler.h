#pragma once

#include "DepthMapFile.h"
#include "LightFieldParameterization.h"
#include "PinholeCamera.h"
#include "PosedDataset.h"

#include <QImage>

#include <array>
#include <cstdint>

// One posed picture resampled into a light field camera's hemisphere image.
// The light field camera sits at v on the unit sphere and looks at the origin
// (90°, focal length half the image width); its picture is that of a pinhole,
// so each of its pixels is a point of the image plane through the origin, which
// the source camera sees at a point of its own picture: the colour is read
// there bilinearly (a homography between the two pinholes at that plane), the
// depth by the nearest pixel (depths are never blended across an edge), whose
// own ray and depth give the 3D point, then the fraction t from v. Pixels outside the
// projection's disc or the source's picture, without depth, or whose point lies
// outside the unit sphere are background (its colour, t = 1).
namespace HemisphereResampler {

// The light field camera for a source camera whose centre is in the direction
// `position` (unit) from the centre: R's third row is `position`, its first two
// rows the source's x and y axes projected onto the plane across it (so the
// pictures keep their up), or CameraSphere's choice where the source's x axis
// is (nearly) parallel to `position`.
CameraMatrix cameraFor(const PinholeCamera& source, const std::array<double, 3>& position);

struct Counts {
    int64_t object = 0;       // pixels with a surface
    int64_t outside = 0;      // in the disc, outside the source's picture
    int64_t noDepth = 0;      // the source has no depth there
    int64_t beyondSphere = 0; // the source's point lies outside the unit sphere
    Counts& operator+=(const Counts& o) {
        object += o.object, outside += o.outside, noDepth += o.noDepth,
            beyondSphere += o.beyondSphere;
        return *this;
    }
};

struct Target {
    CameraMatrix camera;
    int size = 0;                             // pixels a side
    std::array<float, 3> background{0, 0, 0}; // 0 … 1
    uint8_t* color = nullptr;                 // size² RGB, rows from the bottom
    uint8_t* depthBytes = nullptr;            // size² bytes (t · 255), or
    float* depthFloats = nullptr;             // size² floats
};

// `source` is in the light field's units (centre at the origin, cameras' sphere
// of radius 1); `depthToUnits` turns the depth map's values into them;
// `picture` is the source's picture in Format_RGBA8888_Premultiplied.
Counts resample(const PinholeCamera& source, const QImage& picture, const DepthMap& depth,
                DepthKind kind, double depthToUnits, const Target& target);

} // namespace HemisphereResampler
