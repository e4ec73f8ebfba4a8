#version 130
// Ray casting, fragment stage. GLSL 1.30 (compatibility profile): textureLod
// and textureSize reach the depth maps' mip levels, which GLSL 1.20 does not
// offer in fragment programs; the fixed-function inputs (gl_ModelViewProjection-
// Matrix, gl_FragColor, gl_FragDepth) are still available in 1.30. The build
// for cameras in several arrays needs no more (see PAGES below), nor does the
// single-draw build, whose search for the level's triangle reads its tables
// with texelFetch (integer texel addresses, also new in 1.30).
//
// The viewing ray through this fragment's point on the camera triangle is
// marched into the sphere. Each camera of the triangle stores, per direction,
// the fraction of the way from the camera to the unit sphere at which it sees a
// surface. A sample of the ray lies in front of a camera's surface while its own
// fraction along that camera's line is below the stored one; the surface is
// where that sign flips. The march finds the flip and refines it by bisection
// and a secant step. A sample that comes within epsilon of a camera's surface
// without a flip is moved on by a secant step to where that camera would flip;
// where no surface is met there, the ray only passed by an edge and the march
// goes on. The cameras that disagree by more than errorThreshold are dropped,
// and the others' colours blended with the fragment's barycentric weights.
//
// Empty space is skipped with the depth maps' mip chains: level L ≥ 1 holds, per
// texel, the nearest depth over the texels below it and their neighbours, so one
// lookup bounds what a camera can see over a footprint. A sample in front of the
// surface that a camera sees is free space, and a camera's fraction along a
// straight line has no maximum inside a stretch; so one camera's word is enough.
// A stretch is passed whole when one camera sees it whole and its fractions stay
// below that camera's bound by epsilon, where the bound is a surface; or where
// the bound is background, unless another camera's bound lies within epsilon of
// the stretch (cameras disagree most at silhouettes, and a surface that only one
// of them sees is kept); or when every camera bounds it empty or sees it outside
// its hemisphere. Stretches grow while they come out empty. After a pass, only
// the cameras whose bound puts the stretch's end in front of them may flip on
// the next step: the others may be in the shadow of a nearer surface there.
//
// Settings: epsilon is the distance within which a camera's surface counts as
// met (and the margin of the background tests); stepsize bounds the fine step,
// which follows the depth maps' texel footprint along the ray, to between
// stepsize and 4 · stepsize; initialSkip is where the march starts.

//
// Built with SINGLE_DRAW, a whole level is one draw of a shell around the ball
// that holds the object, so that each pixel is shaded once whatever the level's
// triangle count, and the fragment finds the level's triangle that its eye ray
// meets (see findTriangle). That needs texelFetch, which GLSL 1.30 has: the
// cameras, the level's triangles and its start map are tables in textures. The
// images are layers of array textures: camera k of the triangle is layer
// oLayers[k] of the colour arrays on units k, and its rotation is CamToWorld<k>.
// Depth maps go two to a layer, one a channel: camera k's is channel
// oDepthChannels[k] (0 red, 1 green) of layer oDepthLayers[k] of the depth
// arrays on units 3 + k, picked by arithmetic. Maps are passed to the functions
// below as MAP_ARG(name): the sampler, and in this build its layer and channel.

#ifdef SINGLE_DRAW
#ifdef PAGES
// Built with PAGES too, the set's colour images fill that many arrays, and its
// depth maps DEPTH_PAGES (half as many, rounded up): colour page p on unit p,
// depth page q on unit PAGES + q, and camera k of the triangle is in colour
// page oPages[k] and depth page oDepthPages[k]. A lookup in more than one page
// picks its page by branches that index the sampler arrays with constants only,
// which GLSL 1.30 allows. Indexing them by the page itself would need GLSL 4.00
// and an index that is dynamically uniform (the same for every fragment of the
// draw), which a per-triangle page is not: the result would be undefined. The
// branches may go different ways for neighbouring fragments of different
// triangles; every lookup in them is textureLod, whose level is explicit, so
// that is allowed too. On llvmpipe the branches cost a third to a half more per
// lookup, even with both arms on the same array: the depth maps of up to twice
// an array's layers of cameras share one array, and their lookups, three a
// round of the march, pick no page; only the three colour lookups at the hit do.
uniform sampler2DArray DecalPages[PAGES];
uniform sampler2DArray DepthPages[DEPTH_PAGES];
ivec3 oPages;
#ifdef FIRST_PAGE
// Built for a level whose cameras all lie in the first array: nothing to pick.
#define PAGE_LOOKUP(maps, count) return textureLod(maps[0], at, level);
#else
#define PAGE_CASE(maps, count, p) \
    if (count > p && page == p) return textureLod(maps[p % count], at, level);
