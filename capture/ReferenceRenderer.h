#pragma once

#include "CameraView.h"
#include "RayTracer.h"

#include <QImage>

#include <array>
#include <atomic>

// The ground truth for a view of a light field: the picture a pinhole camera
// sees, traced straight from the model with the light field's shading. The
// camera is given by OpenGL's model-view and projection matrices (column-major)
// in the light field's coordinates, as the viewer uses them.
class ReferenceRenderer {
public:
    // The camera file's matrices and picture size (CameraView::fromJson reads it).
    using Camera = CameraView;

    explicit ReferenceRenderer(const RayTracer& tracer) : m_tracer(tracer) {}

    static constexpr int kMaxSize = 8192; // pixels a side

    // Shared with a caller on another thread: the rows traced so far, and a flag
    // that stops the tracing (render then returns a null image).
    struct Progress {
        std::atomic<int> rowsDone{0};
        std::atomic<bool> cancelled{false};
    };

    // Traces samples × samples rays per pixel (PixelSamples' pattern; one
    // through the centre for 1) from the near to the far plane and averages
    // them (QException above PixelSamples::kMaxPerSide); the image's top row is
    // the top of the view (as a grabbed frame is). Rays that see nothing get the
    // background. `turnDegrees` turns the model about +y as a turntable image
    // set does. Uses every core.
    QImage render(const Camera& camera, const std::array<float, 4>& background,
                  double turnDegrees = 0.0, int samples = 1, Progress* progress = nullptr) const;

private:
    const RayTracer& m_tracer;
};
