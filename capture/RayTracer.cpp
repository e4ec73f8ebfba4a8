#include "RayTracer.h"

#include "HitLighting.h"
#include "QException.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using HitLighting::kAmbient;
using HitLighting::kLights;
using HitLighting::Light;

std::array<float, 3> lerp3(const std::array<float, 3>& a, const std::array<float, 3>& b,
                           const std::array<float, 3>& c, float u, float v) {
    const float w = 1.0f - u - v;
    return {w * a[0] + u * b[0] + v * c[0], w * a[1] + u * b[1] + v * c[1],
            w * a[2] + u * b[2] + v * c[2]};
}

// What a bilinear lookup with wrapping reads (v = 0 is the bottom of the
// image): the indices of its four texels and the weights between them.
struct Footprint {
    size_t i00, i10, i01, i11; // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    float ax, ay;
};

// std::floor, without the library call that x86-64 without SSE4.1 makes:
// below 2²³ in magnitude a float converts to int and back exactly.
float floorOf(float f) {
    if (!(std::fabs(f) < 8388608.0f) || f == 0.0f) return std::floor(f); // ±0 keeps its sign
    const float t = float(int(f));
    return t > f ? t - 1.0f : t;
}

Footprint footprint(const CaptureModel::Texture& t, float u, float v) {
    const float fx = (u - floorOf(u)) * t.width - 0.5f;
    const float fy = (1.0f - (v - floorOf(v))) * t.height - 0.5f;
    const int x0 = int(floorOf(fx)), y0 = int(floorOf(fy));
    // Wraps into 0 … size − 1; the division only for the rare index outside.
    auto wrap = [](int i, int size) {
        return size_t(unsigned(i) < unsigned(size) ? i : ((i % size) + size) % size);
    };
    const size_t xa = wrap(x0, t.width), xb = wrap(x0 + 1, t.width);
    const size_t ya = wrap(y0, t.height) * size_t(t.width),
                 yb = wrap(y0 + 1, t.height) * size_t(t.width);
    return {ya + xa, ya + xb, yb + xa, yb + xb, fx - x0, fy - y0};
}

