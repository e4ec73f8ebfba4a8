#pragma once

#include <QByteArray>

#include <array>

// A camera as OpenGL takes it: model-view and projection matrices (16 doubles,
// column-major) and the picture's size in pixels. Its JSON form is the camera
// file that `orbicon --render --camera-out` writes and `lfkit reference` reads:
// {"modelview": [16 numbers], "projection": [16 numbers], "width": W, "height": H}.
struct CameraView {
    std::array<double, 16> modelview{}, projection{};
    int width = 0, height = 0;

    QByteArray toJson() const;
    // Width and height are optional (0 when absent). Throws QException naming
    // what is missing or wrong.
    static CameraView fromJson(const QByteArray& json);
};
