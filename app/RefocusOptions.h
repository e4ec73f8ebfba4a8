#pragma once

#include <optional>

struct ViewerState;

// The depth of field options of the orbicon command line (read by the option
// table, OrbiconOptionTable): --aperture A (the lens radius in scene units)
// turns it on, --focus D sets the sharp plane's distance from the eye (default
// the scene centre's), --aperture-samples N the eye positions averaged
// (default 32).
struct RefocusOptions {
    std::optional<double> aperture;
    std::optional<double> focus;
    int samples = 32;

    static constexpr double kMaximumAperture = 2.0;
    static constexpr int kMaximumSamples = 1024; // DepthOfField's, here without its GL
    // Turns the state's depth of field on with these settings when an aperture
    // is given. `converged`: each paint draws every sample (a headless picture).
    void applyTo(ViewerState& state, bool converged) const;
};
