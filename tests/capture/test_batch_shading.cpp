// The batch shading that the light field maker uses must give, bit for bit,
// the colour the one-hit shading gives each ray (files made before and after
// it stay byte-identical): over models that take each of its paths (vertex
// normals or the geometric one, vertex colours, 8-bit and other textures,
// texture coordinates that wrap, far outside 0 … 1 or exactly zero), with hits
// and misses mixed in one batch.
#include "CaptureModel.h"
#include "DemoScene.h"
#include "RayTracer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Two triangles across the origin, facing +z, with corner attributes set by the case.
CaptureModel::Mesh quad() {
    CaptureModel::Mesh mesh;
    mesh.positions = {
        {-0.4f, -0.4f, 0.0f}, {0.4f, -0.4f, 0.0f}, {0.4f, 0.4f, 0.1f}, {-0.4f, 0.4f, -0.1f}};
    mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
    return mesh;
}

std::shared_ptr<const CaptureModel::Texture> texture(int width, int height, bool bytes) {
    auto t = std::make_shared<CaptureModel::Texture>();
    t->width = width;
    t->height = height;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int i = 0; i < width * height; ++i)
        t->texels.push_back(bytes
                                ? std::array<float, 3>{byte(random) / 255.0f, byte(random) / 255.0f,
                                                       byte(random) / 255.0f}
                                : std::array<float, 3>{any(random), any(random), any(random)});
    return t;
}

CaptureModel demo() {
    CaptureModel model = DemoScene::make();
    model.fitToRadius(CaptureModel::kDefaultRadius);
    return model;
}

CaptureModel withMesh(const std::function<void(CaptureModel::Mesh&)>& change) {
    CaptureModel model;
    model.meshes.push_back(quad());
    change(model.meshes.back());
    return model;
}

struct ShadingCase {
    const char* name;
    std::function<CaptureModel()> model;
};

const ShadingCase kCases[] = {
    {"demo_scene", demo},
    {"geometric_normal", [] { return withMesh([](CaptureModel::Mesh&) {}); }},
    {"vertex_normals_and_colours",
     [] {
         return withMesh([](CaptureModel::Mesh& m) {
             m.normals = {{0.0f, 0.0f, 1.0f},
                          {0.3f, 0.0f, 1.0f},
                          {0.0f, -0.5f, 2.0f},
                          {0.0f, 0.0f, 0.0f}}; // one zero normal: flat there
             m.colors = {
                 {1.0f, 0.5f, 0.25f}, {0.1f, 0.9f, 0.3f}, {0.7f, 0.7f, 0.7f}, {0.2f, 0.4f, 1.0f}};
             m.diffuse = {0.9f, 0.8f, 0.6f};
         });
     }},
    {"byte_texture_wrapping",
     [] {
         return withMesh([](CaptureModel::Mesh& m) {
             m.uvs = {{-2.3f, -1.1f}, {3.7f, -1.0f}, {3.5f, 4.2f}, {-0.0f, 0.0f}};
             m.texture = texture(37, 19, true);
         });
     }},
    {"float_texture_far_coordinates",
     [] {
         return withMesh([](CaptureModel::Mesh& m) {
             m.uvs = {{-3.0e7f, 1.0e7f}, {2.0e7f, -5.0e6f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
             m.texture = texture(16, 16, false);
             m.colors = {
                 {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}};
         });
     }},
};

class BatchShading : public ::testing::TestWithParam<ShadingCase> {};

TEST_P(BatchShading, IsBitForBitTheOneHitShading) {
    const RayTracer tracer(GetParam().model());
    // Rays from several sides through a grid around the model: hits and
    // misses mixed, in batches of odd sizes.
    std::vector<RTCRayHit> rays;
    const Vec3 origins[] = {{0.3, 0.2, 1.5}, {-0.4, 0.1, -1.5}, {1.2, 0.9, 0.4}};
    for (const Vec3& o : origins)
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 61; ++x) {
                const Vec3 target((x - 30) / 50.0, (y - 30) / 50.0, 0.0);
                RTCRayHit r;
                RayTracer::setRay(r, o, target - o, 10.0f);
                rays.push_back(r);
            }
    for (RTCRayHit& r : rays)
        tracer.intersect(r);
    const RayTracer::Color background{0.1f, 0.2f, 0.3f};
    std::vector<RayTracer::Color> batch(rays.size());
    size_t hits = 0;
    for (size_t first = 0; first < rays.size(); first += 333)
        tracer.shade(rays.data() + first, unsigned(std::min<size_t>(333, rays.size() - first)),
                     background, batch.data() + first);
    for (size_t i = 0; i < rays.size(); ++i) {
        const bool hit = rays[i].hit.geomID != RTC_INVALID_GEOMETRY_ID;
        hits += hit;
        const RayTracer::Color one = hit ? tracer.shade(rays[i]) : background;
        ASSERT_EQ(std::memcmp(one.data(), batch[i].data(), sizeof one), 0)
            << "ray " << i << ": " << one[0] << " " << one[1] << " " << one[2] << " against "
            << batch[i][0] << " " << batch[i][1] << " " << batch[i][2];
    }
    EXPECT_GT(hits, rays.size() / 10);
    EXPECT_LT(hits, rays.size());
}

INSTANTIATE_TEST_SUITE_P(Models, BatchShading, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
