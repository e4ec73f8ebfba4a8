#include "ShadingBatch.h"

#include <cmath>

// Every operation is done for every hit and the results chosen (no branches,
// which would stop the loops vectorising); see CMakeLists.txt for the flags
// that let them vectorise without changing a value. With AVX2, where the
// processor has it, twice as many hits go into an instruction (AVX2 alone
// brings no fused multiply-add, which would change the values).

const ShadingBatch::Light ShadingBatch::kLights[3] = {{Vec3(0.4, 0.7, 0.6).normalized(), 0.65f},
                                                      {Vec3(-0.8, 0.1, 0.3).normalized(), 0.3f},
                                                      {Vec3(0.1, -0.5, -0.8).normalized(), 0.2f}};

__attribute__((target_clones("avx2", "default"))) void ShadingBatch::interpolate(unsigned count) {
    for (unsigned j = 0; j < count; ++j) {
        const float s = u[j], t = v[j], w = 1.0f - s - t;
        nx[j] = w * normal[0][j] + s * normal[3][j] + t * normal[6][j];
        ny[j] = w * normal[1][j] + s * normal[4][j] + t * normal[7][j];
        nz[j] = w * normal[2][j] + s * normal[5][j] + t * normal[8][j];
        for (int i = 0; i < 3; ++i) {
            const float c = w * color[i][j] + s * color[3 + i][j] + t * color[6 + i][j];
            const float a = diffuse[i][j], shaded = a * c;
            albedo[i][j] = colored[j] ? shaded : a;
        }
        const float tu = w * uv[0][j] + s * uv[2][j] + t * uv[4][j];
        const float tv = w * uv[1][j] + s * uv[3][j] + t * uv[5][j];
        const float fx = (tu - std::floor(tu)) * width[j] - 0.5f;
        const float fy = (1.0f - (tv - std::floor(tv))) * height[j] - 0.5f;
        x0[j] = int(std::floor(fx));
        y0[j] = int(std::floor(fy));
        ax[j] = fx - float(x0[j]);
        ay[j] = fy - float(y0[j]);
    }
}

__attribute__((target_clones("avx2", "default"))) void ShadingBatch::finish(unsigned count) {
    const Vec3 l0 = kLights[0].direction, l1 = kLights[1].direction, l2 = kLights[2].direction;
    const float i0 = kLights[0].intensity, i1 = kLights[1].intensity, i2 = kLights[2].intensity;
    for (unsigned j = 0; j < count; ++j) {
        // The bilinear texture lookup, times the albedo.
        float a[3];
        for (int i = 0; i < 3; ++i) {
            const float bx = 1 - ax[j], by = 1 - ay[j];
            const float texture = (texel[i][j] * bx + texel[3 + i][j] * ax[j]) * by +
                                  (texel[6 + i][j] * bx + texel[9 + i][j] * ax[j]) * ay[j];
            const float plain = albedo[i][j], textured_ = plain * texture;
            a[i] = textured[j] ? textured_ : plain;
        }

        double x = nx[j], y = ny[j], z = nz[j];
        const double given = std::sqrt(x * x + y * y + z * z);
        const bool flat = !(given > 1e-12);
        const double fx = gx[j], fy = gy[j], fz = gz[j];
        x = flat ? fx : x;
        y = flat ? fy : y;
        z = flat ? fz : z;
        const double length = std::sqrt(x * x + y * y + z * z);
        const bool unit = length > 0.0;
        const double ux = x / length, uy = y / length, uz = z / length;
        x = unit ? ux : 0.0;
        y = unit ? uy : 0.0;
        z = unit ? uz : 0.0;
        // Light both faces alike: turn the normal towards the viewer.
        const bool back = x * double(dx[j]) + y * double(dy[j]) + z * double(dz[j]) > 0.0;
        const double bx = -x, by = -y, bz = -z;
        x = back ? bx : x;
        y = back ? by : y;
        z = back ? bz : z;
        const double d0 = x * l0.x + y * l0.y + z * l0.z;
        const double d1 = x * l1.x + y * l1.y + z * l1.z;
        const double d2 = x * l2.x + y * l2.y + z * l2.z;
        // std::max(0.0, d): d when 0 < d, else 0 (NaN too).
        const float c0 = float(0.0 < d0 ? d0 : 0.0), c1 = float(0.0 < d1 ? d1 : 0.0),
                    c2 = float(0.0 < d2 ? d2 : 0.0);
        float light = kAmbient;
        light += i0 * c0;
        light += i1 * c1;
        light += i2 * c2;
        // std::clamp(albedo × light, 0, 1).
        for (int i = 0; i < 3; ++i) {
            const float c = a[i] * light;
            out[i][j] = c < 0.0f ? 0.0f : (1.0f < c ? 1.0f : c);
        }
    }
}
