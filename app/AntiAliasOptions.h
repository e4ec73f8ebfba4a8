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

    // 2 × 2 at edges: on the duck within 0.25 dB of 3 × 3 over all pixels, with
    // less crawl in a slow turn (1.103 against 1.117 the truth's changed
    // pixels) and 1.7× a plain frame's CPU time at 512² against 2.45×
    // (bench/antialias-cost).
    static constexpr int kWindowPerSide = 2;
    // The state's anti-aliasing as asked for. `headless`: each paint draws
    // every sample (a picture or benchmark frame is the converged one).
    void applyTo(ViewerState& state, bool headless) const;
};
