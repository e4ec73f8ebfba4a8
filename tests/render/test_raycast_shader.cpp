// The ray-casting programs on one camera triangle with constant synthetic
// images: which lines of sight are discarded, which camera's colour is taken,
// when the background is written, and where the march ends.
#include "CaseNames.h"
#include "GLTestSupport.h"
#include "QLightFieldData.h"
#include "QPRM_SphereHemisphere_Raycast.h"
#include "RenderFixtures.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

using renderfixtures::cameraAt;

enum class Expect { ClearColour, Camera0, Background };

struct ShaderCase {
    const char* what;
    double
        centreX; // the triangle surrounds (x, 0, √(1 − x²)); the eye looks down −z from (x, 0, 3)
    uint8_t depths[3]; // each camera's depth map, constant (255 = background)
    Expect expect;
};

const ShaderCase kCases[] = {
    {"a line of sight passing the centre farther than sqrt(0.5) is discarded",
     0.8,
     {128, 128, 128},
     Expect::ClearColour},
    {"a march that meets no surface within its length is discarded",
     0.0,
     {255, 255, 255},
     Expect::ClearColour},
    {"camera 0 on its surface, the others far from theirs: camera 0's colour at full weight",
     0.6,
     {128, 255, 255},
     Expect::Camera0},
    {"the same through the centre", 0.0, {128, 255, 255}, Expect::Camera0},
    {"a sample where every camera sees background writes the background at depth 1",
     0.6,
     {255, 255, 255},
     Expect::Background},
};

const float kCameraColours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float kBackground[4] = {0.2f, 0.3f, 0.4f, 1.0f};
// What a background fragment writes: the background's colour, and alpha 0, the
// share of the pixel that the object covers (whatever the background's alpha).
const float kBackgroundOut[4] = {0.2f, 0.3f, 0.4f, 0.0f};
const float kClear[4] = {0.9f, 0.8f, 0.7f, 0.6f};

// Depth planes of the triangle's cameras: their size, data type and values
// (camera, point on the unit sphere seen there) → stored fraction.
struct DepthPlanes {
    uint32_t size = 8;
    uint32_t dataType = 2;
    std::function<double(const CameraMatrix&, int, const CVector&)> depth;
};

std::unique_ptr<LightField> triangleLightField(double centreX, const DepthPlanes& planes) {
    const CVector c(centreX, 0, std::sqrt(1 - centreX * centreX));
    // Two directions across the sphere at the centre, for three cameras around it
    // (counter-clockwise from outside).
    CVector e1 = crossProduct(CVector(0, 1, 0), c);
    e1.normalize();
    const CVector e2 = crossProduct(c, e1);
    auto lf = std::make_unique<LightField>();
    lf->parameterization.type = 1;
    lf->parameterization.cameraCount = 3;
    for (int k = 0; k < 3; ++k) {
        const double a = 2 * M_PI * k / 3;
        lf->parameterization.cameras.push_back(
            cameraAt(c + e1 * (0.2 * std::cos(a)) + e2 * (0.2 * std::sin(a))));
    }
    lf->parameterization.lodCount = 1;
    auto lod = std::make_unique<LightFieldLOD>();
    lod->indices = {0, 1, 2};
    lod->indexCount = 3;
    lf->parameterization.lods.push_back(std::move(lod));

    auto set = std::make_unique<LightFieldImageSet>();
    set->format = 35;
    set->width = set->height = 8;
    set->depthWidth = set->depthHeight = planes.size;
    set->compression = set->depthCompression = 1;
    set->dataType = 2;
    set->depthDataType = planes.dataType;
    set->imageCount = 3;
    for (int k = 0; k < 3; ++k) {
        set->images.emplace_back(new uint8_t[8 * 8 * 3]);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 3; ++ch)
                set->images[k][3 * i + ch] = uint8_t(255 * kCameraColours[k][ch]);
        const uint32_t n = planes.size;
        const CameraMatrix& m = lf->parameterization.cameras[size_t(k)];
        set->depthImages.emplace_back(new uint8_t[n * n * (planes.dataType == 16 ? 4 : 1)]);
        for (uint32_t row = 0; row < n; ++row)
            for (uint32_t col = 0; col < n; ++col) {
                // The sphere point that the texel sees: the hemisphere projection
                // undone, then the camera's rotation.
                const double px = 2 * ((col + 0.5) / n - 0.5), py = 2 * ((row + 0.5) / n - 0.5);
                const double r2 = px * px + py * py;
                const double d[3] = {2 * px / (r2 + 1), 2 * py / (r2 + 1), (r2 - 1) / (r2 + 1)};
                const CVector sphere(m[0] * d[0] + m[1] * d[1] + m[2] * d[2],
                                     m[4] * d[0] + m[5] * d[1] + m[6] * d[2],
                                     m[8] * d[0] + m[9] * d[1] + m[10] * d[2]);
                const double value = planes.depth(m, k, sphere);
                const size_t i = size_t(row) * n + col;
                if (planes.dataType == 16)
                    reinterpret_cast<float*>(set->depthImages[k].get())[i] = float(value);
                else
                    set->depthImages[k][i] = uint8_t(std::lround(value * 255));
            }
    }
    lf->appendImageSet(std::move(set));
    std::copy(kBackground, kBackground + 4, lf->backgroundColor.begin());
    return lf;
}

