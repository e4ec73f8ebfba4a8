#version 120
// Ray casting, fragment stage. The viewing ray through this fragment's point on
// the camera triangle is marched into the sphere. At each sample, every camera
// of the triangle looks up, through its hemisphere image, the surface it sees
// along the line through the sample; where a camera's surface point lies within
// epsilon of the sample the surface is found, cameras that disagree by more
// than errorThreshold are dropped, and the others' colours are blended with the
// fragment's barycentric weights.

uniform sampler2D DecalMap0; // colour images of the three cameras: units 0-2
uniform sampler2D DecalMap1;
uniform sampler2D DecalMap2;
uniform sampler2D DepthMap0; // depth maps: units 3-5
uniform sampler2D DepthMap1;
uniform sampler2D DepthMap2;
uniform mat3 CamToWorld0;
uniform mat3 CamToWorld1;
uniform mat3 CamToWorld2;
uniform vec4 backgroundColor;
uniform float earlyBackgroundTest;

varying vec3 colorOut;  // barycentric weights
varying vec3 oV0;       // camera positions
varying vec3 oV1;
varying vec3 oV2;
varying vec3 oCamPos;   // eye
varying vec4 oErrThreshEpsilStepInitial;

// Texture coordinates of sphere point s in a camera's hemisphere image; false
// when the camera does not see it (d.z >= 0).
bool project(mat3 camToWorld, vec3 s, out vec2 uv) {
    vec3 d = camToWorld * s;
    uv = d.xy / 2.0 / (1.0 - d.z) + 0.5;
    return d.z < 0.0;
}

float depthAt(mat3 camToWorld, sampler2D depthMap, vec3 s) {
    vec2 uv;
    return project(camToWorld, s, uv) ? texture2D(depthMap, uv).x : 1.0;
}

// One camera at one sample, worked in the camera's frame, where a rotation R
// (orthonormal) costs nothing per step: q = R (g − v) is the sample relative to
// the camera, rv = R v the camera's own direction. The line leaves the unit
// sphere at R s = rv + λ q/|q| with λ = −2 rv·q/|q|; the camera's surface point
// lies at the depth's fraction of λ, and its distance from the sample follows.
float cameraDepth(vec3 q, vec3 rv, sampler2D depthMap, out vec2 uv, out bool seen, out float dist) {
    vec3 qn = normalize(q);
    float lambda = max(-2.0 * dot(rv, qn), 0.0);
    vec3 d = rv + lambda * qn;
    uv = d.xy / 2.0 / (1.0 - d.z) + 0.5;
    seen = d.z < 0.0;
    float depth = seen ? texture2D(depthMap, uv).x : 1.0;
    dist = length(q - depth * lambda * qn);
    return depth;
}

