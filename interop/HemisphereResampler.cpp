/*
 * Builds a camera on the unit sphere that matches a source camera's orientation, and resamples a
 * pinhole picture with depth into that camera's square image. Each target pixel inside the unit
 * disc is a point of the plane through the sphere's centre; it is projected into the source
 * picture, where the depth there gives a surface point. That point becomes the stored depth
 * fraction, and the colour is blended over the background. Pixels without a usable sample keep the
 * background and fraction 1, and the returned counts tell why.
 */
#include "HemisphereResampler.h"

#include "CameraSphere.h"
#include "CaptureDepth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
using V3 = std::array<double, 3>;

double dot(const V3& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

uint8_t toByte(double v) {
    return uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
}
} // namespace

namespace HemisphereResampler {

// Keeps the source's x axis as far as possible by removing its part along the new viewing axis.
// The position serves as that axis unscaled, so it must have length 1.
CameraMatrix cameraFor(const PinholeCamera& source, const V3& position) {
    const V3& z = position;
    const V3 sourceX{source.toWorld[0], source.toWorld[3], source.toWorld[6]};
    const double along = dot(sourceX, z);
    V3 x{sourceX[0] - along * z[0], sourceX[1] - along * z[1], sourceX[2] - along * z[2]};
    const double l = std::sqrt(dot(x, x));
    // When the source's x axis is nearly parallel to the position, nothing reliable is left to
    // normalise, so the sphere's own orientation is used.
    if (l < 1e-3) return CameraSphere::cameraMatrix(Vec3(z[0], z[1], z[2]));
    for (double& c : x)
        c /= l;
    const V3 y = cross(z, x);
    const V3 rows[3] = {x, y, z};
    CameraMatrix m{};
    // The axes become the rows of the rotation in a column-major matrix, so x lies at 0, 4 and 8,
    // where resample reads it back.
    for (int row = 0; row < 3; ++row) {
        m[size_t(0 + row)] = float(rows[row][0]);
        m[size_t(4 + row)] = float(rows[row][1]);
        m[size_t(8 + row)] = float(rows[row][2]);
    }
    m[15] = 1.0f;
    return m;
}

Counts resample(const PinholeCamera& source, const QImage& picture, const DepthMap& depth,
                DepthKind kind, double depthToUnits, const Target& target) {
    Counts counts;
    const CameraMatrix& m = target.camera;
    const V3 X{m[0], m[4], m[8]}, Y{m[1], m[5], m[9]};
    const V3 v = cameraPosition(m);
    const int n = target.size, w = picture.width(), h = picture.height();
    const double bg[3] = {target.background[0] * 255.0, target.background[1] * 255.0,
                          target.background[2] * 255.0};
    // Source camera coordinates of a world point: Rᵀ (p − c), R = toWorld.
    const auto& R = source.toWorld;
    // The projection is affine in a and b, so the rotated origin and axes are computed once and
    // each pixel only needs their weighted sum.
    const V3& c = source.position;
    const V3 cc{R[0] * -c[0] + R[3] * -c[1] + R[6] * -c[2],
                R[1] * -c[0] + R[4] * -c[1] + R[7] * -c[2],
                R[2] * -c[0] + R[5] * -c[1] + R[8] * -c[2]};
    const V3 Xc{R[0] * X[0] + R[3] * X[1] + R[6] * X[2], R[1] * X[0] + R[4] * X[1] + R[7] * X[2],
                R[2] * X[0] + R[5] * X[1] + R[8] * X[2]};
    const V3 Yc{R[0] * Y[0] + R[3] * Y[1] + R[6] * Y[2], R[1] * Y[0] + R[4] * Y[1] + R[7] * Y[2],
                R[2] * Y[0] + R[5] * Y[1] + R[8] * Y[2]};
    // Samples are read as four bytes a pixel in the order red, green, blue, alpha, so the picture
    // must come in that layout; the stride covers any padding at the row ends.
    const uint8_t* pixels = picture.constBits();
    const qsizetype stride = picture.bytesPerLine();

    for (int row = 0; row < n; ++row) {
        // Row 0 is the lowest: with n = 4 it lies at b = 2 · 0.5 / 4 − 1 = −0.75.
        const double b = 2.0 * (row + 0.5) / n - 1.0;
        for (int col = 0; col < n; ++col) {
            const size_t i = size_t(row) * size_t(n) + size_t(col);
            const double a = 2.0 * (col + 0.5) / n - 1.0;
            double t = 1.0;
            double rgb[3] = {bg[0], bg[1], bg[2]};
            if (a * a + b * b < 1.0) {
                // The image plane's point a X + b Y in the source's camera coordinates.
                const V3 q{cc[0] + a * Xc[0] + b * Yc[0], cc[1] + a * Xc[1] + b * Yc[1],
                           cc[2] + a * Xc[2] + b * Yc[2]};
                // The source looks down −z, so only a negative z is in front of it. The −1 keeps
                // the division away from z = 0 and fails the range test below.
                const double us = q[2] < 0 ? source.cx + source.fx * q[0] / -q[2] : -1;
                const double ws = q[2] < 0 ? source.cy - source.fy * q[1] / -q[2] : -1;
                if (q[2] >= 0 || !(us >= 0 && us <= w && ws >= 0 && ws <= h)) {
                    ++counts.outside;
                } else {
                    // A coordinate exactly on the right or bottom edge would index one past the
                    // last pixel.
                    const int ix = std::min(int(us), w - 1), iy = std::min(int(ws), h - 1);
                    const float d = depth.at(ix, iy);
                    if (!(d > 0.0f)) {
                        ++counts.noDepth;
                    } else {
                        // The depth pixel's own point: the same for z-depth and range.
                        V3 p{(ix + 0.5 - source.cx) / source.fx,
                             -(iy + 0.5 - source.cy) / source.fy, -1.0};
                        double scale = d * depthToUnits;
                        // The vector has z = −1, so its multiplier is a z-depth, and a range must
                        // be divided by its length. For (0.75, 0, −1), of length 1.25, a range of
                        // 2.5 gives 2.
                        if (kind == DepthKind::Range) scale /= std::sqrt(dot(p, p));
                        const V3 world =
                            source.toWorldPoint({p[0] * scale, p[1] * scale, p[2] * scale});
                        const double f = CaptureDepth::fractionOfPoint(v, world);
                        // The fraction 1 is kept for the background, so a surface point must stay
                        // below it; the negated test also refuses NaN.
                        if (!(f >= 0.0 && f < 1.0)) {
                            ++counts.beyondSphere;
                        } else {
                            ++counts.object;
                            t = f;
                            // Bilinear over the four pixels around (us, ws), premultiplied
                            // colour over the background.
                            const double fx = std::clamp(us - 0.5, 0.0, w - 1.0);
                            const double fy = std::clamp(ws - 0.5, 0.0, h - 1.0);
                            const int x0 = int(fx), y0 = int(fy);
                            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                            // Pixel centres lie at half coordinates: us = 2.25 gives fx = 1.75, so
                            // pixel 1 weighs 0.25 and pixel 2 weighs 0.75.
                            const double ax = fx - x0, ay = fy - y0;
                            const uint8_t* p00 = pixels + y0 * stride + 4 * x0;
                            const uint8_t* p01 = pixels + y0 * stride + 4 * x1;
                            const uint8_t* p10 = pixels + y1 * stride + 4 * x0;
                            const uint8_t* p11 = pixels + y1 * stride + 4 * x1;
                            double s[4];
                            for (int k = 0; k < 4; ++k)
                                s[k] = (1 - ay) * ((1 - ax) * p00[k] + ax * p01[k]) +
                                       ay * ((1 - ax) * p10[k] + ax * p11[k]);
                            // The colour already contains its alpha, so only the background is
                            // weighted: 40 with alpha 51 over 200 gives 40 + 0.8 · 200 = 200.
                            for (int k = 0; k < 3; ++k)
                                rgb[k] = s[k] + (1.0 - s[3] / 255.0) * bg[k];
                        }
                    }
                }
            }
            uint8_t* out = target.color + 3 * i;
            out[0] = toByte(rgb[0]), out[1] = toByte(rgb[1]), out[2] = toByte(rgb[2]);
            // The float buffer is used when there is one; otherwise depthBytes must have room for
            // n · n values.
            if (target.depthFloats)
                target.depthFloats[i] = float(t);
            else
                target.depthBytes[i] = toByte(t * 255.0);
        }
    }
    return counts;
}

} // namespace HemisphereResampler
