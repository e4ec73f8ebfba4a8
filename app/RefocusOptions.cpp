/*
 * Copies the depth of field options into the viewer's state; without an aperture the state stays
 * as it was, even when a focus was given.
 */
#include "RefocusOptions.h"

#include "QPrismoWidget.h"

static_assert(RefocusOptions::kMaximumSamples == DepthOfField::kMaximumSamples,
              "--aperture-samples takes what the depth of field draws");

void RefocusOptions::applyTo(ViewerState& state, bool converged) const {
    if (!aperture) return;
    RefocusSettings& dof = state.refocus;
    dof.enabled = true;
    dof.aperture = *aperture;
    if (focus) dof.focus = *focus;
    dof.sampleCount = samples;
    if (converged) dof.samplesPerPaint = samples;
}
