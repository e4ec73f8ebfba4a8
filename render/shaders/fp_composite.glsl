#version 120
// Compositing pass, fragment stage: sorts the four layers of this pixel by depth
// (farthest first) with a five-step sorting network, each blend weight travelling
// with its layer, then blends them back to front: value = lerp(value, layer, weight).

uniform sampler2D image0;
uniform sampler2D depth0;
uniform sampler2D image1;
uniform sampler2D depth1;
uniform sampler2D image2;
uniform sampler2D depth2;
uniform sampler2D image3;
uniform sampler2D depth3;
uniform vec4 blends;

varying vec3 TexCoord;

void main() {
    vec2 screenpos = TexCoord.xy;
    vec4 value0 = texture2D(image0, screenpos);
    vec4 value1 = texture2D(image1, screenpos);
    vec4 value2 = texture2D(image2, screenpos);
    vec4 value3 = texture2D(image3, screenpos);
    float d0 = texture2D(depth0, screenpos).x;
    float d1 = texture2D(depth1, screenpos).x;
    float d2 = texture2D(depth2, screenpos).x;
    float d3 = texture2D(depth3, screenpos).x;
    vec4 b = blends;

    // Compare-exchange steps: layers p and q change places when p is nearer
    // (strictly, so equal depths keep their order); their weights go with them.
    if (d0 < d1) {
        vec4 v = value0; value0 = value1; value1 = v;
        float d = d0; d0 = d1; d1 = d;
        b = b.grba;
    }
    if (d2 < d3) {
        vec4 v = value2; value2 = value3; value3 = v;
        float d = d2; d2 = d3; d3 = d;
        b = b.rgab;
    }
    if (d0 < d2) {
        vec4 v = value0; value0 = value2; value2 = v;
        float d = d0; d0 = d2; d2 = d;
        b = b.bgra;
    }
    if (d1 < d3) {
        vec4 v = value1; value1 = value3; value3 = v;
        float d = d1; d1 = d3; d3 = d;
        b = b.rabg;
    }
    if (d1 < d2) {
        vec4 v = value1; value1 = value2; value2 = v;
        float d = d1; d1 = d2; d2 = d;
        b = b.rbga;
    }

    vec4 value = vec4(0.0);
    value = mix(value, value0, b.r);
    value = mix(value, value1, b.g);
    value = mix(value, value2, b.b);
    value = mix(value, value3, b.a);
    gl_FragColor = value;
}
