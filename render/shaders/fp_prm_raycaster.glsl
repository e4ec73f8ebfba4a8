#version 130
#extension GL_ARB_shader_bit_encoding : enable
// Ray casting, fragment stage. GLSL 1.30 (compatibility profile): textureLod
// and textureSize reach the depth maps' mip levels, which GLSL 1.20 does not
// offer in fragment programs; the fixed-function inputs (gl_ModelViewProjection-
// Matrix, gl_FragColor, gl_FragDepth) are still available in 1.30. The build
// for cameras in several arrays needs no more (see PAGES below), nor does the
// single-draw build, whose search for the level's triangle reads its tables
// with texelFetch (integer texel addresses, also new in 1.30). Where the driver
// has GL_ARB_shader_bit_encoding, a stretch's mip level is read from a float's
// exponent rather than taken as a logarithm (the same level, for less work).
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
// arrays on units 3 + k, picked by arithmetic. The lookups below name a map
// (DepthMap0 …) and the macros find its layer and channel in this build.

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
#define depthAt(map, uv, level) \
    channelOf(depthPage(map##Page, vec3(uv, map##Layer), level), map##Channel)
#else
#define depthAt(map, uv, level) \
    channelOf(textureLod(DepthPages[0], vec3(uv, map##Layer), level), map##Channel)
#endif
#else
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
#define colorAt(map, uv) textureLod(map, uv, 0.0)
#define depthAt(map, uv, level) textureLod(map, uv, level).x
#define depthSize(map) textureSize(map, 0)
#endif
uniform vec4 backgroundColor;
uniform float earlyBackgroundTest; // kept for the parameter document; the skipping is exact

varying vec3 oCamPos;   // eye
varying vec4 oErrThreshEpsilStepInitial;

// The object lies inside the ball of radius √kBallRadius2 (lfkit make scales
// models to fit it): lines of sight that miss it are discarded, and the march
// ends where the ray leaves it. Seen from a point of the unit sphere, the ball
// lies from kNearestHit to kFarthestHit away (1 ∓ √kBallRadius2).
const float kBallRadius2 = 0.5;
const float kNearestHit = 0.292893219;
const float kFarthestHit = 1.707106781;
// A ray that meets no surface this far from its start (√2) gives up.
const float kGiveUpDistance = 1.414213562;
// Guards of the divisions: a camera's line at least this long against the
// sample's distance (View), a stretch at least this long (fineStep), a change
// of a sign test at least this large for a secant step through it (refine).
const float kLeastRatio = 1e-6;
const float kLeastLength = 1e-6;
const float kLeastChange = 1e-6;
// The same for sums of squares: of the kept cameras' weights, of a step's moves.
const float kLeastSquare = 1e-12;
// Half a step of an 8-bit depth map: a stretch is empty for a camera when its
// samples lie this far in front of the bound.
const float kDepthMargin = 0.5 / 255.0;
// The fine step's length in depth texels of the image the ray crosses fastest,
// and its range: from stepsize to kFineStepRange · stepsize.
const float kFineStepTexels = 0.7;
const float kFineStepRange = 4.0;
// The first stretch tried, in longest fine steps.
const float kFirstStretch = 4.0;
// Fine steps after a stretch too long to say, before a longer one is tried again.
const float kCoolDownSteps = 4.0;
// A stretch longer than the fine step by more than this share is bounded through
// the mip chains (it is coarse).
const float kCoarseShare = 1.001;
// Rounds of a march before it gives up, and marches (tries) after flips that
// were no surface: a march over stretches that one camera passed meets more such
// flips.
const int kMarchRounds = 320;
const int kMarchTries = 6;
// Bisections of a flip before the secant step; with the lookup at the hit, the
// rounds of lookups that refining costs.
const int kBisections = 3;

#ifdef SINGLE_DRAW
vec3 colorOut; // barycentric weights
vec3 oV0;      // camera positions
vec3 oV1;
vec3 oV2;

varying vec3 oShellPoint; // the point of the shell that the eye ray goes through
vec3 oCameraIndices;      // the triangle's cameras, for the probe
// The tables' layouts are the C++ side's, which defines these when it assembles
// the program's text (ShaderSources): TRIANGLES_PER_ROW and TRIANGLE_TEXELS
// (LevelWalkTable), DEPTH_CAMERAS_PER_LAYER (TextureArrayStorage).
#if !defined(TRIANGLES_PER_ROW) || !defined(TRIANGLE_TEXELS) || !defined(DEPTH_CAMERAS_PER_LAYER)
#error "the single-draw build needs the tables' sizes defined (ShaderSources)"
#endif
// Camera c in row c: its rotation's columns (texels 0-2, xyz), its colour array
// (texel 0, w) and its place, DEPTH_CAMERAS_PER_LAYER cameras a layer, in its
// depth array (texel 1, w), its position and layer in the colour arrays (3).
uniform sampler2D CameraTable;
const int kCameraPosition = 3;
// Triangle t in texels TRIANGLE_TEXELS · t and the next (TRIANGLES_PER_ROW
// triangles a row): its cameras, and the triangles across the edges facing
// them (−1: none drawn).
uniform sampler2D LevelTriangles;
const int kTriangleCameras = 0;
const int kTriangleNeighbours = 1;
// Longitude × colatitude on the unit sphere: a triangle near that direction.
uniform sampler2D LevelSeeds;
const float kPi = 3.14159265;
const float kTwoPi = 6.28318531;

// Steps of the walk, at most. The start map's cells (a third of a degree at the
// equator, less toward the poles) are smaller than the finest level's
// triangles, so a ray starts in its triangle or near it. A ray still unplaced
// at the bound is discarded, which leaves its pixel as it was.
const int kWalkSteps = 16;
// A ray lies inside a triangle when no corner's weight is below −kOnEdge times
// their sum, so that a ray through an edge is inside the triangles on both sides.
const float kOnEdge = 1e-6;
// Below this distance (along the line of sight) from the eye the triangle's
// point gives the ray's direction too imprecisely.
const float kShortestSight = 1e-2;

vec4 trianglePart(int t, int part) {
    return texelFetch(LevelTriangles, ivec2(TRIANGLE_TEXELS * (t % TRIANGLES_PER_ROW) + part, t / TRIANGLES_PER_ROW),
                      0);
}

vec4 cameraPart(float camera, int part) {
    return texelFetch(CameraTable, ivec2(part, int(camera)), 0);
}

// The start map's triangle for the ray from `eye` along `dir`: one near where
// the ray meets the unit sphere; −1 for a ray that misses the sphere.
int startTriangle(vec3 eye, vec3 dir) {
    float b = dot(eye, dir), c = dot(eye, eye) - 1.0, d = b * b - c;
    if (d <= 0.0) return -1;
    vec3 s = normalize(eye + (-b - sqrt(d)) * dir);
    vec2 seedSize = vec2(textureSize(LevelSeeds, 0));
    vec2 place = vec2((atan(s.y, s.x) + kPi) / kTwoPi, acos(clamp(s.z, -1.0, 1.0)) / kPi);
    ivec2 cell = ivec2(min(place * seedSize, seedSize - 1.0));
    return int(texelFetch(LevelSeeds, cell, 0).r);
}

// Takes the triangle of `cameras`, whose positions are p0-p2 (with their layers)
// and whose corners weigh w (summing to `sum`), as the ray's: sets its cameras'
// places, rotations and positions and the barycentric weights.
void takeTriangle(vec3 cameras, vec4 p0, vec4 p1, vec4 p2, vec3 w, float sum) {
    colorOut = max(w, vec3(0.0)) / sum;
    oCameraIndices = cameras;
    oV0 = p0.xyz;
    oV1 = p1.xyz;
    oV2 = p2.xyz;
    oLayers = vec3(p0.w, p1.w, p2.w);
    vec4 r00 = cameraPart(cameras.x, 0), r01 = cameraPart(cameras.x, 1);
    vec4 r10 = cameraPart(cameras.y, 0), r11 = cameraPart(cameras.y, 1);
    vec4 r20 = cameraPart(cameras.z, 0), r21 = cameraPart(cameras.z, 1);
    vec3 depthPlaces = vec3(r01.w, r11.w, r21.w);
    oDepthLayers = floor(depthPlaces * (1.0 / float(DEPTH_CAMERAS_PER_LAYER)));
    oDepthChannels = depthPlaces - float(DEPTH_CAMERAS_PER_LAYER) * oDepthLayers;
#ifdef PAGES
    oPages = ivec3(vec3(r00.w, r10.w, r20.w) + 0.5);
#if DEPTH_PAGES > 1
    oDepthPages = oPages / DEPTH_CAMERAS_PER_LAYER;
#endif
#endif
    CamToWorld0 = mat3(r00.xyz, r01.xyz, cameraPart(cameras.x, 2).xyz);
    CamToWorld1 = mat3(r10.xyz, r11.xyz, cameraPart(cameras.y, 2).xyz);
    CamToWorld2 = mat3(r20.xyz, r21.xyz, cameraPart(cameras.z, 2).xyz);
}

// The level's triangle that the ray from `eye` along `dir` meets first: from the
// start map's triangle toward where the ray meets the unit sphere, across the
// edge that the ray passes beyond, until it passes beyond none. The weights of a
// triangle's corners are the ray's sides of the planes through the eye and each
// facing edge; all ≥ 0 is a hit, and they are the barycentric weights of the
// point on the triangle, as rasterizing the triangle interpolates them. A ray
// that reaches a back-facing triangle or an edge without a neighbour meets no
// front-facing triangle (rasterizing the level's triangles would draw no
// fragment there) and is refused. Takes the triangle it finds (takeTriangle).
// An eye inside the unit sphere (a view from a captured camera's place, as
// held-out evaluation asks for, is on it within rounding) sees through the
// sphere point where its line of sight enters, at or behind the eye: that
// triangle may face either way, and the weights, ratios along the line, are
// the same whichever way it faces.
bool findTriangle(vec3 eye, vec3 dir) {
    int t = startTriangle(eye, dir);
    if (t < 0) return false;
    bool inside = dot(eye, eye) < 1.0;
    for (int i = 0; i < kWalkSteps; ++i) {
        vec3 cameras = trianglePart(t, kTriangleCameras).xyz;
        vec4 p0 = cameraPart(cameras.x, kCameraPosition), p1 = cameraPart(cameras.y, kCameraPosition),
             p2 = cameraPart(cameras.z, kCameraPosition);
        vec3 a0 = p0.xyz - eye, a1 = p1.xyz - eye, a2 = p2.xyz - eye;
        vec3 w = vec3(dot(dir, cross(a2, a1)), dot(dir, cross(a0, a2)), dot(dir, cross(a1, a0)));
        float sum = w.x + w.y + w.z;
        if (inside && sum < 0.0) {
            w = -w;
            sum = -sum;
        }
        if (sum <= 0.0) return false;
        float least = min(w.x, min(w.y, w.z));
        if (least >= -kOnEdge * sum) {
            takeTriangle(cameras, p0, p1, p2, w, sum);
            return true;
        }
        vec3 across = trianglePart(t, kTriangleNeighbours).xyz;
        t = int(least == w.x ? across.x : least == w.y ? across.y : across.z);
        if (t < 0) return false;
    }
    return false;
}
#else
const vec3 oCameraIndices = vec3(-1.0); // not known triangle by triangle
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
    w.fraction = 1.0 / max(k, kLeastRatio);
    w.lambda2 = k * k * qq;
    return w;
}

// One sample of the ray seen from the three cameras.
struct Views {
    View c0;
    View c1;
    View c2;
};

vec3 fractionsOf(Views s) {
    return vec3(s.c0.fraction, s.c1.fraction, s.c2.fraction);
}

vec3 lambda2sOf(Views s) {
    return vec3(s.c0.lambda2, s.c1.lambda2, s.c2.lambda2);
}

// Each camera's depth where it sees the sample, exactly; 1 (background) where
// the sample's sphere point lies outside its hemisphere. The three lookups are
// made one after the other, whether seen or not, and picked from after: on
// llvmpipe a lookup in a mip-mapped depth map is a call of a compiled sampling
// function, around which the march's whole state is saved and restored, once
// for lookups in a row rather than once each (a round is a fifth cheaper so).
// A lookup of a direction not seen reads some texel (the address is clamped),
// whose value is not used.
vec3 depthsOf(Views s) {
    vec3 d = vec3(depthAt(DepthMap0, s.c0.uv, 0.0), depthAt(DepthMap1, s.c1.uv, 0.0),
                  depthAt(DepthMap2, s.c2.uv, 0.0));
    return vec3(s.c0.seen ? d.x : 1.0, s.c1.seen ? d.y : 1.0, s.c2.seen ? d.z : 1.0);
}

// The ray in the three cameras' frames (see View): its sample start + t · dirN
// is q0k + t · qdk from camera k, whose own direction is rvk.
struct CameraRays {
    vec3 q00, q01, q02;
    vec3 qd0, qd1, qd2;
    vec3 rv0, rv1, rv2;
};

CameraRays cameraRaysOf(vec3 start, vec3 dirN) {
    CameraRays r;
    r.rv0 = CamToWorld0 * oV0;
    r.rv1 = CamToWorld1 * oV1;
    r.rv2 = CamToWorld2 * oV2;
    r.q00 = CamToWorld0 * (start - oV0);
    r.q01 = CamToWorld1 * (start - oV1);
    r.q02 = CamToWorld2 * (start - oV2);
    r.qd0 = CamToWorld0 * dirN;
    r.qd1 = CamToWorld1 * dirN;
    r.qd2 = CamToWorld2 * dirN;
    return r;
}

Views viewsAt(CameraRays r, float t) {
    return Views(viewOf(r.q00 + t * r.qd0, r.rv0), viewOf(r.q01 + t * r.qd1, r.rv1), viewOf(r.q02 + t * r.qd2, r.rv2));
}

// The cameras whose sign test goes from in front of the surface (`before` < 0)
// to behind it (`after` ≥ 0).
bvec3 flipsOf(vec3 before, vec3 after) {
    return bvec3(vec3(lessThan(before, vec3(0.0))) * vec3(greaterThanEqual(after, vec3(0.0))));
}

// Lines of sight from `eye` along `dir` that miss (or only touch) the ball
// holding the object.
bool missesBall(vec3 eye, vec3 dir) {
    float A = dot(dir, dir);
    float B = 2.0 * dot(eye, dir);
    float C = dot(eye, eye) - kBallRadius2;
    float S = max(B * B - 4.0 * A * C, 0.0);
    return S <= 0.0;
}

// Where the march from `start` along `dirN` ends: where the ray leaves the ball
// (from there on it can meet no surface), at most kGiveUpDistance on. Says
// whether the ray reaches the far side of the unit sphere before giving up: one
// that does sees the background there when it meets no surface.
float marchEndOf(vec3 start, vec3 dirN, out bool reachesFarSide) {
    float bs = dot(start, dirN);
    float farExit = -bs + sqrt(max(bs * bs - dot(start, start) + 1.0, 0.0));
    reachesFarSide = farExit <= kGiveUpDistance;
    float ballHalf = sqrt(max(bs * bs - dot(start, start) + kBallRadius2, 0.0));
    return min(-bs + ballHalf, kGiveUpDistance);
}

// Where a round looks up one camera's depth map: for a stretch (from samples a
// to b) longer than a fine step, the mip level whose texels cover its footprint
// and the footprint's centre (xy, level in z); else the stretch's end at level 0.
vec3 roundPlace(View a, View b, bool coarse, float texels, float lastLevel) {
    vec2 extent = abs(b.uv - a.uv) * texels;
    float widest = max(max(extent.x, extent.y), 1.0);
#ifdef GL_ARB_shader_bit_encoding
    // ceil(log2(widest)) from the float's exponent, rounded up unless its
    // mantissa is zero: exact, and cheaper than llvmpipe's log2.
    float level = float(((floatBitsToInt(widest) + 0x7FFFFF) >> 23) - 127);
#else
    float level = ceil(log2(widest));
#endif
    level = coarse ? clamp(level, 1.0, lastLevel) : 0.0;
    return vec3(coarse ? 0.5 * (a.uv + b.uv) : b.uv, level);
}

// What one camera says of a round's stretch from the depth looked up there
// (the bound over its footprint, or the depth at its end, exactly; 1 where it
// does not see the end), returned as the sign test (the sample's fraction less
// the depth) in `f`, and each 1 or 0: x, the stretch is empty as far as this
// camera can say (background along it, or in front of the bound); y, the camera
// sees the whole stretch in front of a surface, by `margin`; z, it sees the
// whole stretch and only background behind it; w, the stretch reaches within
// `margin` of the camera's bound, so that a surface this camera sees may lie in
// it.
vec4 roundSays(View a, View b, float depth, float margin, out float f) {
    f = b.fraction - depth;
    // Background along the whole stretch, or a bound it stays in front of.
    float deepest = max(a.fraction, b.fraction);
    bool empty = a.seen == b.seen && (!b.seen || deepest + kDepthMargin < depth);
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
    weights /= max(sum, kLeastSquare);
    return min(dist2.x, min(dist2.y, dist2.z)) < epsilon * epsilon && sum > 0.0;
}

// The fine step: about kFineStepTexels of a depth texel in the image that a
// stretch of the given length, from samples a to b, crossed fastest, within
// [minStep, maxStep].
float fineStep(Views a, Views b, vec3 texels, float length, float minStep, float maxStep) {
    vec2 d0 = (b.c0.uv - a.c0.uv) * texels.x, d1 = (b.c1.uv - a.c1.uv) * texels.y, d2 = (b.c2.uv - a.c2.uv) * texels.z;
    float moved2 = max(max(dot(d0, d0), dot(d1, d1)), max(dot(d2, d2), kLeastSquare));
    return clamp(kFineStepTexels * max(length, kLeastLength) * inversesqrt(moved2), minStep, maxStep);
}

// What the march sees of the depth maps, and how far it goes.
struct Bounds {
    vec3 texels;    // each depth map's larger side
    vec3 lastLevel; // its coarsest mip level
    float minStep;  // the fine step's range
    float maxStep;
    float epsilon;  // within it a camera's surface is met
    float end;      // where the ray leaves the ball (marchEndOf)
};

Bounds boundsOf(float stepsize, float epsilon, float marchEnd) {
    Bounds l;
    l.texels = vec3(float(max(depthSize(DepthMap0).x, depthSize(DepthMap0).y)),
                    float(max(depthSize(DepthMap1).x, depthSize(DepthMap1).y)),
                    float(max(depthSize(DepthMap2).x, depthSize(DepthMap2).y)));
    l.lastLevel = floor(log2(l.texels));
    l.minStep = stepsize;
    l.maxStep = kFineStepRange * stepsize;
    l.epsilon = epsilon;
    l.end = marchEnd;
    return l;
}

// Where the march stands: t along the ray from its start, the sample there and
// its sign tests (each camera's fraction less its depth: below zero in front of
// the surface; after a stretch passed whole, only the sign is taken).
struct March {
    float t;
    Views at;
    vec3 f;
    float fine;     // about one depth texel in the image the ray crosses fastest
    float len;      // the stretch tried next
    float coolDown; // fine steps left before a longer stretch is tried again
    float steps;    // rounds of three depth lookups
};

// The march at the ray's start, taken to start in front of every camera's
// surface; where it does not, the first fine step sees a flip that its check
// finds to be no surface.
March marchFrom(CameraRays r, Bounds l) {
    March m;
    m.t = 0.0;
    m.at = Views(viewOf(r.q00, r.rv0), viewOf(r.q01, r.rv1), viewOf(r.q02, r.rv2));
    m.f = vec3(-1.0);
    m.fine = l.minStep;
    m.len = kFirstStretch * l.maxStep;
    m.coolDown = 0.0;
    m.steps = 0.0;
    return m;
}

// Marches on to the first fine step in which a camera's sign flips, or that
// comes within epsilon of a camera's surface: true, with the step's end at
// `endT` (its sample `end`, its sign tests `fe`); false when the march reaches
// the end of the ball or its round limit first.
//
// Every round does the same work, one depth lookup per camera, so that
// neighbouring fragments (which a software rasterizer runs in lockstep) wait
// for each other as little as can be. A stretch longer than a fine step is
// bounded through the mip chains: passed when empty, the next one doubled,
// else shortened. A fine stretch is looked up exactly at its end and passed
// unless a camera's sign flips in it. llvmpipe runs the code of both sides of
// a branch for a block whichever way its fragments go, so a round is one pass
// that picks its updates at the end (a `continue` halfway costs more masks).
bool marchToFlip(inout March m, CameraRays r, Bounds l, out float endT, out Views end, out vec3 fe) {
    endT = m.t;
    for (int i = 0; i < kMarchRounds; ++i) {
        if (m.t >= l.end) return false;
        m.steps += 1.0;
        endT = min(m.t + m.len, l.end);
        bool coarse = endT - m.t > m.fine * kCoarseShare;
        end = viewsAt(r, endT);
        // The three lookups in a row (see depthsOf), then what each camera says.
        vec3 at0 = roundPlace(m.at.c0, end.c0, coarse, l.texels.x, l.lastLevel.x);
        vec3 at1 = roundPlace(m.at.c1, end.c1, coarse, l.texels.y, l.lastLevel.y);
        vec3 at2 = roundPlace(m.at.c2, end.c2, coarse, l.texels.z, l.lastLevel.z);
        vec3 bound = vec3(depthAt(DepthMap0, at0.xy, at0.z), depthAt(DepthMap1, at1.xy, at1.z),
                          depthAt(DepthMap2, at2.xy, at2.z));
        bound = vec3(end.c0.seen ? bound.x : 1.0, end.c1.seen ? bound.y : 1.0, end.c2.seen ? bound.z : 1.0);
        vec4 say0 = roundSays(m.at.c0, end.c0, bound.x, l.epsilon, fe.x);
        vec4 say1 = roundSays(m.at.c1, end.c1, bound.y, l.epsilon, fe.y);
        vec4 say2 = roundSays(m.at.c2, end.c2, bound.z, l.epsilon, fe.z);
        vec4 every = say0 * say1 * say2, some = max(say0, max(say1, say2));
        // Empty for every camera; or free space for one that sees a surface
        // behind it; or free for one that sees only background behind it,
        // while no camera sees a surface near it.
        bool passed = every.x > 0.5 || some.y > 0.5 || (some.z > 0.5 && some.w < 0.5);
        // A fine step ends the march at a flip, or where a camera's surface
        // lies within epsilon of the sample (which also finds surfaces that the
        // cameras in whose shadow the ray runs cannot flip on).
        vec3 gap2 = fe * fe * lambda2sOf(end);
        if (!coarse && (any(flipsOf(m.f, fe)) || min(gap2.x, min(gap2.y, gap2.z)) < l.epsilon * l.epsilon))
            return true;
        // In front of its surface where the bound says so (the sign is taken,
        // not the value); a camera that did not bound the stretch empty may be
        // in the shadow of a nearer surface there, and must not flip on the
        // next step for that.
        if (coarse) fe = mix(vec3(1.0), vec3(-1.0), vec3(lessThan(fe, vec3(0.0))));
        // How far the ray moved in each depth map sets the fine step.
        float fine = fineStep(m.at, end, l.texels, endT - m.t, l.minStep, l.maxStep);
        if (coarse && !passed) {
            // Too long to say: shorter, and a few fine steps before the next try.
            m.len = max(0.5 * m.len, m.fine);
            m.coolDown = kCoolDownSteps;
        } else {
            m.len = coarse ? 2.0 * (endT - m.t) : (m.coolDown > 0.0 ? fine : 2.0 * fine);
            m.fine = fine;
            m.coolDown -= 1.0;
            m.t = endT;
            m.at = end;
            m.f = fe;
        }
    }
    return false;
}

// Bisection to the first flip of a `crossing` camera between the samples at a
// (in front, sign tests fa) and b (behind, fb).
void bisect(CameraRays r, bvec3 crossing, inout float a, inout float b, inout vec3 fa, inout vec3 fb) {
    for (int k = 0; k < kBisections; ++k) {
        float m = 0.5 * (a + b);
        Views s = viewsAt(r, m);
        vec3 fm = fractionsOf(s) - depthsOf(s);
        if (any(bvec3(vec3(crossing) * vec3(greaterThanEqual(fm, vec3(0.0)))))) {
            b = m;
            fb = fm;
        } else {
            a = m;
            fa = fm;
        }
    }
}

// The secant step between the last samples in front (a) and behind (b): where
// the nearest crossing camera's sign flips, at most b.
float secantFlip(bvec3 crossing, float a, float b, vec3 fa, vec3 fb, float marchEnd) {
    vec3 share = clamp(-fa / max(fb - fa, vec3(kLeastChange)), 0.0, 1.0);
    vec3 hitT = mix(vec3(2.0 * marchEnd), a + (b - a) * share, vec3(crossing) * vec3(lessThan(fa, vec3(0.0))));
    return min(b, min(hitT.x, min(hitT.y, hitT.z)));
}

// Without a flip, the sample at b came within epsilon of a camera's surface
// while still in front of it. A secant step through the last two samples of
// each such camera that approaches its surface puts the hit where the nearest
// of them would flip, at most one fine step on.
float approachStep(float a, float b, vec3 fa, vec3 fb, vec3 lambda2, float fine, float epsilon) {
    vec3 gapB2 = fb * fb * lambda2;
    vec3 near = vec3(lessThan(gapB2, vec3(epsilon * epsilon))) * vec3(lessThan(fb, vec3(0.0))) *
                vec3(greaterThan(fb - fa, vec3(kLeastChange)));
    vec3 ahead = mix(vec3(fine), min((b - a) * -fb / max(fb - fa, vec3(kLeastChange)), fine), near);
    return b + (any(greaterThan(near, vec3(0.5))) ? min(ahead.x, min(ahead.y, ahead.z)) : 0.0);
}

// What the march found: along the ray, the cameras kept there with their
// weights and depths, and where the kept cameras see it in their hemispheres.
struct Hit {
    float t;
    vec3 weights;
    vec3 depths;
    Views at;
    bvec3 seen;
};

// Refines the fine step that marchToFlip ended with (from the march's sample to
// `end` at endT, sign tests fe) to its hit: true with the hit when a camera is
// kept there; else false with the march moved on from just behind the flip
// (another camera may flip later in the same stretch).
bool refine(inout March m, float endT, Views end, vec3 fe, CameraRays r, vec3 cameraWeights, float errorThreshold,
            float epsilon, float marchEnd, out Hit hit) {
    bvec3 crossing = flipsOf(m.f, fe);
    float a = m.t, b = endT;
    vec3 fa = m.f, fb = fe;
    m.steps += float(kBisections + 1);
    bisect(r, crossing, a, b, fa, fb);
    float h = any(crossing) ? secantFlip(crossing, a, b, fa, fb, marchEnd)
                            : approachStep(a, b, fa, fb, lambda2sOf(end), m.fine, epsilon);
    Views at = viewsAt(r, h);
    vec3 hd = depthsOf(at);
    vec3 weights;
    bool kept = keptAt(fractionsOf(at) - hd, lambda2sOf(at), cameraWeights, errorThreshold, epsilon, weights);
    float blended = dot(hd, weights); // as the background test of main weighs it
    if (!any(crossing) && !(kept && blended > epsilon && blended < 1.0 - epsilon)) {
        // Where the secant step lands on no surface (or on one drawn as the
        // background), the ray passed by the edge of the surface it neared
        // and the march goes on; a sample near a surface that no camera
        // approaches stays the hit.
        bool stepped = h > b;
        h = b;
        at = end;
        hd = fractionsOf(end) - fb;
        kept = !stepped && keptAt(fb, lambda2sOf(end), cameraWeights, errorThreshold, epsilon, weights);
    }
    if (kept) {
        hit.t = h;
        hit.weights = weights;
        hit.depths = hd;
        hit.at = at;
        hit.seen = bvec3(weights.x > 0.0 && at.c0.seen, weights.y > 0.0 && at.c1.seen, weights.z > 0.0 && at.c2.seen);
        return true;
    }
    m.t = b;
    m.at = viewsAt(r, b);
    m.f = fb;
    m.len = m.fine;
    return false;
}

// The fragment's depth for the point g of the ray through v on the camera
// triangle: −1 (in front of everything) where g lies outside the ball's reach.
float fragmentDepth(vec3 v, vec3 g) {
    vec4 p = gl_ModelViewProjectionMatrix * vec4(g, 1.0);
    p = p / p.w;
    float depth = (p.z + 1.0) / 2.0;
    float L = length(v - g);
    if (L > kFarthestHit || L < kNearestHit) depth = -1.0;
    return depth;
}

// The fragment's output: colour as blended, alpha the share of the pixel that
// the object covers, for compositing layers by coverage. The cameras' alphas
// blend into it: an RGBA capture holds each texel's coverage there, an RGB one
// reads as 1. Background is 0, whatever the light field's background alpha.
vec4 withCoverage(vec4 color, bool background) {
    return vec4(color.rgb, background ? 0.0 : clamp(color.a, 0.0, 1.0));
}

#if defined(CONFIDENCE) || defined(PROBE)
// How far the triangle's cameras agree at the hit: the doubt, 0 where the
// picture can be trusted, 1 where it cannot, from four parts, each 0 to 1:
//   disagreement: the farthest kept camera's surface point from the hit, over
//     errorThreshold (0: all on the hit; 1: at the threshold);
//   rejection: the cameras of the triangle dropped for lying beyond
//     errorThreshold, over all but one of them (one of three dropped: 0.5);
//   angle: between the view ray and the nearest kept camera's ray to the hit,
//     over kConfidenceAngle;
//   background: 1 where some of the cameras see background at the hit and
//     others a surface.
// They combine as 1 − Π(1 − part): any part at 1 makes the doubt 1, parts at 0
// change nothing. The ramp's colours (CONFIDENCE_TRUSTED, CONFIDENCE_MIDDLE,
// CONFIDENCE_DOUBTFUL) are the C++ side's (ConfidenceRamp), as the legend.
const float kConfidenceAngle = 0.785398163; // 45°: half a camera's field of view

struct Doubt {
    vec4 parts;    // disagreement, rejection, angle, background
    float total;
    vec3 rejected; // 1 for each camera dropped
    bool seen;     // some camera of the triangle sees a surface at the hit
};

Doubt doubtAt(Hit hit, vec3 barycentric, vec3 dirN, vec3 g, float errorThreshold, float epsilon) {
    Doubt d;
    vec3 dist = abs(fractionsOf(hit.at) - hit.depths) * sqrt(lambda2sOf(hit.at));
    vec3 listed = vec3(greaterThan(barycentric, vec3(0.0)));
    d.rejected = listed * vec3(greaterThan(dist, vec3(errorThreshold)));
    vec3 kept = listed - d.rejected;
    vec3 keptDist = dist * kept;
    d.parts.x = clamp(max(keptDist.x, max(keptDist.y, keptDist.z)) / max(errorThreshold, kLeastLength), 0.0, 1.0);
    float listedCount = listed.x + listed.y + listed.z;
    d.parts.y = clamp((d.rejected.x + d.rejected.y + d.rejected.z) / max(listedCount - 1.0, 1.0), 0.0, 1.0);
    vec3 cosines = vec3(dot(dirN, normalize(g - oV0)), dot(dirN, normalize(g - oV1)), dot(dirN, normalize(g - oV2)));
    cosines = mix(vec3(-1.0), cosines, kept);
    float nearest = acos(clamp(max(cosines.x, max(cosines.y, cosines.z)), -1.0, 1.0));
    d.parts.z = clamp(nearest / kConfidenceAngle, 0.0, 1.0);
    vec3 background = listed * vec3(greaterThanEqual(hit.depths, vec3(1.0 - epsilon)));
    vec3 surface = listed - background;
    d.seen = any(greaterThan(surface, vec3(0.5)));
    d.parts.w = any(greaterThan(background, vec3(0.5))) && d.seen ? 1.0 : 0.0;
    vec4 trust = vec4(1.0) - d.parts;
    d.total = 1.0 - trust.x * trust.y * trust.z * trust.w;
    return d;
}

#ifdef CONFIDENCE
// The doubt as the legend's colour ramp: trusted, middle and doubtful at 0, ½, 1.
vec3 doubtColor(float doubt) {
    return doubt < 0.5 ? mix(CONFIDENCE_TRUSTED, CONFIDENCE_MIDDLE, 2.0 * doubt)
                       : mix(CONFIDENCE_MIDDLE, CONFIDENCE_DOUBTFUL, 2.0 * doubt - 1.0);
}
#else
// Read back from a float target, one part a draw (probePart):
//   0: the triangle's cameras (−1 where the build does not know them), and
//      outcome + 4 · rejected cameras (bit k for camera k), outcome 0 for a ray
//      meeting no surface, 1 for a surface, 2 for a hit drawn as background;
//   1: the blend weights at the hit and the hit's distance from the eye (−1: none);
//   2: the barycentric weights and the doubt;
//   3: the doubt's four parts.
uniform int probePart;
#endif

// What the variant writes instead of the colour: the doubt's colour where some
// camera sees a surface at the hit (else the picture's own background), or the
// probe's numbers.
vec4 measuredOutput(bool found, Hit hit, vec3 barycentric, vec3 dirN, vec3 g, float errorThreshold,
                    float epsilon, vec4 color, bool drawnAsBackground) {
    Doubt d;
    d.parts = vec4(0.0);
    d.total = 0.0;
    d.rejected = vec3(0.0);
    d.seen = false;
    if (found) d = doubtAt(hit, barycentric, dirN, g, errorThreshold, epsilon);
#ifdef CONFIDENCE
    return d.seen ? vec4(doubtColor(d.total), 1.0) : color;
#else
    float outcome = !found ? 0.0 : (drawnAsBackground ? 2.0 : 1.0);
    float rejected = d.rejected.x + 2.0 * d.rejected.y + 4.0 * d.rejected.z;
    if (probePart == 0) return vec4(oCameraIndices, outcome + 4.0 * rejected);
    if (probePart == 1) return found ? vec4(hit.weights, length(g - oCamPos)) : vec4(vec3(0.0), -1.0);
    if (probePart == 2) return vec4(barycentric, d.total);
    return d.parts;
#endif
}
#endif

#ifdef EDGE_MASK
// Anti-aliasing at edges draws the view at edgeMaskScale times its size; only
// fragments within a pixel of the plain view that the mask marks (R8, not 0)
// are marched. The others end here, before the triangle search.
uniform sampler2D EdgeMaskMap;
uniform int edgeMaskScale;
#endif

// The viewing ray through this fragment's point v on the camera triangle is
// marched into the ball from initialSkip on; the cameras kept at its hit are
// blended, and a hit on what the cameras see as background is background.
void main() {
#ifdef EDGE_MASK
    if (texelFetch(EdgeMaskMap, ivec2(gl_FragCoord.xy) / edgeMaskScale, 0).r == 0.0) discard;
#endif
    float errorThreshold = oErrThreshEpsilStepInitial.x;
    float epsilon = oErrThreshEpsilStepInitial.y;
    float stepsize = oErrThreshEpsilStepInitial.z;
    float initialSkip = oErrThreshEpsilStepInitial.w;
#ifdef SINGLE_DRAW
    vec3 sight = normalize(oShellPoint - oCamPos);
    if (!findTriangle(oCamPos, sight)) discard;
#endif

    vec3 v = oV0 * colorOut.x + oV1 * colorOut.y + oV2 * colorOut.z;
    vec3 camPos = oCamPos;
    vec3 dir = v - camPos;
#ifdef SINGLE_DRAW
    // From a captured camera's place, or inside the camera sphere, the
    // triangle's point lies at or behind the eye: v − eye then gives no
    // direction, or the opposite one, and the line of sight itself is taken.
    if (dot(dir, sight) < kShortestSight) dir = sight;
#endif
    vec3 dirN = normalize(dir);
    vec3 cameraWeights = colorOut;
    if (missesBall(camPos, dir)) discard;

    vec4 color0 = backgroundColor;
    vec4 color1 = backgroundColor;
    vec4 color2 = backgroundColor;
    vec3 depthV = vec3(1.0);
    vec3 start = v + initialSkip * dirN;
    vec3 vecG = start;
    bool reachesFarSide;
    float marchEnd = marchEndOf(start, dirN, reachesFarSide);
    CameraRays rays = cameraRaysOf(start, dirN);
    Bounds bounds = boundsOf(stepsize, epsilon, marchEnd);
    March m = marchFrom(rays, bounds);
    // A flip that turns out to be no surface (the ray passing into a camera's
    // shadow beside a nearer surface) lets the march go on, up to kMarchTries.
    Hit hit;
    bool found = false;
    for (int attempt = 0; attempt < kMarchTries && !found; ++attempt) {
        float endT;
        Views end;
        vec3 fe;
        if (!marchToFlip(m, rays, bounds, endT, end, fe)) break;
        found = refine(m, endT, end, fe, rays, cameraWeights, errorThreshold, epsilon, marchEnd, hit);
    }
    if (found) {
        // The colours at the hit, looked up once after the march: inside it, the
        // neighbouring fragments that run in lockstep would do the lookups on every try.
        cameraWeights = hit.weights;
        depthV = hit.depths;
        vecG = start + hit.t * dirN;
        color0 = hit.seen.x ? colorAt(DecalMap0, hit.at.c0.uv) : backgroundColor;
        color1 = hit.seen.y ? colorAt(DecalMap1, hit.at.c1.uv) : backgroundColor;
        color2 = hit.seen.z ? colorAt(DecalMap2, hit.at.c2.uv) : backgroundColor;
    } else {
        // No surface before the far side of the sphere: background there; a march
        // that gives up inside the sphere leaves the pixel alone.
        if (!reachesFarSide || m.t < marchEnd) discard;
        vecG = start + marchEnd * dirN;
    }
    vec4 color = color0 * cameraWeights.x + color1 * cameraWeights.y + color2 * cameraWeights.z;
    float depth = fragmentDepth(v, vecG);

    // Where the kept cameras see background, the hit is background.
    float D = dot(depthV, cameraWeights);
    bool background = D >= 1.0 - epsilon || D <= 0.0 + epsilon;
    if (background) {
        color = backgroundColor;
        depth = 1.0;
    }
#if defined(CONFIDENCE) || defined(PROBE)
    gl_FragColor = measuredOutput(found, hit, colorOut, dirN, vecG, errorThreshold, epsilon, color,
                                  depth >= 1.0);
#else
    gl_FragColor = withCoverage(color, background);
#endif
    gl_FragDepth = depth;
}
