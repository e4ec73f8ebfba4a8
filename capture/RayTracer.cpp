/*
 * Copies the meshes into an Embree scene, then turns hits into colours along two routes. The
 * single-hit route interpolates the normal, colour and texture of one triangle and lights them
 * directly. The batch route gathers the same inputs into the lanes of a ShadingBatch, lets it
 * interpolate, fetches the texels and lets it finish. Both find the mesh by geometry id, so the
 * scene, the meshes and the per-mesh views must keep the same indices. After construction the
 * methods here only read the members, and their working state is local to the call.
 */
#include "RayTracer.h"

#include "QException.h"
#include "ShadingBatch.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace {
const std::array<float, 3> kZero{0.0f, 0.0f, 0.0f};
constexpr float kAmbient = ShadingBatch::kAmbient;
const auto& kLights = ShadingBatch::kLights;
using Light = ShadingBatch::Light;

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
    // The negated test also sends NaN to std::floor, so the cast to int below only sees values it
    // can hold. For f = −1.25 the cast gives −1, which is above f, so 1 is taken off and the
    // result is −2.
    if (!(std::fabs(f) < 8388608.0f) || f == 0.0f) return std::floor(f); // ±0 keeps its sign
    const float t = float(int(f));
    return t - float(t > f); // without a branch, which would be mispredicted
}

// Wraps into 0 … size − 1; the division only for the rare index outside.
inline size_t wrap(int i, int size) {
    // As unsigned, a negative index becomes huge, so one comparison catches both ends. For i = −1
    // and size = 4 the remainder is −1, adding 4 gives 3, and the last remainder leaves it at 3.
    return size_t(unsigned(i) < unsigned(size) ? i : ((i % size) + size) % size);
}

// The lookup from the texel (x0, y0) before wrapping and the weights.
Footprint footprint(const CaptureModel::Texture& t, int x0, int y0, float ax, float ay) {
    const size_t xa = wrap(x0, t.width), xb = wrap(x0 + 1, t.width);
    const size_t ya = wrap(y0, t.height) * size_t(t.width),
                 yb = wrap(y0 + 1, t.height) * size_t(t.width);
    return {ya + xa, ya + xb, yb + xa, yb + xb, ax, ay};
}

Footprint footprint(const CaptureModel::Texture& t, float u, float v) {
    // Texel centres lie at half steps, hence the −0.5. At u = 0 with a width of 4, fx is −0.5, so
    // x0 is −1 and ax is 0.5: the lookup blends the last column, reached by wrapping, equally with
    // the first.
    const float fx = (u - floorOf(u)) * t.width - 0.5f;
    const float fy = (1.0f - (v - floorOf(v))) * t.height - 0.5f;
    const int x0 = int(floorOf(fx)), y0 = int(floorOf(fy));
    return footprint(t, x0, y0, fx - x0, fy - y0);
}

// The lookup's colour, times `albedo` (in place).
void multiplyByTexture(const CaptureModel::Texture& t, const Footprint& f, float* albedo) {
    const auto &a = t.texels[f.i00], &b = t.texels[f.i10], &c = t.texels[f.i01],
               &d = t.texels[f.i11];
    const float ax = f.ax, ay = f.ay;
    for (int i = 0; i < 3; ++i)
        albedo[i] *= (a[i] * (1 - ax) + b[i] * ax) * (1 - ay) + (c[i] * (1 - ax) + d[i] * ax) * ay;
}

// k / 255 for every byte k, as CaptureModel::makeTexture divides.
struct ByteFloats {
    float value[256];
    ByteFloats() {
        for (int k = 0; k < 256; ++k)
            value[k] = k / 255.0f;
    }
};
const ByteFloats kByteFloats;

// The texture's texels as bytes, or null when a component is not a byte / 255.
std::shared_ptr<const std::vector<uint32_t>> byteTexels(const CaptureModel::Texture& t) {
    // Each word holds red in its lowest byte, then green, then blue. One component that does not
    // fit rejects the whole texture, so a reader never has to mix the two forms.
    auto bytes = std::make_shared<std::vector<uint32_t>>(t.texels.size());
    for (size_t i = 0; i < t.texels.size(); ++i) {
        uint32_t word = 0;
        for (int c = 0; c < 3; ++c) {
            const float x = t.texels[i][size_t(c)];
            // Written so that NaN fails too, which keeps lround and the table index within 0 …
            // 255.
            if (!(x >= 0.0f && x <= 1.0f)) return nullptr;
            const int k = int(std::lround(x * 255.0f));
            // Compares bits rather than values: −0.0 equals 0.0 but would not come back with its
            // sign, so it is refused.
            if (std::memcmp(&kByteFloats.value[k], &x, sizeof x) != 0) return nullptr;
            word |= uint32_t(k) << (8 * c);
        }
        (*bytes)[i] = word;
    }
    return bytes;
}

