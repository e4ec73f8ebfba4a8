// The frames the viewer averages for anti-aliasing and depth of field: the
// sub-pixel grid, and how one plan holds the eye positions and the grid.
#include "AccumulationPlan.h"
#include "ApertureSamples.h"
#include "ViewerState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// Each n is checked by turning every offset back into its cell index, so the order of the samples
// stays free except for two demands: the most central comes first, and the first five already
// spread out.
TEST(AccumulationPlan, TheSubpixelGridHasOnePositionInEachCellCentreFirst) {
    for (int n : {1, 2, 3, 4, 5, 16}) {
        SCOPED_TRACE(n);
        const std::vector<ViewSample> grid = AccumulationPlan::subpixelGrid(n);
        ASSERT_EQ(int(grid.size()), n * n);
        std::set<std::pair<int, int>> cells;
        double sx = 0, sy = 0;
        for (const ViewSample& s : grid) {
            EXPECT_EQ(s.eyeX, 0.0);
            EXPECT_EQ(s.eyeY, 0.0);
            // At a cell's centre: (k + 0.5) / n − 0.5 for a whole k in 0 … n−1.
            const double kx = (s.pixelX + 0.5) * n - 0.5, ky = (s.pixelY + 0.5) * n - 0.5;
            EXPECT_NEAR(kx, std::round(kx), 1e-9);
            EXPECT_NEAR(ky, std::round(ky), 1e-9);
            // The set drops duplicates, so n * n samples giving n * n entries means that no cell
            // was hit twice. For n = 4, an offset of 0.125 gives 0.625 * 4 − 0.5 = cell 2.
            cells.insert({int(std::lround(kx)), int(std::lround(ky))});
            sx += s.pixelX;
            sy += s.pixelY;
        }
        EXPECT_EQ(int(cells.size()), n * n) << "every cell once";
        EXPECT_NEAR(sx, 0.0, 1e-9) << "balanced about the pixel's centre";
        EXPECT_NEAR(sy, 0.0, 1e-9);
        // The first is nearest the centre (the centre itself for odd n) …
        const double first = std::hypot(grid[0].pixelX, grid[0].pixelY);
        // In an even grid four cells tie for nearest, as at (±0.25, ±0.25) for n = 2, so the slack
        // keeps rounding from deciding between them.
        for (const ViewSample& s : grid)
            EXPECT_LE(first, std::hypot(s.pixelX, s.pixelY) + 1e-12);
        if (n % 2 == 1) {
            EXPECT_EQ(first, 0.0);
        }
        // … and the first few already reach across the pixel, not bunched in one corner.
        if (n >= 3) {
            double spreadX = 0, spreadY = 0;
            // Five samples exist only from n = 3 up. There the outer centres lie at ±1/3, while
            // for n = 2 they lie at exactly ±0.25 and could not pass the strict bound below.
            for (int i = 0; i < 5; ++i) {
                spreadX = std::max(spreadX, std::abs(grid[size_t(i)].pixelX));
                spreadY = std::max(spreadY, std::abs(grid[size_t(i)].pixelY));
            }
            EXPECT_GT(spreadX, 0.25);
            EXPECT_GT(spreadY, 0.25);
        }
    }
    EXPECT_TRUE(AccumulationPlan::subpixelGrid(0).empty());
}

// Each case sets up a viewer state and checks the frame count, then the eye position of each
// frame, then how often each sub-pixel position recurs.
TEST(AccumulationPlan, OnePlanHoldsTheLensAndTheGridEachPositionEquallyOften) {
    const struct {
        const char* what;
        bool refocus, antiAlias, stereo;
        int eyes, perSide;
        // The expected number of frames. With both settings on, 32 eyes over a 3 x 3 grid become
        // 36, four whole grids of 9, while 8 eyes over 2 x 2 already fit and stay 8.
        int count;
    } cases[] = {
        {"neither", false, false, false, 32, 3, 1},
        {"anti-aliasing", false, true, false, 32, 3, 9},
        {"anti-aliasing 1 x 1 is off", false, true, false, 32, 1, 1},
        {"depth of field", true, false, false, 32, 3, 32},
        {"both: eyes rounded up to whole grids", true, true, false, 32, 3, 36},
        {"both, eyes a whole number of grids", true, true, false, 8, 2, 8},
        {"stereo: anti-aliasing without the lens", true, true, true, 32, 4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerState state;
        state.refocus.enabled = c.refocus;
        state.refocus.aperture = 0.25;
        state.refocus.sampleCount = c.eyes;
        state.antiAlias.enabled = c.antiAlias;
        state.antiAlias.perSide = c.perSide;
        if (c.stereo) state.stereo = StereoMode::Anaglyph;
        // Accumulating follows from the count, not from the switches: a 1 x 1 grid is enabled yet
        // needs a single frame.
        EXPECT_EQ(state.accumulating(), c.count > 1);
        ASSERT_EQ(AccumulationPlan::count(state), c.count);
        const std::vector<ViewSample> plan = AccumulationPlan::plan(state);
        ASSERT_EQ(int(plan.size()), c.count);
        // The lens's eye positions in order, the aperture's size.
        const bool lens = c.refocus && !c.stereo;
        // The disc is made for the rounded count, so 36 frames use the 36-point disc and not the
        // 32-point one with four points repeated.
        const std::vector<ApertureSamples::Point> eyes = ApertureSamples::disc(c.count);
        // Keyed on exact doubles, so a grid position has to come back bit for bit identical each
        // time it recurs.
        std::map<std::pair<double, double>, int> positions;
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_DOUBLE_EQ(plan[i].eyeX, lens ? 0.25 * eyes[i].x : 0.0);
            EXPECT_DOUBLE_EQ(plan[i].eyeY, lens ? 0.25 * eyes[i].y : 0.0);
            ++positions[{plan[i].pixelX, plan[i].pixelY}];
        }
        // The side length in effect, not the one set: with depth of field alone it is 1 although
        // perSide is 3, so one position serves all 32 frames.
        const int n = AccumulationPlan::perSide(state);
        EXPECT_EQ(int(positions.size()), n * n);
        for (const auto& [position, times] : positions)
            EXPECT_EQ(times, c.count / (n * n)) << position.first << ", " << position.second;
        if (n % 2 == 1) {
            EXPECT_EQ(plan[0].pixelX, 0.0) << "the first frame is the plain view";
            EXPECT_EQ(plan[0].pixelY, 0.0);
        }
    }
}

// The shares are neither added nor multiplied: 2 and 9 give 9. A disabled setting drops out
// whatever its value, and with both off a paint still adds one frame.
TEST(AccumulationPlan, APaintAddsTheLargerOfTheTwoSettingsShare) {
    ViewerState state;
    state.refocus.enabled = true;
    state.refocus.samplesPerPaint = 2;
    state.antiAlias.enabled = true;
    state.antiAlias.samplesPerPaint = 9;
    EXPECT_EQ(AccumulationPlan::samplesPerPaint(state), 9);
    state.antiAlias.enabled = false;
    EXPECT_EQ(AccumulationPlan::samplesPerPaint(state), 2);
    state.refocus.enabled = false;
    EXPECT_EQ(AccumulationPlan::samplesPerPaint(state), 1);
}

} // namespace