void main() {
    float errorThreshold = oErrThreshEpsilStepInitial.x;
    float epsilon = oErrThreshEpsilStepInitial.y;
    float stepsize = oErrThreshEpsilStepInitial.z;
    float initialSkip = oErrThreshEpsilStepInitial.w;

    float breakTest = 0.0;
    float maxIterationsI = 1.0;
    float maxIterationsJ = (2.0 - initialSkip) / stepsize;
    if (maxIterationsJ > 200.0) {
        maxIterationsJ = 200.0;
        maxIterationsI = ((2.0 - initialSkip) / stepsize) / 200.0 + 1.0;
    }

    vec3 v = oV0 * colorOut.x + oV1 * colorOut.y + oV2 * colorOut.z;
    vec3 camPos = oCamPos;
    vec3 dir = v - camPos;
    vec3 dirN = normalize(dir);
    vec3 cameraWeights = colorOut;

    // Lines of sight that miss (or only touch) the sphere holding the object.
    float A = dot(dir, dir);
    float B = 2.0 * dot(camPos, dir);
    float C = dot(camPos, camPos) - 0.5;
    float S = max(B * B - 4.0 * A * C, 0.0);
    if (S <= 0.0) discard;

    vec4 color0 = backgroundColor;
    vec4 color1 = backgroundColor;
    vec4 color2 = backgroundColor;
    vec3 depthV = vec3(1.0);
    vec3 vecG = v;

    // Fine levels first ask whether all three cameras see background where the
    // line of sight leaves the unit sphere.
    if (earlyBackgroundTest > 0.0) {
        C = dot(camPos, camPos) - 1.0;
        S = max(B * B - 4.0 * A * C, 0.0);
        float t = (-B + sqrt(S)) / A / 2.0;
        vec3 vecS = camPos + t * dir;
        depthV = vec3(depthAt(CamToWorld0, DepthMap0, vecS), depthAt(CamToWorld1, DepthMap1, vecS),
                      depthAt(CamToWorld2, DepthMap2, vecS));
        if (all(greaterThanEqual(depthV, vec3(1.0 - epsilon)))) {
            breakTest = 1.0;
            vecG = vecS;
        }
    }

    float steps = 0.0; // march steps taken
    if (breakTest < 1.0) {
        vec3 start = v + initialSkip * dirN;
        vecG = start;
        // The march gives up 1.414213562 from its start: after this many steps.
        float lastStep = 1.414213562 / stepsize;
        // The sample in each camera's frame, moved by one step in that frame.
        vec3 rv0 = CamToWorld0 * oV0, rv1 = CamToWorld1 * oV1, rv2 = CamToWorld2 * oV2;
        vec3 q0 = CamToWorld0 * (start - oV0), q1 = CamToWorld1 * (start - oV1), q2 = CamToWorld2 * (start - oV2);
        vec3 qStep0 = CamToWorld0 * (stepsize * dirN), qStep1 = CamToWorld1 * (stepsize * dirN),
             qStep2 = CamToWorld2 * (stepsize * dirN);
        for (float i = 0.0; i < maxIterationsI; i += 1.0) {
            for (float j = 0.0; j < maxIterationsJ; j += 1.0) {
                vecG = vecG + stepsize * dirN;
                steps += 1.0;
                if (steps > lastStep) discard;

                vec2 uv0, uv1, uv2;
                bool seen0, seen1, seen2;
                vec3 dist;
                q0 += qStep0;
                q1 += qStep1;
                q2 += qStep2;
                depthV = vec3(cameraDepth(q0, rv0, DepthMap0, uv0, seen0, dist.x),
                              cameraDepth(q1, rv1, DepthMap1, uv1, seen1, dist.y),
                              cameraDepth(q2, rv2, DepthMap2, uv2, seen2, dist.z));
                if (min(dist.x, min(dist.y, dist.z)) < epsilon) {
                    // Drop the cameras that see another surface here.
                    vec3 weights = cameraWeights * vec3(lessThanEqual(dist, vec3(errorThreshold)));
                    float sum = weights.x + weights.y + weights.z;
                    // When every camera is dropped the sample is a miss and the march goes on.
                    if (sum > 0.0) {
                        cameraWeights = weights / sum;
                        // Colours are looked up only here, where the march ends.
                        color0 = weights.x > 0.0 && seen0 ? texture2D(DecalMap0, uv0) : backgroundColor;
                        color1 = weights.y > 0.0 && seen1 ? texture2D(DecalMap1, uv1) : backgroundColor;
                        color2 = weights.z > 0.0 && seen2 ? texture2D(DecalMap2, uv2) : backgroundColor;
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
    vec4 color = color0 * cameraWeights.x + color1 * cameraWeights.y + color2 * cameraWeights.z;

    vec4 p = gl_ModelViewProjectionMatrix * vec4(vecG, 1.0);
    p = p / p.w;
    float depth = (p.z + 1.0) / 2.0;
    float L = length(v - vecG);
    if (L > 1.707106781 || L < 0.292893219) depth = -1.0;

    float D = dot(depthV, cameraWeights);
    if (D >= 1.0 - epsilon || D <= 0.0 + epsilon) {
        color = backgroundColor;
        depth = 1.0;
    }
    gl_FragColor = color;
    gl_FragDepth = depth;
}
