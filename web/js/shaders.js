// The ray caster's programs in GLSL ES 3.00: the desktop's single-draw build
// of vp_prm_raycast / fp_prm_raycaster (render/shaders/) for cameras in one
// array, with the same march: the level's triangle found by walking its
// edges, crossing then bisection and a secant step, empty space skipped with
// the depth maps' nearest-depth mip chains. What differs is only what WebGL
// needs: uniforms for the fixed-function matrix, one depth map a layer (no
// channel pairs), `out` for the fragment colour. Keep the two in step.

export const vertexSource = `#version 300 es
// A corner of the shell around the ball that holds the object.
uniform mat4 ModelViewProj;
uniform vec3 camPos;
uniform float errorThreshold;
uniform float epsilon;
uniform float stepsize;
uniform float initialSkip;
in vec3 v0;
out vec3 oCamPos;
out vec4 oErrThreshEpsilStepInitial;
out vec3 oShellPoint;
void main() {
    gl_Position = ModelViewProj * vec4(v0, 1.0);
    oCamPos = camPos;
    oErrThreshEpsilStepInitial = vec4(errorThreshold, epsilon, stepsize, initialSkip);
    oShellPoint = v0;
}
`;

export const fragmentSource = `#version 300 es
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp sampler2DArray;

uniform sampler2DArray DecalMaps; // colour images, a camera a layer
uniform sampler2DArray DepthMaps; // depth maps with their nearest-depth mip chains
uniform sampler2D CameraTable;    // row c: rotation columns (texels 0-2), position and layer (3)
uniform sampler2D LevelTriangles; // triangle t in texels 2t, 2t + 1: cameras, neighbours
uniform sampler2D LevelSeeds;     // longitude × colatitude: a triangle near that direction
uniform mat4 ModelViewProj;
uniform vec4 backgroundColor;

in vec3 oCamPos;
in vec4 oErrThreshEpsilStepInitial;
in vec3 oShellPoint;
out vec4 fragColor;

vec3 colorOut; // barycentric weights
vec3 oV0;
vec3 oV1;
vec3 oV2;
vec3 oLayers;
mat3 CamToWorld0;
mat3 CamToWorld1;
mat3 CamToWorld2;

const int kWalkSteps = 16;

vec4 trianglePart(int t, int part) {
    return texelFetch(LevelTriangles, ivec2(2 * (t % 2048) + part, t / 2048), 0);
}

vec4 cameraPart(float camera, int part) {
    return texelFetch(CameraTable, ivec2(part, int(camera)), 0);
}

bool findTriangle(vec3 eye, vec3 dir) {
    float b = dot(eye, dir), c = dot(eye, eye) - 1.0, d = b * b - c;
    if (d <= 0.0) return false;
    vec3 s = normalize(eye + (-b - sqrt(d)) * dir);
    vec2 seedSize = vec2(textureSize(LevelSeeds, 0));
    ivec2 cell = ivec2(min(vec2((atan(s.y, s.x) + 3.14159265) / 6.28318531, acos(clamp(s.z, -1.0, 1.0)) / 3.14159265) * seedSize,
                           seedSize - 1.0));
    int t = int(texelFetch(LevelSeeds, cell, 0).r);
    for (int i = 0; i < kWalkSteps; ++i) {
        vec3 cameras = trianglePart(t, 0).xyz;
        vec4 p0 = cameraPart(cameras.x, 3), p1 = cameraPart(cameras.y, 3), p2 = cameraPart(cameras.z, 3);
        vec3 a0 = p0.xyz - eye, a1 = p1.xyz - eye, a2 = p2.xyz - eye;
        vec3 w = vec3(dot(dir, cross(a2, a1)), dot(dir, cross(a0, a2)), dot(dir, cross(a1, a0)));
        float sum = w.x + w.y + w.z;
        if (sum <= 0.0) return false;
        float least = min(w.x, min(w.y, w.z));
        if (least >= -1e-6 * sum) {
            colorOut = max(w, vec3(0.0)) / sum;
            oV0 = p0.xyz;
            oV1 = p1.xyz;
            oV2 = p2.xyz;
            oLayers = vec3(p0.w, p1.w, p2.w);
            CamToWorld0 = mat3(cameraPart(cameras.x, 0).xyz, cameraPart(cameras.x, 1).xyz, cameraPart(cameras.x, 2).xyz);
            CamToWorld1 = mat3(cameraPart(cameras.y, 0).xyz, cameraPart(cameras.y, 1).xyz, cameraPart(cameras.y, 2).xyz);
            CamToWorld2 = mat3(cameraPart(cameras.z, 0).xyz, cameraPart(cameras.z, 1).xyz, cameraPart(cameras.z, 2).xyz);
            return true;
        }
        vec3 across = trianglePart(t, 1).xyz;
        t = int(least == w.x ? across.x : least == w.y ? across.y : across.z);
        if (t < 0) return false;
    }
    return false;
}

struct View {
    vec2 uv;
    bool seen;
    float fraction;
    float lambda2;
};

View viewOf(vec3 q, vec3 rv) {
    View w;
    float qq = dot(q, q);
    float k = max(-2.0 * dot(rv, q), 0.0) / qq;
    vec3 d = rv + k * q;
    w.uv = d.xy * (0.5 / (1.0 - d.z)) + 0.5;
    w.seen = d.z < 0.0;
    w.fraction = 1.0 / max(k, 1e-6);
    w.lambda2 = k * k * qq;
    return w;
}

float depthAt(float layer, vec2 uv, float level) {
    return textureLod(DepthMaps, vec3(uv, layer), level).r;
}

float depthOf(View w, float layer) {
    return w.seen ? depthAt(layer, w.uv, 0.0) : 1.0;
}

vec4 roundLookup(View a, View b, bool coarse, float layer, float texels, float lastLevel, float margin,
                 out float f) {
    vec2 extent = abs(b.uv - a.uv) * texels;
    float level = coarse ? clamp(ceil(log2(max(max(extent.x, extent.y), 1.0))), 1.0, lastLevel) : 0.0;
    vec2 uv = coarse ? 0.5 * (a.uv + b.uv) : b.uv;
    float depth = b.seen ? depthAt(layer, uv, level) : 1.0;
    f = b.fraction - depth;
    float deepest = max(a.fraction, b.fraction);
    bool empty = a.seen == b.seen && (!b.seen || deepest + 0.5 / 255.0 < depth);
    bool clear = a.seen && b.seen && deepest + margin < depth;
    bool surface = depth < 1.0;
    bool reaches = !empty && surface && min(a.fraction, b.fraction) < depth + margin;
    return vec4(bvec4(empty, clear && surface, clear && !surface, reaches));
}

bool keptAt(vec3 gap, vec3 lambda2, vec3 weightsIn, float errorThreshold, float epsilon, out vec3 weights) {
    vec3 dist2 = gap * gap * lambda2;
    weights = weightsIn * vec3(lessThanEqual(dist2, vec3(errorThreshold * errorThreshold)));
    float sum = weights.x + weights.y + weights.z;
    weights /= max(sum, 1e-12);
    return min(dist2.x, min(dist2.y, dist2.z)) < epsilon * epsilon && sum > 0.0;
}

float fineStep(View a0, View a1, View a2, View b0, View b1, View b2, vec3 texels, float len,
               float minStep, float maxStep) {
    vec2 d0 = (b0.uv - a0.uv) * texels.x, d1 = (b1.uv - a1.uv) * texels.y, d2 = (b2.uv - a2.uv) * texels.z;
    float moved2 = max(max(dot(d0, d0), dot(d1, d1)), max(dot(d2, d2), 1e-12));
    return clamp(0.7 * max(len, 1e-6) * inversesqrt(moved2), minStep, maxStep);
}

void main() {
    float errorThreshold = oErrThreshEpsilStepInitial.x;
    float epsilon = oErrThreshEpsilStepInitial.y;
    float stepsize = oErrThreshEpsilStepInitial.z;
    float initialSkip = oErrThreshEpsilStepInitial.w;
    if (!findTriangle(oCamPos, normalize(oShellPoint - oCamPos))) discard;

    vec3 v = oV0 * colorOut.x + oV1 * colorOut.y + oV2 * colorOut.z;
    vec3 camPos = oCamPos;
    vec3 dir = v - camPos;
    vec3 dirN = normalize(dir);
    vec3 cameraWeights = colorOut;

    float A = dot(dir, dir);
    float B = 2.0 * dot(camPos, dir);
    float C = dot(camPos, camPos) - 0.5;
    float S = max(B * B - 4.0 * A * C, 0.0);
    if (S <= 0.0) discard;

    vec4 color0 = backgroundColor;
    vec4 color1 = backgroundColor;
    vec4 color2 = backgroundColor;
    vec3 depthV = vec3(1.0);
    bool found = false;
    vec2 hitUv0, hitUv1, hitUv2;
    bvec3 hitSeen = bvec3(false);

    vec3 start = v + initialSkip * dirN;
    float bs = dot(start, dirN);
    float farExit = -bs + sqrt(max(bs * bs - dot(start, start) + 1.0, 0.0));
    bool reachesFarSide = farExit <= 1.414213562;
    float ballHalf = sqrt(max(bs * bs - dot(start, start) + 0.5, 0.0));
    float marchEnd = min(-bs + ballHalf, 1.414213562);

    vec3 rv0 = CamToWorld0 * oV0, rv1 = CamToWorld1 * oV1, rv2 = CamToWorld2 * oV2;
    vec3 q00 = CamToWorld0 * (start - oV0), q01 = CamToWorld1 * (start - oV1),
         q02 = CamToWorld2 * (start - oV2);
    vec3 qd0 = CamToWorld0 * dirN, qd1 = CamToWorld1 * dirN, qd2 = CamToWorld2 * dirN;
    ivec3 size = textureSize(DepthMaps, 0);
    float side = float(max(size.x, size.y));
    vec3 texels = vec3(side);
    vec3 lastLevel = floor(log2(texels));
    float minStep = stepsize, maxStep = 4.0 * stepsize;

    float t = 0.0;
    View w0 = viewOf(q00, rv0), w1 = viewOf(q01, rv1), w2 = viewOf(q02, rv2);
    vec3 f = vec3(-1.0);
    float fine = minStep;
    float len = 4.0 * maxStep;
    float coolDown = 0.0;
    float steps = 0.0;
    vec3 vecG = start;
    for (int attempt = 0; attempt < 6 && !found; ++attempt) {
        bool flipped = false;
        float t1 = t;
        View e0, e1, e2;
        vec3 fe;
        for (int i = 0; i < 320; ++i) {
            if (t >= marchEnd) break;
            steps += 1.0;
            t1 = min(t + len, marchEnd);
            bool coarse = t1 - t > fine * 1.001;
            e0 = viewOf(q00 + t1 * qd0, rv0);
            e1 = viewOf(q01 + t1 * qd1, rv1);
            e2 = viewOf(q02 + t1 * qd2, rv2);
            float fe0, fe1, fe2;
            vec4 say0 = roundLookup(w0, e0, coarse, oLayers.x, texels.x, lastLevel.x, epsilon, fe0);
            vec4 say1 = roundLookup(w1, e1, coarse, oLayers.y, texels.y, lastLevel.y, epsilon, fe1);
            vec4 say2 = roundLookup(w2, e2, coarse, oLayers.z, texels.z, lastLevel.z, epsilon, fe2);
            fe = vec3(fe0, fe1, fe2);
            vec4 every = say0 * say1 * say2, some = max(say0, max(say1, say2));
            bool passed = every.x > 0.5 || some.y > 0.5 || (some.z > 0.5 && some.w < 0.5);
            if (coarse && !passed) {
                len = max(0.5 * len, fine);
                coolDown = 4.0;
                continue;
            }
            if (coarse) {
                fe = mix(vec3(1.0), vec3(-1.0), vec3(lessThan(fe, vec3(0.0))));
            } else {
                vec3 gap2 = fe * fe * vec3(e0.lambda2, e1.lambda2, e2.lambda2);
                flipped = any(bvec3(vec3(lessThan(f, vec3(0.0))) * vec3(greaterThanEqual(fe, vec3(0.0))))) ||
                          min(gap2.x, min(gap2.y, gap2.z)) < epsilon * epsilon;
                if (flipped) break;
            }
            fine = fineStep(w0, w1, w2, e0, e1, e2, texels, t1 - t, minStep, maxStep);
            len = coarse ? 2.0 * (t1 - t) : (coolDown > 0.0 ? fine : 2.0 * fine);
            coolDown -= 1.0;
            t = t1;
            w0 = e0;
            w1 = e1;
            w2 = e2;
            f = fe;
        }
        if (!flipped) break;

        bvec3 crossing = bvec3(vec3(lessThan(f, vec3(0.0))) * vec3(greaterThanEqual(fe, vec3(0.0))));
        float a = t, b = t1;
        vec3 fa = f, fb = fe;
        steps += 4.0;
        for (int k = 0; k < 3; ++k) {
            float m = 0.5 * (a + b);
            View m0 = viewOf(q00 + m * qd0, rv0), m1 = viewOf(q01 + m * qd1, rv1),
                 m2 = viewOf(q02 + m * qd2, rv2);
            vec3 fm = vec3(m0.fraction - depthOf(m0, oLayers.x), m1.fraction - depthOf(m1, oLayers.y),
                           m2.fraction - depthOf(m2, oLayers.z));
            if (any(bvec3(vec3(crossing) * vec3(greaterThanEqual(fm, vec3(0.0)))))) {
                b = m;
                fb = fm;
            } else {
                a = m;
                fa = fm;
            }
        }
        vec3 share = clamp(-fa / max(fb - fa, vec3(1e-6)), 0.0, 1.0);
        vec3 hitT = mix(vec3(2.0 * marchEnd), a + (b - a) * share,
                        vec3(crossing) * vec3(lessThan(fa, vec3(0.0))));
        float h = min(b, min(hitT.x, min(hitT.y, hitT.z)));
        if (!any(crossing)) {
            vec3 gapB2 = fb * fb * vec3(e0.lambda2, e1.lambda2, e2.lambda2);
            vec3 near = vec3(lessThan(gapB2, vec3(epsilon * epsilon))) * vec3(lessThan(fb, vec3(0.0))) *
                        vec3(greaterThan(fb - fa, vec3(1e-6)));
            vec3 ahead = mix(vec3(fine), min((b - a) * -fb / max(fb - fa, vec3(1e-6)), fine), near);
            h = b + (any(greaterThan(near, vec3(0.5))) ? min(ahead.x, min(ahead.y, ahead.z)) : 0.0);
        }
        View h0 = viewOf(q00 + h * qd0, rv0), h1 = viewOf(q01 + h * qd1, rv1),
             h2 = viewOf(q02 + h * qd2, rv2);
        vec3 hd = vec3(depthOf(h0, oLayers.x), depthOf(h1, oLayers.y), depthOf(h2, oLayers.z));
        vec3 weights;
        bool hit = keptAt(vec3(h0.fraction, h1.fraction, h2.fraction) - hd, vec3(h0.lambda2, h1.lambda2, h2.lambda2),
                          cameraWeights, errorThreshold, epsilon, weights);
        float blended = dot(hd, weights);
        if (!any(crossing) && !(hit && blended > epsilon && blended < 1.0 - epsilon)) {
            bool stepped = h > b;
            h = b;
            h0 = e0;
            h1 = e1;
            h2 = e2;
            hd = vec3(e0.fraction, e1.fraction, e2.fraction) - fb;
            hit = !stepped && keptAt(fb, vec3(e0.lambda2, e1.lambda2, e2.lambda2), cameraWeights, errorThreshold, epsilon, weights);
        }
        if (hit) {
            cameraWeights = weights;
            depthV = hd;
            vecG = start + h * dirN;
            hitUv0 = h0.uv;
            hitUv1 = h1.uv;
            hitUv2 = h2.uv;
            hitSeen = bvec3(weights.x > 0.0 && h0.seen, weights.y > 0.0 && h1.seen, weights.z > 0.0 && h2.seen);
            found = true;
        } else {
            t = b;
            w0 = viewOf(q00 + b * qd0, rv0);
            w1 = viewOf(q01 + b * qd1, rv1);
            w2 = viewOf(q02 + b * qd2, rv2);
            f = fb;
            len = fine;
        }
    }

    if (found) {
        color0 = hitSeen.x ? textureLod(DecalMaps, vec3(hitUv0, oLayers.x), 0.0) : backgroundColor;
        color1 = hitSeen.y ? textureLod(DecalMaps, vec3(hitUv1, oLayers.y), 0.0) : backgroundColor;
        color2 = hitSeen.z ? textureLod(DecalMaps, vec3(hitUv2, oLayers.z), 0.0) : backgroundColor;
    }
    if (!found) {
        if (!reachesFarSide || t < marchEnd) discard;
        vecG = start + marchEnd * dirN;
    }
    vec4 color = color0 * cameraWeights.x + color1 * cameraWeights.y + color2 * cameraWeights.z;

    vec4 p = ModelViewProj * vec4(vecG, 1.0);
    p = p / p.w;
    float depth = (p.z + 1.0) / 2.0;
    float L = length(v - vecG);
    if (L > 1.707106781 || L < 0.292893219) depth = -1.0;

    float D = dot(depthV, cameraWeights);
    if (D >= 1.0 - epsilon || D <= 0.0 + epsilon) {
        color = backgroundColor;
        depth = 1.0;
    }
    fragColor = color;
    gl_FragDepth = clamp(depth, 0.0, 1.0);
}
`;
