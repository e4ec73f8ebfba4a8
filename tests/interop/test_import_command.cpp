// lfkit import on datasets traced from the demo scene: the cameras and mesh it
// makes, the depth formats and kinds, camera rigs far from a sphere, and the
// bad input that must fail with one line, exit 1 and nothing written.
#include "CameraSphere.h"
#include "DecodedImage.h"
#include "ImageDecoding.h"
#include "ImportRuns.h"
#include "LightFieldValidation.h"
#include "PosedDatasetFixture.h"
#include "ReferenceScene.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using fixtures::DepthFormat;
using fixtures::PosedRig;

// The scene is built on the first call and kept to the end of the program, so the tests share one
// and the returned reference stays valid. Returning the tracer of a local, non-static scene would
// leave it dangling.
const RayTracer& demoTracer() {
    static const ReferenceScene scene(QString(), 0.6);
    return scene.tracer();
}

// Camera directions of an icosphere as plain arrays: 12 for no subdivision, 42 for one and 162 for
// two. The tests below rely on these counts when they pick camera indices.
std::vector<std::array<double, 3>> icosphere(int subdivisions) {
    const CameraSphere sphere(subdivisions);
    std::vector<std::array<double, 3>> out;
    for (const Vec3& p : sphere.positions())
        out.push_back({p.x, p.y, p.z});
    return out;
}

// Makes two triangle lists comparable whatever the order of their triangles and whichever corner
// each starts with. Each triangle is rotated until its smallest index leads, so (5, 2, 7) becomes
// (2, 7, 5). Rotation keeps the winding: the flipped (5, 7, 2) becomes (2, 5, 7) and still counts
// as different. The set also merges duplicates, so a triangle listed twice goes unnoticed.
std::set<std::array<int32_t, 3>> canonical(const std::vector<int32_t>& t) {
    std::set<std::array<int32_t, 3>> out;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        std::array<int32_t, 3> c{t[i], t[i + 1], t[i + 2]};
        while (c[0] != std::min({c[0], c[1], c[2]}))
            c = {c[1], c[2], c[0]};
        out.insert(c);
    }
    return out;
}

// Both output streams in one string, so a failed expectation shows what the program said, wherever
// it said it.
std::string text(const fixtures::ProgramRun& r) {
    return (r.out + r.err).toStdString();
}

// 162 cameras on a sphere of radius 3 about (1, 2, 3), pictures rolled
// against the capture's axes: the light field has the icosphere's cameras at
// their directions and its finest mesh.
TEST(LfkitImport, CamerasAndMeshOfAnIcosphereRig) {
    QTemporaryDir dir;
    PosedRig rig;
    rig.directions = icosphere(2);
    rig.dropSuffix = true; // Blender-style file_path
    const QString json = fixtures::writeTracedDataset(dir.path(), rig, demoTracer());
    const QString out = dir.filePath("imported.lfs");
    const auto run = fixtures::runLfkit({"import", json, "--size", "64", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << text(run);
    // The radius and the centre are not passed to the program; it has to find them from the poses.
    EXPECT_NE(run.out.indexOf("radius 3"), -1) << text(run);
    EXPECT_NE(run.out.indexOf("(1, 2, 3)"), -1) << text(run);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("imported.xml")));
    const auto field = fixtures::readLightField(out);
    ASSERT_TRUE(field);
    EXPECT_TRUE(validateLightField(*field).empty());
    const LightFieldParameterization& p = field->parameterization;
    // Must stop the test on a mismatch, since the loop below indexes the cameras by the rig's
    // directions.
    ASSERT_EQ(p.cameraCount, rig.directions.size());
    for (size_t i = 0; i < rig.directions.size(); ++i) {
        // Camera i must come from frame i, and the rig's centre and radius must be gone: the
        // position is compared with the bare direction, not with the point 3 units out from (1, 2,
        // 3).
        const auto v = cameraPosition(p.cameras[i]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[size_t(k)], rig.directions[i][size_t(k)], 1e-5) << "camera " << i;
    }
    ASSERT_GE(p.lods.size(), 2u);
    // The last level is the finest on both sides. Vertex numbers can be compared directly because
    // the cameras were just shown to keep the icosphere's order.
    EXPECT_EQ(canonical(p.lods.back()->indices), canonical(CameraSphere(2).levels().back()));
    // Levels run from coarse to fine, each with more indices than the one before. Writing l + 1 <
    // size avoids the unsigned wrap that size - 1 would have on an empty list.
    for (size_t l = 0; l + 1 < p.lods.size(); ++l)
        EXPECT_LT(p.lods[l]->indices.size(), p.lods[l + 1]->indices.size());
    ASSERT_EQ(field->imageSets.size(), 1);
    EXPECT_EQ(field->imageSets[0]->width, 64u);
    EXPECT_EQ(field->imageSets[0]->format, 35u);
}

