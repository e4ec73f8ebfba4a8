#pragma once

// The ray caster's benchmark variants, made from the production fragment program
// by replacing pieces of its text: the march as first written (world space, the
// distance test and the colour lookups at every step) to time against, and a
// variant that writes the march steps into the colour. Each piece to replace must
// stand in the production text exactly once, so a change there is caught here.

#include <QString>

#include <stdexcept>
#include <vector>

namespace raycastervariants {

// Replaces the text from the first `from` up to the end of the next `to` (just
// `from` when `to` is empty) by `replacement`.
struct Edit {
    const char* from;
    const char* to;
    const char* replacement;
};

inline QString apply(QString text, const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        const QString from = QLatin1String(edit.from), to = QLatin1String(edit.to);
        const int begin = int(text.indexOf(from));
        if (begin < 0 || text.indexOf(from, begin + 1) >= 0)
            throw std::runtime_error(
                "the ray caster's text does not hold this piece exactly once: " +
                std::string(edit.from));
        int end = begin + int(from.size());
        if (!to.isEmpty()) {
            const int last = int(text.indexOf(to, end));
            if (last < 0)
                throw std::runtime_error("the ray caster's text has no " + std::string(edit.to) +
                                         " after " + std::string(edit.from));
            end = last + int(to.size());
        }
        text.replace(begin, end - begin, QLatin1String(edit.replacement));
    }
    return text;
}

// The march as first written: per step, where the line from each camera through
// the sample leaves the unit sphere, in world space, with both images read there.
inline const std::vector<Edit>& literalMarch() {
    static const std::vector<Edit> edits{
        {"float cameraDepth(", "",
         R"(vec3 exitPoint(vec3 v, vec3 g) {
    vec3 d = normalize(g - v);
    float a = dot(d, d);
    float b = 2.0 * dot(v, d);
    float c = dot(v, v) - 1.0;
    float h = -b / (2.0 * a);
    float lambda = max(h + sqrt(h * h - c / a), 0.0);
    return v + lambda * d;
}

float cameraDepth()"},
        {"if (steps > lastStep) discard;", "", "if (length(start - vecG) > 1.414213562) discard;"},
        {"q0 += qStep0;", "dist.z));",
         R"(vec3 vecS0 = exitPoint(oV0, vecG);
                vec3 vecS1 = exitPoint(oV1, vecG);
                vec3 vecS2 = exitPoint(oV2, vecG);
                seen0 = project(CamToWorld0, vecS0, uv0);
                seen1 = project(CamToWorld1, vecS1, uv1);
                seen2 = project(CamToWorld2, vecS2, uv2);
                depthV = vec3(seen0 ? texture2D(DepthMap0, uv0).x : 1.0, seen1 ? texture2D(DepthMap1, uv1).x : 1.0,
                              seen2 ? texture2D(DepthMap2, uv2).x : 1.0);
                vec4 c0 = seen0 ? texture2D(DecalMap0, uv0) : backgroundColor;
                vec4 c1 = seen1 ? texture2D(DecalMap1, uv1) : backgroundColor;
                vec4 c2 = seen2 ? texture2D(DecalMap2, uv2) : backgroundColor;
                dist = vec3(length(vecG - (oV0 + depthV.x * (vecS0 - oV0))),
                            length(vecG - (oV1 + depthV.y * (vecS1 - oV1))),
                            length(vecG - (oV2 + depthV.z * (vecS2 - oV2))));)"},
        {"color0 = weights.x > 0.0 && seen0",
         "seen2 ? texture2D(DecalMap2, uv2) : backgroundColor;",
         R"(color0 = weights.x > 0.0 ? c0 : backgroundColor;
                        color1 = weights.y > 0.0 ? c1 : backgroundColor;
                        color2 = weights.z > 0.0 ? c2 : backgroundColor;)"},
    };
    return edits;
}

// Every fragment that reaches the march writes its step count / 1024 to red, with
// green 1 where the march found a surface and 0 where it gave up; blue 0, alpha 1.
inline const std::vector<Edit>& countSteps() {
    static const std::vector<Edit> edits{
        {"if (steps > lastStep) discard;", "",
         R"(if (steps > lastStep) {
                    gl_FragColor = vec4(steps / 1024.0, 0.0, 0.0, 1.0);
                    gl_FragDepth = 0.5;
                    return;
                })"},
        {"gl_FragDepth = depth;", "",
         "gl_FragDepth = depth;\n    gl_FragColor = vec4(steps / 1024.0, 1.0, 0.0, 1.0);"},
    };
    return edits;
}

} // namespace raycastervariants
