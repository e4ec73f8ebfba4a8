#pragma once

#include "CameraView.h"
#include "ViewCamera.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// A view to evaluate a light field at: exact camera matrices and picture size,
// and what the rendered picture is compared with.
struct HeldOutView {
    QString name;      // the frame's file name without folder and suffix, or "novel-007"
    CameraView camera; // in the light field's coordinates
    QString reference; // the ground-truth picture; empty: traced from the model
};

namespace HeldOutViews {

constexpr int kMaxSide = 8192;     // pixels, as lfkit's --size takes them
constexpr int kMaxFrames = 100000; // views in one poses file
constexpr qint64 kMaxFileBytes = 64 << 20;
// The ball that holds the object (radius √0.5): an eye inside it is refused,
// since the light field shows the object as seen from outside it.
constexpr double kObjectRadius = 0.70710678118654752;

// The frames of a NeRF-style poses file (transforms_test.json): each frame's
// `transform_matrix` (camera to world, row-major 4 × 4, OpenGL axes: x right,
// y up, looking down −z; in the light field's units, or in those an Orbicon
// export records under "orbicon", its scale and centre undone) with the
// intrinsics of the frame or, where it has
// none, of the file: `fl_x`/`fl_y` or `camera_angle_x`/`camera_angle_y`
// (radians; fy = fx without either), `cx`/`cy` (default the centre) and
// `w`/`h`. A frame's `file_path`, relative to the file's folder, names its
// ground-truth picture (with ".png" added when the path as given has no
// suffix and no such file exists, as the Blender scenes have it); its size is
// the view's when w and h are absent, and must equal them otherwise. Without
// either, `fallbackSize` gives the size. Throws QException with one line
// naming the frame and the cause: not JSON, missing or wrong keys, matrices
// that are not finite or not a rotation and a translation, sizes out of range,
// pictures missing, unreadable or of another size, an eye inside the
// cameras' sphere. An eye on the sphere, as a capture camera's is, is moved
// just outside it (movedOffSphere): the ray caster enters through the camera
// mesh and draws nothing from a point of it.
std::vector<HeldOutView> readNerfFrames(const QString& path,
                                        std::optional<QSize> fallbackSize = std::nullopt);

// The viewer's camera as it starts for a light field opened by itself (the
// scene sphere, zoom and degree figure of QPrismoWidget): `orbicon --render
// --yaw Y --pitch P` draws this camera turned by orbit(Y, P).
ViewCamera viewerStartCamera();

// `count` poses spread evenly over the sphere (evenlySpreadViews) of the
// viewer's start camera, at `size`, each with its pose; no references.
std::vector<HeldOutView> novelViews(int count, QSize size);

// `name` with every character but letters, digits, '-', '_' and '.' made '_'
// (and no leading '.'), for file names made from outside input.
QString safeFileName(const QString& name);

} // namespace HeldOutViews