// Reading the error also clears it in Embree, so each call reports what went wrong since the last
// one.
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
        // An empty mesh gets no geometry, so its id stays unused and no hit can name it. The calls
        // to front() below rely on this check.
        if (mesh.positions.empty() || mesh.triangles.empty()) continue;
        RTCGeometry geometry = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                    3 * sizeof(float), mesh.positions.size()));
        auto* indices = static_cast<uint32_t*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(uint32_t), mesh.triangles.size()));
        // Checked before copying, since a failed allocation leaves no buffer to write to.
        failOnError(m_device, "allocate a geometry buffer");
        std::copy_n(mesh.positions.front().data(), 3 * mesh.positions.size(), vertices);
        std::copy_n(mesh.triangles.front().data(), 3 * mesh.triangles.size(), indices);
        rtcCommitGeometry(geometry);
        // Attached by mesh index rather than by the next free id, because skipped meshes would
        // otherwise shift the ids that shade() uses as indices.
        rtcAttachGeometryByID(m_scene, geometry, unsigned(i));
        // The scene holds its own reference from the attachment, so this only gives up the one
        // from rtcNewGeometry.
        rtcReleaseGeometry(geometry);
    }
    rtcCommitScene(m_scene);
    failOnError(m_device, "build the scene");

    // Meshes may share a texture, so each is converted once and looked up by its address. A null
    // result is stored as well, which spares a second attempt.
    std::map<const CaptureModel::Texture*, std::shared_ptr<const std::vector<uint32_t>>> bytes;
    for (const CaptureModel::Mesh& mesh : m_model.meshes) {
        const CaptureModel::Texture* t = mesh.texture.get();
        if (t && !bytes.count(t)) bytes[t] = byteTexels(*t);
        // Filled for every mesh, also those skipped above, to keep the index equal to the geometry
        // id.
        m_byteTexels.push_back(t ? bytes[t] : nullptr);
        const bool textured = t && !mesh.uvs.empty();
        // The view points into the vectors of m_model and into the shared byte texels, so neither
        // may be changed or replaced while the tracer lives.
        MeshView view{mesh.triangles.data(),
                      mesh.normals.empty() ? nullptr : mesh.normals.data(),
                      mesh.colors.empty() ? nullptr : mesh.colors.data(),
                      textured ? mesh.uvs.data() : nullptr,
                      textured ? t : nullptr,
                      textured && m_byteTexels.back() ? m_byteTexels.back()->data() : nullptr,
                      {mesh.diffuse[0], mesh.diffuse[1], mesh.diffuse[2]},
                      textured ? float(t->width) : 0.0f,
                      textured ? float(t->height) : 0.0f};
        m_views.push_back(view);
    }
}

RayTracer::~RayTracer() {
    if (m_scene) rtcReleaseScene(m_scene);
    if (m_device) rtcReleaseDevice(m_device);
}

// On a miss Embree leaves geomID as it was, so the ray must come in with RTC_INVALID_GEOMETRY_ID,
// as setRay leaves it. The context is made anew for each call, so threads share nothing but the
// scene.
void RayTracer::intersect(RTCRayHit& ray) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(m_scene, &context, &ray);
}

void RayTracer::intersectCoherent(RTCRayHit* rays, unsigned count) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    // Tells Embree that the rays run close together, which suits rays from one point that are
    // neighbours in the picture. Hits are written back into the same array, which must be tightly
    // packed.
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

// Only for a hit: the geometry id is used as an index unchecked, and trace() sorts out the misses
// first. The batch version promises the same bits, so a change to the arithmetic here has to be
// matched in ShadingBatch.
RayTracer::Color RayTracer::shade(const RTCRayHit& r) const {
    const CaptureModel::Mesh& mesh = m_model.meshes[r.hit.geomID];
    const auto& tri = mesh.triangles[r.hit.primID];
    const float u = r.hit.u, v = r.hit.v;

    const auto a = vertexNormal(mesh, tri, u, v);
    Vec3 n(a[0], a[1], a[2]);
    // Catches a mesh without normals, vertex normals that cancel out, and NaN, for which the
    // comparison is false. Embree's Ng is not of unit length, so normalising comes after the
    // choice.
    if (!(n.length() > 1e-12)) n = Vec3(r.hit.Ng_x, r.hit.Ng_y, r.hit.Ng_z);
    n = n.normalized();
    // Light both faces alike: turn the normal towards the viewer.
    if (dot(n, Vec3(r.ray.dir_x, r.ray.dir_y, r.ray.dir_z)) > 0.0) n = -n;

    Color albedo;
    baseAlbedo(mesh, tri, u, v, albedo.data());
    Footprint f;
    if (textureFootprint(mesh, tri, u, v, &f)) multiplyByTexture(*mesh.texture, f, albedo.data());
    // A light behind the surface adds nothing rather than darkening it. The sum may exceed 1,
    // which the clamp below cuts off.
    float light = kAmbient;
    for (const Light& l : kLights)
        light += l.intensity * float(std::max(0.0, dot(n, l.direction)));
    Color out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(albedo[i] * light, 0.0f, 1.0f);
    return out;
}

