#pragma once

#include "Vec3.h"

#include <cstdint>

// The capture's fixed lighting (in the model's frame: three directional lights
// and ambient light, both faces of a surface lit alike), and the arithmetic of
// shading several hits at a time. RayTracer gathers what each hit reads from
// its mesh into the arrays (one per component, so that the loops run several
// hits an instruction) and takes the colours out; every value is bit for bit
// what RayTracer::shade works out for the hit alone, in the same order.
struct ShadingBatch {
    struct Light {
        Vec3 direction; // towards the light
        float intensity;
    };
    // A key light from the upper front right, a fill from the left and a dim
    // light from below behind, so no side of a model is black.
    static const Light kLights[3];
    static constexpr float kAmbient = 0.2f;

    static constexpr unsigned kHits = 64;

    // Gathered per hit.
    float u[kHits], v[kHits];              // barycentric coordinates of the hit
    float normal[9][kHits];                // corner normals (x, y, z of each; 0: none)
    float gx[kHits], gy[kHits], gz[kHits]; // geometric normal
    float dx[kHits], dy[kHits], dz[kHits]; // ray direction
    float diffuse[3][kHits];               // the material's colour
    float color[9][kHits];                 // corner colours, where `colored`
    int32_t colored[kHits];
    float uv[6][kHits];                // corner texture coordinates, where textured
    float width[kHits], height[kHits]; // the texture's size
    // Worked out by interpolate(): the texture lookup (texel x0, y0 before
    // wrapping, weights ax, ay towards x0 + 1, y0 + 1) and the albedo before
    // the texture.
    int32_t x0[kHits], y0[kHits];
    float ax[kHits], ay[kHits];
    float albedo[3][kHits];
    // Gathered for textured hits: the four texels' colours, (x0, y0),
    // (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1), three components each.
    float texel[12][kHits];
    int32_t textured[kHits];
    // The result of finish().
    float out[3][kHits];

    // Interpolates normals, colours and texture coordinates, and finds the
    // texture lookups, of hits 0 … count − 1.
    void interpolate(unsigned count);
    // Applies the texels, lights the hits and clamps their colours into `out`.
    void finish(unsigned count);

    // The normal's interpolation, taken from the arrays by interpolate().
    float nx[kHits], ny[kHits], nz[kHits];
};
