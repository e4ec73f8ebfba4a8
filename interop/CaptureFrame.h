#pragma once

#include "LightField.h"
#include "PinholeCamera.h"

#include <QImage>

#include <cstdint>
#include <vector>

// One camera of an image set as the picture of a pinhole, in the order other
// tools want it: top row first. The light field stores rows bottom-up; the
// colour is flipped and the depth fraction t read into floats (bytes / 255,
// floats and doubles as stored, compressed planes decoded).
struct CaptureFrame {
    PinholeCamera camera;        // at the colour image's size
    PinholeCamera depthCamera;   // at the depth plane's size (the same when sizes agree)
    QImage color;                // RGB888, or RGBA8888 for images with alpha
    std::vector<float> fraction; // depthCamera.width × height, top row first; empty without depth

    bool hasDepth() const { return !fraction.empty(); }
    float fractionAt(int x, int y) const {
        return fraction[size_t(y) * size_t(depthCamera.width) + size_t(x)];
    }
};

namespace CaptureFrames {
// Depth at or beyond this fraction is background (the renderer's epsilon, 0.01).
constexpr float kBackgroundFraction = 0.99f;

// Throws QException naming the cause for image sets that other tools cannot
// take: images that are not square (the hemisphere map would not be a pinhole
// with square pixels), no depth plane when `needDepth`, a camera or set out of range.
void checkSet(const LightField& lightField, int set, bool needDepth);
CaptureFrame frame(const LightField& lightField, int set, uint32_t camera);
} // namespace CaptureFrames