// Works in rounds of up to kHits hits. Each round gathers the mesh data, interpolates, fetches
// texels, finishes and writes the colours back. The order is fixed, since the fetch needs the
// texel positions from interpolate() and finish() needs the texels.
void RayTracer::shade(const RTCRayHit* rays, unsigned count, const Color& background,
                      Color* colors) const {
    constexpr unsigned kHits = ShadingBatch::kHits;
    // Zeroed once, so that no lane ever computes on uninitialised values.
    auto batch = std::make_unique<ShadingBatch>();
    ShadingBatch& s = *batch;
    // Misses take no lane, so lane j and ray index drift apart; target[j] remembers which ray the
    // lane belongs to. If rays 0 and 2 hit and ray 1 misses, lanes 0 and 1 hold rays 0 and 2.
    unsigned target[kHits];
    const CaptureModel::Texture* texture[kHits];
    const uint32_t* byteTexels[kHits];
    for (unsigned first = 0; first < count;) {
        // Up to kHits hits: what they read from their meshes.
        unsigned hits = 0;
        for (; first < count && hits < kHits; ++first) {
            const RTCRayHit& r = rays[first];
            if (r.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
                colors[first] = background;
                continue;
            }
            const unsigned j = hits++;
            target[j] = first;
            const MeshView& mesh = m_views[r.hit.geomID];
            const auto& tri = mesh.triangles[r.hit.primID];
            s.u[j] = r.hit.u;
            s.v[j] = r.hit.v;
            for (int k = 0; k < 3; ++k) {
                // Zero is also what vertexNormal() returns for a mesh without normals. The lanes
                // are ordered by corner, then component: normal[3 * k + i] is component i of
                // corner k.
                const auto& n = mesh.normals ? mesh.normals[tri[size_t(k)]] : kZero;
                for (int i = 0; i < 3; ++i)
                    s.normal[3 * k + i][j] = n[size_t(i)];
            }
            s.gx[j] = r.hit.Ng_x;
            s.gy[j] = r.hit.Ng_y;
            s.gz[j] = r.hit.Ng_z;
            s.dx[j] = r.ray.dir_x;
            s.dy[j] = r.ray.dir_y;
            s.dz[j] = r.ray.dir_z;
            for (int i = 0; i < 3; ++i)
                s.diffuse[i][j] = mesh.diffuse[i];
            // The batch is reused between rounds, so without vertex colours the colour lanes keep
            // older values, and this flag has to be set for every hit.
            s.colored[j] = mesh.colors != nullptr;
            if (mesh.colors)
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < 3; ++i)
                        s.color[3 * k + i][j] = mesh.colors[tri[size_t(k)]][size_t(i)];
            s.textured[j] = mesh.texture != nullptr;
            texture[j] = mesh.texture;
            byteTexels[j] = mesh.byteTexels;
            // A view has its texture only together with its uvs, so this one test covers both
            // pointers.
            if (mesh.texture) {
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < 2; ++i)
                        s.uv[2 * k + i][j] = mesh.uvs[tri[size_t(k)]][size_t(i)];
                s.width[j] = mesh.width;
                s.height[j] = mesh.height;
            }
        }
        s.interpolate(hits);
        // The texels, in a loop of their own, where their cache misses overlap.
        for (unsigned j = 0; j < hits; ++j) {
            if (!s.textured[j]) continue;
            const CaptureModel::Texture& t = *texture[j];
            // The indices of footprint(), which is not called: its result
            // would pass through memory.
            const size_t xa = wrap(s.x0[j], t.width), xb = wrap(s.x0[j] + 1, t.width);
            const size_t ya = wrap(s.y0[j], t.height) * size_t(t.width),
                         yb = wrap(s.y0[j] + 1, t.height) * size_t(t.width);
            // Unpacks one byte per component: the word 0x000080FF gives 1, 128 / 255 and 0. The
            // texel lanes come in threes, in the order (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 +
            // 1, y0 + 1), and the float branch must fill them alike.
            if (const uint32_t* b = byteTexels[j]) {
                const uint32_t w00 = b[ya + xa], w10 = b[ya + xb], w01 = b[yb + xa],
                               w11 = b[yb + xb];
                for (int i = 0; i < 3; ++i) {
                    s.texel[i][j] = kByteFloats.value[(w00 >> (8 * i)) & 0xFF];
                    s.texel[3 + i][j] = kByteFloats.value[(w10 >> (8 * i)) & 0xFF];
                    s.texel[6 + i][j] = kByteFloats.value[(w01 >> (8 * i)) & 0xFF];
                    s.texel[9 + i][j] = kByteFloats.value[(w11 >> (8 * i)) & 0xFF];
                }
            } else {
                const auto &a = t.texels[ya + xa], &b10 = t.texels[ya + xb], &c = t.texels[yb + xa],
                           &d = t.texels[yb + xb];
                for (int i = 0; i < 3; ++i) {
                    s.texel[i][j] = a[size_t(i)];
                    s.texel[3 + i][j] = b10[size_t(i)];
                    s.texel[6 + i][j] = c[size_t(i)];
                    s.texel[9 + i][j] = d[size_t(i)];
                }
            }
        }
        s.finish(hits);
        for (unsigned j = 0; j < hits; ++j)
            colors[target[j]] = {s.out[0][j], s.out[1][j], s.out[2][j]};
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
