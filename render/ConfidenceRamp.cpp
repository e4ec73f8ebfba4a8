/*
 * Blends a doubt between two of three fixed colours, and prints those colours as GLSL text so that
 * shader and legend agree.
 */
#include "ConfidenceRamp.h"

#include <algorithm>

namespace ConfidenceRamp {

Rgb colorOf(double doubt) {
    const double d = std::clamp(doubt, 0.0, 1.0);
    const Rgb& a = d < 0.5 ? kTrusted : kMiddle;
    const Rgb& b = d < 0.5 ? kMiddle : kDoubtful;
    // Stretches each half of the range to 0-1: a doubt of 0.75 gives 0.5, halfway from kMiddle to
    // kDoubtful.
    const float share = float(d < 0.5 ? 2.0 * d : 2.0 * d - 1.0);
    Rgb out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = a[i] + (b[i] - a[i]) * share;
    return out;
}

QString glslDefines() {
    const auto vec3 = [](const Rgb& c) {
        return QStringLiteral("vec3(%1, %2, %3)").arg(c[0]).arg(c[1]).arg(c[2]);
    };
    return QStringLiteral("#define CONFIDENCE_TRUSTED %1\n#define CONFIDENCE_MIDDLE %2\n"
                          "#define CONFIDENCE_DOUBTFUL %3\n")
        .arg(vec3(kTrusted), vec3(kMiddle), vec3(kDoubtful));
}

} // namespace ConfidenceRamp
