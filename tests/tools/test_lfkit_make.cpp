// lfkit make, merge, reference and compare, run as users run them.
#include "CameraSphere.h"
#include "CameraView.h"
#include "CaptureModel.h"
#include "CaptureRecord.h"
#include "DecodedImage.h"
#include "DemoScene.h"
#include "HemisphereProjection.h"
#include "LightField.h"
#include "OffscreenRun.h"
#include "PictureCheck.h"
#include "PixelSamples.h"
#include "RayTracer.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

using LfkitRun = fixtures::ProgramRun;

// Starts a fresh lfkit process for each call and hands back its exit code and its two output
// streams. Since no process outlives its call, commands in a test pass data to each other only
// through files, so a test must write and close its inputs before calling this.
LfkitRun runLfkit(const QStringList& arguments) {
    return fixtures::runOffscreen(QStringLiteral(LFKIT_PATH), arguments, 120000);
}

// Returns null when the file cannot be opened, which the tests check with ASSERT_TRUE before they
// look inside. The QFile is closed when this returns, so callers use the light field after its
// file has gone.
std::unique_ptr<LightField> readBack(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return std::make_unique<LightField>(file);
}

// Gives an empty array both for a file that cannot be opened and for one with no content. A test
// that compares two files must therefore first check that one of them is not empty, or two
// failures would count as a match.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives a null element when the file is missing or is not well-formed XML. Its tag name and
// attributes then read as empty strings, so the expectations on them fail with a message instead
// of crashing the test.
QDomElement sceneRoot(const QString& path) {
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) return {};
    return document.documentElement();
}

// A sphere of radius 0.5 at the origin as an OBJ file.
QString writeSphereObj(const QTemporaryDir& dir) {
    // The radius matches the 0.5 the tests pass as --radius, so fitting the model to that radius
    // leaves its size as it is. The silhouette test relies on this when it computes the circle it
    // expects.
    const CaptureModel::Mesh mesh = DemoScene::sphere(Vec3(0, 0, 0), 0.5, 128, 64);
    const QString path = dir.filePath("sphere.obj");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    QTextStream out(&file);
    for (const auto& p : mesh.positions)
        out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    // OBJ counts vertices from 1 while the mesh counts from 0, so the triangle 0 1 2 is written as
    // "f 1 2 3".
    for (const auto& t : mesh.triangles)
        out << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
    // The stream is destroyed before the file, as it was declared later, so its buffered text is
    // flushed while the file is still open. Callers can start a process on the path at once.
    return path;
}

// Checks one file in four ways: its header as LightField reads it, the validate command, the scene
// document beside it, and one camera's picture against rays traced here in the test. The last way
// uses the library's tracer directly, so it tests how make stores pixels and how extract reads
// them, not the shading itself.
TEST(LfkitMake, DemoFileReadsBackValidatesAndShowsTheModel) {
    QTemporaryDir dir;
    const QString out = dir.filePath("demo.lfs");
    // One subdivision gives the 42 cameras expected below: 10 · 4^1 + 2. The three background
    // channels differ from each other, so channels in the wrong order would show in the picture.
    const LfkitRun make = runLfkit({"make", "--demo", "--subdivisions", "1", "--size", "32",
                                    "--samples", "2", "--background", "0.1,0.2,0.3,1", "-o", out});
    ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
    EXPECT_TRUE(make.out.contains("MiB") || make.out.contains("KiB"))
        << make.out.toStdString(); // the file's size

    const std::unique_ptr<LightField> field = readBack(out);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->parameterization.type, 1);
    EXPECT_EQ(field->parameterization.cameraCount, 42u);
    EXPECT_EQ(field->parameterization.lodCount, 2);
    ASSERT_EQ(field->imageSets.size(), 1);
    const LightFieldImageSet& set = *field->imageSets[0];
    // The run gives no --format, so 35 is the format make falls back on; the variants below ask
    // for 39 instead. The depth image takes its size from --size just as the colour image does.
    EXPECT_EQ(set.format, 35u);
    EXPECT_EQ(set.width, 32u);
    EXPECT_EQ(set.depthWidth, 32u);
    EXPECT_FLOAT_EQ(field->backgroundColor[2], 0.3f);

    const LfkitRun validate = runLfkit({"validate", out});
    EXPECT_EQ(validate.exitCode, 0) << validate.out.toStdString() << validate.err.toStdString();

    // The scene document opens the file as a single light field.
    const QDomElement root = sceneRoot(dir.filePath("demo.xml"));
    // Stops here when the document is missing, since sceneRoot then gives an empty tag name. A
    // file with one image set has no mode attribute; several sets write "animation" and --layers
    // writes "layered", as the tests below expect.
    ASSERT_EQ(root.tagName(), "MultiLightField");
    EXPECT_FALSE(root.hasAttribute("mode"));
    EXPECT_EQ(root.firstChildElement("LightField").attribute("name"), "demo");
    // The entry is found by way of the OpenGL element because the root has a LightField child of
    // its own with the same tag. Its file attribute is the bare file name, without the folder that
    // was given to -o.
    const QDomElement entry = root.firstChildElement("OpenGL").firstChildElement("LightField");
    EXPECT_EQ(entry.attribute("name"), "demo");
    EXPECT_EQ(entry.attribute("file"), "demo.lfs");

    // Camera 7 extracted as a picture, against the demo traced along that camera's
    // rays: the mean of each pixel's 2 × 2 rays.
    const LfkitRun extract =
        runLfkit({"extract", out, "--camera", "7", "-o", dir.filePath("c7.png")});
    ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    const QImage picture(dir.filePath("c7.png"));
    ASSERT_EQ(picture.size(), QSize(32, 32));
    // The model has to be prepared as make prepares it. The run above gives no --radius, so the
    // demo is fitted to the default radius here; any other size would move the outline and the
    // pixels would not agree.
    CaptureModel demo = DemoScene::make();
    demo.fitToRadius(CaptureModel::kDefaultRadius);
    // The tracer takes the model over by move, so demo must not be used after this line.
    const RayTracer tracer(std::move(demo));
    const CameraMatrix& m = field->parameterization.cameras[7];
    const Vec3 v(cameraPosition(m));
    // Has to be the number given to --samples above: 2 means a 2 × 2 pattern, 4 rays for a pixel.
    const PixelSamples pattern(2);
    int hits = 0, checked = 0;
    // Every third pixel in both directions, 0 to 30, gives 11 × 11 = 121 checked pixels, enough to
    // meet both the model and the background.
    for (int y = 0; y < 32; y += 3)
        for (int x = 0; x < 32; x += 3) {
            Vec3 s;
            const RayTracer::Color background{0.1f, 0.2f, 0.3f};
            RayTracer::Color expected = background;
            // The pixel's centre decides whether the pixel belongs to the hemisphere's picture at
            // all. If it does not unproject, the expected colour stays the plain background, about
            // 25.5, 51 and 76.5 in 8-bit levels.
            if (HemisphereProjection::unproject(m, HemisphereProjection::pixelCentre(x, y, 32, 32),
                                                &s)) {
                expected = {0.0f, 0.0f, 0.0f};
                int rays = 0, rayHits = 0;
                for (const PixelSamples::Offset& o : pattern.offsets()) {
                    // Near the rim a pixel's centre can lie inside the hemisphere's picture while
                    // one of its sample points lies outside. Such a point is left out of both the
                    // sum and the count, so with 3 of 4 points inside the sum is divided by 3.
                    // Dividing by 4 would darken the rim.
                    if (!HemisphereProjection::unproject(
                            m, HemisphereProjection::pixelPoint(x, y, 32, 32, o.x, o.y), &s))
                        continue;
                    RTCRayHit ray;
                    // The ray starts at the camera's position v and runs towards the unprojected
                    // point s. By now s holds this sample's point, not the centre's, because each
                    // unproject call overwrites it.
                    RayTracer::setRay(ray, v, s - v, 1.0f);
                    RayTracer::Color color;
                    // The background is passed in because the colour is added below for a miss as
                    // well as for a hit. Pixels on the outline thus get a mix of both, as in the
                    // picture make writes.
                    rayHits += tracer.trace(ray, background, &color);
                    ++rays;
                    for (int k = 0; k < 3; ++k)
                        expected[k] += color[k];
                }
                for (int k = 0; k < 3; ++k)
                    expected[k] /= float(rays);
                // Counts a pixel only when all its rays met the model, so pixels on the outline
                // fall on the background side of the two counts checked at the end.
                hits += rayHits == rays;
            }
            const QRgb p = picture.pixel(x, 31 - y); // stored row y, counted up from the bottom
            // One level of tolerance allows for rounding to 8 bits: a background of 0.1 is 25.5
            // levels and may be stored as 25 or 26.
            EXPECT_NEAR(qRed(p), expected[0] * 255, 1.0) << x << "," << y;
            EXPECT_NEAR(qGreen(p), expected[1] * 255, 1.0) << x << "," << y;
            EXPECT_NEAR(qBlue(p), expected[2] * 255, 1.0) << x << "," << y;
            ++checked;
        }
    // These two bounds guard the test itself. Without them a camera that sees only background, or
    // only the model, would let the comparison pass while it checks half of what it should.
    EXPECT_GT(hits, 10);
    EXPECT_GT(checked - hits, 10);
}

