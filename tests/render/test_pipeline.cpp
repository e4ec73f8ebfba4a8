// The whole pipeline: a light field made by lfkit from the demo scene, drawn by
// the render object from several poses, against the picture traced straight
// from the scene by lfkit reference with the same matrices.
#include "CaseNames.h"
#include "GLTestSupport.h"
#include "LoadCameraView.h"
#include "MadeLightFields.h"
#include "PictureCheck.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPRM_SphereHemisphere_Raycast.h"
#include "RenderFixtures.h"
#include "ViewCamera.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 128;

bool runLfkit(const QStringList& arguments) {
    return gltest::runTool(QStringLiteral(LFKIT_PATH), arguments);
}

struct Pose {
    const char* name;
    double yaw, pitch; // degrees: the object turned about the view's y, then x axis
};

const Pose kPoses[] = {{"front", 0, 0}, {"turned", 35, 20}, {"below", -60, -40}};

// The viewer's camera for a pose: its radius, distance, zoom and degree divisor.
CameraView viewerCamera(const Pose& pose) {
    ViewCamera camera;
    camera.sceneRadius = 1.1;
    camera.viewAll();
    camera.zoom = 1.5;
    camera.degreesPerRadian = 57.295;
    camera.orbit(pose.yaw, pose.pitch);
    return camera.view(kSize, kSize);
}

// The picture lfkit reference traces of the demo scene from `camera`, written
// beside the camera file in `dir`.
QImage tracedReference(const CameraView& camera, const QTemporaryDir& dir, const QString& name) {
    const QString cameraFile = dir.filePath(name + QStringLiteral(".json"));
    QFile json(cameraFile);
    if (!json.open(QIODevice::WriteOnly)) return QImage();
    json.write(camera.toJson());
    json.close();
    const QString referenceFile = dir.filePath(name + QStringLiteral("-ref.png"));
    if (!runLfkit({QStringLiteral("reference"), QStringLiteral("--demo"),
                   QStringLiteral("--camera"), cameraFile, QStringLiteral("--samples"),
                   QStringLiteral("4"), QStringLiteral("-o"), referenceFile}))
        return QImage();
    return QImage(referenceFile);
}

// One level of a loaded light field drawn from `camera` into a float target over
// the light field's background, read back as a picture.
QImage renderedPicture(QLightFieldRenderObject& object, const CameraView& camera, int level) {
    const auto& bg = object.lightFieldData->lightField()->backgroundColor;
    auto target = renderfixtures::floatTarget(kSize, kSize);
    target->bind();
    glViewport(0, 0, kSize, kSize);
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    loadCameraView(camera);
    object.render(level);
    const std::vector<float> pixels = gltest::readPixelsRGBA(kSize, kSize);
    target->unbind();
    QImage rendered(kSize, kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float* p = &pixels[size_t(((kSize - 1 - y) * kSize + x) * 4)];
            auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            rendered.setPixel(x, y, qRgb(byte(p[0]), byte(p[1]), byte(p[2])));
        }
    return rendered;
}

QDomElement lightFieldElement(QDomDocument& doc, const QString& file) {
    doc.setContent(QStringLiteral("<LightField name=\"demo\" file=\"%1\"/>").arg(file));
    return doc.documentElement();
}

struct PipelineCase {
    const char* lightField; // the fixture made by lfkit with these settings
    int subdivisions;
    int imageSize;
    double minPsnr; // at the finest level
    double minSilhouette;
    // Holes at the finest level, at most: background where the reference shows
    // the object, a pixel or more inside its silhouette (the most the march
    // leaves at any of the poses).
    int64_t maxHoles;
};

// The case's light field loaded into a render object.
class PipelineTest : public ::testing::TestWithParam<PipelineCase> {
protected:
    void SetUp() override {
        const QString file = fixtures::madeLightField(GetParam().lightField, "demo.lfs");
        ASSERT_FALSE(file.isEmpty());
        renderfixtures::registerPrograms();
        loaded = std::make_unique<QLightFieldRenderObject>(lightFieldElement(doc, file));
        loaded->initialize();
    }
    void TearDown() override {
        if (loaded) loaded->release();
    }
    gltest::GLWindow window;
    QDomDocument doc;
    std::unique_ptr<QLightFieldRenderObject> loaded;
};