class RaycastShaderTest : public ::testing::TestWithParam<ShaderCase> {
protected:
    gltest::GLWindow window;
    QTemporaryDir dir;
};

// The centre pixel of a narrow view down −z at the triangle's centre (which
// covers the whole view), drawn over the clear colour: its colour and depth.
struct CentrePixel {
    std::vector<float> rgba;
    float depth = -1;
};

CentrePixel drawTriangleCentre(const QString& path, double centreX) {
    QLightFieldData data(path);
    QPRM_SphereHemisphere_Raycast renderer(&data);
    auto target = renderfixtures::floatTarget(16, 16);
    target->bind();
    glViewport(0, 0, 16, 16);
    glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.01, 0.01, -0.01, 0.01, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-centreX, 0, -3);
    renderer.render(0);
    const std::vector<float> pixels = gltest::readPixelsRGBA(16, 16);
    CentrePixel centre;
    centre.rgba.assign(&pixels[(8 * 16 + 8) * 4], &pixels[(8 * 16 + 8) * 4] + 4);
    glReadPixels(8, 8, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &centre.depth);
    target->unbind();
    return centre;
}

TEST_P(RaycastShaderTest, OneTriangle) {
    const ShaderCase& c = GetParam();
    renderfixtures::registerPrograms();
    const QString path = dir.filePath(QStringLiteral("triangle.lfs"));
    DepthPlanes constant;
    constant.depth = [&c](const CameraMatrix&, int k, const CVector&) {
        return c.depths[k] / 255.0;
    };
    ASSERT_TRUE(renderfixtures::writeLightField(*triangleLightField(c.centreX, constant), path));
    const CentrePixel centre = drawTriangleCentre(path, c.centreX);
    const float* p = centre.rgba.data();
    const float depth = centre.depth;
    const float* expected = c.expect == Expect::ClearColour  ? kClear
                            : c.expect == Expect::Background ? kBackgroundOut
                                                             : nullptr;
    if (c.expect == Expect::Camera0) {
        EXPECT_NEAR(p[0], 1.0, 1e-3) << c.what;
        EXPECT_NEAR(p[1], 0.0, 1e-3) << c.what;
        EXPECT_NEAR(p[2], 0.0, 1e-3) << c.what;
        EXPECT_LT(depth, 1.0f) << c.what;
    } else {
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(p[ch], expected[ch], 1e-3) << c.what << ", channel " << ch;
        EXPECT_FLOAT_EQ(depth, 1.0f) << c.what;
    }
}

