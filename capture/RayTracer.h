#pragma once

#include "CaptureModel.h"

#include <embree3/rtcore.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Traces rays through a model with Embree and shades what they hit. The
// shading is fixed in the model's own frame (three directional lights and
// ambient light, both faces lit alike), so a surface point has the same colour
// from every camera.
class RayTracer {
public:
    using Color = std::array<float, 3>;

    // Builds the Embree scene; one geometry per mesh, geometry id = mesh index.
    // Throws QException when Embree fails.
    explicit RayTracer(CaptureModel model);
    ~RayTracer();
    RayTracer(const RayTracer&) = delete;
    RayTracer& operator=(const RayTracer&) = delete;

    RTCScene scene() const { return m_scene; }
    const CaptureModel& model() const { return m_model; }

    // A ray from origin along direction, looked at for tnear ≤ t ≤ tfar (t in
    // units of the direction's length).
    static void setRay(RTCRayHit& ray, const Vec3& origin, const Vec3& direction, float tfar);
    // The same with the origin and direction as the floats Embree takes.
    static void setRay(RTCRayHit& ray, const float origin[3], float dx, float dy, float dz,
                       float tfar);
    // Casts one ray; afterwards ray.hit.geomID is RTC_INVALID_GEOMETRY_ID on a
    // miss, and ray.ray.tfar the distance of the hit. Thread-safe.
    void intersect(RTCRayHit& ray) const;
    // Casts a batch of rays that start at one point (a camera's), through
    // Embree's stream interface. Thread-safe.
    void intersectCoherent(RTCRayHit* rays, unsigned count) const;
    // The shaded colour of a hit (RGB, 0 … 1). Thread-safe.
    Color shade(const RTCRayHit& ray) const;
    // The colours of a batch of traced rays, bit for bit what shade() gives for
    // each hit, `background` for each miss; the normals and lights of a few
    // dozen hits are worked out together, in loops the compiler vectorises.
    // Thread-safe.
    void shade(const RTCRayHit* rays, unsigned count, const Color& background, Color* colors) const;
    // Both: intersect, then shade or take the background; returns whether it hit.
    bool trace(RTCRayHit& ray, const Color& background, Color* color) const;

private:
    CaptureModel m_model;
    // Per mesh: its texture as bytes (red, green, blue, 0 in one word a texel)
    // where every component is a byte / 255, as for 8-bit images; empty
    // otherwise. A third of the floats' memory, so more stays in cache; the
    // bytes give back the same floats.
    std::vector<std::shared_ptr<const std::vector<uint32_t>>> m_byteTexels;
    // Per mesh, what the batch shading reads, as plain pointers (null: the
    // mesh has none; uvs and texture only where both are there).
    struct MeshView {
        const std::array<uint32_t, 3>* triangles;
        const std::array<float, 3>* normals;
        const std::array<float, 3>* colors;
        const std::array<float, 2>* uvs;
        const CaptureModel::Texture* texture;
        const uint32_t* byteTexels;
        float diffuse[3];
        float width, height; // the texture's
    };
    std::vector<MeshView> m_views;
    RTCDevice m_device = nullptr;
    RTCScene m_scene = nullptr;
};

inline void RayTracer::setRay(RTCRayHit& r, const Vec3& origin, const Vec3& direction, float tfar) {
    const float o[3] = {float(origin.x), float(origin.y), float(origin.z)};
    setRay(r, o, float(direction.x), float(direction.y), float(direction.z), tfar);
}

inline void RayTracer::setRay(RTCRayHit& r, const float origin[3], float dx, float dy, float dz,
                              float tfar) {
    r.ray.org_x = origin[0];
    r.ray.org_y = origin[1];
    r.ray.org_z = origin[2];
    r.ray.dir_x = dx;
    r.ray.dir_y = dy;
    r.ray.dir_z = dz;
    r.ray.tnear = 0.0f;
    r.ray.tfar = tfar;
    r.ray.time = 0.0f;
    r.ray.mask = 0xFFFFFFFFu;
    r.ray.id = 0;
    r.ray.flags = 0;
    r.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    r.hit.primID = RTC_INVALID_GEOMETRY_ID;
    r.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}
