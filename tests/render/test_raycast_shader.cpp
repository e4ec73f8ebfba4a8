// The ray-casting programs on one camera triangle with constant synthetic
// images: which lines of sight are discarded, which camera's colour is taken,
// and when the background is written.
#include "CaseNames.h"
#include "GLTestSupport.h"
#include "QLightFieldData.h"
#include "QPRM_SphereHemisphere_Raycast.h"
#include "RenderFixtures.h"

#include <QTemporaryDir>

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
const float kClear[4] = {0.9f, 0.8f, 0.7f, 0.6f};

std::unique_ptr<LightField> triangleLightField(double centreX, const uint8_t depths[3]) {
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
    set->width = set->height = set->depthWidth = set->depthHeight = 8;
    set->compression = set->depthCompression = 1;
    set->dataType = set->depthDataType = 2;
    set->imageCount = 3;
    for (int k = 0; k < 3; ++k) {
        set->images.emplace_back(new uint8_t[8 * 8 * 3]);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 3; ++ch)
                set->images[k][3 * i + ch] = uint8_t(255 * kCameraColours[k][ch]);
        set->depthImages.emplace_back(new uint8_t[64]);
        std::fill(set->depthImages[k].get(), set->depthImages[k].get() + 64, depths[k]);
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

TEST_P(RaycastShaderTest, OneTriangle) {
    const ShaderCase& c = GetParam();
    renderfixtures::registerPrograms();
    const QString path = dir.filePath(QStringLiteral("triangle.lfs"));
    ASSERT_TRUE(renderfixtures::writeLightField(*triangleLightField(c.centreX, c.depths), path));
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
    // A narrow view down −z at the triangle's centre, which covers the whole view.
    const double z = std::sqrt(1 - c.centreX * c.centreX);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.01, 0.01, -0.01, 0.01, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-c.centreX, 0, -3);
    (void)z;
    renderer.render(0);
    const std::vector<float> pixels = gltest::readPixelsRGBA(16, 16);
    float depth = -1;
    glReadPixels(8, 8, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    target->unbind();

    const float* p = &pixels[(8 * 16 + 8) * 4];
    const float* expected = c.expect == Expect::ClearColour  ? kClear
                            : c.expect == Expect::Background ? kBackground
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

void PrintTo(const ShaderCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RaycastShaderTest, ::testing::ValuesIn(kCases),
                         casenames::NamedBy<&ShaderCase::what>());

} // namespace
