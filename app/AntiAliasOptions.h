#pragma once

#include <optional>

struct ViewerState;

// The anti-aliasing option of the orbicon command line (read by the option
// table, OrbiconOptionTable): --samples N averages N × N sub-pixel positions a
// pixel. Pictures, sequences and benchmarks draw the plain view without it;
// the window anti-aliases at kWindowPerSide unless it is given (1 turns it off).
struct AntiAliasOptions {
    std::optional<int> perSide;

    static constexpr int kWindowPerSide = 3;
    // The state's anti-aliasing as asked for. `headless`: each paint draws
    // every sample (a picture or benchmark frame is the converged one).
    void applyTo(ViewerState& state, bool headless) const;
};