#define PAGE_LOOKUP(maps, count) \
    PAGE_CASE(maps, count, 1) PAGE_CASE(maps, count, 2) PAGE_CASE(maps, count, 3) \
    PAGE_CASE(maps, count, 4) PAGE_CASE(maps, count, 5) PAGE_CASE(maps, count, 6) \
    PAGE_CASE(maps, count, 7) return textureLod(maps[0], at, level);
#endif
vec4 decalPage(int page, vec3 at, float level) { PAGE_LOOKUP(DecalPages, PAGES) }
#if DEPTH_PAGES > 1
ivec3 oDepthPages;
vec4 depthPage(int page, vec3 at, float level) { PAGE_LOOKUP(DepthPages, DEPTH_PAGES) }
#endif
#else
uniform sampler2DArray DecalMap0; // colour images: units 0-2
uniform sampler2DArray DecalMap1;
uniform sampler2DArray DecalMap2;
uniform sampler2DArray DepthMap0; // depth maps with their nearest-depth mip chains: units 3-5
uniform sampler2DArray DepthMap1;
uniform sampler2DArray DepthMap2;
#endif
// The triangle's cameras, as findTriangle sets them.
vec3 oLayers;
vec3 oDepthLayers;
vec3 oDepthChannels; // 0: red, 1: green
mat3 CamToWorld0;
mat3 CamToWorld1;
mat3 CamToWorld2;
#define DecalMap0Layer oLayers.x
#define DecalMap1Layer oLayers.y
#define DecalMap2Layer oLayers.z
#define DepthMap0Layer oDepthLayers.x
#define DepthMap1Layer oDepthLayers.y
#define DepthMap2Layer oDepthLayers.z
#define DepthMap0Channel oDepthChannels.x
#define DepthMap1Channel oDepthChannels.y
#define DepthMap2Channel oDepthChannels.z
// A camera's depth from the pair of its layer.
float channelOf(vec4 pair, float channel) {
    return mix(pair.r, pair.g, channel);
}
#ifdef PAGES
#define DecalMap0Page oPages.x
#define DecalMap1Page oPages.y
#define DecalMap2Page oPages.z
#define colorAt(map, uv) decalPage(map##Page, vec3(uv, map##Layer), 0.0)
#define depthSize(map) textureSize(DepthPages[0], 0).xy
#if DEPTH_PAGES > 1
#define DepthMap0Page oDepthPages.x
#define DepthMap1Page oDepthPages.y
#define DepthMap2Page oDepthPages.z
#define MAP_PARAM(map) int map##Page, float map##Layer, float map##Channel
#define MAP_ARG(map) map##Page, map##Layer, map##Channel
#define depthAt(map, uv, level) \
    channelOf(depthPage(map##Page, vec3(uv, map##Layer), level), map##Channel)
#else
#define MAP_PARAM(map) float map##Layer, float map##Channel
#define MAP_ARG(map) map##Layer, map##Channel
#define depthAt(map, uv, level) \
    channelOf(textureLod(DepthPages[0], vec3(uv, map##Layer), level), map##Channel)
#endif
#else
#define MAP_PARAM(map) sampler2DArray map, float map##Layer, float map##Channel
#define MAP_ARG(map) map, map##Layer, map##Channel
#define colorAt(map, uv) textureLod(map, vec3(uv, map##Layer), 0.0)
#define depthAt(map, uv, level) channelOf(textureLod(map, vec3(uv, map##Layer), level), map##Channel)
#define depthSize(map) textureSize(map, 0).xy
#endif
#else
uniform sampler2D DecalMap0; // colour images of the three cameras: units 0-2
uniform sampler2D DecalMap1;
uniform sampler2D DecalMap2;
uniform sampler2D DepthMap0; // depth maps with their nearest-depth mip chains: units 3-5
uniform sampler2D DepthMap1;
uniform sampler2D DepthMap2;
uniform mat3 CamToWorld0;
uniform mat3 CamToWorld1;
uniform mat3 CamToWorld2;
#define MAP_PARAM(map) sampler2D map
#define MAP_ARG(map) map
#define colorAt(map, uv) textureLod(map, uv, 0.0)
#define depthAt(map, uv, level) textureLod(map, uv, level).x
#define depthSize(map) textureSize(map, 0)
#endif
uniform vec4 backgroundColor;
uniform float earlyBackgroundTest; // kept for the parameter document; the skipping is exact

varying vec3 oCamPos;   // eye
varying vec4 oErrThreshEpsilStepInitial;
#ifdef SINGLE_DRAW
vec3 colorOut; // barycentric weights
vec3 oV0;      // camera positions
vec3 oV1;
vec3 oV2;

varying vec3 oShellPoint; // the point of the shell that the eye ray goes through
// Camera c in row c: its rotation's columns (texels 0-2, xyz), its colour array
// (texel 0, w) and its place, two cameras a layer, in its depth array (texel 1,
// w), its position and layer in the colour arrays (3).
uniform sampler2D CameraTable;
// Triangle t in texels 2t and 2t + 1 (2048 triangles a row): its cameras, and
// the triangles across the edges facing them (−1: none drawn).
uniform sampler2D LevelTriangles;
// Longitude × colatitude on the unit sphere: a triangle near that direction.
uniform sampler2D LevelSeeds;

// Steps of the walk, at most. The start map's cells (a third of a degree at the
// equator, less toward the poles) are smaller than the finest level's
// triangles, so a ray starts in its triangle or near it. A ray still unplaced
// at the bound is discarded, which leaves its pixel as it was.
const int kWalkSteps = 16;

vec4 trianglePart(int t, int part) {
    return texelFetch(LevelTriangles, ivec2(2 * (t % 2048) + part, t / 2048), 0);
}

vec4 cameraPart(float camera, int part) {
    return texelFetch(CameraTable, ivec2(part, int(camera)), 0);
}

// The level's triangle that the ray from `eye` along `dir` meets first: from the
// start map's triangle toward where the ray meets the unit sphere, across the
// edge that the ray passes beyond, until it passes beyond none. The weights of a
// triangle's corners are the ray's sides of the planes through the eye and each
// facing edge; all ≥ 0 is a hit, and they are the barycentric weights of the
// point on the triangle, as rasterizing the triangle interpolates them. A ray
// that reaches a back-facing triangle or an edge without a neighbour meets no
// front-facing triangle (rasterizing the level's triangles would draw no
// fragment there) and is refused. Sets the triangle's cameras and the weights.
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
            vec4 r00 = cameraPart(cameras.x, 0), r01 = cameraPart(cameras.x, 1);
            vec4 r10 = cameraPart(cameras.y, 0), r11 = cameraPart(cameras.y, 1);
            vec4 r20 = cameraPart(cameras.z, 0), r21 = cameraPart(cameras.z, 1);
            vec3 depthPlaces = vec3(r01.w, r11.w, r21.w);
            oDepthLayers = floor(depthPlaces * 0.5);
            oDepthChannels = depthPlaces - 2.0 * oDepthLayers;
#ifdef PAGES
            oPages = ivec3(vec3(r00.w, r10.w, r20.w) + 0.5);
#if DEPTH_PAGES > 1
            oDepthPages = oPages / 2;
#endif
#endif
            CamToWorld0 = mat3(r00.xyz, r01.xyz, cameraPart(cameras.x, 2).xyz);
            CamToWorld1 = mat3(r10.xyz, r11.xyz, cameraPart(cameras.y, 2).xyz);
            CamToWorld2 = mat3(r20.xyz, r21.xyz, cameraPart(cameras.z, 2).xyz);
            return true;
        }
        vec3 across = trianglePart(t, 1).xyz;
        t = int(least == w.x ? across.x : least == w.y ? across.y : across.z);
        if (t < 0) return false;
    }
    return false;
}
#else
varying vec3 colorOut;  // barycentric weights
varying vec3 oV0;       // camera positions
varying vec3 oV1;
varying vec3 oV2;
#endif

// A sample seen from one camera, worked in the camera's frame, where a rotation
// R (orthonormal) costs nothing per step: q = R (g − v) is the sample relative to
// the camera, rv = R v the camera's own direction. The camera's line through the
// sample leaves the unit sphere at R s = rv + k q with k = −2 rv·q / q·q (the
// line's length over the sample's distance); the sample lies at the fraction
// 1 / k of that line. No square root is needed: distances along the line are
// compared squared.
struct View {
    vec2 uv;
    bool seen;      // the sphere point lies in the camera's hemisphere
    float fraction; // the sample's fraction along the camera's line
    float lambda2;  // the line's length from the camera to the sphere, squared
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

float depthOf(View w, MAP_PARAM(depthMap)) {
    return w.seen ? depthAt(depthMap, w.uv, 0.0) : 1.0;
}

// One depth lookup of a round for one camera: for a stretch longer than a fine
// step the bound over its footprint, else the depth at the stretch's end,
// exactly (returned as the sign test: the sample's fraction less the depth, in
// `f`). Returned, each 1 or 0: x, the stretch is empty as far as this camera can
// say (background along it, or in front of the bound); y, the camera sees the
// whole stretch in front of a surface, by `margin`; z, it sees the whole stretch
// and only background behind it; w, the stretch reaches within `margin` of the
// camera's bound, so that a surface this camera sees may lie in it.
vec4 roundLookup(View a, View b, bool coarse, MAP_PARAM(depthMap), float texels, float lastLevel, float margin,
                 out float f) {
    vec2 extent = abs(b.uv - a.uv) * texels;
    float level = coarse ? clamp(ceil(log2(max(max(extent.x, extent.y), 1.0))), 1.0, lastLevel) : 0.0;
    vec2 uv = coarse ? 0.5 * (a.uv + b.uv) : b.uv;
    float depth = b.seen ? depthAt(depthMap, uv, level) : 1.0;
    f = b.fraction - depth;
    // Background along the whole stretch, or a bound it stays in front of.
    float deepest = max(a.fraction, b.fraction);
    bool empty = a.seen == b.seen && (!b.seen || deepest + 0.5 / 255.0 < depth);
    bool clear = a.seen && b.seen && deepest + margin < depth;
    bool surface = depth < 1.0;
    bool reaches = !empty && surface && min(a.fraction, b.fraction) < depth + margin;
    return vec4(bvec4(empty, clear && surface, clear && !surface, reaches));
}

// The cameras kept at a hit whose samples lie `gap` (fractions) in front of or
// behind each camera's surface: those within errorThreshold of it, their weights
// scaled to sum to one. True when some camera's surface is within epsilon and
// some camera is kept; else the hit was no surface and the march goes on.
bool keptAt(vec3 gap, vec3 lambda2, vec3 weightsIn, float errorThreshold, float epsilon, out vec3 weights) {
    vec3 dist2 = gap * gap * lambda2; // distance of each camera's surface point from the hit, squared
    weights = weightsIn * vec3(lessThanEqual(dist2, vec3(errorThreshold * errorThreshold)));
    float sum = weights.x + weights.y + weights.z;
    weights /= max(sum, 1e-12);
    return min(dist2.x, min(dist2.y, dist2.z)) < epsilon * epsilon && sum > 0.0;
}

// The fine step: about 0.7 of a depth texel in the image that a stretch of the
// given length crossed fastest, within [minStep, maxStep].
float fineStep(View a0, View a1, View a2, View b0, View b1, View b2, vec3 texels, float length,
               float minStep, float maxStep) {
    vec2 d0 = (b0.uv - a0.uv) * texels.x, d1 = (b1.uv - a1.uv) * texels.y, d2 = (b2.uv - a2.uv) * texels.z;
    float moved2 = max(max(dot(d0, d0), dot(d1, d1)), max(dot(d2, d2), 1e-12));
    return clamp(0.7 * max(length, 1e-6) * inversesqrt(moved2), minStep, maxStep);
}

void main() {
    float errorThreshold = oErrThreshEpsilStepInitial.x;
    float epsilon = oErrThreshEpsilStepInitial.y;
    float stepsize = oErrThreshEpsilStepInitial.z;
    float initialSkip = oErrThreshEpsilStepInitial.w;
#ifdef SINGLE_DRAW
    if (!findTriangle(oCamPos, normalize(oShellPoint - oCamPos))) discard;
#endif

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
    bool found = false;
    vec2 hitUv0, hitUv1, hitUv2; // where the cameras kept at the hit see it
    bvec3 hitSeen = bvec3(false);

    vec3 start = v + initialSkip * dirN;
    // A ray that meets no surface 1.414213562 from its start gives up; one that
    // reaches the far side of the unit sphere sooner sees the background there.
    float bs = dot(start, dirN);
    float farExit = -bs + sqrt(max(bs * bs - dot(start, start) + 1.0, 0.0));
    bool reachesFarSide = farExit <= 1.414213562;
    // The object lies inside the ball of radius √0.5 (the line-of-sight test
    // above already relies on it, and lfkit make scales models to fit it), so
    // the march ends where the ray leaves that ball: from there on it can meet
    // no surface, and a ray that reaches the far side sees background there as
    // before.
    float ballHalf = sqrt(max(bs * bs - dot(start, start) + 0.5, 0.0));
    float marchEnd = min(-bs + ballHalf, 1.414213562);

    // The sample start + t · dirN in each camera's frame is q0 + t · qd.
    vec3 rv0 = CamToWorld0 * oV0, rv1 = CamToWorld1 * oV1, rv2 = CamToWorld2 * oV2;
    vec3 q00 = CamToWorld0 * (start - oV0), q01 = CamToWorld1 * (start - oV1),
         q02 = CamToWorld2 * (start - oV2);
    vec3 qd0 = CamToWorld0 * dirN, qd1 = CamToWorld1 * dirN, qd2 = CamToWorld2 * dirN;
    vec3 texels = vec3(float(max(depthSize(DepthMap0).x, depthSize(DepthMap0).y)),
                       float(max(depthSize(DepthMap1).x, depthSize(DepthMap1).y)),
                       float(max(depthSize(DepthMap2).x, depthSize(DepthMap2).y)));
    vec3 lastLevel = floor(log2(texels));
    float minStep = stepsize, maxStep = 4.0 * stepsize;

    float t = 0.0;
    View w0 = viewOf(q00, rv0), w1 = viewOf(q01, rv1), w2 = viewOf(q02, rv2);
    // Taken to start in front of every camera's surface; where it does not, the
    // first fine step sees a flip that its check finds to be no surface.
    vec3 f = vec3(-1.0);
    float fine = minStep; // about one depth texel in the image the ray crosses fastest
    float len = 4.0 * maxStep; // the stretch tried next
    float coolDown = 0.0; // fine steps left before a longer stretch is tried again
    float steps = 0.0;    // rounds of three depth lookups
    vec3 vecG = start;
    // Every round does the same work, one depth lookup per camera, so that
    // neighbouring fragments (which a software rasterizer runs in lockstep) wait
    // for each other as little as can be. A stretch longer than a fine step is
    // bounded through the mip chains: passed when empty, the next one doubled,
    // else shortened. A fine stretch is looked up exactly at its end and passed
    // unless a camera's sign flips in it, which ends the march for refinement.
    // A flip that turns out to be no surface (the ray passing into a camera's
    // shadow beside a nearer surface) lets the march go on, up to six tries: a
    // march over stretches that one camera passed meets more such flips.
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
            vec4 say0 = roundLookup(w0, e0, coarse, MAP_ARG(DepthMap0), texels.x, lastLevel.x, epsilon, fe.x);
            vec4 say1 = roundLookup(w1, e1, coarse, MAP_ARG(DepthMap1), texels.y, lastLevel.y, epsilon, fe.y);
            vec4 say2 = roundLookup(w2, e2, coarse, MAP_ARG(DepthMap2), texels.z, lastLevel.z, epsilon, fe.z);
            vec4 every = say0 * say1 * say2, some = max(say0, max(say1, say2));
            // Empty for every camera; or free space for one that sees a surface
            // behind it; or free for one that sees only background behind it,
            // while no camera sees a surface near it.
            bool passed = every.x > 0.5 || some.y > 0.5 || (some.z > 0.5 && some.w < 0.5);
            if (coarse && !passed) {
                // Too long to say: shorter, and a few fine steps before the next try.
                len = max(0.5 * len, fine);
                coolDown = 4.0;
                continue;
            }
            if (coarse) {
                // In front of its surface where the bound says so (the sign is
                // taken, not the value); a camera that did not bound the stretch
                // empty may be in the shadow of a nearer surface there, and must
                // not flip on the next step for that.
                fe = mix(vec3(1.0), vec3(-1.0), vec3(lessThan(fe, vec3(0.0))));
            } else {
                // A flip, or a camera's surface within epsilon of the sample (which
                // also finds surfaces that the cameras in whose shadow the ray runs
                // cannot flip on).
                vec3 gap2 = fe * fe * vec3(e0.lambda2, e1.lambda2, e2.lambda2);
                flipped = any(bvec3(vec3(lessThan(f, vec3(0.0))) * vec3(greaterThanEqual(fe, vec3(0.0))))) ||
                          min(gap2.x, min(gap2.y, gap2.z)) < epsilon * epsilon;
                if (flipped) break;
            }
            // How far the ray moved in each depth map sets the fine step.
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

        // Bisection to the first flip of a flipping camera, then a secant step
        // between the last samples in front and behind; without a flip the hit
        // is the sample itself.
        bvec3 crossing = bvec3(vec3(lessThan(f, vec3(0.0))) * vec3(greaterThanEqual(fe, vec3(0.0))));
        float a = t, b = t1;
        vec3 fa = f, fb = fe;
        steps += 4.0;
        for (int k = 0; k < 3; ++k) {
            float m = 0.5 * (a + b);
            View m0 = viewOf(q00 + m * qd0, rv0), m1 = viewOf(q01 + m * qd1, rv1),
                 m2 = viewOf(q02 + m * qd2, rv2);
            vec3 fm = vec3(m0.fraction - depthOf(m0, MAP_ARG(DepthMap0)), m1.fraction - depthOf(m1, MAP_ARG(DepthMap1)),
                           m2.fraction - depthOf(m2, MAP_ARG(DepthMap2)));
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
            // No flip: the sample came within epsilon of a camera's surface while
            // still in front of it. A secant step through the last two samples
            // of each such camera that approaches its surface puts the hit where
            // the nearest of them would flip, at most one fine step on.
            vec3 gapB2 = fb * fb * vec3(e0.lambda2, e1.lambda2, e2.lambda2);
            vec3 near = vec3(lessThan(gapB2, vec3(epsilon * epsilon))) * vec3(lessThan(fb, vec3(0.0))) *
                        vec3(greaterThan(fb - fa, vec3(1e-6)));
            vec3 ahead = mix(vec3(fine), min((b - a) * -fb / max(fb - fa, vec3(1e-6)), fine), near);
            h = b + (any(greaterThan(near, vec3(0.5))) ? min(ahead.x, min(ahead.y, ahead.z)) : 0.0);
        }
        View h0 = viewOf(q00 + h * qd0, rv0), h1 = viewOf(q01 + h * qd1, rv1),
             h2 = viewOf(q02 + h * qd2, rv2);
        vec3 hd = vec3(depthOf(h0, MAP_ARG(DepthMap0)), depthOf(h1, MAP_ARG(DepthMap1)), depthOf(h2, MAP_ARG(DepthMap2)));
        vec3 weights;
        bool hit = keptAt(vec3(h0.fraction, h1.fraction, h2.fraction) - hd, vec3(h0.lambda2, h1.lambda2, h2.lambda2),
                          cameraWeights, errorThreshold, epsilon, weights);
        float blended = dot(hd, weights); // as the background test below weighs it
        if (!any(crossing) && !(hit && blended > epsilon && blended < 1.0 - epsilon)) {
            // Where the secant step lands on no surface (or on one drawn as the
            // background), the ray passed by the edge of the surface it neared
            // and the march goes on; a sample near a surface that no camera
            // approaches stays the hit.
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
            // On from just behind the flip: another camera may flip later in
            // the same stretch.
            t = b;
            w0 = viewOf(q00 + b * qd0, rv0);
            w1 = viewOf(q01 + b * qd1, rv1);
            w2 = viewOf(q02 + b * qd2, rv2);
            f = fb;
            len = fine;
        }
    }

    // The colours at the hit, looked up once after the march: inside it, the
    // neighbouring fragments that run in lockstep would do the lookups on every try.
    if (found) {
        color0 = hitSeen.x ? colorAt(DecalMap0, hitUv0) : backgroundColor;
        color1 = hitSeen.y ? colorAt(DecalMap1, hitUv1) : backgroundColor;
        color2 = hitSeen.z ? colorAt(DecalMap2, hitUv2) : backgroundColor;
    }
    if (!found) {
        // No surface before the far side of the sphere: background there; a march
        // that gives up inside the sphere leaves the pixel alone.
        if (!reachesFarSide || t < marchEnd) discard;
        vecG = start + marchEnd * dirN;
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
