/*
 * Turns the optional sample counts into viewer settings: an edge count takes precedence, and the
 * defaults differ between window and headless runs.
 */
#include "AntiAliasOptions.h"

#include "AccumulationPlan.h"
#include "ViewerState.h"

void AntiAliasOptions::applyTo(ViewerState& state, bool headless) const {
    AntiAliasSettings& aa = state.antiAlias;
    if (edgePerSide) {
        aa.perSide = *edgePerSide;
        aa.edgesOnly = true;
    } else if (perSide) {
        aa.perSide = *perSide;
        aa.edgesOnly = false;
    } else {
        aa.perSide = headless ? 1 : kWindowPerSide;
        aa.edgesOnly = !headless;
    }
    aa.enabled = aa.perSide > 1;
    // With 3 per side, one paint draws all 9 samples.
    if (headless) aa.samplesPerPaint = aa.perSide * aa.perSide;
}
