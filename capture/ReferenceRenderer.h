#pragma once

#include "RayTracer.h"

#include <QByteArray>
#include <QImage>

#include <array>

// The ground truth for a view of a light field: the picture a pinhole camera
// sees, traced straight from the model with the light field's shading. The
// camera is given by OpenGL's model-view and projection matrices (column-major)
// in the light field's coordinates, as the viewer uses them.
class ReferenceRenderer {
public:
    struct Camera {
        std::array<double, 16> modelview{}, projection{};
        int width = 0, height = 0;
    };

    // Reads {"modelview": [16 numbers], "projection": [16 numbers], "width": W,
    // "height": H}; width and height are optional (0 when absent). Throws
    // QException naming what is missing or wrong.
    static Camera cameraFromJson(const QByteArray& json);

    explicit ReferenceRenderer(const RayTracer& tracer) : m_tracer(tracer) {}

    static constexpr int kMaxSize = 8192; // pixels a side

    // Traces samples × samples rays per pixel (PixelSamples' pattern; one
    // through the centre for 1) from the near to the far plane and averages
    // them (QException above PixelSamples::kMaxPerSide); the image's top row is
    // the top of the view (as a grabbed frame is). Rays that see nothing get the
    // background. `turnDegrees` turns the model about +y as a turntable image
    // set does. Uses every core.
    QImage render(const Camera& camera, const std::array<float, 4>& background,
                  double turnDegrees = 0.0, int samples = 1) const;

private:
    const RayTracer& m_tracer;
};
