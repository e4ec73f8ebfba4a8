// The light field maker against geometry whose answer is known: depth of an
// analytic sphere, the turntable, the image codes and the pixels' shading.
#include "CameraSphere.h"
#include "DemoScene.h"
#include "HemisphereProjection.h"
#include "ImageCodes.h"
#include "LightFieldMaker.h"
#include "QException.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A finely tessellated sphere of radius 0.5 at the origin: its vertices lie on
// the sphere, its faces at most r (1 − cos(π/128)) ≈ 1.5e-4 inside it.
RayTracer sphereTracer() {
    CaptureModel model;
    model.meshes.push_back(DemoScene::sphere(Vec3(0, 0, 0), 0.5, 256, 128));
    return RayTracer(std::move(model));
}

float depthAt(const LightFieldImageSet& set, uint32_t camera, int x, int y) {
    const size_t pixel = size_t(y) * set.depthWidth + x;
    if (set.depthDataType == ImageCodes::Float) {
        float t;
        std::memcpy(&t, set.depthImages[camera].get() + 4 * pixel, 4);
        return t;
    }
    return set.depthImages[camera][pixel] / 255.0f;
}

// Exact fraction t of the way from v to s at which the segment enters the
// sphere of radius r at the origin; 1 when it misses. `grazing` is set when the
// line passes so near the rim that the tessellation decides the answer.
double exactDepth(const Vec3& v, const Vec3& s, double r, bool* grazing) {
    const Vec3 d = s - v;
    const double a = dot(d, d), b = 2.0 * dot(v, d), c = dot(v, v) - r * r;
    const double disc = b * b - 4.0 * a * c;
    const double closest =
        (v + d * (-b / (2.0 * a))).length(); // distance of the line from the centre
    *grazing = std::fabs(closest - r) < 0.01;
    if (disc < 0.0) return 1.0;
    return (-b - std::sqrt(disc)) / (2.0 * a);
}

struct DepthCase {
    const char* name;
    bool floatDepth;
    double tolerance;
};

class SphereDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SphereDepth, MatchesTheExactRaySphereValue) {
    const DepthCase c = GetParam();
    const RayTracer tracer = sphereTracer();
    LightFieldMaker::Settings settings;
    settings.subdivisions = 0;
    settings.width = settings.height = 33; // odd, so a pixel sits on the image centre
    settings.floatDepth = c.floatDepth;
    settings.background = {0.2f, 0.4f, 0.6f, 1.0f};
    LightFieldMaker maker(settings);
    const std::unique_ptr<LightField> field = maker.make({{&tracer, 0.0}});
    const LightFieldImageSet& set = *field->imageSets.at(0);
    ASSERT_EQ(set.depthDataType, c.floatDepth ? ImageCodes::Float : ImageCodes::UnsignedByte);

