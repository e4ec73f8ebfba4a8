// Loading models with assimp, fitting them into the capture sphere, the demo
// scene, comparing pictures and their heat map, and the reference tracer's progress.
#include "CaptureModel.h"
#include "CaptureOptions.h"
#include "CaseNames.h"
#include "DemoScene.h"
#include "ImageCompare.h"
#include "QException.h"
#include "RayTracer.h"
#include "ReferenceRenderer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Models come from assimp's installed samples, from small OBJ texts written to a temporary
// directory, or from the demo scene, and are then fitted to a radius and measured from the origin.
// The picture tests need no model: they paint small images whose error figures, holes and heat can
// be worked out by hand. The last test traces the demo scene to follow progress and cancelling.
// The sample files must be installed in this directory, or the loading tests fail.
const QString kModels = QStringLiteral("/usr/share/assimp/models/");

// The distance is from the origin, not from the model's centre, so it also shows whether fitting
// has centred the model. Vertices that no triangle uses count too. A NaN length is passed over,
// because std::max keeps its first argument when the comparison is false; an empty model gives 0.
double farthestVertex(const CaptureModel& model) {
    double r = 0.0;
    for (const auto& mesh : model.meshes)
        for (const auto& p : mesh.positions)
            r = std::max(r, Vec3(p[0], p[1], p[2]).length());
    return r;
}

// The triangle count is a lower bound, while the two flags must match exactly, so a colour or
// texture that turns up unexpectedly fails as well.
struct LoadCase {
    const char* file;
    size_t minTriangles;
    bool vertexColors, texture;
};

class ModelLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ModelLoading, LoadsTrianglesColoursAndTextures) {
    const LoadCase c = GetParam();
    CaptureModel model = CaptureModel::load(kModels + c.file);
    EXPECT_GE(model.triangleCount(), c.minTriangles);
    EXPECT_TRUE(model.warnings.isEmpty()) << model.warnings.join(QLatin1Char('\n')).toStdString();
    // One mesh with colours or a texture is enough to set the flag for the whole model.
    bool colors = false, texture = false;
    for (const auto& mesh : model.meshes) {
        colors |= !mesh.colors.empty();
        texture |= mesh.texture != nullptr;
        for (const auto& t : mesh.triangles)
            for (uint32_t i : t)
                ASSERT_LT(i, mesh.positions.size());
    }
    EXPECT_EQ(colors, c.vertexColors);
    EXPECT_EQ(texture, c.texture);
    model.fitToRadius(0.6);
    // The farthest vertex may fall short of the radius by up to 0.03, but the next check allows no
    // overshoot at all.
    EXPECT_NEAR(farthestVertex(model), 0.6, 0.6 * 0.05); // bounding-box centre: close to tight
    EXPECT_LE(farthestVertex(model), 0.6);
}

INSTANTIATE_TEST_SUITE_P(
    AssimpTestModels, ModelLoading,
    ::testing::Values(LoadCase{"OBJ/spider.obj", 1000, false, true}, // textures named ".\\file.jpg"
                      LoadCase{"OBJ/cube_with_vertexcolors.obj", 12, true, false},
                      LoadCase{"PLY/cube.ply", 12, false, false},
                      LoadCase{"STL/Spider_ascii.stl", 1000, false, false}),
    casenames::NamedBy<&LoadCase::file>());

