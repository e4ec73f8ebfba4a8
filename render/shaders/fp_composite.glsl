#version 120
// Compositing pass, fragment stage: sorts the four layers of this pixel by depth
// (farthest first) with a five-step sorting network, each blend weight travelling
// with its layer, then lays them over each other back to front, premultiplied:
// value = weight · layer + (1 − weight · layer's alpha) · value. A layer's alpha
// is the share of the pixel that its object covers (the ray caster's output), so
// an edge pixel lets the layer behind show through; an opaque layer gives
// lerp(value, layer, weight). The ray caster writes colour over the light
// field's background, which comes off before the layers are laid and goes
// under what they leave uncovered at the end.

uniform sampler2D image0;
uniform sampler2D depth0;
uniform sampler2D image1;
uniform sampler2D depth1;
uniform sampler2D image2;
uniform sampler2D depth2;
uniform sampler2D image3;
uniform sampler2D depth3;
uniform vec4 blends;
uniform vec4 background;

varying vec3 TexCoord;

// A layer's colour premultiplied by its coverage.
vec4 premultiplied(vec4 layer) {
    return vec4(layer.rgb - (1.0 - layer.a) * background.rgb, layer.a);
}

vec4 over(vec4 under, vec4 layer, float weight) {
    vec4 top = premultiplied(layer) * weight;
    return top + (1.0 - top.a) * under;
}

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
    value = over(value, value0, b.r);
    value = over(value, value1, b.g);
    value = over(value, value2, b.b);
    value = over(value, value3, b.a);
    gl_FragColor = vec4(value.rgb + (1.0 - value.a) * background.rgb, value.a);
}
