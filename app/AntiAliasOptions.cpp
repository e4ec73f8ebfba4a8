#include "AntiAliasOptions.h"

#include "AccumulationPlan.h"
#include "ViewerState.h"

void AntiAliasOptions::applyTo(ViewerState& state, bool headless) const {
    AntiAliasSettings& aa = state.antiAlias;
    aa.perSide = perSide.value_or(headless ? 1 : kWindowPerSide);
    aa.enabled = aa.perSide > 1;
    if (headless) aa.samplesPerPaint = aa.perSide * aa.perSide;
}