TEST(ModelLoading, FailsClearlyOnFilesWithoutSurfaces) {
    EXPECT_THROW(CaptureModel::load(QStringLiteral("/nonexistent/model.obj")), QException);
    EXPECT_THROW(CaptureModel::load(kModels + "OBJ/testpoints.obj"), QException); // points only
    try {
        CaptureModel::load(kModels + "OBJ/testline.obj");
        // FAIL leaves the test at once; it is reached only when loading did not throw.
        FAIL() << "a model of lines has no triangles";
    } catch (const QException& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

// Triangles nothing can see (corners not finite, no area) are left out with a
// warning; a model of nothing else fails with a count.
TEST(ModelLoading, TrianglesWithoutAreaOrWithNaNCornersAreLeftOut) {
    // A case that keeps no triangle expects an exception, the others a loaded model. Both outcomes
    // end up in the same two variables, so one set of checks after the try block serves all cases.
    const struct {
        const char* name;
        const char* obj;
        size_t kept;
        const char* message; // the warning, or the failure when none is kept
    } cases[] = {
        {"clean", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 1, ""},
        {"one NaN corner", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 1\nf 1 2 3\nf 1 2 4\n", 1,
         "1 of 2 triangles left out"},
        {"an infinite corner", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 inf 1\nf 1 2 3\nf 4 2 3\n", 1,
         "1 of 2 triangles left out"},
        {"collinear", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", 0,
         "none of the model's 1 triangles can be seen"},
        {"all NaN", "v nan nan nan\nv 1 nan 0\nv 0 0 1\nf 1 2 3\nf 3 2 1\n", 0,
         "none of the model's 2 triangles can be seen"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is used for every case; Truncate removes the previous case's text, and
        // closing the file flushes it before the loader opens it by name.
        QFile file(dir.filePath("model.obj"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.obj);
        file.close();
        QString message;
        // Stays 0 when loading throws, which is the count those cases expect.
        size_t kept = 0;
        try {
            CaptureModel model = CaptureModel::load(file.fileName());
            kept = model.triangleCount();
            message = model.warnings.join('\n');
            // The corners kept are what the model is fitted by: none is lost to NaN.
            model.fitToRadius(0.5);
            // Only corners that triangles use are measured, so a leftover position could not hide
            // a wrong scale. If fitting produced NaN everywhere, std::max would leave this at 0
            // and the check against 0.5 would fail.
            double farthest = 0.0;
            for (const auto& mesh : model.meshes)
                for (const auto& t : mesh.triangles)
                    for (uint32_t corner : t) {
                        const auto& p = mesh.positions[corner];
                        farthest = std::max(farthest, Vec3(p[0], p[1], p[2]).length());
                    }
            EXPECT_NEAR(farthest, 0.5, 1e-5);
        } catch (const QException& e) {
            message = e.message();
        }
        EXPECT_EQ(kept, c.kept);
        // An empty expected text means there must be no message; otherwise only the beginning has
        // to match, so the wording after it is free.
        if (*c.message)
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
        else
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    }
}

// Two equal boxes mirrored about x = 0 must keep their sides after a joint fit. Were each one
// centred by itself, both centres would land at x = 0 and the check for less than −0.1 would fail.
TEST(CaptureModel, FittingTogetherKeepsTheModelsPlacement) {
    CaptureModel a, b;
    a.meshes.push_back(DemoScene::box(Vec3(-2, 0, 0), Vec3(1, 1, 1)));
    b.meshes.push_back(DemoScene::box(Vec3(2, 0, 0), Vec3(1, 1, 1)));
    CaptureModel::fitTogether({&a, &b}, 0.5);
    Vec3 ca, cb;
    double ra, rb;
    a.boundingSphere(&ca, &ra);
    b.boundingSphere(&cb, &rb);
    EXPECT_NEAR(ca.x, -cb.x, 1e-6); // symmetric about the joint centre
    EXPECT_LT(ca.x, -0.1);
    // The radius applies to both models together, so the farther of the two must reach it.
    EXPECT_NEAR(std::max(farthestVertex(a), farthestVertex(b)), 0.5, 1e-5);
}

TEST(DemoScene, FitsTheDefaultRadiusAndHasColourDetailAndSeveralParts) {
    CaptureModel demo = DemoScene::make();
    EXPECT_GE(demo.meshes.size(), 3u);
    demo.fitToRadius(CaptureModel::kDefaultRadius);
    EXPECT_LE(farthestVertex(demo), CaptureModel::kDefaultRadius);
    bool textured = false, colored = false;
    for (const auto& mesh : demo.meshes) {
        // A texture without texture coordinates does not count as textured.
        textured |= mesh.texture && !mesh.uvs.empty();
        colored |= !mesh.colors.empty();
    }
    EXPECT_TRUE(textured);
    EXPECT_TRUE(colored);
}

// One number means a square. Zero, negative, incomplete and three-part sizes are refused, and so
// is 9000, so there is an upper limit too.
TEST(CaptureOptions, ParsesSizesColoursAndRadii) {
    int w = 0, h = 0;
    EXPECT_TRUE(CaptureOptions::parseSize("64", &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_TRUE(CaptureOptions::parseSize("40x24", &w, &h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 24);
    for (const char* bad : {"", "0", "64x", "x64", "64x64x2", "-3", "9000"})
        EXPECT_FALSE(CaptureOptions::parseSize(bad, &w, &h)) << bad;
    std::array<float, 4> c;
    // With three components alpha becomes 1; a fourth one sets it. Two or five components are
    // refused, as is a value of 2.
    EXPECT_TRUE(CaptureOptions::parseColor("0.1,0.2,0.3", &c));
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    EXPECT_TRUE(CaptureOptions::parseColor("0,0,0,0.5", &c));
    EXPECT_FLOAT_EQ(c[3], 0.5f);
    for (const char* bad : {"1,1", "0,0,2", "a,b,c", "0,0,0,0,0"})
        EXPECT_FALSE(CaptureOptions::parseColor(bad, &c)) << bad;
    double r = 0.0;
    QString error;
    // The limit lies between 0.7071 and 0.72, and the error text must name it; zero is refused as
    // well.
    EXPECT_TRUE(CaptureOptions::parseRadius("0.7071", &r, &error));
    EXPECT_FALSE(CaptureOptions::parseRadius("0.72", &r, &error));
    EXPECT_TRUE(error.contains("0.7071"));
    EXPECT_FALSE(CaptureOptions::parseRadius("0", &r, &error));
}

TEST(ImageCompare, PsnrMaskAndDifference) {
    // QImage leaves new pixels uninitialized, so both pictures are filled before they are
    // compared.
    QImage a(8, 8, QImage::Format_RGB32), b(8, 8, QImage::Format_RGB32);
    a.fill(qRgb(0, 0, 0));
    b.fill(qRgb(0, 0, 0));
    // Equal pictures have a mean squared error of 0, hence an infinite PSNR.
    EXPECT_TRUE(std::isinf(ImageCompare::compare(a, b).psnr));
    // A 2 × 2 patch differing by 30 in red, on a black (background) picture.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            a.setPixel(x, y, qRgb(100, 50, 50));
            b.setPixel(x, y, qRgb(130, 50, 50));
        }
    b.setPixel(5, 5, qRgb(1, 1, 1)); // within the mask tolerance: still background
    const ImageComparison r = ImageCompare::compare(a, b, qRgb(0, 0, 0));
    // Four pixels differ by 30 in one channel and one pixel by 1 in all three: 3603 over 192
    // channel values, about 18.77.
    const double mse = 4.0 * 900.0 / (3.0 * 64.0) + 3.0 / (3.0 * 64.0);
    EXPECT_NEAR(r.psnr, 10.0 * std::log10(255.0 * 255.0 / mse), 1e-9);
    EXPECT_EQ(r.objectPixels, 4);
    // Over the object alone the faint pixel drops out: 4 · 900 over 12 channel values is 300.
    EXPECT_NEAR(r.objectPsnr, 10.0 * std::log10(255.0 * 255.0 / 300.0), 1e-9);
    EXPECT_EQ(r.silhouette, 1.0);
    // The background tolerance affects only the mask: the faint pixel still counts as differing.
    EXPECT_EQ(r.differingPixels, 5);
    // Without tolerance the faint pixel is object in b only: the silhouettes disagree there.
    const ImageComparison exact = ImageCompare::compare(a, b, qRgb(0, 0, 0), 0);
    // A pixel is object when it is so in either picture, so the faint one joins the patch and the
    // error becomes 3603 / 15 = 240.2.
    EXPECT_EQ(exact.objectPixels, 5);
    EXPECT_DOUBLE_EQ(exact.silhouette, 63.0 / 64.0);
    EXPECT_NEAR(exact.objectPsnr, 10.0 * std::log10(255.0 * 255.0 / (3603.0 / 15.0)), 1e-9);
    EXPECT_NEAR(r.meanAbsoluteError, (4.0 * 30.0 + 3.0) / (3.0 * 64.0), 1e-12);
    EXPECT_EQ(r.maxDifference, 30);
    // The difference picture is amplified four times: 30 in red shows as 120.
    EXPECT_EQ(r.difference.pixel(0, 0), qRgb(120, 0, 0));
    EXPECT_EQ(r.difference.pixel(7, 7), qRgb(0, 0, 0));
    EXPECT_THROW(ImageCompare::compare(a, QImage(4, 8, QImage::Format_RGB32)), QException);
}

// Holes: background in the first picture where the second (the reference) has
// object a pixel or more inside its silhouette. The reference is a 5 × 5 square
// at (2, 2) on a black 9 × 9 picture, or (whole) object all over.
TEST(ImageCompare, HolesAreBackgroundInsideTheReferencesObject) {
    struct Point {
        int x, y;
    };
    // The reference's square covers 2 to 6 in x and y, and holes count only in its inner 3 to 5.
    // Moved by one, the picture uncovers column 2, which is silhouette, so 0; moved by two, it
    // also uncovers column 3, where rows 3 to 5 give 3 holes. The picture's own border is not
    // silhouette, so with object everywhere the pinholes at (0, 0) and (8, 4) count.
    const struct {
        const char* name;
        bool whole;                  // the reference is object everywhere
        int shift;                   // the picture's square moved right by this
        std::vector<Point> pinholes; // background in the picture
        std::optional<QRgb> background;
        int64_t holes;
    } cases[] = {
        {"same", false, 0, {}, qRgb(0, 0, 0), 0},
        {"centre", false, 0, {{4, 4}}, qRgb(0, 0, 0), 1},
        {"one_inside", false, 0, {{3, 4}, {4, 3}, {3, 3}}, qRgb(0, 0, 0), 3},
        {"on_the_silhouette", false, 0, {{2, 4}, {6, 6}, {4, 2}}, qRgb(0, 0, 0), 0},
        {"silhouette_a_pixel_off", false, 1, {}, qRgb(0, 0, 0), 0},
        {"two_pixels_off", false, 2, {}, qRgb(0, 0, 0), 3},
        {"without_background", false, 0, {{4, 4}}, std::nullopt, 0},
        {"at_the_picture_edge", true, 0, {{0, 0}, {8, 4}, {4, 4}}, qRgb(0, 0, 0), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage reference(9, 9, QImage::Format_RGB32), picture(9, 9, QImage::Format_RGB32);
        reference.fill(qRgb(0, 0, 0));
        picture.fill(qRgb(0, 0, 0));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool square = y >= 2 && y <= 6;
                if (c.whole || (square && x >= 2 && x <= 6))
                    reference.setPixel(x, y, qRgb(90, 60, 30));
                // The object's colour differs from the reference's on purpose: a hole depends on
                // background against object, not on equal colours. The largest shift, 2, still
                // fits, ending at column 8.
                if (c.whole || (square && x >= 2 + c.shift && x <= 6 + c.shift))
                    picture.setPixel(x, y, qRgb(80, 70, 30));
            }
        for (const Point& p : c.pinholes)
            picture.setPixel(p.x, p.y, qRgb(0, 0, 0));
        EXPECT_EQ(ImageCompare::compare(picture, reference, c.background, 0).holes, c.holes);
        // The reference's holes in the picture are another matter: object where the
        // picture has its pinholes never counts.
        if (!c.whole && c.shift == 0) {
            // Swapped, the full square comes first and has no background to count. Shifted cases
            // are excluded because there the reference really has background well inside the moved
            // square.
            EXPECT_EQ(ImageCompare::compare(reference, picture, c.background, 0).holes, 0);
        }
    }
    // Within the background tolerance a pixel is background, so a near-black
    // pinhole is a hole too.
    QImage reference(9, 9, QImage::Format_RGB32);
    reference.fill(qRgb(90, 60, 30));
    QImage picture = reference.copy();
    picture.setPixel(4, 4, qRgb(2, 1, 0));
    // The tolerance applies to each channel: (2, 1, 0) is within 2 of black, but its red exceeds
    // 1, which makes it object in the next check.
    EXPECT_EQ(ImageCompare::compare(picture, reference, qRgb(0, 0, 0), 2).holes, 1);
    EXPECT_EQ(ImageCompare::compare(picture, reference, qRgb(0, 0, 0), 1).holes, 0);
}

TEST(ImageCompare, HeatMapIsBlackWhereThePicturesAgreeAndBrightensWithTheDifference) {
    // A picture with every kind of pixel, compared with itself: all black.
    QImage a(32, 8, QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            a.setPixel(x, y, qRgb(8 * x, 32 * y, 255 - 8 * x));
    const QImage same = ImageCompare::heatMap(ImageCompare::compare(a, a).difference);
    // Must hold before the loops below read pixels by the first picture's dimensions.
    ASSERT_EQ(same.size(), a.size());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(same.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;

    // Column x differs by x in row 0's red, row 1's green, row 2's blue: the heat
    // is the same whichever channel differs, and never darker for a larger difference.
    QImage b = a.copy();
    for (int x = 0; x < a.width(); ++x)
        for (int channel = 0; channel < 3; ++channel) {
            int rgb[3] = {qRed(a.pixel(x, channel)), qGreen(a.pixel(x, channel)),
                          qBlue(a.pixel(x, channel))};
            // Subtracts where adding would pass 255, so the absolute difference is exactly x: red
            // 248 in column 31 becomes 217, since 279 would not fit.
            rgb[channel] = rgb[channel] + x <= 255 ? rgb[channel] + x : rgb[channel] - x;
            b.setPixel(x, channel, qRgb(rgb[0], rgb[1], rgb[2]));
        }
    const QImage heat = ImageCompare::heatMap(ImageCompare::compare(a, b).difference);
    // Integer luma weights summing to 1000, which keep the comparison exact.
    const auto brightness = [](QRgb p) { return 299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p); };
    for (int x = 0; x < a.width(); ++x) {
        EXPECT_EQ(heat.pixel(x, 1), heat.pixel(x, 0)) << x;
        EXPECT_EQ(heat.pixel(x, 2), heat.pixel(x, 0)) << x;
        if (x > 0) {
            // Strictly brighter for every single step of difference from 0 to 31, so a heat scale
            // with flat stretches in this range fails.
            EXPECT_GT(brightness(heat.pixel(x, 0)), brightness(heat.pixel(x - 1, 0))) << x;
        }
    }
    EXPECT_EQ(heat.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(ImageCompare::heatColour(255), qRgb(255, 255, 255));
    EXPECT_EQ(heat.pixel(0, 5), qRgb(0, 0, 0)) << "rows that agree stay black";
}

TEST(ReferenceRenderer, CountsItsRowsAndStopsWhenCancelled) {
    const RayTracer tracer(DemoScene::make());
    CameraView camera;
    camera.width = 24;
    camera.height = 16;
    // Elements 0, 5, 10 and 15 are the diagonal of a 4 × 4 matrix.
    for (int i = 0; i < 4; ++i) {
        camera.modelview[size_t(5 * i)] = 1.0;
        camera.projection[size_t(5 * i)] = 1.0;
    }
    // Clip z is −0.5 · z: z = 2 maps to −1, the near plane, and z = −2 to 1, the far plane.
    camera.projection[10] = -0.5; // an orthographic view of the box from -2 to 2 in z
    const std::array<float, 4> background{0.0f, 0.0f, 0.0f, 1.0f};
    ReferenceRenderer::Progress progress;
    const QImage full = ReferenceRenderer(tracer).render(camera, background, 0.0, 1, &progress);
    EXPECT_EQ(full.size(), QSize(24, 16));
    EXPECT_EQ(progress.rowsDone, 16);
    EXPECT_TRUE(full == ReferenceRenderer(tracer).render(camera, background, 0.0, 1))
        << "following the progress changes no pixel";
    ReferenceRenderer::Progress cancelled;
    // Set before rendering starts, so the result must be a null image and not one row may be
    // counted.
    cancelled.cancelled = true;
    EXPECT_TRUE(ReferenceRenderer(tracer).render(camera, background, 0.0, 1, &cancelled).isNull());
    EXPECT_EQ(cancelled.rowsDone, 0);
}

} // namespace
