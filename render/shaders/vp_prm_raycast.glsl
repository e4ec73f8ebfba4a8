#version 130
// Ray casting, vertex stage. A vertex is a camera on the unit sphere; every
// corner of a triangle carries the positions of all three of its cameras
// (texture coordinates 0-2) and its barycentric weight (the colour). They pass
// to the fragment stage with the eye position and the ray-cast settings.
//
// Built with SINGLE_DRAW, a whole level is one draw of a shell around the ball
// that holds the object; a vertex is a corner of the shell, passed on as the
// point the eye ray goes through, and the fragment stage finds the level's
// triangle and its cameras itself.
#define ModelViewProj gl_ModelViewProjectionMatrix

uniform vec3 camPos;
uniform float errorThreshold;
uniform float epsilon;
uniform float stepsize;
uniform float initialSkip;

varying vec3 oCamPos;
varying vec4 oErrThreshEpsilStepInitial;
#ifdef SINGLE_DRAW
varying vec3 oShellPoint;
#else
varying vec3 colorOut;
varying vec3 oV0;
varying vec3 oV1;
varying vec3 oV2;
#endif

void main() {
    vec3 v0 = gl_Vertex.xyz;
    gl_Position = ModelViewProj * vec4(v0, 1.0);
    oCamPos = camPos;
    oErrThreshEpsilStepInitial = vec4(errorThreshold, epsilon, stepsize, initialSkip);
#ifdef SINGLE_DRAW
    oShellPoint = v0;
#else
    colorOut = gl_Color.rgb;
    oV0 = gl_MultiTexCoord0.xyz;
    oV1 = gl_MultiTexCoord1.xyz;
    oV2 = gl_MultiTexCoord2.xyz;
#endif
}
