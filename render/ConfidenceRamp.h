#pragma once

#include <QString>

#include <array>

// The colours of the confidence view: the doubt (0 trusted, 1 not; see the
// CONFIDENCE build of fp_prm_raycaster.glsl) goes linearly from kTrusted at 0
// through kMiddle at ½ to kDoubtful at 1. The shader and the legend both take
// them from here.
namespace ConfidenceRamp {
using Rgb = std::array<float, 3>;
inline constexpr Rgb kTrusted{0.10f, 0.70f, 0.30f};
inline constexpr Rgb kMiddle{0.95f, 0.85f, 0.15f};
inline constexpr Rgb kDoubtful{0.90f, 0.10f, 0.10f};

// The ramp's colour for a doubt (clamped to 0-1), as the shader mixes it.
Rgb colorOf(double doubt);
// The three colours as GLSL defines (CONFIDENCE_TRUSTED, _MIDDLE, _DOUBTFUL).
QString glslDefines();
} // namespace ConfidenceRamp
