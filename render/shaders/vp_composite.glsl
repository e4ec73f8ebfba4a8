#version 120
// Compositing pass, vertex stage: transforms the full-screen quad and passes its
// texture coordinates, which address the layer textures, to the fragment stage.
// ModelViewProj is the GL state's model-view-projection matrix.
#define ModelViewProj gl_ModelViewProjectionMatrix

varying vec3 TexCoord;

void main() {
    vec3 v0 = gl_Vertex.xyz;
    vec3 t0 = gl_MultiTexCoord0.xyz;
    gl_Position = ModelViewProj * vec4(v0, 1.0);
    TexCoord = t0;
}