TEST_P(PipelineTest, RayCastViewsMatchTheTracedReference) {
    const PipelineCase& c = GetParam();
    QTemporaryDir dir;
    QLightFieldRenderObject& object = *loaded;
    const auto& bg = object.lightFieldData->lightField()->backgroundColor;
    const QRgb background =
        qRgb(int(bg[0] * 255 + 0.5f), int(bg[1] * 255 + 0.5f), int(bg[2] * 255 + 0.5f));

    for (const Pose& pose : kPoses) {
        const CameraView camera = viewerCamera(pose);
        const QImage reference = tracedReference(camera, dir, QLatin1String(pose.name));
        ASSERT_EQ(reference.size(), QSize(kSize, kSize));

        for (int level = 0; level <= c.subdivisions; ++level) {
            const QImage rendered = renderedPicture(object, camera, level);
            // Background is the exact clear colour here, as in the traced reference.
            gltest::PictureThresholds thresholds;
            thresholds.background = background;
            thresholds.backgroundTolerance = 0;
            const QString name =
                QStringLiteral("pipeline-%1-%2").arg(c.subdivisions).arg(QLatin1String(pose.name));
            ImageComparison f;
            if (level == c.subdivisions) {
                thresholds.minObjectPsnr = c.minPsnr;
                thresholds.minSilhouette = c.minSilhouette;
                thresholds.maxHoles = c.maxHoles;
                f = gltest::expectPictureClose(rendered, reference, thresholds, name);
            } else {
                f = ImageCompare::compare(rendered, reference, background, 0);
            }
            std::printf("[ figures  ] %d cameras, %d px images, pose %-6s level %d: PSNR %.2f dB "
                        "over the object, "
                        "silhouette agreement %.2f%%, %lld holes\n",
                        int(object.lightFieldData->lightField()->parameterization.cameraCount),
                        c.imageSize, pose.name, level, f.objectPsnr, 100 * f.silhouette,
                        static_cast<long long>(f.holes));
        }
    }
}

// A level in one draw from the array textures and the same level on per-triangle
// lists give the same picture, from every pose and at every level.
TEST_P(PipelineTest, OneDrawMatchesThePerTriangleLists) {
    const PipelineCase& c = GetParam();
    QLightFieldRenderObject& object = *loaded;
    auto* raycaster = dynamic_cast<QPRM_SphereHemisphere_Raycast*>(object.renderer);
    ASSERT_NE(raycaster, nullptr);
    const auto& bg = object.lightFieldData->lightField()->backgroundColor;
    const QRgb background =
        qRgb(int(bg[0] * 255 + 0.5f), int(bg[1] * 255 + 0.5f), int(bg[2] * 255 + 0.5f));
    for (const Pose& pose : kPoses) {
        const CameraView camera = viewerCamera(pose);
        for (int level = 0; level <= c.subdivisions; ++level) {
            raycaster->perTriangleOnly = false;
            raycaster->updateDisplayLists();
            // 2562 cameras are more than one array holds on llvmpipe (2048 layers):
            // the finest level's triangles span two.
            EXPECT_EQ(object.drawPath(level), QStringLiteral("one draw"));
            const QImage single = renderedPicture(object, camera, level);
            raycaster->perTriangleOnly = true;
            raycaster->updateDisplayLists();
            EXPECT_EQ(object.drawPath(level), QStringLiteral("per-triangle lists (asked for)"));
            const QImage lists = renderedPicture(object, camera, level);
            // Every ray the lists draw the walk finds a triangle for: a pixel that
            // one draw leaves as the background where the lists draw the object is
            // a hole.
            gltest::PictureThresholds thresholds;
            thresholds.minPsnr = 45;
            thresholds.background = background;
            thresholds.backgroundTolerance = 0;
            thresholds.maxHoles = 0;
            const ImageComparison f = gltest::expectPictureClose(single, lists, thresholds,
                                                                 QStringLiteral("one-draw-%1-%2-%3")
                                                                     .arg(c.subdivisions)
                                                                     .arg(QLatin1String(pose.name))
                                                                     .arg(level));
            std::printf("[ figures  ] pose %-6s level %d: one draw vs per-triangle lists PSNR "
                        "%.2f dB, largest difference %d, %lld holes\n",
                        pose.name, level, f.psnr, f.maxDifference, static_cast<long long>(f.holes));
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

void PrintTo(const PipelineCase& c, std::ostream* os) {
    *os << c.subdivisions << " subdivisions";
}

INSTANTIATE_TEST_SUITE_P(Demo, PipelineTest,
                         // 2562 cameras at their finest level reach 28 dB; 642 come close to it.
                         ::testing::Values(PipelineCase{"demo3", 3, 128, 26.0, 0.98, 2},
                                           PipelineCase{"demo4", 4, 128, 28.0, 0.98, 0}),
                         casenames::NamedBy<&PipelineCase::lightField>());

} // namespace
