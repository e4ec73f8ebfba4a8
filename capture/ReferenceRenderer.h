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
    // Rays per pixel side of every ground truth: lfkit reference's default,
    // orbicon --compare, the viewer's ground-truth view, lfkit eval and the
    // exported test poses, so that one view has one figure. The truth is the
    // model's picture, not the capture's: it does not follow the samples the
    // light field was traced with (a capture of one ray a pixel is not measured
    // against an aliased truth). 4 × 4 puts an edge pixel's coverage in
    // sixteenths and is what the README's make table and the picture tests
    // measure against; on the demo at 256 × 256 a view scores 0.9 dB more
    // against it than against 2 × 2, 0.1–0.2 dB more than against 3 × 3 and
    // 0.15 dB less than against 6 × 6. Tracing stays a small part of a check
    // (4 M rays at 512 × 512).
    static constexpr int kTruthSamples = 4;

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
