#pragma once

#include "CameraPose.h"

#include <QByteArray>
#include <QJsonObject>

#include <array>
#include <optional>

// A camera as OpenGL takes it: model-view and projection matrices (16 doubles,
// column-major) and the picture's size in pixels. Its JSON form is the camera
// file that `orbicon --render --camera-out` writes and `lfkit reference` reads:
// {"modelview": [16 numbers], "projection": [16 numbers], "width": W, "height": H,
//  "pose": {...}}. The pose (see CameraPose) restores the viewer's camera
// exactly; files without it are read too.
struct CameraView {
    std::array<double, 16> modelview{}, projection{};
    int width = 0, height = 0;
    std::optional<CameraPose> pose;

    QByteArray toJson() const;
    // Width, height and pose are optional (0 and none when absent). Throws
    // QException naming what is missing or wrong.
    static CameraView fromJson(const QByteArray& json);
    static CameraView fromJsonObject(const QJsonObject& object);
    // What a pose file may hold: a camera as above, the pose alone under "pose"
    // (with or without width and height), or the bare pose, as camera paths take
    // it. A camera without matrices has them all zero: its pose says the view.
    static CameraView fromCameraOrPoseJson(const QByteArray& json);
};