// The lookup's colour, times `albedo` (in place).
void multiplyByTexture(const CaptureModel::Texture& t, const Footprint& f, float* albedo) {
    const auto &a = t.texels[f.i00], &b = t.texels[f.i10], &c = t.texels[f.i01],
               &d = t.texels[f.i11];
    const float ax = f.ax, ay = f.ay;
    for (int i = 0; i < 3; ++i)
        albedo[i] *= (a[i] * (1 - ax) + b[i] * ax) * (1 - ay) + (c[i] * (1 - ax) + d[i] * ax) * ay;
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

namespace {
// The vertex normal at (u, v) of a triangle, as given (not normalised); 0 for
// a mesh without normals, whose hits take the geometric normal.
std::array<float, 3> vertexNormal(const CaptureModel::Mesh& mesh,
                                  const std::array<uint32_t, 3>& tri, float u, float v) {
    if (mesh.normals.empty()) return {0.0f, 0.0f, 0.0f};
    return lerp3(mesh.normals[tri[0]], mesh.normals[tri[1]], mesh.normals[tri[2]], u, v);
}

// The diffuse colour at (u, v) of a triangle before its texture: the
// material's, times the vertex colours where the mesh has them.
void baseAlbedo(const CaptureModel::Mesh& mesh, const std::array<uint32_t, 3>& tri, float u,
                float v, float* albedo) {
    for (int i = 0; i < 3; ++i)
        albedo[i] = mesh.diffuse[size_t(i)];
    if (!mesh.colors.empty()) {
        const auto c = lerp3(mesh.colors[tri[0]], mesh.colors[tri[1]], mesh.colors[tri[2]], u, v);
        for (int i = 0; i < 3; ++i)
            albedo[i] *= c[size_t(i)];
    }
}

// The texture lookup at (u, v) of a triangle; false for an untextured mesh.
bool textureFootprint(const CaptureModel::Mesh& mesh, const std::array<uint32_t, 3>& tri, float u,
                      float v, Footprint* f) {
    if (!mesh.texture || mesh.uvs.empty()) return false;
    const auto& t0 = mesh.uvs[tri[0]];
    const auto& t1 = mesh.uvs[tri[1]];
    const auto& t2 = mesh.uvs[tri[2]];
    const float w = 1.0f - u - v;
    *f = footprint(*mesh.texture, w * t0[0] + u * t1[0] + v * t2[0],
                   w * t0[1] + u * t1[1] + v * t2[1]);
    return true;
}
} // namespace

RayTracer::Color RayTracer::shade(const RTCRayHit& r) const {
    const CaptureModel::Mesh& mesh = m_model.meshes[r.hit.geomID];
    const auto& tri = mesh.triangles[r.hit.primID];
    const float u = r.hit.u, v = r.hit.v;

    const auto a = vertexNormal(mesh, tri, u, v);
    Vec3 n(a[0], a[1], a[2]);
    if (!(n.length() > 1e-12)) n = Vec3(r.hit.Ng_x, r.hit.Ng_y, r.hit.Ng_z);
    n = n.normalized();
    // Light both faces alike: turn the normal towards the viewer.
    if (dot(n, Vec3(r.ray.dir_x, r.ray.dir_y, r.ray.dir_z)) > 0.0) n = -n;

    Color albedo;
    baseAlbedo(mesh, tri, u, v, albedo.data());
    Footprint f;
    if (textureFootprint(mesh, tri, u, v, &f)) multiplyByTexture(*mesh.texture, f, albedo.data());
    float light = kAmbient;
    for (const Light& l : kLights)
        light += l.intensity * float(std::max(0.0, dot(n, l.direction)));
    Color out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(albedo[i] * light, 0.0f, 1.0f);
    return out;
}

void RayTracer::shade(const RTCRayHit* rays, unsigned count, const Color& background,
                      Color* colors) const {
    constexpr unsigned kHits = HitLighting::Batch::kHits;
    HitLighting::Batch batch;
    float albedo[kHits][3];
    unsigned target[kHits];
    // The textured hits: which, their textures and lookups.
    unsigned textured[kHits];
    const CaptureModel::Texture* texture[kHits];
    Footprint lookup[kHits];
    for (unsigned first = 0; first < count;) {
        // Up to kHits hits: their normals, directions, colours and lookups.
        unsigned hits = 0, textures = 0;
        for (; first < count && hits < kHits; ++first) {
            const RTCRayHit& r = rays[first];
            if (r.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
                colors[first] = background;
                continue;
            }
            const CaptureModel::Mesh& mesh = m_model.meshes[r.hit.geomID];
            const auto& tri = mesh.triangles[r.hit.primID];
            const float u = r.hit.u, v = r.hit.v;
            const auto a = vertexNormal(mesh, tri, u, v);
            batch.nx[hits] = a[0];
            batch.ny[hits] = a[1];
            batch.nz[hits] = a[2];
            batch.gx[hits] = r.hit.Ng_x;
            batch.gy[hits] = r.hit.Ng_y;
            batch.gz[hits] = r.hit.Ng_z;
            batch.dx[hits] = r.ray.dir_x;
            batch.dy[hits] = r.ray.dir_y;
            batch.dz[hits] = r.ray.dir_z;
            baseAlbedo(mesh, tri, u, v, albedo[hits]);
            if (textureFootprint(mesh, tri, u, v, &lookup[textures])) {
                // Fetched in a loop of their own, where the texels' cache
                // misses overlap; asked for now.
                texture[textures] = mesh.texture.get();
                __builtin_prefetch(&mesh.texture->texels[lookup[textures].i00]);
                __builtin_prefetch(&mesh.texture->texels[lookup[textures].i01]);
                textured[textures++] = hits;
            }
            target[hits++] = first;
        }
        for (unsigned k = 0; k < textures; ++k)
            multiplyByTexture(*texture[k], lookup[k], albedo[textured[k]]);
        batch.computeLight(hits);
        for (unsigned j = 0; j < hits; ++j) {
            Color& out = colors[target[j]];
            for (int i = 0; i < 3; ++i)
                out[size_t(i)] = std::clamp(albedo[j][i] * batch.light[j], 0.0f, 1.0f);
        }
    }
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
