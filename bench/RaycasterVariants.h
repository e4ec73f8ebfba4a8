#pragma once

// The ray caster's benchmark variants, made from the production fragment program
// by replacing pieces of its text: the march as first written (a fixed step,
// world space, the distance test and the colour lookups at every step) to time
// against, and variants that write the march steps into the colour. Each piece to replace must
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

// The march as first written: a fixed step, per step where the line from each
// camera through the sample leaves the unit sphere, in world space, with both
// images read there, a surface met within epsilon of a camera's surface point,
// and, on fine levels, the background test at the far side of the sphere.
inline const std::vector<Edit>& literalMarch() {
    static const std::vector<Edit> edits{
        {"    vec4 color0 = backgroundColor;\n", "vecG = start + marchEnd * dirN;\n    }",
         R"(    float A = dot(dir, dir);
    float B = 2.0 * dot(camPos, dir);
    float C, S;
    float breakTest = 0.0;
    float maxIterationsI = 1.0;
    float maxIterationsJ = (2.0 - initialSkip) / stepsize;
    if (maxIterationsJ > 200.0) {
        maxIterationsJ = 200.0;
        maxIterationsI = ((2.0 - initialSkip) / stepsize) / 200.0 + 1.0;
    }
    vec4 color0 = backgroundColor, color1 = backgroundColor, color2 = backgroundColor;
    vec3 depthV = vec3(1.0);
    vec3 vecG = v;
    bool seen0, seen1, seen2;
    vec2 uv0, uv1, uv2;
    if (earlyBackgroundTest > 0.0) {
        C = dot(camPos, camPos) - 1.0;
        S = max(B * B - 4.0 * A * C, 0.0);
        vec3 vecS = camPos + (-B + sqrt(S)) / A / 2.0 * dir;
        uv0 = uvOf(CamToWorld0, vecS, seen0);
        uv1 = uvOf(CamToWorld1, vecS, seen1);
        uv2 = uvOf(CamToWorld2, vecS, seen2);
        depthV = vec3(seen0 ? textureLod(DepthMap0, uv0, 0.0).x : 1.0, seen1 ? textureLod(DepthMap1, uv1, 0.0).x : 1.0,
                      seen2 ? textureLod(DepthMap2, uv2, 0.0).x : 1.0);
        if (all(greaterThanEqual(depthV, vec3(1.0 - epsilon)))) {
            breakTest = 1.0;
            vecG = vecS;
        }
    }
    float steps = 0.0;
    if (breakTest < 1.0) {
        vec3 start = v + initialSkip * dirN;
        vecG = start;
        for (float i = 0.0; i < maxIterationsI; i += 1.0) {
            for (float j = 0.0; j < maxIterationsJ; j += 1.0) {
                vecG = vecG + stepsize * dirN;
                steps += 1.0;
                if (length(start - vecG) > 1.414213562) discard;
                vec3 vecS0 = exitPoint(oV0, vecG), vecS1 = exitPoint(oV1, vecG), vecS2 = exitPoint(oV2, vecG);
                uv0 = uvOf(CamToWorld0, vecS0, seen0);
                uv1 = uvOf(CamToWorld1, vecS1, seen1);
                uv2 = uvOf(CamToWorld2, vecS2, seen2);
                depthV = vec3(seen0 ? textureLod(DepthMap0, uv0, 0.0).x : 1.0, seen1 ? textureLod(DepthMap1, uv1, 0.0).x : 1.0,
                              seen2 ? textureLod(DepthMap2, uv2, 0.0).x : 1.0);
                vec4 c0 = seen0 ? textureLod(DecalMap0, uv0, 0.0) : backgroundColor;
                vec4 c1 = seen1 ? textureLod(DecalMap1, uv1, 0.0) : backgroundColor;
                vec4 c2 = seen2 ? textureLod(DecalMap2, uv2, 0.0) : backgroundColor;
                vec3 dist = vec3(length(vecG - (oV0 + depthV.x * (vecS0 - oV0))),
                                 length(vecG - (oV1 + depthV.y * (vecS1 - oV1))),
                                 length(vecG - (oV2 + depthV.z * (vecS2 - oV2))));
                if (min(dist.x, min(dist.y, dist.z)) < epsilon) {
                    vec3 weights = cameraWeights * vec3(lessThanEqual(dist, vec3(errorThreshold)));
                    float sum = weights.x + weights.y + weights.z;
                    if (sum > 0.0) {
                        cameraWeights = weights / sum;
                        color0 = weights.x > 0.0 ? c0 : backgroundColor;
                        color1 = weights.y > 0.0 ? c1 : backgroundColor;
                        color2 = weights.z > 0.0 ? c2 : backgroundColor;
                        breakTest = 1.0;
                        break;
                    }
                }
            }
            if (breakTest >= 1.0) break;
        }
    }
    if (breakTest < 1.0) {
        color0 = backgroundColor;
        color1 = backgroundColor;
        color2 = backgroundColor;
    }
    // The shipped program's depth and background tests follow.
)"},
        {"void main() {", "", R"(vec2 uvOf(mat3 camToWorld, vec3 s, out bool seen) {
    vec3 d = camToWorld * s;
    seen = d.z < 0.0;
    return d.xy / 2.0 / (1.0 - d.z) + 0.5;
}

vec3 exitPoint(vec3 v, vec3 g) {
    vec3 d = normalize(g - v);
    float a = dot(d, d);
    float b = 2.0 * dot(v, d);
    float c = dot(v, v) - 1.0;
    float h = -b / (2.0 * a);
    float lambda = max(h + sqrt(h * h - c / a), 0.0);
    return v + lambda * d;
}

void main() {)"},
    };
    return edits;
}

