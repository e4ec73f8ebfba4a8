/*
 * Turns the viewer's anti-aliasing and refocus settings into the list of samples whose frames are
 * averaged into one picture. perSide and count fix the length of the series, subpixelGrid orders
 * the offsets inside the pixel, and plan pairs each offset with an eye position on the lens. The
 * grid is reused cyclically while the eye positions are not, so count has to be a multiple of the
 * grid's size for equal weights.
 */
#include "AccumulationPlan.h"

#include "ApertureSamples.h"
#include "ViewerState.h"

#include <algorithm>
#include <limits>

namespace AccumulationPlan {

std::vector<ViewSample> subpixelGrid(int perSide) {
    std::vector<ViewSample> cells;
    if (perSide < 1) return cells;
    for (int y = 0; y < perSide; ++y)
        for (int x = 0; x < perSide; ++x)
            cells.push_back({0, 0, (x + 0.5) / perSide - 0.5, (y + 0.5) / perSide - 0.5});
    const auto squaredDistance = [](const ViewSample& a, const ViewSample& b) {
        const double dx = a.pixelX - b.pixelX, dy = a.pixelY - b.pixelY;
        return dx * dx + dy * dy;
    };
    // Greedy farthest-point order from the cell nearest the centre.
    std::vector<ViewSample> ordered;
    // For each cell, the squared distance to the nearest cell taken so far; infinite until the
    // first pick lowers it.
    std::vector<double> nearestTaken(cells.size(), std::numeric_limits<double>::infinity());
    std::vector<bool> taken(cells.size(), false);
    const ViewSample centre;
    size_t next = 0;
    for (size_t i = 1; i < cells.size(); ++i)
        if (squaredDistance(cells[i], centre) < squaredDistance(cells[next], centre)) next = i;
    while (ordered.size() < cells.size()) {
        taken[next] = true;
        ordered.push_back(cells[next]);
        double farthest = -1;
        for (size_t i = 0; i < cells.size(); ++i) {
            nearestTaken[i] = std::min(nearestTaken[i], squaredDistance(cells[i], cells[next]));
            // The margin keeps rounding from deciding between equal distances, so the earlier cell
            // wins. With perSide 2, cell 0 comes first, then cell 3 at squared distance 0.5
            // against 0.25 for cells 1 and 2.
            if (!taken[i] && nearestTaken[i] > farthest + 1e-12) {
                farthest = nearestTaken[i];
                next = i;
            }
        }
    }
    return ordered;
}

int perSide(const ViewerState& state) {
    // The lower bound of 1 also keeps the grid non-empty, which plan needs for its modulo.
    return state.antiAliasing() ? std::clamp(state.antiAlias.perSide, 1, kMaximumPerSide) : 1;
}

bool edgesOnly(const ViewerState& state) {
    return state.antiAliasing() && state.antiAlias.edgesOnly && !state.refocusing() &&
           state.scene != SceneKind::Layered;
}

int count(const ViewerState& state) {
    if (edgesOnly(state)) return 1;
    const int grid = perSide(state) * perSide(state);
    if (!state.refocusing()) return grid;
    const int eyes = std::max(state.refocus.sampleCount, 1);
    // Rounds up by integer division: 20 eyes on a 3 × 3 grid give 28 / 9 * 9 = 27 frames.
    return (eyes + grid - 1) / grid * grid;
}

std::vector<ViewSample> plan(const ViewerState& state) {
    const std::vector<ViewSample> grid = subpixelGrid(perSide(state));
    const int n = count(state);
    const std::vector<ApertureSamples::Point> eyes =
        state.refocusing() ? ApertureSamples::disc(n) : std::vector<ApertureSamples::Point>();
    std::vector<ViewSample> samples;
    samples.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        ViewSample s = grid[size_t(i) % grid.size()];
        if (!eyes.empty()) {
            s.eyeX = state.refocus.aperture * eyes[size_t(i)].x;
            s.eyeY = state.refocus.aperture * eyes[size_t(i)].y;
        }
        samples.push_back(s);
    }
    return samples;
}

int samplesPerPaint(const ViewerState& state) {
    int perPaint = 1;
    if (state.refocusing()) perPaint = std::max(perPaint, state.refocus.samplesPerPaint);
    if (state.antiAliasing()) perPaint = std::max(perPaint, state.antiAlias.samplesPerPaint);
    return perPaint;
}

} // namespace AccumulationPlan