// The same scene through each depth file and kind gives the same fractions.
TEST(LfkitImport, DepthFormatsAndKindsAgree) {
    struct Case {
        const char* name;
        DepthFormat format;
        DepthKind kind;
    };
    const Case cases[] = {{"png16 z", DepthFormat::Png16, DepthKind::Z},
                          {"exr range", DepthFormat::Exr, DepthKind::Range},
                          {"npy z", DepthFormat::Npy, DepthKind::Z},
                          {"colmap bin z", DepthFormat::ColmapBin, DepthKind::Z}};
    // Lives outside the loop: the first case fills it and the later ones are compared with it, so
    // the order of the cases decides which format is the reference.
    std::vector<float> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        PosedRig rig;
        rig.directions = icosphere(1);
        // The input is 40 x 32 and the output 32 x 32, so the import has to resample, and it has
        // to do so alike for each format.
        rig.width = 40, rig.height = 32, rig.fx = rig.fy = 17;
        rig.depthFormat = c.format;
        rig.depthKind = c.kind;
        const QString input = fixtures::writeTracedDataset(dir.path(), rig, demoTracer());
        const QString out = dir.filePath("imported.lfs");
        // Float depth keeps the stored fractions fine enough for the 1e-3 comparison below; a byte
        // step would be coarser than that. The depth kind has to match what the rig wrote, since
        // it is passed here as an option.
        QStringList args{"import",  input,   "--size",       "32",
                         "--depth", "float", "--depth-kind", c.kind == DepthKind::Z ? "z" : "range",
                         "-o",      out};
        // For the COLMAP input the folder of depth maps is passed separately.
        if (c.format == DepthFormat::ColmapBin) args << "--depth-maps" << dir.filePath("depth");
        const auto run = fixtures::runLfkit(args);
        ASSERT_EQ(run.exitCode, 0) << text(run);
        const auto field = fixtures::readLightField(out);
        ASSERT_TRUE(field);
        std::vector<float> t;
        // Camera 41 is the last of the 42, so an error that grows or shifts along the list shows
        // up as well.
        for (uint32_t camera : {0u, 17u, 41u}) {
            const auto& bytes = field->imageSets[0]->depthImages[camera];
            // Valid only with the float depth and the size 32 asked for above: each depth image is
            // then 32 * 32 floats. Change either option and this read must change too.
            const float* f = reinterpret_cast<const float*>(bytes.get());
            t.insert(t.end(), f, f + 32 * 32);
        }
        if (reference.empty()) {
            reference = t;
            int object = 0;
            for (float v : t)
                object += v < 1.0f;
            // Without this check the cases could agree on nothing but background. More than a
            // tenth of the 3 * 1024 = 3072 pixels, so at least 308, must lie in front of it.
            EXPECT_GT(object, int(t.size()) / 10) << "the object is in the pictures";
            continue;
        }
        // Used only in the failure message; the verdict rests on the number of flipped pixels,
        // because a single pixel at an edge can differ by a lot.
        double worst = 0;
        for (size_t i = 0; i < t.size(); ++i)
            worst = std::max(worst, double(std::abs(t[i] - reference[i])));
        // 16-bit PNG steps of 1e-4 units in 3; the object's edges may flip a pixel.
        int flipped = 0;
        for (size_t i = 0; i < t.size(); ++i)
            flipped += std::abs(t[i] - reference[i]) > 1e-3;
        // Integer division: 3072 / 200 allows 15 pixels over the three cameras together.
        EXPECT_LE(flipped, int(t.size()) / 200) << "largest difference " << worst;
    }
}

