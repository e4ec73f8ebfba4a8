#version 120
// Ray casting, vertex stage. A vertex is a camera on the unit sphere; every
// corner of a triangle carries the positions of all three of its cameras
// (texture coordinates 0-2) and its barycentric weight (the colour). They pass
// to the fragment stage with the eye position and the ray-cast settings.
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

void main() {
    vec3 v0 = gl_Vertex.xyz;
    gl_Position = ModelViewProj * vec4(v0, 1.0);
    colorOut = gl_Color.rgb;
    oV0 = gl_MultiTexCoord0.xyz;
    oV1 = gl_MultiTexCoord1.xyz;
    oV2 = gl_MultiTexCoord2.xyz;
    oCamPos = camPos;
    oErrThreshEpsilStepInitial = vec4(errorThreshold, epsilon, stepsize, initialSkip);
}
