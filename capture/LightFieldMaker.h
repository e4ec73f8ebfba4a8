#pragma once

#include "LightField.h"
#include "RayTracer.h"

#include <QIODevice>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Renders image sets of the camera sphere into a light field: for each camera
// and pixel, the ray from the camera towards the sphere point of that pixel
// (the inverse hemisphere projection) is traced, or several spread over the
// pixel; the colour image holds the shaded hit or the background (their mean),
// the depth plane the hit's fraction t of the way from the camera to the
// sphere point (1 for background; with several rays, one surface's). Pixels outside
// the projection's unit disc are background. Work is spread over all cores.
class LightFieldMaker {
public:
    enum class ColorCompression { None, Dxt1, Dxt5 };

    struct Settings {
        int subdivisions = 3;
        int width = 256, height = 256;
        // 35: RGB + depth plane, 39: RGBA + depth plane. In RGBA images (but
        // DXT1's, whose alpha is one bit) alpha is the pixel's coverage, the
        // share of its rays that hit the model (0 on background), and colour is
        // the mean over all its rays, background rays included: the model's
        // colour premultiplied by coverage plus (1 − coverage) × the background,
        // so RGB is the same as in an RGB image, and premultiplied exactly when
        // the background is black (the default).
        uint32_t format = 35;
        ColorCompression compression = ColorCompression::None;
        bool floatDepth = false; // depth data type 16 instead of bytes (2)
        std::array<float, 4> background{0.0f, 0.0f, 0.0f, 1.0f};
        int threads = 0; // 0: one per core
        // Rays per pixel side (PixelSamples): samples × samples rays, colours
        // averaged, depth of the surface covering most of the pixel; 1 traces
        // the pixel centre.
        int samples = 1;
        // The cameras traced, counted from 0; lastCamera −1 is the last one. A
        // range short of all cameras makes a partial light field: just those
        // cameras, in order, and no levels of detail (no triangle could name
        // the others), for joining with the other ranges later.
        int firstCamera = 0, lastCamera = -1;
    };

    // One image set: the model it shows, turned by an angle about the vertical
    // (+y) axis of the light field (a turntable frame).
    struct SetSource {
        const RayTracer* tracer = nullptr;
        double turnDegrees = 0.0;
    };

    struct Progress {
        int camerasDone = 0, camerasTotal = 0; // over all sets
        uint64_t rays = 0;                     // rays cast so far
        double seconds = 0.0;                  // since the start
        double raysPerSecond() const { return seconds > 0.0 ? rays / seconds : 0.0; }
        double secondsLeft() const {
            return camerasDone > 0 ? seconds * (camerasTotal - camerasDone) / camerasDone : 0.0;
        }
    };

    // Time spent in each stage, summed over the worker threads (write: the
    // pixels' bytes and their compression), and the time the calling thread
    // spent passing finished cameras on (writing them into the file).
    struct Statistics {
        uint64_t rays = 0; // rays cast (samples of the pixels inside the projection's disc)
        double traceSeconds = 0.0, shadeSeconds = 0.0, writeSeconds = 0.0;
        double deliverSeconds = 0.0;
        int camerasInFlight = 0; // cameras held in memory at once
        double wallSeconds = 0.0;
        int threads = 0;
    };

    // Checks the settings (the camera range against the sphere's camera count
    // too); throws QException with a message naming the setting.
    explicit LightFieldMaker(const Settings& settings);

    // Makes the light field, one image set per source, in order. `progress` is
    // called on the calling thread a few times a second and once at the end.
    std::unique_ptr<LightField> make(const std::vector<SetSource>& sets,
                                     const std::function<void(const Progress&)>& progress = {});
    // Makes the same light field straight into a device, byte for byte what
    // make() then LightField::write give, each camera's images written as soon
    // as they and those before them are done. A failure to write (or to trace)
    // stops the work and is thrown once the threads have stopped.
    void write(const std::vector<SetSource>& sets, QIODevice& device,
               const std::function<void(const Progress&)>& progress = {});

    const Statistics& statistics() const { return m_statistics; }
    const Settings& settings() const { return m_settings; }
    // Whether the camera range leaves cameras out.
    bool partial() const;

    // The image codes the settings give (format, compression, data types).
    std::unique_ptr<LightFieldImageSet> emptyImageSet(uint32_t cameraCount) const;

private:
    // The field's records without images, and the range's cameras.
    std::unique_ptr<LightField> emptyField(const std::vector<SetSource>& sets,
                                           std::vector<CameraMatrix>* cameras) const;
    // The threads tracing one make() or write(), handing cameras on in order.
    class Run;

    Settings m_settings;
    Statistics m_statistics;
    uint32_t m_sphereCameras = 0;
};
