#pragma once

#include "PixelSamples.h"
#include "Vec3.h"

#include <cstdint>
#include <vector>

// The rays one camera of the light field maker casts, in the order they are
// traced; the same for every camera. The image is cut into bands of kBandRows
// rows, the unit of work of a thread (a multiple of 4 rows, so a band holds
// whole DXT blocks), and a band into batches, the rays handed to Embree
// together: runs of whole pixels along a row, the rays of a pixel next to
// each other. A pixel inside the projection's disc (by its
// centre) casts the samples of PixelSamples that fall inside the disc, or its
// centre ray when none does; a pixel outside casts none.
class RayLayout {
public:
    static constexpr int kBandRows = 16;
    // Rays handed to Embree at once, at least (whole pixels are added until
    // there are as many).
    static constexpr uint32_t kBatchRays = 1024;

    struct Batch {
        int x0, x1, y0, y1; // its pixels: columns x0 … x1 − 1, rows y0 … y1 − 1
        uint64_t firstRay;  // its first ray's index among the camera's rays
        uint32_t rays;      // how many it casts
    };

    RayLayout(int width, int height, const PixelSamples& samples);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bandCount() const { return int(m_bands.size()); }
    // A band's rows are kBandRows · band … (that + kBandRows, or the height) − 1.
    const std::vector<Batch>& batches(int band) const { return m_bands[size_t(band)]; }
    uint64_t bandRays(int band) const;
    uint64_t raysPerCamera() const { return m_raysPerCamera; }
    // The rays of a pixel (0 outside the disc).
    int pixelRays(int x, int y) const { return m_pixelRays[size_t(y) * m_width + x]; }

    // The sphere points of a batch's rays in the camera's frame (d of
    // HemisphereProjection, to be taken into a camera's frame with fromCamera),
    // in the batch's order. From a table made once when it fits in kTableBytes,
    // otherwise computed into `scratch`; the values are the same either way.
    const Vec3* directions(const Batch& batch, std::vector<Vec3>* scratch) const;

    static constexpr uint64_t kTableBytes = uint64_t(256) << 20;

private:
    void computeDirections(const Batch& batch, Vec3* out) const;

    int m_width, m_height;
    std::vector<PixelSamples::Offset> m_offsets;
    std::vector<uint16_t> m_pixelRays;
    std::vector<std::vector<Batch>> m_bands;
    uint64_t m_raysPerCamera = 0;
    std::vector<Vec3> m_table; // every ray's point, when it fits
};
