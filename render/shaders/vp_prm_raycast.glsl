#version 130
// Ray casting, vertex stage. A vertex is a camera on the unit sphere; every
// corner of a triangle carries the positions of all three of its cameras
// (texture coordinates 0-2) and its barycentric weight (the colour). They pass
// to the fragment stage with the eye position and the ray-cast settings.
//
// Built with SINGLE_DRAW, a whole level is one draw: the corners also carry
// their triangle's three camera indices (texture coordinate 3), whose rotations
// are fetched here from CameraRotations (three texels a camera, the columns of
// its matrix), and the cameras' layers in the colour arrays (coordinate 4).
// With PAGES defined (a set whose cameras fill that many arrays) coordinate 5
// holds the cameras' colour arrays, passed on as integers. Depth maps go two
// to a layer, an even camera in red and the odd one after it in green: in one
// depth array a camera's index is its place there (layer and channel); with
// DEPTH_PAGES above 1, coordinate 6 holds its place in its depth array, which
// is its colour array halved (pages of equal layers).
#define ModelViewProj gl_ModelViewProjectionMatrix

uniform vec3 camPos;
uniform float errorThreshold;
uniform float epsilon;
uniform float stepsize;
uniform float initialSkip;

varying vec3 colorOut;
varying vec3 oV0;
varying vec3 oV1;
varying vec3 oV2;
varying vec3 oCamPos;
varying vec4 oErrThreshEpsilStepInitial;

#ifdef SINGLE_DRAW
uniform sampler2D CameraRotations;
flat out vec3 oLayers;
flat out vec3 oDepthLayers;
flat out vec3 oDepthChannels; // 0: red, 1: green
flat out mat3 CamToWorld0;
flat out mat3 CamToWorld1;
flat out mat3 CamToWorld2;
#ifdef PAGES
flat out ivec3 oPages;
#if DEPTH_PAGES > 1
flat out ivec3 oDepthPages;
#endif
#endif

mat3 rotationOf(float camera) {
    int row = int(camera);
    return mat3(texelFetch(CameraRotations, ivec2(0, row), 0).xyz,
                texelFetch(CameraRotations, ivec2(1, row), 0).xyz,
                texelFetch(CameraRotations, ivec2(2, row), 0).xyz);
}
#endif

void main() {
    vec3 v0 = gl_Vertex.xyz;
    gl_Position = ModelViewProj * vec4(v0, 1.0);
    colorOut = gl_Color.rgb;
    oV0 = gl_MultiTexCoord0.xyz;
    oV1 = gl_MultiTexCoord1.xyz;
    oV2 = gl_MultiTexCoord2.xyz;
    oCamPos = camPos;
    oErrThreshEpsilStepInitial = vec4(errorThreshold, epsilon, stepsize, initialSkip);
#ifdef SINGLE_DRAW
    oLayers = gl_MultiTexCoord4.xyz;
    vec3 depthPlaces = gl_MultiTexCoord3.xyz;
#ifdef PAGES
    oPages = ivec3(gl_MultiTexCoord5.xyz + 0.5);
#if DEPTH_PAGES > 1
    oDepthPages = oPages / 2;
    depthPlaces = gl_MultiTexCoord6.xyz;
#endif
#endif
    oDepthLayers = floor(depthPlaces * 0.5);
    oDepthChannels = depthPlaces - 2.0 * oDepthLayers;
    CamToWorld0 = rotationOf(gl_MultiTexCoord3.x);
    CamToWorld1 = rotationOf(gl_MultiTexCoord3.y);
    CamToWorld2 = rotationOf(gl_MultiTexCoord3.z);
#endif
}
