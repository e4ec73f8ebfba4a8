#include "HitLighting.h"

#include <cmath>

namespace HitLighting {

const Light kLights[3] = {{Vec3(0.4, 0.7, 0.6).normalized(), 0.65f},
                          {Vec3(-0.8, 0.1, 0.3).normalized(), 0.3f},
                          {Vec3(0.1, -0.5, -0.8).normalized(), 0.2f}};

// The operations of RayTracer::shade in its order, every one done for every
// hit and the results chosen (no branch), so that the loop vectorises.
// Twice as many hits an instruction with AVX2 where the processor has it
// (AVX2 alone brings no fused multiply-add, which would change the values).
__attribute__((target_clones("avx2", "default"))) void Batch::computeLight(unsigned count) {
    const Vec3 l0 = kLights[0].direction, l1 = kLights[1].direction, l2 = kLights[2].direction;
    const float i0 = kLights[0].intensity, i1 = kLights[1].intensity, i2 = kLights[2].intensity;
    for (unsigned j = 0; j < count; ++j) {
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
        float sum = kAmbient;
        sum += i0 * c0;
        sum += i1 * c1;
        sum += i2 * c2;
        light[j] = sum;
    }
}

} // namespace HitLighting
