/*
 * Merges the depth maps of all cameras into one coloured point cloud with normals. Frames run in
 * parallel: each turns its texels into world points, sums them in a grid of its own and adds that
 * to the shared grid under a lock. The shared grid is then coarsened until its cell count fits the
 * budget, and each remaining cell becomes one averaged point. Cells hold sums and counts, not
 * means, so samples keep equal weight however often cells are merged.
 */
#include "PointFusion.h"

#include "CaptureDepth.h"
#include "ParallelFrames.h"
#include "QException.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {
using Vec3 = std::array<double, 3>;

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Sums of the samples in one voxel.
struct Sums {
    double position[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    double color[3] = {0, 0, 0};
    // Divides the position and colour sums only; the normal is rescaled by its own length, since
    // some samples add none.
    int64_t count = 0;

    void add(const Sums& o) {
        for (int k = 0; k < 3; ++k) {
            position[k] += o.position[k];
            normal[k] += o.normal[k];
            color[k] += o.color[k];
        }
        count += o.count;
    }
};

using Grid = std::unordered_map<uint64_t, Sums>;

// 21 bits a coordinate, offset so that negative cells pack too.
constexpr int64_t kOffset = int64_t(1) << 20;
// Each coordinate must lie in -2^20 … 2^20 - 1, or its bits run into the next field. For example,
// -1 is stored as 1048575. At a base cell of 1/512 this covers 2048 units either side of the
// origin.
uint64_t packCell(int64_t x, int64_t y, int64_t z) {
    return (uint64_t(x + kOffset) << 42) | (uint64_t(y + kOffset) << 21) | uint64_t(z + kOffset);
}
std::array<int64_t, 3> unpackCell(uint64_t key) {
    const uint64_t mask = (uint64_t(1) << 21) - 1;
    return {int64_t((key >> 42) & mask) - kOffset, int64_t((key >> 21) & mask) - kOffset,
            int64_t(key & mask) - kOffset};
}
// Rounds towards minus infinity where C++ division rounds towards zero: -3 by 2 gives -2, not -1.
// Otherwise the cells around zero would merge in a larger group than the rest. b must be positive.
int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The surface point of a depth texel, or false for background.
bool texelPoint(const CaptureFrame& frame, int x, int y, Vec3* point) {
    const int size = frame.depthCamera.width;
    if (x < 0 || y < 0 || x >= size || y >= size) return false;
    const float t = frame.fractionAt(x, y);
    if (t >= CaptureFrames::kBackgroundFraction) return false;
    const PinholeCamera& c = frame.depthCamera;
    // The ray through the texel's centre in camera axes: the view runs along -z and y points up
    // while rows count down, hence the minus sign.
    const Vec3 local{(x + 0.5 - c.cx) / c.fx, -(y + 0.5 - c.cy) / c.fy, -1.0};
    const double range =
        CaptureDepth::rangeOfFraction(t, CaptureDepth::cosineToAxis(x + 0.5, y + 0.5, size));
    // The range is measured along the ray, so the ray is divided by its length; without that,
    // points away from the axis would land too far out.
    const double n = std::sqrt(dot(local, local));
    const Vec3 p =
        c.toWorldPoint({local[0] * range / n, local[1] * range / n, local[2] * range / n});
    *point = p;
    return true;
}

// The normal from the neighbours along the row and the column (either side),
// when they lie on the same surface: within four footprints of the point's
// depth, about 76° of slope.
bool texelNormal(const CaptureFrame& frame, int x, int y, const Vec3& p, Vec3* normal) {
    const Vec3& eye = frame.depthCamera.position;
    const double distance = std::sqrt(dot(minus(p, eye), minus(p, eye)));
    // A texel covers about distance / fx at the surface: at distance 1 with fx 500 the limit is
    // 0.008.
    const double limit = 4.0 * distance / frame.depthCamera.fx;
    auto neighbour = [&](int dx, int dy, Vec3* q) {
        // Tries the next texel first and the previous one if that is background, outside the plane
        // or too far in depth. The step to the previous texel is negated, so both cases point
        // towards growing x or y.
        for (int side : {1, -1}) {
            if (!texelPoint(frame, x + side * dx, y + side * dy, q)) continue;
            const double d = std::sqrt(dot(minus(*q, eye), minus(*q, eye)));
            if (std::abs(d - distance) > limit) continue;
            const Vec3 step = minus(*q, p);
            *q = side > 0 ? step : Vec3{-step[0], -step[1], -step[2]};
            return true;
        }
        return false;
    };
    Vec3 alongRow, alongColumn;
    if (!neighbour(1, 0, &alongRow) || !neighbour(0, 1, &alongColumn)) return false;
    Vec3 n = cross(alongRow, alongColumn);
    const double length = std::sqrt(dot(n, n));
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(length > 0.0)) return false;
    if (dot(n, minus(eye, p)) < 0) n = {-n[0], -n[1], -n[2]};
    *normal = {n[0] / length, n[1] / length, n[2] / length};
    return true;
}

} // namespace

