#include "CameraRays.h"

// See CMakeLists.txt for the flags; AVX2 (without fused multiply-add, which
// would change the values) where the processor has it.
__attribute__((target_clones("avx2", "default"))) void
CameraRays::directions(const Vec3* d, uint32_t count, float* x, float* y, float* z) const {
    const double r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3], r4 = r[4], r5 = r[5], r6 = r[6],
                 r7 = r[7], r8 = r[8];
    const double px = position.x, py = position.y, pz = position.z, tc = c, ts = s;
    for (uint32_t i = 0; i < count; ++i) {
        const double dx = d[i].x, dy = d[i].y, dz = d[i].z;
        const double sx = r0 * dx + r1 * dy + r2 * dz - px;
        const double sy = r3 * dx + r4 * dy + r5 * dz - py;
        const double sz = r6 * dx + r7 * dy + r8 * dz - pz;
        x[i] = float(tc * sx - ts * sz);
        y[i] = float(sy);
        z[i] = float(ts * sx + tc * sz);
    }
}