// A camera's image is a 90° perspective view from the camera's place on the unit
// sphere towards the centre, x right and y up: extracted, it must look like the
// picture traced with that view, and unlike that picture upside down.
TEST(LfkitExtract, CameraPicturesAreUprightLikeTheViewFromTheirCamera) {
    QTemporaryDir dir;
    const QString out = dir.filePath("demo.lfs");
    const LfkitRun make = runLfkit(
        {"make", "--demo", "--subdivisions", "1", "--size", "64", "--samples", "2", "-o", out});
    ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
    const std::unique_ptr<LightField> field = readBack(out);
    ASSERT_TRUE(field);
    gltest::PictureThresholds thresholds;
    // 40 dB is a root mean square error of 255 / 10^(40/20) = 2.55 levels. That leaves room for
    // the two ways of reaching a pixel, through the stored hemisphere picture or directly, but not
    // for a shifted or turned picture.
    thresholds.minPsnr = 40;
    for (const int camera : {3, 7, 30}) {
        SCOPED_TRACE(camera);
        const CameraMatrix& m = field->parameterization.cameras[size_t(camera)];
        CameraView view;
        // Copies the rotation, the upper left 3 × 3 of a column-major 4 × 4 matrix, in which the
        // entry at a row and column has the index 4 · col + row. The translation is set separately
        // below, and the entries not written here keep the values CameraView starts with.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                view.modelview[size_t(4 * col + row)] = m[size_t(4 * col + row)];
        // With this translation the scene's centre lands at (0, 0, −1), straight ahead of a camera
        // that looks down −z.
        view.modelview[14] = -1.0; // the camera sits at distance 1
        view.modelview[15] = 1.0;
        const double near = 0.05, far = 3.0;
        // A column-major perspective matrix. The two leading ones are the cotangent of 45°, half
        // of the 90° view, and they are equal because the picture is square. With near 0.05 and
        // far 3 the depth entries are about −1.034 and −0.102, which take z = −0.05 to −1 and z =
        // −3 to 1. The far plane lies beyond the unit sphere's other side, at distance 2.
        view.projection = {1,
                           0,
                           0,
                           0,
                           0,
                           1,
                           0,
                           0,
                           0,
                           0,
                           -(far + near) / (far - near),
                           -1,
                           0,
                           0,
                           -2 * far * near / (far - near),
                           0};
        // The same size as the light field's --size, so the two pictures can be compared pixel for
        // pixel without scaling.
        view.width = view.height = 64;
        const QString cameraFile = dir.filePath("camera.json");
        QFile json(cameraFile);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(view.toJson());
        // Closing flushes the buffered JSON. The reference command below is another process and
        // could otherwise read an empty or cut file.
        json.close();
        const QString reference = dir.filePath("reference.png");
        const QString extracted = dir.filePath("extracted.png");
        const LfkitRun traced = runLfkit(
            {"reference", "--demo", "--camera", cameraFile, "--samples", "2", "-o", reference});
        ASSERT_EQ(traced.exitCode, 0) << traced.err.toStdString();
        const LfkitRun extract =
            runLfkit({"extract", out, "--camera", QString::number(camera), "-o", extracted});
        ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();

        // Both pictures are brought to one pixel format without alpha, so the comparison sees
        // colour only, whatever the two commands wrote.
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        const QImage picture = QImage(extracted).convertToFormat(QImage::Format_RGB32);
        const ImageComparison upright = gltest::expectPictureClose(
            picture, expected, thresholds, QStringLiteral("extract-camera-%1").arg(camera));
        // Mirrors top to bottom only. A light field keeps its rows from the bottom up and an image
        // file from the top down, so a forgotten flip gives exactly this picture.
        const double flipped = ImageCompare::compare(picture.mirrored(false, true), expected).psnr;
        // The demo seen from some cameras may look much the same upside down, and then a good PSNR
        // alone would not prove the orientation. The upright picture must win by more than 3 dB:
        // at 45 dB upright, the flipped one has to stay below 42.
        EXPECT_GT(upright.psnr, flipped + 3) << upright.psnr << " against " << flipped;
    }
}

// One way of calling make and the header values it must produce. The name becomes part of the
// test's name, where GoogleTest takes only letters, digits and underscores.
struct VariantCase {
    const char* name;
    QStringList options;
    // Expected numbers as they stand in the image set that is read back, compared for equality.
    uint32_t format, compression, depthDataType;
};

// Holds no state; it only ties the cases to the test below. GoogleTest builds a new one for each
// case, and each case has its own temporary folder.
class LfkitMakeVariants : public ::testing::TestWithParam<VariantCase> {};

// Makes the same small scene twice, once plain and once with the case's options, and compares the
// decoded pictures. The plain file serves as the expected result, so this test notices what an
// option changes but not a fault that both files share.
TEST_P(LfkitMakeVariants, WriteValidFilesWhoseColoursMatchTheUncompressedOnes) {
    const VariantCase c = GetParam();
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.lfs"), variant = dir.filePath("variant.lfs");
    // Width and height differ, so exchanging them would show. Both are multiples of 4, the block
    // size of DXT compression, so 24 × 20 is exactly 6 × 5 blocks.
    const QStringList common = {"make", "--demo", "--subdivisions", "0", "--size", "24x20"};
    ASSERT_EQ(runLfkit(common + QStringList{"-o", plain}).exitCode, 0);
    const LfkitRun make = runLfkit(common + c.options + QStringList{"-o", variant});
    ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
    EXPECT_EQ(runLfkit({"validate", variant}).exitCode, 0);
    const auto a = readBack(plain), b = readBack(variant);
    ASSERT_TRUE(a && b);
    // A reference into the light field that b owns, so b has to live as long as set is used.
    const LightFieldImageSet& set = *b->imageSets[0];
    EXPECT_EQ(set.format, c.format);
    EXPECT_EQ(set.compression, c.compression);
    EXPECT_EQ(set.depthDataType, c.depthDataType);
    // Looks at the first camera and at a later one, because an error in the place or size of an
    // image that grows with the camera's index cannot show at camera 0.
    for (uint32_t camera : {0u, 6u}) {
        const QImage expected = ImageDecoding::decodeColorImage(*a->imageSets[0], camera)
                                    .convertToFormat(QImage::Format_RGB888);
        const QImage actual =
            ImageDecoding::decodeColorImage(set, camera).convertToFormat(QImage::Format_RGB888);
        // 25 dB is a root mean square error of 255 / 10^(25/20), about 14 levels.
        gltest::PictureThresholds close; // block compression keeps the picture
        close.minPsnr = 25.0;
        gltest::expectPictureClose(
            actual, expected, close,
            QStringLiteral("make-%1-camera-%2").arg(QLatin1String(c.name)).arg(camera));
        // Depth is compared as 8-bit grey even when the variant stores floats, so a difference of
        // one level from rounding is accepted.
        const QImage depthA = ImageDecoding::decodeDepthPlane(*a->imageSets[0], camera);
        const QImage depthB = ImageDecoding::decodeDepthPlane(set, camera);
        for (int y = 0; y < 20; y += 3)
            for (int x = 0; x < 24; x += 3)
                EXPECT_NEAR(qGray(depthA.pixel(x, y)), qGray(depthB.pixel(x, y)), 1);
    }
}