// The object lies inside the ball of radius sqrt(0.5), and the march ends where
// the line of sight leaves it: a plane z = height crossed by the line x = 0.6
// (inside the ball for |z| < 0.374) is met just inside the ball and not beyond.
TEST_F(RaycastShaderTest, MarchEndsWhereTheLineOfSightLeavesTheBallOfTheObject) {
    renderfixtures::registerPrograms();
    const struct {
        double height;
        bool met;
    } planes[] = {{-0.30, true}, {-0.45, false}};
    for (const auto& plane : planes) {
        DepthPlanes horizontal;
        horizontal.depth = [&plane](const CameraMatrix& m, int, const CVector& sphere) {
            const double t = (plane.height - m[10]) / (sphere[2] - m[10]);
            return t > 0 && t < 1 ? t : 1.0;
        };
        const QString path = dir.filePath(QStringLiteral("plane.lfs"));
        ASSERT_TRUE(renderfixtures::writeLightField(*triangleLightField(0.6, horizontal), path));
        const CentrePixel centre = drawTriangleCentre(path, 0.6);
        if (plane.met) {
            EXPECT_LT(centre.depth, 1.0f) << "plane at z = " << plane.height;
            // The three cameras' colours blended with the centre's equal weights.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(centre.rgba[size_t(ch)], 1.0 / 3.0, 0.1)
                    << "plane at z = " << plane.height;
        } else {
            EXPECT_FLOAT_EQ(centre.depth, 1.0f) << "plane at z = " << plane.height;
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(centre.rgba[size_t(ch)], kBackgroundOut[ch], 1e-3)
                    << "plane at z = " << plane.height;
        }
    }
}

void PrintTo(const ShaderCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RaycastShaderTest, ::testing::ValuesIn(kCases),
                         casenames::NamedBy<&ShaderCase::what>());

// A slanted plane seen up close: 8-bit depth planes put the hits on terraces
// 1/255 of the way apart, float planes on the plane. The depth buffer that the
// ray caster writes, against the plane's own, shows it.
TEST_F(RaycastShaderTest, FloatDepthPlanesPlaceASlantedSurfaceCloser) {
    renderfixtures::registerPrograms();
    // The plane z = 0.1 x, below the triangle around the sphere's top.
    const CVector normal(-0.1, 0, 1);
    auto fraction = [&normal](const CameraMatrix& m, int, const CVector& sphere) {
        const CVector v(m[2], m[6], m[10]);
        const double t = -dot(normal, v) / dot(normal, sphere - v);
        return t > 0 && t < 1 ? t : 1.0;
    };
    constexpr int kView = 32;
    double rms[2] = {0, 0};
    for (int precision = 0; precision < 2; ++precision) {
        DepthPlanes planes;
        planes.size = 256;
        planes.dataType = precision ? 16 : 2;
        planes.depth = fraction;
        const QString path = dir.filePath(QStringLiteral("plane%1.lfs").arg(precision));
        ASSERT_TRUE(renderfixtures::writeLightField(*triangleLightField(0.0, planes), path));
        QLightFieldData data(path);
        QPRM_SphereHemisphere_Raycast renderer(&data);
        auto target = renderfixtures::floatTarget(kView, kView);
        target->bind();
        glViewport(0, 0, kView, kView);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Down −z from (0, 0, 3) over a patch 0.12 wide of the plane.
        const double n = 1.0, f = 10.0, half = 0.02;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-half, half, -half, half, n, f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(0, 0, -3);
        renderer.render(0);
        std::vector<float> depths(kView * kView);
        glReadPixels(0, 0, kView, kView, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        target->unbind();
        double sum = 0;
        for (int y = 0; y < kView; ++y)
            for (int x = 0; x < kView; ++x) {
                // Where the pixel's line of sight meets the plane: eye z of the hit.
                const double dx = half * (2 * (x + 0.5) / kView - 1);
                const double zEye = -3 / (1 + 0.1 * dx); // z = 3 - s = 0.1 x, x = s dx
                const float got = depths[size_t(y * kView + x)];
                ASSERT_LT(got, 1.0f) << "no surface at pixel " << x << ", " << y;
                // Back to eye z, where the terraces have their true size.
                const double ndc = 2 * double(got) - 1;
                const double gotEye = 2 * f * n / ((f - n) * ndc - (f + n));
                sum += (gotEye - zEye) * (gotEye - zEye);
            }
        rms[precision] = std::sqrt(sum / (kView * kView));
    }
    std::printf("[ figures  ] slanted plane, eye-space depth error (rms): 8-bit %.5f, float %.5f\n",
                rms[0], rms[1]);
    EXPECT_LT(rms[1], 0.8 * rms[0]);
}

} // namespace