// Camera distances from the centre that vary: refused with the spread named
// when far from a sphere, warned about when near it.
TEST(LfkitImport, CamerasAtVaryingDistances) {
    struct Case {
        // Fraction by which cameras lie nearer or farther than the rig's distance. With 0.03 the
        // even cameras stand at 0.97 of it and the odd ones at 1.03; the count of 42 is even, so
        // the mean stays 1.
        double spread;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {{0.34, 1, "too far from a sphere"},
                          {0.03, 0, "warning: camera distances"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spread);
        QTemporaryDir dir;
        PosedRig rig;
        rig.directions = icosphere(1);
        rig.width = 24, rig.height = 20, rig.fx = rig.fy = 10;
        for (size_t i = 0; i < rig.directions.size(); ++i)
            rig.distanceFactors.push_back(i % 2 ? 1 + c.spread : 1 - c.spread);
        const QString json = fixtures::writeTracedDataset(dir.path(), rig, demoTracer());
        const QString out = dir.filePath("out.lfs");
        const auto run = fixtures::runLfkit({"import", json, "-o", out});
        EXPECT_EQ(run.exitCode, c.exitCode) << text(run);
        EXPECT_NE(run.err.indexOf(c.says), -1) << text(run);
        // A refusal must leave no output behind, while a warning must not keep the file from being
        // written.
        EXPECT_EQ(QFileInfo::exists(out), c.exitCode == 0);
    }
}

// Gives empty bytes when the file can't be opened. The comparisons below expect non-empty content,
// so a vanished file fails them.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves just this function: it
// marks the test as failed, but the calling test runs on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Bad input: one line naming the file and the cause, exit 1, the output not
// written (an existing one left as it was).
TEST(LfkitImport, BadInputFailsCleanly) {
    QTemporaryDir dir;
    PosedRig rig;
    rig.directions = icosphere(0);
    rig.width = 24, rig.height = 20, rig.fx = rig.fy = 10;
    const QString good = fixtures::writeTracedDataset(dir.path(), rig, demoTracer());
    const QByteArray json = readAll(good);
    // One {} and 999999 repeats of ,{} make 1000000 frames. They are empty, so the expected
    // message about the count can only come if the count is checked before the frames' keys.
    QByteArray million = "{\"fl_x\": 10, \"frames\": [{}";
    million.append(QByteArray(",{}").repeated(999999)).append("]}");
    std::vector<float> negative(24 * 20, 2.5f), small(10 * 10, 2.5f);
    // Index 30 in rows of 24 is 1 * 24 + 6, the pixel (6, 1) that the message must name.
    negative[30] = -1.0f;
    fixtures::writeNpy(dir.filePath("depth/negative.npy"), 24, 20, negative);
    fixtures::writeNpy(dir.filePath("depth/small.npy"), 10, 10, small);
    // The pixels are left unset because they don't matter: the map has the right size and is to be
    // refused for its 8 bits.
    QImage(24, 20, QImage::Format_Grayscale8).save(dir.filePath("depth/eight.png"));
    // Changes the first match in the good JSON, so a per-frame key is broken in frame 0 alone. The
    // text must match the writer's layout exactly, indentation included. If it isn't found the
    // result is no JSON at all, and the case fails on the wrong message instead of passing on an
    // unchanged file.
    auto replaced = [&](const char* from, const char* to) {
        QByteArray j = json;
        const qsizetype at = j.indexOf(from);
        return at < 0 ? QByteArray("missing ") + from : j.replace(at, qsizetype(strlen(from)), to);
    };
    struct Case {
        const char* name;
        QByteArray json;
        const char* says;
    };
    const Case cases[] = {
        {"not json", "{\"frames\": [", "not valid JSON"},
        {"no frames", "{\"fl_x\": 10}", "no \"frames\" list"},
        {"a million frames", million, "1000000 frames; a light field takes at most 16384"},
        {"no file_path", replaced("\"file_path\"", "\"file\""), "frame 0: no \"file_path\""},
        {"no depth", replaced("\"depth_file_path\"", "\"depth\""), "needs depth"},
        {"no transform", replaced("\"transform_matrix\"", "\"matrix\""), "no \"transform_matrix\""},
        {"no intrinsics", replaced("\"fl_x\"", "\"flx\"").replace("\"fl_y\"", "\"fly\""),
         "no intrinsics"},
        {"non-finite matrix",
         replaced("\"transform_matrix\": [\n                [\n                    ",
                  "\"transform_matrix\": [\n                [\n 1e999, "),
         "illegal number"},
        {"wrong size", replaced("\"w\": 24", "\"w\": 32"), "the picture is 24x20 pixels"},
        {"missing picture", replaced("images/000.png", "images/none.png"),
         "none.png: no such file"},
        {"missing depth", replaced("depth/000.png", "depth/none.png"), "none.png: no such file"},
        {"depth out of range", replaced("depth/000.png", "depth/negative.npy"),
         "depth -1 at pixel (6, 1) is out of range"},
        {"depth of another size", replaced("depth/000.png", "depth/small.npy"),
         "the depth map is 10x10 pixels, the image 24x20"},
        {"8-bit depth", replaced("depth/000.png", "depth/eight.png"), "16-bit"},
        {"lens distortion", replaced("\"fl_x\"", "\"k1\": 0.1, \"fl_x\""), "lens distortion (k1)"},
        {"export units not a scale", replaced("\"fl_x\"", "\"orbicon\": {\"scale\": -1}, \"fl_x\""),
         "\"orbicon\": \"scale\" is not a positive finite number"},
    };
    const QString out = dir.filePath("out.lfs");
    // An older file stands at the output path, so a truncated, replaced or deleted output shows up
    // in each case below.
    writeAll(out, "an older file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case.json"));
        writeAll(path, c.json);
        const auto run = fixtures::runLfkit({"import", path, "-o", out});
        EXPECT_EQ(run.exitCode, 1) << text(run);
        EXPECT_NE(run.err.indexOf(QLatin1String(c.says)), -1) << text(run);
        // Trimming drops the final newline; one that remains would mean a second line.
        EXPECT_EQ(run.err.trimmed().count(QLatin1Char('\n')), 0) << "one line: " << text(run);
        EXPECT_TRUE(run.err.startsWith("lfkit import: ")) << text(run);
        EXPECT_EQ(readAll(out), QByteArray("an older file"));
    }
    // Matrices that are no rotation: zero, scaled, mirrored.
    struct Matrix {
        const char* name;
        double m[9];
    };
    // Each fails for a different reason: the first has no directions, the second has perpendicular
    // axes of length 2, and the third has perpendicular unit axes but determinant -1, which a
    // check of lengths and angles alone would accept.
    const Matrix matrices[] = {{"singular", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                               {"scaled", {2, 0, 0, 0, 2, 0, 0, 0, 2}},
                               {"mirrored", {-1, 0, 0, 0, 1, 0, 0, 0, 1}}};
    for (const Matrix& m : matrices) {
        SCOPED_TRACE(m.name);
        // Parsed anew for each matrix, so the cases don't build on each other's changes.
        QJsonDocument doc = QJsonDocument::fromJson(json);
        QJsonObject top = doc.object();
        QJsonArray frames = top["frames"].toArray();
        // Frame 2 and not frame 0, so the expected message shows that the real index is reported.
        QJsonObject frame = frames[2].toObject();
        QJsonArray rows = frame["transform_matrix"].toArray();
        // Replaces the 3 x 3 part and keeps the fourth column, the camera's position. Qt's JSON
        // objects and arrays are values, so each changed level has to be stored back into the one
        // above it: row, rows, frame, frames, top. Skipping one would write the good file.
        for (int r = 0; r < 3; ++r) {
            QJsonArray row = rows[r].toArray();
            for (int k = 0; k < 3; ++k)
                row[k] = m.m[3 * r + k];
            rows[r] = row;
        }
        frame["transform_matrix"] = rows;
        frames[2] = frame;
        top["frames"] = frames;
        const QString path = dir.filePath("matrix.json");
        writeAll(path, QJsonDocument(top).toJson());
        const auto run = fixtures::runLfkit({"import", path, "-o", out});
        EXPECT_EQ(run.exitCode, 1) << text(run);
        EXPECT_NE(run.err.indexOf("matrix.json: frame 2: transform_matrix is not a rotation"), -1)
            << text(run);
        EXPECT_EQ(readAll(out), QByteArray("an older file"));
    }
    // The input is never the output.
    const auto over = fixtures::runLfkit({"import", good, "-o", good});
    // Both the exit code and the bytes count: the input has to be exactly what was read at the
    // start of the test.
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_EQ(readAll(good), json);
}

