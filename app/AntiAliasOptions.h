#pragma once

#include <optional>

struct ViewerState;

// The anti-aliasing options of the orbicon command line (read by the option
// table, OrbiconOptionTable): --samples N averages N × N sub-pixel positions
// at every pixel, --edge-samples N takes as many at silhouettes and depth
// edges only (EdgeSamples) and keeps the plain sample elsewhere. Pictures,
// sequences and benchmarks draw the plain view without them; the window
// anti-aliases at edges at kWindowPerSide unless one is given (1 turns it off).
struct AntiAliasOptions {
    std::optional<int> perSide;     // --samples
    std::optional<int> edgePerSide; // --edge-samples

    static constexpr int kWindowPerSide = 3;
    // The state's anti-aliasing as asked for. `headless`: each paint draws
    // every sample (a picture or benchmark frame is the converged one).
    void applyTo(ViewerState& state, bool headless) const;
};
