#pragma once

#include "Vec3.h"

// The capture's fixed lighting, in the model's frame: three directional
// lights and ambient light, both faces of a surface lit alike.
namespace HitLighting {

struct Light {
    Vec3 direction; // towards the light
    float intensity;
};

// A key light from the upper front right, a fill from the left and a dim light
// from below behind, so no side of a model is black.
extern const Light kLights[3];
constexpr float kAmbient = 0.2f;

// The light falling on hits, several at a time: one array per component, so
// that the loop (square roots and divisions in double) runs several hits an
// instruction. Each hit's value is bit for bit RayTracer::shade's.
struct Batch {
    static constexpr unsigned kHits = 64;
    float nx[kHits], ny[kHits], nz[kHits]; // vertex normal (0: none, take the geometric one)
    float gx[kHits], gy[kHits], gz[kHits]; // geometric normal
    float dx[kHits], dy[kHits], dz[kHits]; // ray direction
    float light[kHits];                    // the result: ambient plus the lights

    void computeLight(unsigned count);
};

} // namespace HitLighting
