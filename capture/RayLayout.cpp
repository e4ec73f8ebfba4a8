/*
 * The constructor first counts the rays of each pixel, then cuts the rows into bands and batches
 * from those counts, and last fills the direction table if it is small enough. Each batch records
 * where its rays start in the camera's sequence, so the table can be indexed by that number.
 * computeDirections must repeat the tests of the counting pass, because its callers provide room
 * for exactly the number of rays counted.
 */
#include "RayLayout.h"

#include "HemisphereProjection.h"

#include <algorithm>

namespace {
bool cameraPoint(const HemisphereProjection::TexCoord& coord, Vec3* d) {
    return HemisphereProjection::unprojectToCamera(coord, d);
}
} // namespace

RayLayout::RayLayout(int width, int height, const PixelSamples& samples)
    : m_width(width), m_height(height), m_offsets(samples.offsets()) {
    m_pixelRays.resize(size_t(width) * height);
    Vec3 d;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!cameraPoint(HemisphereProjection::pixelCentre(x, y, width, height), &d)) continue;
            int rays = 0;
            for (const PixelSamples::Offset& o : m_offsets)
                rays += cameraPoint(HemisphereProjection::pixelPoint(x, y, width, height, o.x, o.y),
                                    &d);
            // At least 1, for the centre ray that computeDirections adds when no sample lies
            // inside.
            m_pixelRays[size_t(y) * width + x] = uint16_t(std::max(rays, 1));
        }
    for (int y0 = 0; y0 < height; y0 += kBandRows) {
        std::vector<Batch>& band = m_bands.emplace_back();
        const int y1 = std::min(height, y0 + kBandRows);
        for (int y = y0; y < y1; ++y)
            for (int x0 = 0, x1 = 0; x0 < width; x0 = x1) {
                // With 4 rays a pixel a batch closes after 256 pixels; with 9 it takes 114 pixels
                // and holds 1026 rays. The end of a row closes it earlier.
                Batch b{x0, x0, y, y + 1, m_raysPerCamera, 0};
                for (; x1 < width && b.rays < kBatchRays; ++x1)
                    b.rays += uint32_t(pixelRays(x1, y));
                b.x1 = x1;
                m_raysPerCamera += b.rays;
                band.push_back(b);
            }
    }
    if (m_raysPerCamera * sizeof(Vec3) <= kTableBytes) {
        m_table.resize(m_raysPerCamera);
        for (const std::vector<Batch>& band : m_bands)
            for (const Batch& b : band)
                computeDirections(b, m_table.data() + b.firstRay);
    }
}

uint64_t RayLayout::bandRays(int band) const {
    uint64_t rays = 0;
    for (const Batch& b : m_bands[size_t(band)])
        rays += b.rays;
    return rays;
}

const Vec3* RayLayout::directions(const Batch& batch, std::vector<Vec3>* scratch) const {
    // The table is also empty when no pixel casts a ray; scratch then shrinks to nothing.
    if (!m_table.empty()) return m_table.data() + batch.firstRay;
    scratch->resize(batch.rays);
    computeDirections(batch, scratch->data());
    return scratch->data();
}

void RayLayout::computeDirections(const Batch& b, Vec3* out) const {
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            if (!pixelRays(x, y)) continue;
            const Vec3* first = out;
            for (const PixelSamples::Offset& o : m_offsets)
                if (cameraPoint(HemisphereProjection::pixelPoint(x, y, m_width, m_height, o.x, o.y),
                                out))
                    ++out;
            if (out == first)
                cameraPoint(HemisphereProjection::pixelCentre(x, y, m_width, m_height), out++);
        }
}
