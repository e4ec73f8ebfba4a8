// The demo scene's thin parts, as the capture rig sees them.
#include "CameraSphere.h"
#include "DemoScene.h"
#include "HemisphereProjection.h"
#include "LightFieldMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The demo's vertical post: the mesh that is thin across and tall.
int postMesh(const CaptureModel& model) {
    for (size_t m = 0; m < model.meshes.size(); ++m) {
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (const auto& p : model.meshes[m].positions)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        if (high[0] - low[0] < 0.1f && high[2] - low[2] < 0.1f && high[1] - low[1] > 0.5f)
            return int(m);
    }
    return -1;
}

struct PostCase {
    int size;
    int minWidth, maxWidth; // capture pixels across the post
};

class DemoPost : public ::testing::TestWithParam<PostCase> {};

// The camera on the +x side, about as far from the post as from the scene's
// centre, sees it as a vertical line a few pixels wide, in the post's own
// colour, in many rows of its picture.
TEST_P(DemoPost, IsAFewCapturePixelsWideInTheCapturedImage) {
    const PostCase c = GetParam();
    CaptureModel demo = DemoScene::make();
    demo.fitToRadius(CaptureModel::kDefaultRadius);
    const int post = postMesh(demo);
    ASSERT_GE(post, 0);
    const RayTracer tracer(std::move(demo));

    const CameraSphere sphere(1);
    int side = 0;
    for (size_t i = 0; i < sphere.positions().size(); ++i)
        if (sphere.positions()[i].x > sphere.positions()[size_t(side)].x) side = int(i);
    LightFieldMaker::Settings settings;
    settings.subdivisions = 1;
    settings.width = settings.height = c.size;
    settings.firstCamera = settings.lastCamera = side;
    LightFieldMaker maker(settings);
    const auto field = maker.make({{&tracer, 0.0}});
    const uint8_t* image = field->imageSets[0]->images[0].get();
    const CameraMatrix& m = field->parameterization.cameras[0];
    const Vec3 eye(m[2], m[6], m[10]);

    std::vector<int> widths; // of the post in each row that shows it
    for (int y = 0; y < c.size; ++y) {
        int width = 0;
        for (int x = 0; x < c.size; ++x) {
            Vec3 s;
            if (!HemisphereProjection::unproject(
                    m, HemisphereProjection::pixelCentre(x, y, c.size, c.size), &s))
                continue;
            RTCRayHit ray;
            RayTracer::setRay(ray, eye, s - eye, 1.0f);
            tracer.intersect(ray);
            if (ray.hit.geomID != unsigned(post)) continue;
            ++width;
            const RayTracer::Color expected = tracer.shade(ray);
            const uint8_t* pixel = image + (size_t(y) * c.size + x) * 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(pixel[k], expected[size_t(k)] * 255, 1.0) << x << "," << y;
        }
        if (width > 0) widths.push_back(width);
    }
    ASSERT_GT(int(widths.size()), c.size / 8); // rows enough for a line, not a dot
    // The projection widens it towards the picture's rim; the typical row counts.
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const int median = widths[widths.size() / 2];
    EXPECT_GE(median, c.minWidth);
    EXPECT_LE(median, c.maxWidth);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DemoPost,
                         ::testing::Values(PostCase{128, 2, 4}, PostCase{256, 5, 8}));

} // namespace