// Format and compression are not independent in the file: dxt1 is stored as 259 with the default
// format and as 263 with format 39. A new case therefore needs the values for its own combination.
// The case with dxt5 also asks for format 39, because make refuses dxt5 without it, as an error
// case below checks.
INSTANTIATE_TEST_SUITE_P(
    Options, LfkitMakeVariants,
    ::testing::Values(
        VariantCase{"rgba_float", {"--format", "39", "--depth", "float"}, 39, 1, 16},
        VariantCase{"dxt1", {"--compression", "dxt1"}, 35, 259, 2},
        VariantCase{"rgba_dxt1", {"--format", "39", "--compression", "dxt1"}, 39, 263, 2},
        VariantCase{"dxt5", {"--format", "39", "--compression", "dxt5"}, 39, 1287, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Several image sets come about in two ways, as the steps of a turntable or as one set for each
// model, and the scene document must tell them apart by its mode.
TEST(LfkitMake, TurntableSetsOpenAsAnAnimationAndLayersAsLayers) {
    QTemporaryDir dir;
    const QString spin = dir.filePath("spin.lfs");
    ASSERT_EQ(runLfkit({"make", "--demo", "--subdivisions", "0", "--size", "16", "--sets", "3",
                        "--turntable", "40", "-o", spin})
                  .exitCode,
              0);
    const auto field = readBack(spin);
    ASSERT_TRUE(field);
    ASSERT_EQ(field->imageSets.size(), 3);
    // Compares the first camera's colour image of the first two sets: 16 × 16 pixels of 3 bytes,
    // the uncompressed default format. If the turntable did not turn the model between sets, the
    // 768 bytes would be the same.
    EXPECT_NE(std::memcmp(field->imageSets[0]->images[0].get(),
                          field->imageSets[1]->images[0].get(), 16 * 16 * 3),
              0);
    QDomElement root = sceneRoot(dir.filePath("spin.xml"));
    EXPECT_EQ(root.attribute("mode"), "animation");
    const QDomElement animation = root.firstChildElement("animation");
    // Frames count from 0 and the end frame is included, so three sets run from 0 to 2.
    EXPECT_EQ(animation.attribute("startFrame"), "0");
    EXPECT_EQ(animation.attribute("endFrame"), "2");

    // The demo and this sphere are two models, which --layers keeps as two image sets with the
    // indices 0 and 1.
    const QString sphere = writeSphereObj(dir);
    const QString layers = dir.filePath("layers.lfs");
    const LfkitRun make = runLfkit({"make", "--layers", "--demo", sphere, "--subdivisions", "0",
                                    "--size", "16", "-o", layers});
    ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
    EXPECT_EQ(readBack(layers)->imageSets.size(), 2);
    root = sceneRoot(dir.filePath("layers.xml"));
    EXPECT_EQ(root.attribute("mode"), "layered");
    EXPECT_EQ(root.elementsByTagName("layer").size(), 2);
    EXPECT_EQ(root.firstChildElement("layer").nextSiblingElement("layer").attribute("index"), "1");
}

// Runs make on the same options for three kinds of model and reads the record back through
// CaptureRecord, the class that parses it from the scene document. What is checked is that each
// option survives the trip through the XML.
TEST(LfkitMake, TheSceneDocumentRecordsHowTheModelWasTraced) {
    QTemporaryDir dir, elsewhere;
    const QString inside = writeSphereObj(dir), outside = writeSphereObj(elsewhere);
    // Width and height differ, as do the colour channels, so values that land in each other's
    // fields are noticed.
    const QStringList options{
        "--subdivisions", "0",   "--size",       "16x12",         "--samples", "1",
        "--radius",       "0.5", "--background", "0.2,0.4,0.6,1", "--sets",    "2",
        "--turntable",    "30"};
    const struct {
        const char* what;
        QStringList models;
        bool demo;
        QString recorded; // the model as the document names it
    } cases[] = {
        {"a model beside the document: relative", {inside}, false, "sphere.obj"},
        {"a model in another folder: absolute", {outside}, false, outside},
        {"the demo scene", {"--demo"}, true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one output path, so each run replaces the files of the one before. The
        // ASSERT on the exit code matters here: after a failed run the old document would still be
        // there to read.
        const QString out = dir.filePath("traced.lfs");
        const LfkitRun make =
            runLfkit(QStringList{"make"} + c.models + options + QStringList{"-o", out});
        ASSERT_EQ(make.exitCode, 0) << qPrintable(make.err);
        const std::optional<CaptureRecord> record =
            CaptureRecord::read(sceneRoot(dir.filePath("traced.xml")));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->model, c.recorded);
        EXPECT_EQ(record->demo, c.demo);
        EXPECT_EQ(record->radius, 0.5);
        // An exact comparison of floats: the text in the document has to give back the very same
        // float for 0.2, 0.4 and 0.6, not merely a close one.
        EXPECT_EQ(record->background, (std::array<float, 4>{0.2f, 0.4f, 0.6f, 1.0f}));
        EXPECT_EQ(record->samples, 1);
        EXPECT_EQ(record->sets, 2);
        EXPECT_EQ(record->turntable, 30.0);
        EXPECT_EQ(record->subdivisions, 0);
        EXPECT_EQ(record->width, 16);
        EXPECT_EQ(record->height, 12);
        EXPECT_TRUE(record->problem.isEmpty()) << qPrintable(record->problem);
        // The model file's size and geometry, which the viewer checks before it
        // traces the file again: the fingerprint is the one a part's record holds.
        if (c.demo) {
            // The demo scene has no file behind it, so its record holds −1 for the size and an
            // empty fingerprint, and the comparison with a part further down does not apply.
            EXPECT_EQ(record->modelBytes, -1);
            EXPECT_TRUE(record->modelGeometry.isEmpty());
            continue;
        }
        EXPECT_EQ(record->modelBytes, QFileInfo(c.models[0]).size());
        // A part of just cameras 0 and 1 is the cheapest way to get a part's record for the same
        // model and options. The fingerprint in it must be the one in the scene document.
        const QString part = dir.filePath("part.lfs");
        ASSERT_EQ(runLfkit(QStringList{"make"} + c.models + options +
                           QStringList{"--cameras", "0:1", "-o", part})
                      .exitCode,
                  0);
        const QJsonObject partRecord = QJsonDocument::fromJson(fileBytes(part + ".json")).object();
        EXPECT_EQ(record->modelGeometry,
                  partRecord.value("options").toObject().value("model geometry").toString());
        // Also guards the comparison above: a missing key in the part's JSON reads as an empty
        // string, and two empty strings would be equal.
        EXPECT_EQ(record->modelGeometry.size(), 64);
    }
    // Layers come from several models placed together: nothing to trace again.
    const QString layers = dir.filePath("layers.lfs");
    ASSERT_EQ(runLfkit({"make", "--layers", "--demo", inside, "--subdivisions", "0", "--size", "16",
                        "-o", layers})
                  .exitCode,
              0);
    EXPECT_FALSE(CaptureRecord::read(sceneRoot(dir.filePath("layers.xml"))));
}

// Needs the Assimp test models installed at this fixed path. Where they are absent the test fails;
// it is not skipped.
TEST(LfkitMake, RealModelFromTheAssimpTestModelsMakesAValidFile) {
    QTemporaryDir dir;
    const QString out = dir.filePath("spider.lfs");
    const LfkitRun make = runLfkit({"make", "/usr/share/assimp/models/OBJ/spider.obj",
                                    "--subdivisions", "1", "--size", "32", "-o", out});
    ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
    EXPECT_FALSE(make.err.contains("not found"))
        << make.err.toStdString(); // its textures were found
    EXPECT_EQ(runLfkit({"validate", out}).exitCode, 0);
    const auto field = readBack(out);
    ASSERT_TRUE(field);
    // Counts the depth samples that lie on the model over all cameras. A depth of 255 stands for
    // the background, so any smaller value is surface.
    int surface = 0;
    for (uint32_t camera = 0; camera < 42; ++camera)
        for (int i = 0; i < 32 * 32; ++i)
            surface += field->imageSets[0]->depthImages[camera][i] < 255;
    // The bound is 42 · 1024 / 40 = 1075 samples in all, on average about 25 of the 1024 in a
    // view. It is taken over the sum, so a single view may hold fewer.
    EXPECT_GT(surface, 42 * 32 * 32 / 40); // the spider (thin legs) covers a part of every view
}

// A command line that must fail and a piece of the message it must give. "DIR" in either stands
// for the test's temporary folder, whose path is known only at run time. The first argument has to
// be the command's name, as the expected prefix of the message is built from it.
struct ErrorCase {
    const char* name;
    QStringList arguments;
    const char* inMessage;
};

class LfkitErrors : public ::testing::TestWithParam<ErrorCase> {};

// Writes all the bad input files for each case, whichever of them the case uses, so a case is no
// more than its arguments and message. Only the last line of the error output is judged; progress
// or warnings before it are ignored.
TEST_P(LfkitErrors, FailWithOneLineNamingTheCause) {
    const ErrorCase c = GetParam();
    QTemporaryDir dir;
    QFile garbage(dir.filePath("garbage.obj"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a model\n\x01\x02");
    garbage.close();
    // Models that load but show nothing: corners that are not numbers, or
    // triangles with no area (collinear, a corner repeated).
    for (const auto& [name, text] :
         {std::pair{"nan.obj", "v nan nan nan\nv nan 1 nan\nv 0 0 1\nf 1 2 3\n"},
          std::pair{"flat.obj",
                    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 0 2 0\nf 1 2 3\nf 1 4 5\nf 1 4 4\n"},
          std::pair{
              "mixed.obj",
              "v nan 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\nf 4 5 6\n"}}) {
        // In mixed.obj the first triangle has a corner that is not a number and the second is
        // collinear. Neither check alone rejects the whole model; it is refused only when both
        // kinds of triangle are left out. Each file is closed at the end of its turn of the loop,
        // before lfkit runs.
        QFile model(dir.filePath(name));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write(text);
    }
    // A camera whose picture size no machine can hold.
    QFile huge(dir.filePath("huge.json"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The projection here has its far plane at infinity too, like the next file's. The case
    // expects the picture size in the message, so it also fixes that the size is reported ahead of
    // the matrices.
    huge.write(R"({"modelview": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-3,1],
                   "projection": [1,0,0,0, 0,1,0,0, 0,0,-1,-1, 0,0,-1,0], "width": 800000000, "height": 2})");
    huge.close();
    // A far plane at infinity: the far corners of clip space have no point.
    QFile endless(dir.filePath("endless.json"));
    ASSERT_TRUE(endless.open(QIODevice::WriteOnly));
    // With these entries clip z is −z − 0.2 and clip w is −z. The far plane is where the two are
    // equal, which no finite z satisfies.
    endless.write(R"({"modelview": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-3,1],
                      "projection": [1,0,0,0, 0,1,0,0, 0,0,-1,-1, 0,0,-0.2,0], "width": 8, "height": 8})");
    endless.close();
    QStringList arguments;
    // Replaces in a copy of each argument, so the case itself keeps its placeholder.
    for (QString a : c.arguments)
        arguments << a.replace("DIR", dir.path());
    const LfkitRun run = runLfkit(arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    const QString message = run.err.trimmed().split('\n').last();
    EXPECT_TRUE(message.startsWith("lfkit " + c.arguments.first() + ": ")) << message.toStdString();
    EXPECT_TRUE(message.contains(QString(c.inMessage).replace("DIR", dir.path())))
        << message.toStdString();
}

// The limit 0.7071 is sin 45°: from a camera on the unit sphere, a centred ball of that radius
// just fills a 90° view, and a larger one such as 0.8 would be cut off. The samples cases lie on
// both sides of the accepted range, 0 and 17. The unwritable case asks for a tiny capture, so it
// stays quick even if something is traced before the output is opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, LfkitErrors,
    ::testing::Values(
        ErrorCase{"radius", {"make", "--demo", "--radius", "0.8", "-o", "DIR/a.lfs"}, "0.7071"},
        ErrorCase{"missing_model", {"make", "DIR/none.obj", "-o", "DIR/a.lfs"}, "DIR/none.obj"},
        ErrorCase{"garbage_model", {"make", "DIR/garbage.obj", "-o", "DIR/a.lfs"}, "garbage.obj: "},
        // Models with nothing to see fail while loading, before any tracing.
        ErrorCase{"nan_model", {"make", "DIR/nan.obj", "-o", "DIR/a.lfs"}, "nan.obj: none of the"},
        ErrorCase{"flat_model", {"make", "DIR/flat.obj", "-o", "DIR/a.lfs"}, "flat.obj: none of"},
        ErrorCase{"nan_and_flat", {"make", "DIR/mixed.obj", "-o", "DIR/a.lfs"}, "mixed.obj: none"},
        ErrorCase{
            "nan_layer", {"make", "--layers", "--demo", "DIR/nan.obj", "-o", "DIR/a"}, "nan.obj"},
        ErrorCase{"dxt5_rgb",
                  {"make", "--demo", "--compression", "dxt5", "-o", "DIR/a.lfs"},
                  "--format 39"},
        ErrorCase{"subdivisions",
                  {"make", "--demo", "--subdivisions", "5", "-o", "DIR/a.lfs"},
                  "--subdivisions"},
        ErrorCase{"samples", {"make", "--demo", "--samples", "17", "-o", "DIR/a.lfs"}, "--samples"},
        ErrorCase{
            "samples_zero", {"make", "--demo", "--samples", "0", "-o", "DIR/a.lfs"}, "--samples"},
        ErrorCase{"no_output", {"make", "--demo"}, "-o"},
        ErrorCase{
            "unwritable",
            {"make", "--demo", "--subdivisions", "0", "--size", "8", "-o", "DIR/no/dir/a.lfs"},
            "DIR/no/dir/a.lfs"},
        ErrorCase{"camera_file",
                  {"reference", "--demo", "--camera", "DIR/none.json", "-o", "DIR/r.png"},
                  "DIR/none.json"},
        ErrorCase{"huge_picture",
                  {"reference", "--demo", "--camera", "DIR/huge.json", "-o", "DIR/r.png"},
                  "800000000x2"},
        ErrorCase{
            "camera_far_at_infinity",
            {"reference", "--demo", "--camera", "DIR/endless.json", "-o", "DIR/r.png"},
            "DIR/endless.json: the camera's matrices give lines of sight that are not finite"},
        ErrorCase{"compare_missing", {"compare", "DIR/none.png", "DIR/none.png"}, "DIR/none.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// Separates help that was asked for, which goes to standard output with exit code 0, from a
// command with nothing to do, which fails and ends its error output with the usage line.
TEST(LfkitMake, EveryCommandHasHelp) {
    for (const char* command :
         {"make", "merge", "reference", "compare", "info", "validate", "rewrite", "extract"}) {
        const LfkitRun run = runLfkit({command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: lfkit %1 ").arg(command)))
            << run.out.left(80).toStdString();
    }
    for (const char* command : {"make", "reference", "compare", "info"}) {
        const LfkitRun help = runLfkit({command, "--help"});
        EXPECT_FALSE(help.out.contains("--help-all")) << command << ": only the tool's options";
        // Run with nothing at all, a command fails and shows how it is used.
        const LfkitRun bare = runLfkit({command});
        EXPECT_EQ(bare.exitCode, 1) << command;
        EXPECT_TRUE(bare.err.trimmed().split('\n').last().startsWith(
            QStringLiteral("Usage: lfkit %1 [options]").arg(command)))
            << bare.err.toStdString();
    }
    const LfkitRun version = runLfkit({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The whole output must be the name, a version of three numbers and one line end, so that
    // scripts can parse it.
    EXPECT_TRUE(QRegularExpression("^lfkit \\d+\\.\\d+\\.\\d+\n$").match(version.out).hasMatch())
        << version.out.toStdString();
    const LfkitRun compare = runLfkit({"compare", "--help"});
    for (const char* option : {"--min-psnr", "--min-object-psnr", "--min-silhouette", "--max-holes",
                               "--mask-background"})
        EXPECT_TRUE(compare.out.contains(option)) << option;
}

// Compares the size make announces with the size of the file it then writes, for formats that
// differ in bytes per pixel, depth type, compression and number of sets. The suffix warning does
// not stop the run: all four cases must succeed.
TEST(LfkitMake, EstimatesTheSizeBeforeTracingAndWarnsOfAnotherSuffix) {
    QTemporaryDir dir;
    const struct {
        const char* file;
        QStringList options;
        // Whether the suffix warning is expected. The suffix is compared without regard to case,
        // so "rgba.LFS" gives none, while another suffix or none at all does.
        bool warns;
    } cases[] = {
        {"plain.lfs", {"--size", "32"}, false},
        {"rgba.LFS", {"--size", "24x16", "--format", "39", "--depth", "float"}, false},
        {"dxt1.data", {"--size", "32", "--compression", "dxt1", "--sets", "3"}, true},
        {"noext", {"--size", "16", "--format", "39", "--compression", "dxt5"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString out = dir.filePath(c.file);
        const LfkitRun run = runLfkit(
            QStringList{"make", "--demo", "--subdivisions", "1", "--samples", "1", "-o", out} +
            c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The estimate is the first line, before the one that reports the file written.
        const QRegularExpressionMatch estimate =
            QRegularExpression("^estimated size of (.+): ([0-9.]+) (bytes|KiB|MiB)").match(run.out);
        // Capture 1 is the output path, 2 the figure and 3 its unit. The pattern is anchored at
        // the start of the output, so an estimate printed after other lines does not match.
        ASSERT_TRUE(estimate.hasMatch()) << run.out.toStdString();
        EXPECT_EQ(estimate.captured(1), out);
        const double unit = estimate.captured(3) == "MiB"   ? 1048576.0
                            : estimate.captured(3) == "KiB" ? 1024.0
                                                            : 1.0;
        const double estimated = estimate.captured(2).toDouble() * unit;
        const double actual = double(QFileInfo(out).size());
        std::printf("[ figures  ] %s: estimated %.0f bytes, wrote %.0f\n", c.file, estimated,
                    actual);
        // The ratio may be off by a tenth, which also covers the rounding of the printed figure:
        // for a file of 100000 bytes, estimates from 90000 to 110000 pass. An empty or missing
        // file has size 0, which makes the ratio infinite and fails too.
        EXPECT_NEAR(estimated / actual, 1.0, 0.1);
        EXPECT_EQ(run.err.contains("warning: the name does not end in .lfs"), c.warns)
            << run.err.toStdString();
    }
}

// Options for compare and the outcome they must lead to. For a failing case the message also tells
// the test which kind of failure it is: one that contains "threshold" is a limit not met, any
// other a bad option.
struct CompareCase {
    const char* name;
    QStringList options;
    int exitCode;
    const char* inMessage; // in the last line of the error output; "" when it passes
};

class LfkitCompare : public ::testing::TestWithParam<CompareCase> {};

// Black 8 × 8 pictures: a 2 × 2 patch that differs by 30 in red, and one pixel
// that is object only in B. PSNR 29.38 dB; over the 5 object pixels (exact
// background) 18.31 dB; silhouettes agree on 63 of 64 pixels.
TEST_P(LfkitCompare, ThresholdsDecideTheExitCode) {
    const CompareCase c = GetParam();
    QTemporaryDir dir;
    QImage a(8, 8, QImage::Format_RGB32), b(8, 8, QImage::Format_RGB32);
    a.fill(qRgb(0, 0, 0));
    b.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            a.setPixel(x, y, qRgb(100, 50, 50));
            b.setPixel(x, y, qRgb(130, 50, 50));
        }
    // Where the figures come from: the squared differences add up to 4 · 30² + 3 · 60² = 14400.
    // Over all 192 channel values the mean is 75, and 10 · log10(255² / 75) = 29.38 dB. Over the
    // 15 values of the 5 object pixels it is 960, which gives 18.31 dB. The silhouettes differ in
    // this one pixel, and 63 / 64 = 0.9844.
    b.setPixel(5, 5, qRgb(60, 60, 60));
    // PNG is lossless, so the levels set above reach compare unchanged and the figures can be
    // exact.
    ASSERT_TRUE(a.save(dir.filePath("a.png")) && b.save(dir.filePath("b.png")));
    const LfkitRun run =
        runLfkit(QStringList{"compare", dir.filePath("a.png"), dir.filePath("b.png")} + c.options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    // Read from the expected message, so a new case for a missed limit has to keep the word
    // "threshold" in it, or the test will expect no figures on standard output.
    const bool badOption = c.exitCode != 0 && !QString(c.inMessage).contains("threshold");
    // The figures come first, whether the thresholds hold or not; not for a bad option.
    EXPECT_EQ(run.out.startsWith("PSNR 29.38 dB"), !badOption) << run.out.toStdString();
    // A passing case has no message to look at.
    if (c.exitCode == 0) return;
    const QString message = run.err.trimmed().split('\n').last();
    EXPECT_TRUE(message.startsWith("lfkit compare: ")) << message.toStdString();
    EXPECT_TRUE(message.contains(c.inMessage)) << message.toStdString();
}

// The limits sit close to the true figures on either side: 29.3 and 30 around 29.38, 18.3 and 19
// around 18.31, 0.984 and 0.99 around 0.9844. The text "nan" needs a case of its own because it
// can be read as a number, and a comparison with NaN is false, so such a limit could let any
// picture pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, LfkitCompare,
    ::testing::Values(CompareCase{"psnr_met", {"--min-psnr", "29.3"}, 0, ""},
                      CompareCase{"psnr_below",
                                  {"--min-psnr", "30"},
                                  1,
                                  "PSNR 29.38 dB is below the threshold 30 dB"},
                      CompareCase{"object_met",
                                  {"--mask-background", "0,0,0", "--mask-tolerance", "0",
                                   "--min-object-psnr", "18.3", "--min-silhouette", "0.984"},
                                  0,
                                  ""},
                      CompareCase{"object_below",
                                  {"--mask-background", "0,0,0", "--min-object-psnr", "19"},
                                  1,
                                  "non-background PSNR 18.31 dB is below the threshold 19 dB"},
                      CompareCase{"silhouette_below",
                                  {"--mask-background", "0,0,0", "--min-silhouette", "0.99"},
                                  1,
                                  "silhouette agreement 0.9844 is below the threshold 0.99"},
                      CompareCase{"not_a_number",
                                  {"--min-psnr", "abc"},
                                  1,
                                  "--min-psnr: expects decibels from 0 to 1000, not 'abc'"},
                      CompareCase{"nan",
                                  {"--min-psnr", "nan"},
                                  1,
                                  "--min-psnr: expects decibels from 0 to 1000, not 'nan'"},
                      CompareCase{"share_above_one",
                                  {"--mask-background", "0,0,0", "--min-silhouette", "1.5"},
                                  1,
                                  "--min-silhouette: expects a share from 0 to 1"},
                      CompareCase{"object_without_mask",
                                  {"--min-object-psnr", "20"},
                                  1,
                                  "--min-object-psnr: needs --mask-background"},
                      CompareCase{"nan_mask",
                                  {"--mask-background", "nan,0,0", "--min-psnr", "1"},
                                  1,
                                  "--mask-background"},
                      CompareCase{"tolerance", {"--mask-tolerance", "-1"}, 1, "--mask-tolerance"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 6 × 6 object in B with two pinholes in A, one inside and one on its edge:
// the one inside is a hole, the edge is the silhouette's business.
TEST(LfkitCompare, CountsHolesAndFailsAboveTheirThreshold) {
    QTemporaryDir dir;
    QImage a(8, 8, QImage::Format_RGB32), b(8, 8, QImage::Format_RGB32);
    b.fill(qRgb(0, 0, 0));
    // The object covers pixels 1 to 6 in both directions, which leaves a border of background one
    // pixel wide around it.
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x)
            b.setPixel(x, y, qRgb(120, 80, 40));
    a = b.copy();
    // Pixel (3, 4) has object pixels of B on all sides, so it counts as a hole. Pixel (1, 3) lies
    // in the object's first column, next to the background, and counts only against the
    // silhouette.
    a.setPixel(3, 4, qRgb(0, 0, 0));
    a.setPixel(1, 3, qRgb(0, 0, 0));
    ASSERT_TRUE(a.save(dir.filePath("a.png")) && b.save(dir.filePath("b.png")));
    // The two pinholes lower the silhouette agreement to 62 / 64. The loose limit of 0.5 lets that
    // pass, so in the runs below only --max-holes decides the exit code.
    const QStringList compare{"compare",
                              dir.filePath("a.png"),
                              dir.filePath("b.png"),
                              "--mask-background",
                              "0,0,0",
                              "--min-silhouette",
                              "0.5"};
    // Without the threshold the line is as it was; with it, it ends with the count.
    const LfkitRun plain = runLfkit(compare);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_FALSE(plain.out.contains("holes")) << plain.out.toStdString();
    // The limit is inclusive: one hole with --max-holes 1 passes. The agreement 62 / 64 = 0.96875
    // is printed as 0.9688.
    const LfkitRun met = runLfkit(compare + QStringList{"--max-holes", "1"});
    EXPECT_EQ(met.exitCode, 0) << met.err.toStdString();
    EXPECT_TRUE(met.out.trimmed().endsWith("silhouette 0.9688  holes 1")) << met.out.toStdString();
    const LfkitRun above = runLfkit(compare + QStringList{"--max-holes", "0"});
    EXPECT_EQ(above.exitCode, 1);
    // The figures are printed on standard output even when the limit fails, and the reason goes to
    // the error output.
    EXPECT_TRUE(above.out.trimmed().endsWith("holes 1")) << above.out.toStdString();
    EXPECT_TRUE(above.err.trimmed().split('\n').last().endsWith(
        "lfkit compare: holes 1 is above the threshold 0"))
        << above.err.toStdString();
    // Holes need to know the background.
    const LfkitRun unmasked =
        runLfkit({"compare", dir.filePath("a.png"), dir.filePath("b.png"), "--max-holes", "0"});
    EXPECT_EQ(unmasked.exitCode, 1);
    EXPECT_TRUE(unmasked.err.contains("--max-holes: needs --mask-background"))
        << unmasked.err.toStdString();
}

// Writes the 16 numbers as one flat array in the order given, which is column by column for the
// matrices below. The parameter is a reference to an array of exactly 16, so an array of another
// length does not compile.
QJsonArray jsonMatrix(const double (&m)[16]) {
    QJsonArray a;
    for (double v : m)
        a.append(v);
    return a;
}

// A camera on the z axis looking at the sphere's centre. The distance must be greater than the
// sphere's radius of 0.5, since the test takes the arc sine of their ratio.
struct SilhouetteCase {
    double distance, fovyDegrees;
    int width, height;
};

class LfkitReference : public ::testing::TestWithParam<SilhouetteCase> {};

// Checks the reference command against geometry instead of another picture: the outline of a
// centred sphere is a circle whose radius can be worked out. Size, position and the aspect ratio
// are all judged from the pixels that are not background.
TEST_P(LfkitReference, SphereSilhouetteHasTheProjectedRadius) {
    const SilhouetteCase c = GetParam();
    QTemporaryDir dir;
    const QString sphere = writeSphereObj(dir);
    // Looking down −z from (0, 0, distance); a gluPerspective projection.
    const double f = 1.0 / std::tan(c.fovyDegrees * M_PI / 360.0),
                 aspect = double(c.width) / c.height;
    // The sphere reaches from distance − 0.5 to distance + 0.5, at most 1.5 to 3.5 in the two
    // cases, so neither plane cuts it.
    const double n = 0.5, far = 10.0;
    // Column-major, so the translation is in entries 12 to 14. Moving the scene by −distance along
    // z is the same as placing the camera at +distance.
    const double modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -c.distance, 1};
    // Only the x scale is divided by the aspect ratio. For the 96 × 64 view, f is 1 / tan 25° =
    // 2.14 and the x scale 1.43, which keeps the sphere round in pixels; a wrong ratio would give
    // an ellipse of another area.
    const double projection[16] = {f / aspect,
                                   0,
                                   0,
                                   0,
                                   0,
                                   f,
                                   0,
                                   0,
                                   0,
                                   0,
                                   (far + n) / (n - far),
                                   -1,
                                   0,
                                   0,
                                   2 * far * n / (n - far),
                                   0};
    QFile camera(dir.filePath("camera.json"));
    ASSERT_TRUE(camera.open(QIODevice::WriteOnly));
    camera.write(QJsonDocument(QJsonObject{{"modelview", jsonMatrix(modelview)},
                                           {"projection", jsonMatrix(projection)},
                                           {"width", c.width},
                                           {"height", c.height}})
                     .toJson());
    camera.close();
    // The background is pure blue, and the loop below takes each pixel that is not exactly that
    // blue as part of the sphere.
    const QString ref = dir.filePath("ref.png");
    const LfkitRun run =
        runLfkit({"reference", sphere, "--radius", "0.5", "--camera", camera.fileName(),
                  "--background", "0,0,1", "--samples", "1", "-o", ref});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // One ray through each pixel's centre: the pixels touched are those whose
    // centre the circle holds, about its area.
    const QImage image(ref);
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    int area = 0;
    double cx = 0, cy = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 255)) {
                // Adds up pixel centres, which lie half a pixel from the corner. A centred circle
                // in a picture 64 wide then has its mean at 32 and not at 31.5.
                ++area;
                cx += x + 0.5;
                cy += y + 0.5;
            }
    // A centred sphere projects to a circle of radius tan(asin(r / D)) · f · H / 2 pixels.
    const double alpha = std::asin(0.5 / c.distance);
    // For distance 3 and 30° this is tan(9.59°) · 3.73 · 32 = 20.19 pixels, and for distance 2 and
    // 50° it is 17.72.
    const double expected = std::tan(alpha) * f * c.height / 2.0;
    // The radius is worked back from the area, r = √(area / π), which averages the steps along the
    // edge. Half a pixel remains for those steps and for the mesh's flat faces.
    EXPECT_NEAR(std::sqrt(area / M_PI), expected, 0.5);
    EXPECT_NEAR(cx / area, c.width / 2.0, 0.1);
    EXPECT_NEAR(cy / area, c.height / 2.0, 0.1);

    // The reference of itself is perfect; compare prints it.
    const LfkitRun compare = runLfkit(
        {"compare", ref, ref, "--mask-background", "0,0,1", "--diff", dir.filePath("diff.png")});
    // Two equal pictures have no error, so both PSNR figures are infinite. The number of object
    // pixels compare reports must be the area counted above, which ties its background mask to
    // this test's own count.
    EXPECT_EQ(compare.exitCode, 0);
    EXPECT_TRUE(compare.out.startsWith("PSNR inf dB  non-background PSNR inf dB over " +
                                       QString::number(area) + " pixels"))
        << compare.out.toStdString();
    EXPECT_FALSE(QImage(dir.filePath("diff.png")).isNull());
}

// The second view is wider than high, so it also tests the aspect ratio. The picture size makes
// the test names and has to differ from case to case.
INSTANTIATE_TEST_SUITE_P(Views, LfkitReference,
                         ::testing::Values(SilhouetteCase{3.0, 30.0, 64, 64},
                                           SilhouetteCase{2.0, 50.0, 96, 64}),
                         [](const auto& info) {
                             return "view_" + std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Two image sets of the demo at 42 cameras: small, but every camera of every
// set has to land in its place.
const QStringList kSmallDemo = {"make",   "--demo", "--subdivisions", "1",
                                "--size", "16",     "--sets",         "2"};

// The whole capture made in one run is the expected result, so make has to be repeatable: the same
// options must give the same bytes, whichever cameras are traced in one process.
TEST(LfkitMerge, PartsOfThreeRangesJoinIntoTheWholeByteForByte) {
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.lfs");
    ASSERT_EQ(runLfkit(kSmallDemo + QStringList{"-o", whole}).exitCode, 0);
    QStringList parts;
    // Ranges include both ends, so these hold 12, 10 and 20 cameras, which add up to 42.
    for (const char* range : {"30:41", "0:9", "10:29"}) { // given out of order
        parts << dir.filePath(QStringLiteral("part-%1.lfs").arg(QString(range).replace(':', '-')));
        const LfkitRun make =
            runLfkit(kSmallDemo + QStringList{"--cameras", range, "-o", parts.last()});
        ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
        EXPECT_TRUE(QFile::exists(parts.last() + ".json"));
    }
    // A part is a light field of its own cameras that readers take as it is.
    EXPECT_EQ(readBack(parts[1])->parameterization.cameraCount, 10u);
    EXPECT_EQ(runLfkit({"validate", parts[1]}).exitCode, 0);

    const QString merged = dir.filePath("merged.lfs");
    const LfkitRun merge = runLfkit(QStringList{"merge"} + parts + QStringList{"-o", merged});
    ASSERT_EQ(merge.exitCode, 0) << merge.err.toStdString();
    const QByteArray expected = fileBytes(whole);
    // Without this check two unreadable files would compare as equal.
    ASSERT_FALSE(expected.isEmpty());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes of
    // both files.
    EXPECT_TRUE(fileBytes(merged) == expected) << "the merged file differs from the whole";
    // The scene document is the one make writes, for the merged file's name.
    const QDomElement root = sceneRoot(dir.filePath("merged.xml"));
    EXPECT_EQ(root.attribute("mode"), "animation");
    EXPECT_EQ(root.firstChildElement("OpenGL").firstChildElement("LightField").attribute("file"),
              "merged.lfs");
}

// A middle part that does not fit its neighbours 0:9 and 30:41, either through other options or
// through another range, and a piece of the message that must name the difference.
struct MergeErrorCase {
    const char* name;
    QStringList oddPart; // make options of the part that replaces cameras 10:29
    const char* oddRange;
    const char* inMessage;
};

class LfkitMergeErrors : public ::testing::TestWithParam<MergeErrorCase> {};

// Makes three parts that are each good by themselves, so that only their combination is refused,
// and checks that merge leaves no output file behind.
TEST_P(LfkitMergeErrors, FailNamingTheDifference) {
    const MergeErrorCase c = GetParam();
    QTemporaryDir dir;
    const QString sphere = writeSphereObj(dir);
    // Makes one part and returns its path, named after its range so that the parts do not
    // overwrite each other. It uses EXPECT because the ASSERT macros return without a value, which
    // a function that returns a path cannot do.
    auto make = [&](const QStringList& options, const QString& range) {
        QStringList arguments = kSmallDemo + options;
        for (QString& a : arguments)
            a.replace("SPHERE", sphere);
        // The SPHERE placeholder has just become the path of the OBJ file. That model takes the
        // place of the demo, so --demo has to go or both would be given.
        if (arguments.contains(sphere)) arguments.removeAll("--demo");
        const QString out = dir.filePath("part-" + QString(range).replace(':', '-') + ".lfs");
        const LfkitRun run = runLfkit(arguments + QStringList{"--cameras", range, "-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return out;
    };
    QStringList parts = {make({}, "0:9"), make(c.oddPart, c.oddRange), make({}, "30:41")};
    // The whole capture replaces the middle part. It was made without --cameras, and merge must
    // turn it away as not being a part, although its cameras include those that are needed.
    if (QString(c.name) == "not_partial") {
        parts[1] = dir.filePath("whole.lfs");
        ASSERT_EQ(runLfkit(kSmallDemo + QStringList{"-o", parts[1]}).exitCode, 0);
    }
    const LfkitRun run =
        runLfkit(QStringList{"merge"} + parts + QStringList{"-o", dir.filePath("out.lfs")});
    EXPECT_EQ(run.exitCode, 1);
    const QString message = run.err.trimmed().split('\n').last();
    EXPECT_TRUE(message.startsWith("lfkit merge: ")) << message.toStdString();
    EXPECT_TRUE(message.contains(c.inMessage)) << message.toStdString();
    // A refused merge must not leave a file that a later step could take for a finished one.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.lfs")));
}

// The odd options follow those of kSmallDemo, so in other_size the second --size, 20, is the one
// that counts. The range 5:29 shares cameras 5 to 9 with the part 0:9, and 12:29 leaves 10 and 11
// to nobody.
INSTANTIATE_TEST_SUITE_P(
    Cases, LfkitMergeErrors,
    ::testing::Values(
        MergeErrorCase{"other_size", {"--size", "20"}, "10:29", "size is 20x20 here, 16x16 in"},
        MergeErrorCase{"other_model", {"SPHERE"}, "10:29", "model is sphere here, demo in"},
        MergeErrorCase{"other_background", {"--background", "1,1,1"}, "10:29", "background is"},
        MergeErrorCase{"overlap", {}, "5:29", "cameras 5 to 9 are in both"},
        MergeErrorCase{"gap", {}, "12:29", "cameras 10 to 11 are in no part"},
        MergeErrorCase{"not_partial", {}, "10:29", "not a partial light field"}),
    [](const auto& info) { return std::string(info.param.name); });

// Parts that leave out a single camera, where a range check that is one off
// lets it through: the first, one between two parts, and the last.
struct MissingCameraCase {
    // As with the other cases, the name becomes part of the test's name.
    const char* name;
    std::array<const char*, 3> ranges; // of the 42 cameras
    const char* inMessage;
    const char* nextTo; // the part named beside the gap
};

class LfkitMergeMissingCamera : public ::testing::TestWithParam<MissingCameraCase> {};

// Each part is made on its own and is good by itself; only together do they leave a camera out.
// The message must give the camera and a part beside the gap, so the user knows which range to
// make again.
TEST_P(LfkitMergeMissingCamera, IsRefusedNamingTheCamera) {
    const MissingCameraCase c = GetParam();
    QTemporaryDir dir;
    QStringList parts;
    for (const char* range : c.ranges) {
        parts << dir.filePath("part-" + QString(range).replace(':', '-') + ".lfs");
        const LfkitRun make =
            runLfkit(kSmallDemo + QStringList{"--cameras", range, "-o", parts.last()});
        ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
    }
    const QString out = dir.filePath("out.lfs");
    const LfkitRun run = runLfkit(QStringList{"merge"} + parts + QStringList{"-o", out});
    EXPECT_EQ(run.exitCode, 1);
    const QString message = run.err.trimmed().split('\n').last();
    EXPECT_TRUE(message.startsWith("lfkit merge: ")) << message.toStdString();
    EXPECT_TRUE(message.contains(c.inMessage)) << message.toStdString();
    EXPECT_TRUE(message.contains(c.nextTo)) << message.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    // Neither the light field nor its scene document may appear, since a document without its file
    // would open on nothing.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.xml")));
}

// Each gap needs a check of its own. The first shows because the lowest range starts at 1 and not
// 0, and the middle because 11 does not follow 9. The last shows only when 40 is compared with the
// total of 42 cameras, as no later part reveals it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LfkitMergeMissingCamera,
    ::testing::Values(MissingCameraCase{"first",
                                        {"1:9", "10:29", "30:41"},
                                        "cameras 0 to 0 are in no part (missing between the start",
                                        "part-1-9.lfs"},
                      MissingCameraCase{"middle",
                                        {"0:9", "11:29", "30:41"},
                                        "cameras 10 to 10 are in no part (missing between",
                                        "part-11-29.lfs"},
                      MissingCameraCase{"last",
                                        {"0:9", "10:29", "30:40"},
                                        "cameras 41 to 41 are in no part (missing after",
                                        "part-30-40.lfs"}),
    [](const auto& info) { return std::string(info.param.name); });

// A part's record is outside input: its numbers are checked (a fileBytes of
// 1e300 was cast to INT64_MIN, a first camera of -7 taken), each error naming the
// field, and its size is capped as the other JSON inputs are.
TEST(LfkitMerge, APartRecordsNumbersAndSizeAreChecked) {
    QTemporaryDir dir;
    const QString part = dir.filePath("part.lfs");
    const QString other = dir.filePath("other.lfs");
    ASSERT_EQ(runLfkit(kSmallDemo + QStringList{"--cameras", "0:9", "-o", part}).exitCode, 0);
    ASSERT_EQ(runLfkit(kSmallDemo + QStringList{"--cameras", "10:41", "-o", other}).exitCode, 0);
    // Kept as bytes so that the file can be put back exactly as make wrote it for the last step.
    const QByteArray original = fileBytes(part + ".json");
    const QJsonObject record = QJsonDocument::fromJson(original).object();
    // If the record could not be parsed, the edited copies would hold little but the changed
    // field, and merge would fail for some other reason.
    ASSERT_FALSE(record.isEmpty());
    // Returns the record with one value changed. An empty object name means a field at the top
    // level. Each call starts from a fresh copy, so the changes of one case do not reach the next.
    const auto edited = [&](const char* object, const char* key, const QJsonValue& value) {
        QJsonObject copy = record;
        if (*object) {
            QJsonObject inner = copy.value(object).toObject();
            inner[key] = value;
            // The inner object is a copy, so it has to be stored back for the change to take
            // effect.
            copy[object] = inner;
        } else {
            copy[key] = value;
        }
        return QJsonDocument(copy).toJson();
    };
    const struct {
        const char* what;
        QByteArray record;
        const char* inMessage;
    } cases[] = {
        {"fileBytes 1e300", edited("", "fileBytes", 1e300), "\"fileBytes\" must be a whole number"},
        {"fileBytes -1", edited("", "fileBytes", -1), "\"fileBytes\""},
        {"fileBytes 1.5", edited("", "fileBytes", 1.5), "\"fileBytes\""},
        {"fileBytes text", edited("", "fileBytes", "12"), "\"fileBytes\""},
        {"first camera -7", edited("cameras", "first", -7), "\"cameras.first\""},
        {"last camera 1e300", edited("cameras", "last", 1e300), "\"cameras.last\""},
        {"total cameras 1e300", edited("cameras", "total", 1e300), "\"cameras.total\""},
        {"no image sets", edited("scene", "imageSets", 0), "\"scene.imageSets\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(part + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.record);
        // Closed before the run so that merge reads the full text and not what has been flushed so
        // far.
        file.close();
        const LfkitRun run = runLfkit({"merge", part, other, "-o", dir.filePath("out.lfs")});
        EXPECT_EQ(run.exitCode, 1);
        const QString message = run.err.trimmed().split('\n').last();
        // The message has to name the record's file as well as the field, since a merge reads one
        // record for each part.
        EXPECT_TRUE(message.contains("part.lfs.json")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.inMessage)) << message.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("out.lfs")));
    }
    // 30 GB of nothing (a sparse file): refused from its size, never read.
    {
        QFile file(part + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 30 · 2^30 is 32212254720 bytes, which needs the 64-bit type: in a 32-bit int the shift
        // would overflow.
        ASSERT_TRUE(file.resize(qint64(30) << 30));
    }
    const LfkitRun huge = runLfkit({"merge", part, other, "-o", dir.filePath("out.lfs")});
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_TRUE(huge.err.contains("part.lfs.json")) << huge.err.toStdString();
    EXPECT_TRUE(huge.err.contains("too large for a part's record")) << huge.err.toStdString();
    // Clears away the oversized file before the original is written again.
    QFile::remove(part + ".json");
    // The record as written still merges.
    {
        QFile file(part + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    // Shows that the refusals above came from the edited records alone: the two light field files
    // have not changed, and with the original record they merge.
    EXPECT_EQ(runLfkit({"merge", part, other, "-o", dir.filePath("out.lfs")}).exitCode, 0);
}

// A capture larger than the disk or memory is refused before anything is
// traced, with both figures (--subdivisions 4 --size 8192 is about 640 GiB, and
// grew until the OOM killer came); an ordinary one goes ahead.
TEST(LfkitMake, ACaptureLargerThanTheDiskIsRefusedBeforeTracing) {
    // Assumes that the temporary folder has less free space than the smaller capture needs, about
    // 640 GiB. That figure is 2562 cameras · 8192² pixels · 4 bytes, 3 for colour and 1 for depth.
    // The second capture has 160 GiB in each set and 10000 sets.
    QTemporaryDir dir;
    const struct {
        const char* what;
        QStringList options;
    } cases[] = {
        {"8192 pixels at 2562 cameras", {"--subdivisions", "4", "--size", "8192"}},
        {"10000 sets", {"--subdivisions", "4", "--size", "4096", "--sets", "10000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = dir.filePath("huge.lfs");
        const LfkitRun run =
            runLfkit(QStringList{"make", "--demo"} + c.options + QStringList{"-o", out});
        EXPECT_EQ(run.exitCode, 1);
        const QString message = run.err.trimmed().split('\n').last();
        EXPECT_TRUE(message.startsWith("lfkit make: ")) << message.toStdString();
        // Both figures must be in the message, what the capture would take and what is free, so
        // the user can see how far apart they are.
        EXPECT_TRUE(message.contains(QRegularExpression(
            R"(would take about [0-9.]+ GiB, but .* has [0-9.]+ [KMG]i?B free)")))
            << message.toStdString();
        EXPECT_TRUE(message.contains("nothing was traced")) << message.toStdString();
        // Progress goes to the error output as "cameras 1/" and so on, so its absence shows that
        // the refusal came before the first camera was done.
        EXPECT_FALSE(run.err.contains("cameras 1/")) << "tracing started";
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_FALSE(QFile::exists(dir.filePath("huge.xml")));
    }
    // The counterpart to the refusals: a capture that fits must not be stopped by the check.
    const LfkitRun small = runLfkit(
        {"make", "--demo", "--subdivisions", "0", "--size", "16", "-o", dir.filePath("small.lfs")});
    EXPECT_EQ(small.exitCode, 0) << small.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("small.lfs")));
}

} // namespace