TEST(LfkitImport, ColmapCameraModelsOtherThanPinholeAreRefused) {
    QTemporaryDir dir;
    PosedRig rig;
    rig.directions = icosphere(0);
    rig.width = 24, rig.height = 20, rig.fx = rig.fy = 10;
    rig.depthFormat = DepthFormat::ColmapBin;
    const QString model = fixtures::writeTracedDataset(dir.path(), rig, demoTracer());
    const QString out = dir.filePath("out.lfs");
    // The unchanged model must import first, which shows that the refusal below comes from the
    // camera line and from nothing else in the dataset.
    const auto good = fixtures::runLfkit({"import", model, "-o", out});
    EXPECT_EQ(good.exitCode, 0) << text(good);
    // Replaces the whole file with one camera of the same picture size. OPENCV takes four
    // distortion numbers after the focal lengths and centre, here 0.1 and three zeros.
    writeAll(model + "/cameras.txt", "1 OPENCV 24 20 10 10 12 10 0.1 0 0 0\n");
    // The good run left its output here; without removing it the last check would find that file
    // and fail.
    QFile::remove(out);
    const auto run = fixtures::runLfkit({"import", model, "-o", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.indexOf("cameras.txt: line 1: camera 1 is OPENCV; only PINHOLE and "
                              "SIMPLE_PINHOLE are read"),
              -1)
        << text(run);
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace
