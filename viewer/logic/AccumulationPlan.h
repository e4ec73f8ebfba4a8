#pragma once

#include <vector>

struct ViewerState;

// What one accumulated frame is drawn with: the eye moved across the view
// direction on the lens (eye space; 0 without depth of field) and the
// projection moved by a fraction of a pixel (anti-aliasing; 0 without).
struct ViewSample {
    double eyeX = 0, eyeY = 0;
    double pixelX = 0, pixelY = 0; // from the pixel's centre, in pixels
};

// The frames the viewer averages into one picture when it anti-aliases, draws
// depth of field or both, as one accumulation.
namespace AccumulationPlan {

constexpr int kMaximumPerSide = 16; // sub-pixel positions a side

// The centres of the cells of an n × n grid over the pixel (a stratified
// pattern, as the light field maker and the reference tracer spread their
// rays), as offsets from the pixel's centre. The cell nearest the centre comes
// first (for odd n the centre itself: the first frame is the plain view), then
// each time the cell farthest from those taken (ties in grid order), so that
// an early part of the series already spreads over the whole pixel. Empty for
// n below 1.
std::vector<ViewSample> subpixelGrid(int perSide);

// The sub-pixel positions a side the state asks for: 1 while anti-aliasing is off.
int perSide(const ViewerState& state);
// Whether the state anti-aliases at edge pixels only (one paint, no frames
// averaged): asked for, and neither depth of field (its lens needs whole
// frames) nor a layered scene (its composite is of whole layers).
bool edgesOnly(const ViewerState& state);
// The frames of the converged picture: the depth of field's eye positions
// rounded up to a whole number of sub-pixel grids, else one grid; 1 when
// neither is on or at edges only.
int count(const ViewerState& state);
// Frame i draws eye position i of the lens (ApertureSamples, times the
// aperture) at sub-pixel position i mod n² of the grid, so every position
// weighs the same in the converged picture; frame 0 is the plain view for odd n.
std::vector<ViewSample> plan(const ViewerState& state);
// New frames a paint adds: the larger of the two settings' while both are on.
int samplesPerPaint(const ViewerState& state);

} // namespace AccumulationPlan
