#include "RayTracer.h"

#include "QException.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
struct Light {
    Vec3 direction; // towards the light
    float intensity;
};

// A key light from the upper front right, a fill from the left and a dim light
// from below behind, so no side of a model is black.
const Light kLights[] = {{Vec3(0.4, 0.7, 0.6).normalized(), 0.65f},
                         {Vec3(-0.8, 0.1, 0.3).normalized(), 0.3f},
                         {Vec3(0.1, -0.5, -0.8).normalized(), 0.2f}};
constexpr float kAmbient = 0.2f;

std::array<float, 3> lerp3(const std::array<float, 3>& a, const std::array<float, 3>& b,
                           const std::array<float, 3>& c, float u, float v) {
    const float w = 1.0f - u - v;
    return {w * a[0] + u * b[0] + v * c[0], w * a[1] + u * b[1] + v * c[1],
            w * a[2] + u * b[2] + v * c[2]};
}

// Bilinear lookup with wrapping; v = 0 is the bottom of the image.
RayTracer::Color sampleTexture(const CaptureModel::Texture& t, float u, float v) {
    const float fx = (u - std::floor(u)) * t.width - 0.5f;
    const float fy = (1.0f - (v - std::floor(v))) * t.height - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float ax = fx - x0, ay = fy - y0;
    // Wraps into 0 … size − 1; the division only for the rare index outside.
    auto wrap = [](int i, int size) {
        return unsigned(i) < unsigned(size) ? i : ((i % size) + size) % size;
    };
    auto texel = [&](int x, int y) -> const std::array<float, 3>& {
        return t.texels[size_t(wrap(y, t.height)) * t.width + wrap(x, t.width)];
    };
    const auto &a = texel(x0, y0), &b = texel(x0 + 1, y0), &c = texel(x0, y0 + 1),
               &d = texel(x0 + 1, y0 + 1);
    RayTracer::Color out;
    for (int i = 0; i < 3; ++i)
        out[i] = (a[i] * (1 - ax) + b[i] * ax) * (1 - ay) + (c[i] * (1 - ax) + d[i] * ax) * ay;
    return out;
}

void failOnError(RTCDevice device, const char* what) {
    const RTCError error = rtcGetDeviceError(device);
    if (error != RTC_ERROR_NONE)
        throw QException(
            QStringLiteral("Embree failed to %1 (error %2)").arg(what).arg(int(error)));
}
} // namespace

RayTracer::RayTracer(CaptureModel model) : m_model(std::move(model)) {
    m_device = rtcNewDevice(nullptr);
    if (!m_device) throw QException(QStringLiteral("Embree could not make a device"));
    m_scene = rtcNewScene(m_device);
    for (size_t i = 0; i < m_model.meshes.size(); ++i) {
        const CaptureModel::Mesh& mesh = m_model.meshes[i];
        if (mesh.positions.empty() || mesh.triangles.empty()) continue;
        RTCGeometry geometry = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                    3 * sizeof(float), mesh.positions.size()));
        auto* indices = static_cast<uint32_t*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(uint32_t), mesh.triangles.size()));
        failOnError(m_device, "allocate a geometry buffer");
        std::copy_n(mesh.positions.front().data(), 3 * mesh.positions.size(), vertices);
        std::copy_n(mesh.triangles.front().data(), 3 * mesh.triangles.size(), indices);
        rtcCommitGeometry(geometry);
        rtcAttachGeometryByID(m_scene, geometry, unsigned(i));
        rtcReleaseGeometry(geometry);
    }
    rtcCommitScene(m_scene);
    failOnError(m_device, "build the scene");
}

RayTracer::~RayTracer() {
    if (m_scene) rtcReleaseScene(m_scene);
    if (m_device) rtcReleaseDevice(m_device);
}

void RayTracer::intersect(RTCRayHit& ray) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(m_scene, &context, &ray);
}

void RayTracer::intersectCoherent(RTCRayHit* rays, unsigned count) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    rtcIntersect1M(m_scene, &context, rays, count, sizeof(RTCRayHit));
}

RayTracer::Color RayTracer::shade(const RTCRayHit& r) const {
    const CaptureModel::Mesh& mesh = m_model.meshes[r.hit.geomID];
    const auto& tri = mesh.triangles[r.hit.primID];
    const float u = r.hit.u, v = r.hit.v;

    Vec3 n;
    if (!mesh.normals.empty()) {
        const auto a =
            lerp3(mesh.normals[tri[0]], mesh.normals[tri[1]], mesh.normals[tri[2]], u, v);
        n = Vec3(a[0], a[1], a[2]);
    }
    if (!(n.length() > 1e-12)) n = Vec3(r.hit.Ng_x, r.hit.Ng_y, r.hit.Ng_z);
    n = n.normalized();
    // Light both faces alike: turn the normal towards the viewer.
    if (dot(n, Vec3(r.ray.dir_x, r.ray.dir_y, r.ray.dir_z)) > 0.0) n = -n;

    Color albedo = mesh.diffuse;
    if (!mesh.colors.empty()) {
        const auto c = lerp3(mesh.colors[tri[0]], mesh.colors[tri[1]], mesh.colors[tri[2]], u, v);
        for (int i = 0; i < 3; ++i)
            albedo[i] *= c[i];
    }
    if (mesh.texture && !mesh.uvs.empty()) {
        const auto& t0 = mesh.uvs[tri[0]];
        const auto& t1 = mesh.uvs[tri[1]];
        const auto& t2 = mesh.uvs[tri[2]];
        const float w = 1.0f - u - v;
        const Color texel = sampleTexture(*mesh.texture, w * t0[0] + u * t1[0] + v * t2[0],
                                          w * t0[1] + u * t1[1] + v * t2[1]);
        for (int i = 0; i < 3; ++i)
            albedo[i] *= texel[i];
    }

    float light = kAmbient;
    for (const Light& l : kLights)
        light += l.intensity * float(std::max(0.0, dot(n, l.direction)));
    Color out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(albedo[i] * light, 0.0f, 1.0f);
    return out;
}

bool RayTracer::trace(RTCRayHit& ray, const Color& background, Color* color) const {
    intersect(ray);
    if (ray.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
        *color = background;
        return false;
    }
    *color = shade(ray);
    return true;
}