    int hits = 0, misses = 0;
    for (uint32_t camera = 0; camera < field->parameterization.cameraCount; camera += 5) {
        const CameraMatrix& m = field->parameterization.cameras[camera];
        const Vec3 v(cameraPosition(m));
        // Through the centre the surface is reached a quarter of the way: (1 − 0.5) / 2.
        EXPECT_NEAR(depthAt(set, camera, 16, 16), 0.25, c.tolerance);
        for (int y = 0; y < 33; y += 2)
            for (int x = 0; x < 33; x += 2) {
                Vec3 s;
                const uint8_t* rgb = set.images[camera].get() + 3 * (size_t(y) * 33 + x);
                if (!HemisphereProjection::unproject(
                        m, HemisphereProjection::pixelCentre(x, y, 33, 33), &s)) {
                    EXPECT_EQ(depthAt(set, camera, x, y), 1.0f)
                        << "outside the disc " << x << "," << y;
                    EXPECT_EQ(rgb[2], 153); // background blue 0.6
                    continue;
                }
                bool grazing = false;
                const double t = exactDepth(v, s, 0.5, &grazing);
                if (grazing) continue;
                EXPECT_NEAR(depthAt(set, camera, x, y), t, c.tolerance)
                    << "camera " << camera << " pixel " << x << "," << y;
                const bool background = rgb[0] == 51 && rgb[1] == 102 && rgb[2] == 153;
                EXPECT_EQ(background, t == 1.0)
                    << "camera " << camera << " pixel " << x << "," << y;
                (t == 1.0 ? misses : hits)++;
            }
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

INSTANTIATE_TEST_SUITE_P(DepthTypes, SphereDepth,
                         ::testing::Values(DepthCase{"float", true, 1e-3},
                                           DepthCase{"eight_bit", false, 0.5 / 255 + 1e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LightFieldMaker, PixelsAreTheShadedHitsOfTheirRays) {
    CaptureModel demo = DemoScene::make();
    demo.fitToRadius(CaptureModel::kDefaultRadius);
    const RayTracer tracer(std::move(demo));
    LightFieldMaker::Settings settings;
    settings.subdivisions = 1;
    settings.width = 40;
    settings.height = 24; // not square: u follows the width, w the height
    LightFieldMaker maker(settings);
    const std::unique_ptr<LightField> field = maker.make({{&tracer, 0.0}});
    const LightFieldImageSet& set = *field->imageSets.at(0);
    int hits = 0;
    for (uint32_t camera : {0u, 17u, 41u}) {
        const CameraMatrix& m = field->parameterization.cameras[camera];
        const Vec3 v(cameraPosition(m));
        for (int y = 1; y < 24; y += 3)
            for (int x = 2; x < 40; x += 3) {
                Vec3 s;
                if (!HemisphereProjection::unproject(
                        m, HemisphereProjection::pixelCentre(x, y, 40, 24), &s))
                    continue;
                RTCRayHit ray;
                RayTracer::setRay(ray, v, s - v, 1.0f);
                RayTracer::Color expected;
                hits += tracer.trace(ray, {0.0f, 0.0f, 0.0f}, &expected);
                const uint8_t* rgb = set.images[camera].get() + 3 * (size_t(y) * 40 + x);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(rgb[k], expected[k] * 255.0f, 1.0)
                        << "camera " << camera << " pixel " << x << "," << y;
            }
    }
    EXPECT_GT(hits, 30);
    // One ray per pixel inside the projection's disc, per camera.
    uint64_t inside = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            Vec3 s;
            inside += HemisphereProjection::unproject(
                field->parameterization.cameras[0], HemisphereProjection::pixelCentre(x, y, 40, 24),
                &s);
        }
    EXPECT_EQ(maker.statistics().rays, 42 * inside);
}

TEST(LightFieldMaker, TurntableTurnsTheModelAboutTheVerticalAxis) {
    // A box on the +x axis, seen by the camera at (1, 0, 0) through its image centre.
    CaptureModel model;
    model.meshes.push_back(DemoScene::box(Vec3(0.3, 0, 0), Vec3(0.1, 0.1, 0.1)));
    const RayTracer tracer(std::move(model));
    LightFieldMaker::Settings settings;
    settings.subdivisions = 1;
    settings.width = settings.height = 17;
    settings.floatDepth = true;
    LightFieldMaker maker(settings);
    const std::unique_ptr<LightField> field =
        maker.make({{&tracer, 0.0}, {&tracer, 90.0}, {&tracer, 180.0}, {&tracer, -90.0}});
    uint32_t camera = 0;
    while (std::fabs(field->parameterization.cameras[camera][2] - 1.0f) > 1e-6f)
        ++camera;
    // Turned +90° (right-handed about +y) the box moves to −z, at 180° to −x.
    const double expected[] = {0.3, 1.0, 0.6, 1.0};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(depthAt(*field->imageSets.at(k), camera, 8, 8), expected[k], 1e-5)
            << "set " << k;
    // −90° and +90° put the box on opposite sides (+z, −z) of the camera's view.
    int side90 = 0, sideMinus90 = 0;
    for (int x = 0; x < 17; ++x) {
        side90 += depthAt(*field->imageSets.at(1), camera, x, 8) < 1.0f ? x - 8 : 0;
        sideMinus90 += depthAt(*field->imageSets.at(3), camera, x, 8) < 1.0f ? x - 8 : 0;
    }
    EXPECT_NE(side90, 0);
    EXPECT_EQ(side90 > 0, sideMinus90 < 0);
}

struct CodeCase {
    uint32_t format;
    LightFieldMaker::ColorCompression compression;
    bool floatDepth;
    uint32_t compressionCode, dataType, depthDataType;
    uint64_t colorBytes, depthBytes; // for 10 × 6 pixels
};

class ImageCodesOfSettings : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ImageCodesOfSettings, SetTheCodesAndSizes) {
    const CodeCase c = GetParam();
    CaptureModel model;
    model.meshes.push_back(DemoScene::box(Vec3(0, 0, 0), Vec3(0.3, 0.3, 0.3)));
    const RayTracer tracer(std::move(model));
    LightFieldMaker::Settings settings;
    settings.subdivisions = 0;
    settings.width = 10;
    settings.height = 6;
    settings.format = c.format;
    settings.compression = c.compression;
    settings.floatDepth = c.floatDepth;
    settings.background = {0.0f, 0.0f, 0.0f, 0.25f};
    LightFieldMaker maker(settings);
    const std::unique_ptr<LightField> field = maker.make({{&tracer, 0.0}});
    const LightFieldImageSet& set = *field->imageSets.at(0);
    EXPECT_EQ(set.format, c.format);
    EXPECT_EQ(set.compression, c.compressionCode);
    EXPECT_EQ(set.dataType, c.dataType);
    EXPECT_EQ(set.depthDataType, c.depthDataType);
    EXPECT_EQ(set.depthCompression, ImageCodes::Uncompressed);
    EXPECT_EQ(set.depthWidth, 10u);
    EXPECT_EQ(set.depthHeight, 6u);
    uint64_t colorBytes = 0, depthBytes = 0;
    set.computeImageSizes(&colorBytes, &depthBytes);
    EXPECT_EQ(colorBytes, c.colorBytes);
    EXPECT_EQ(depthBytes, c.depthBytes);
    ASSERT_EQ(set.images.size(), 12u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_TRUE(set.images[i]);
        EXPECT_TRUE(set.depthImages[i]);
    }
    if (c.format == 39 && c.compression == LightFieldMaker::ColorCompression::None) {
        // Alpha is coverage. Corner pixel (outside the disc): the background's
        // colour, covering nothing; centre: the box, covering the whole pixel.
        EXPECT_EQ(set.images[0][3], 0);
        EXPECT_EQ(set.images[0][4 * (3 * 10 + 5) + 3], 255);
    }
}

using CC = LightFieldMaker::ColorCompression;
INSTANTIATE_TEST_SUITE_P(Settings, ImageCodesOfSettings,
                         ::testing::Values(CodeCase{35, CC::None, false, 1, 2, 2, 10 * 6 * 3, 60},
                                           CodeCase{39, CC::None, true, 1, 2, 16, 10 * 6 * 4, 240},
                                           CodeCase{35, CC::Dxt1, false, 259, 1, 2, 3 * 2 * 8, 60},
                                           CodeCase{39, CC::Dxt1, false, 263, 1, 2, 3 * 2 * 8, 60},
                                           CodeCase{39, CC::Dxt5, true, 1287, 1, 16, 3 * 2 * 16,
                                                    240}),
                         [](const auto& info) {
                             const CodeCase& c = info.param;
                             return "format" + std::to_string(c.format) + "_code" +
                                    std::to_string(c.compressionCode) +
                                    (c.floatDepth ? "_float_depth" : "_eight_bit_depth");
                         });

// Index of the camera at (1, 0, 0), which looks along −x through its image centre.
uint32_t cameraOnPlusX(const LightField& field) {
    uint32_t camera = 0;
    while (std::fabs(field.parameterization.cameras[camera][2] - 1.0f) > 1e-6f)
        ++camera;
    return camera;
}

// A flat 40-gon in the plane x = planeX facing +x: its edge crosses pixels at
// every angle and offset.
CaptureModel::Mesh plate(double planeX, double radius) {
    CaptureModel::Mesh mesh;
    mesh.positions.push_back({float(planeX), 0.0f, 0.0f});
    constexpr int kSides = 40;
    for (int i = 0; i < kSides; ++i) {
        const double a = 2.0 * M_PI * i / kSides;
        mesh.positions.push_back(
            {float(planeX), float(radius * std::cos(a)), float(radius * std::sin(a))});
        mesh.triangles.push_back({0, uint32_t(1 + i), uint32_t(1 + (i + 1) % kSides)});
    }
    return mesh;
}

struct DepthRange {
    double lo, hi;
    bool contains(double t) const { return t >= lo - 1e-5 && t <= hi + 1e-5; }
};

// The depths t at which the rays through a pixel of a square image (its centre
// and corners inside the disc) meet the plane x = planeX, seen from (1, 0, 0).
DepthRange planeDepths(const CameraMatrix& m, int x, int y, int size, double planeX) {
    DepthRange range{1.0, 0.0};
    const double corners[5][2] = {{0.5, 0.5}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& corner : corners) {
        Vec3 s;
        if (!HemisphereProjection::unproject(
                m, HemisphereProjection::pixelPoint(x, y, size, size, corner[0], corner[1]), &s))
            continue;
        const double t = (planeX - 1.0) / (s.x - 1.0);
        range = {std::min(range.lo, t), std::max(range.hi, t)};
    }
    return range;
}

struct EdgeCase {
    const char* name;
    int samples;
    bool fartherSurface; // a green wall behind the red plate, or background
    bool blended;        // edge pixels show intermediate colours
};

class SilhouetteEdge : public ::testing::TestWithParam<EdgeCase> {};

// A flat red plate at x = 0.21 seen from (1, 0, 0): its edge pixels mix its colour
// with what lies beyond, and their depth is the plate's or that beyond it,
// whichever covers more of the pixel, never a depth in between.
TEST_P(SilhouetteEdge, BlendsColoursAndKeepsTheDepthOfOneSurface) {
    const EdgeCase c = GetParam();
    constexpr double kNear = 0.21, kFar = -0.29;
    CaptureModel model;
    model.meshes.push_back(plate(kNear, 0.25));
    model.meshes.back().diffuse = {1.0f, 0.0f, 0.0f};
    if (c.fartherSurface) {
        model.meshes.push_back(DemoScene::box(Vec3(kFar - 0.01, 0, 0), Vec3(0.01, 0.6, 0.6)));
        model.meshes.back().diffuse = {0.0f, 1.0f, 0.0f};
    }
    const RayTracer tracer(std::move(model));
    LightFieldMaker::Settings settings;
    settings.subdivisions = 1;
    settings.width = settings.height = 33;
    settings.floatDepth = true;
    settings.samples = c.samples;
    LightFieldMaker maker(settings);
    const std::unique_ptr<LightField> field = maker.make({{&tracer, 0.0}});
    const LightFieldImageSet& set = *field->imageSets.at(0);
    const uint32_t camera = cameraOnPlusX(*field);
    const CameraMatrix& m = field->parameterization.cameras[camera];
    const uint8_t* image = set.images[camera].get();
    // Both plates face the camera with one normal: their colours share one brightness.
    const int full = image[3 * (16 * 33 + 16)];
    ASSERT_GT(full, 60);

    int blended = 0, nearDepths = 0, beyondDepths = 0;
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x) {
            Vec3 s;
            if (!HemisphereProjection::unproject(m, HemisphereProjection::pixelCentre(x, y, 33, 33),
                                                 &s))
                continue;
            const Vec3 v(1, 0, 0);
            const Vec3 wall = v + (s - v) * ((kFar - 1.0) / (s.x - 1.0));
            if (c.fartherSurface && (std::fabs(wall.y) > 0.55 || std::fabs(wall.z) > 0.55))
                continue; // near the wall's own edge
            const uint8_t* rgb = image + 3 * (size_t(y) * 33 + x);
            // The share of the plate's colour, and of what lies beyond (green or black).
            const double plate = double(rgb[0]) / full;
            const double beyond = c.fartherSurface ? double(rgb[1]) / full : 1.0 - plate;
            EXPECT_NEAR(plate + beyond, 1.0, 0.02) << x << "," << y;
            if (plate < 0.1 || plate > 0.9) continue;
            ++blended;
            const float t = depthAt(set, camera, x, y);
            const DepthRange nearRange = planeDepths(m, x, y, 33, kNear);
            const DepthRange beyondRange =
                c.fartherSurface ? planeDepths(m, x, y, 33, kFar) : DepthRange{1.0, 1.0};
            const bool isNear = nearRange.contains(t), isBeyond = beyondRange.contains(t);
            EXPECT_TRUE(isNear || isBeyond)
                << "pixel " << x << "," << y << ": depth " << t << " is neither in ["
                << nearRange.lo << ", " << nearRange.hi << "] nor in [" << beyondRange.lo << ", "
                << beyondRange.hi << "]";
            // The surface covering more of the pixel gives its depth.
            if (plate > 0.6) {
                EXPECT_TRUE(isNear) << x << "," << y;
            } else if (plate < 0.4) {
                EXPECT_TRUE(isBeyond) << x << "," << y;
            }
            nearDepths += isNear;
            beyondDepths += isBeyond;
        }
    if (c.blended) {
        EXPECT_GT(blended, 16); // a rim about 8 pixels across
        EXPECT_GT(nearDepths, 0);
        EXPECT_GT(beyondDepths, 0);
    } else {
        EXPECT_EQ(blended, 0); // one ray per pixel: the edge is a staircase
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SilhouetteEdge,
                         ::testing::Values(EdgeCase{"background_3x3", 3, false, true},
                                           EdgeCase{"farther_surface_3x3", 3, true, true},
                                           EdgeCase{"farther_surface_4x4", 4, true, true},
                                           EdgeCase{"farther_surface_1", 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An RGBA capture holds each pixel's coverage in alpha, and the same colour as
// an RGB capture: the red plate over a blue-grey background, 4 x 4 rays a
// pixel, its rim covering every share from 0 to 1.
TEST(LightFieldMaker, RgbaHoldsCoverageInAlphaAndTheColourOfRgb) {
    CaptureModel model;
    model.meshes.push_back(plate(0.21, 0.25));
    model.meshes.back().diffuse = {1.0f, 0.0f, 0.0f};
    const RayTracer tracer(std::move(model));
    LightFieldMaker::Settings settings;
    settings.subdivisions = 1;
    settings.width = settings.height = 33;
    settings.samples = 4;
    settings.background = {0.2f, 0.4f, 0.6f, 1.0f};
    const std::unique_ptr<LightField> rgb = LightFieldMaker(settings).make({{&tracer, 0.0}});
    settings.format = 39;
    const std::unique_ptr<LightField> rgba = LightFieldMaker(settings).make({{&tracer, 0.0}});
    const uint32_t camera = cameraOnPlusX(*rgb);
    const uint8_t* three = rgb->imageSets.at(0)->images[camera].get();
    const uint8_t* four = rgba->imageSets.at(0)->images[camera].get();
    const int background = three[0], full = three[3 * (16 * 33 + 16)];
    ASSERT_EQ(background, 51); // the corner lies outside the camera's disc
    ASSERT_GT(full, background + 60);
    int partial = 0;
    for (int i = 0; i < 33 * 33; ++i) {
        for (int ch = 0; ch < 3; ++ch)
            ASSERT_EQ(four[4 * i + ch], three[3 * i + ch]) << "pixel " << i << ", channel " << ch;
        // The plate's share of the pixel, from its colour: coverage.
        const double share = double(three[3 * i] - background) / (full - background);
        EXPECT_NEAR(four[4 * i + 3] / 255.0, share, 0.03) << "pixel " << i;
        partial += four[4 * i + 3] > 0 && four[4 * i + 3] < 255;
    }
    EXPECT_GT(partial, 16); // the rim
    EXPECT_EQ(four[3], 0) << "background covers nothing, whatever its own alpha";
}

TEST(LightFieldMaker, CastsSamplesSquaredRaysAPixel) {
    const RayTracer tracer = sphereTracer();
    LightFieldMaker::Settings settings;
    settings.subdivisions = 0;
    settings.width = settings.height = 16;
    uint64_t rays[2] = {};
    for (int i = 0; i < 2; ++i) {
        settings.samples = 1 + 2 * i;
        LightFieldMaker maker(settings);
        maker.make({{&tracer, 0.0}});
        rays[i] = maker.statistics().rays;
    }
    // Rim pixels lose the samples that fall outside the disc.
    EXPECT_LT(rays[1], 9 * rays[0]);
    EXPECT_GT(rays[1], 8 * rays[0]);
}

TEST(LightFieldMaker, RefusesSettingsItCannotMake) {
    const auto refused = [](auto change) {
        LightFieldMaker::Settings s;
        change(s);
        EXPECT_THROW(LightFieldMaker{s}, QException);
    };
    refused([](auto& s) { s.subdivisions = 5; });
    refused([](auto& s) { s.width = 0; });
    refused([](auto& s) { s.format = 3; });
    refused([](auto& s) { s.compression = CC::Dxt5; }); // format 35 has no alpha
    refused([](auto& s) { s.samples = 0; });
    refused([](auto& s) { s.samples = 17; });
}

} // namespace