namespace PointFusion {

FusedCloud fuse(const LightField& lightField, const ExportSettings& settings, int64_t budget) {
    // Comes before the set number is used below as an index and its entry dereferenced.
    CaptureFrames::checkSet(lightField, settings.set, true);
    if (budget < 1) throw QException(QStringLiteral("the point budget must be at least 1"));
    FusedCloud cloud;
    const int64_t cameras = lightField.parameterization.cameraCount;
    if (cameras == 0) return cloud;
    // Half a texel's footprint at the origin's distance: coarser grids are whole
    // multiples of it, so the budget is met in steps of half a texel.
    const double base = 1.0 / lightField.imageSets[settings.set]->depthWidth;
    std::mutex gridLock;
    Grid grid;
    forEachFrame(cameras, settings, QStringLiteral("fusing depth"), [&](int64_t i) {
        const CaptureFrame frame = CaptureFrames::frame(lightField, settings.set, uint32_t(i));
        const int size = frame.depthCamera.width;
        const int colorSize = frame.color.width();
        // A grid per frame keeps the lock out of the texel loop; it is taken once, when the frame
        // is merged.
        Grid local;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                Vec3 p;
                if (!texelPoint(frame, x, y, &p)) continue;
                Sums s;
                s.count = 1;
                for (int k = 0; k < 3; ++k)
                    s.position[k] = p[size_t(k)];
                Vec3 n;
                if (texelNormal(frame, x, y, p, &n))
                    for (int k = 0; k < 3; ++k)
                        s.normal[k] = n[size_t(k)];
                // Picture and depth plane may differ in size: with 1024 pixels and 256 texels a
                // side, texel 10 reads pixel 40. The width scales the rows too, so this relies on
                // a square picture.
                const uchar* pixel = frame.color.constScanLine(y * colorSize / size) +
                                     (x * colorSize / size) * (frame.color.depth() / 8);
                for (int k = 0; k < 3; ++k)
                    s.color[k] = pixel[k];
                // floor, unlike a cast, keeps small negative coordinates out of cell 0: at a base
                // of 0.01, -0.005 falls in cell -1.
                const uint64_t key =
                    packCell(int64_t(std::floor(p[0] / base)), int64_t(std::floor(p[1] / base)),
                             int64_t(std::floor(p[2] / base)));
                local[key].add(s);
            }
        std::lock_guard<std::mutex> lock(gridLock);
        for (const auto& [key, sums] : local)
            grid[key].add(sums);
    });
    for (const auto& entry : grid)
        cloud.samples += entry.second.count;

    // Coarser cells of whole base cells until the budget holds.
    int64_t factor = 1;
    while (int64_t(grid.size()) > budget) {
        // The cells filled by a surface fall roughly with the square of the cell side, hence the
        // root. With 900000 cells and a budget of 100000 the ratio is 3, the margin makes it 3.06
        // and the factor becomes 4.
        const double ratio = std::sqrt(double(grid.size()) / double(budget));
        factor = std::max<int64_t>(2, int64_t(std::ceil(ratio * 1.02)));
        Grid coarse;
        coarse.reserve(size_t(std::min<int64_t>(budget * 2, int64_t(grid.size()))));
        for (const auto& [key, sums] : grid) {
            const auto cell = unpackCell(key);
            coarse[packCell(floorDiv(cell[0], factor), floorDiv(cell[1], factor),
                            floorDiv(cell[2], factor))]
                .add(sums);
        }
        grid.swap(coarse);
        // The next round coarsens the merged cells again.
        cloud.voxelSize = (cloud.voxelSize > 0 ? cloud.voxelSize : base) * double(factor);
    }
    // Still zero only when the first grid already met the budget.
    if (cloud.voxelSize == 0.0) cloud.voxelSize = base;

    // A stable order (the map's is not): by cell.
    std::vector<uint64_t> keys;
    keys.reserve(grid.size());
    for (const auto& entry : grid)
        keys.push_back(entry.first);
    // packCell puts x in the highest bits, so this sorts by x, then y, then z.
    std::sort(keys.begin(), keys.end());
    cloud.points.reserve(grid.size());
    for (uint64_t key : keys) {
        const Sums& s = grid[key];
        FusedPoint point;
        // Capped so that the 64-bit count fits an int.
        point.samples = int(std::min<int64_t>(s.count, 1 << 30));
        for (int k = 0; k < 3; ++k) {
            point.position[size_t(k)] = s.position[k] / double(s.count);
            point.color[size_t(k)] = uint8_t(std::lround(s.color[k] / double(s.count)));
        }
        const double n = std::sqrt(s.normal[0] * s.normal[0] + s.normal[1] * s.normal[1] +
                                   s.normal[2] * s.normal[2]);
        // Opposed normals can cancel out in a cell; a sum this short gives no direction, so the
        // point keeps its zero normal.
        if (n > 1e-6)
            for (int k = 0; k < 3; ++k)
                point.normal[size_t(k)] = float(s.normal[k] / n);
        cloud.points.push_back(point);
    }
    return cloud;
}

} // namespace PointFusion