// What a step-counting variant writes where the march gives up, its rounds
// counted in STEPS.
#define RAYCASTER_COUNTED_GIVE_UP(STEPS)                                                           \
    " {\n        gl_FragColor = vec4(" STEPS " / 1024.0, 0.0, 0.0, 1.0);\n"                        \
    "        gl_FragDepth = 0.5;\n        return;\n    }"

// What a step-counting variant writes where the march ends, its rounds counted
// in STEPS.
#define RAYCASTER_COUNTED_END(STEPS)                                                               \
    "gl_FragDepth = depth;\n    gl_FragColor = vec4(" STEPS " / 1024.0, 1.0, 0.0, 1.0);"

// Every fragment that reaches the march writes its rounds of three depth lookups
// / 1024 to red, with green 1 where the march found a surface (or the far side
// of the sphere) and 0 where it gave up; blue 0, alpha 1.
inline const std::vector<Edit>& countSteps() {
    static const std::vector<Edit> edits{
        {"if (!reachesFarSide || m.t < marchEnd) discard;", "",
         "if (!reachesFarSide || m.t < marchEnd)" RAYCASTER_COUNTED_GIVE_UP("m.steps")},
        {"gl_FragDepth = depth;", "", RAYCASTER_COUNTED_END("m.steps")},
    };
    return edits;
}

// The literal march with its steps counted the same way.
inline const std::vector<Edit>& countLiteralSteps() {
    static const std::vector<Edit> edits = [] {
        std::vector<Edit> all = literalMarch();
        all.push_back(
            {"if (length(start - vecG) > 1.414213562) discard;", "",
             "if (length(start - vecG) > 1.414213562)" RAYCASTER_COUNTED_GIVE_UP("steps")});
        all.push_back({"gl_FragDepth = depth;", "", RAYCASTER_COUNTED_END("steps")});
        return all;
    }();
    return edits;
}

// The single-draw build for cameras in several arrays, every lookup taken from
// the first array: the same picture wherever a level's cameras all lie in it, so
// the time against the shipped build is what picking each corner's array costs.
inline const std::vector<Edit>& firstArrayOnly() {
    static const std::vector<Edit> edits{{"#define PAGE_LOOKUP(maps, count) \\\n",
                                          "PAGE_CASE(maps, count, 7)",
                                          "#define PAGE_LOOKUP(maps, count)"}};
    return edits;
}

} // namespace raycastervariants
