// lfkit info, validate, rewrite and extract, run as a user runs them, on small
// light fields written by the writer.
#include "CameraSphere.h"
#include "ImageEncoding.h"
#include "LightField.h"
#include "OffscreenRun.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using LfkitRun = fixtures::ProgramRun;

// Every test goes through this call, so checks see just the exit code and the two output streams,
// as a shell user would. The last argument gives the program 60000 ms to finish.
LfkitRun lfkit(const QStringList& arguments) {
    return fixtures::runOffscreen(QStringLiteral(LFKIT_PATH), arguments, 60000);
}

// The JSON, the message texts and the triangle list below spell these sizes out as plain numbers
// (6 cameras, indices 0 to 5, 32 and 192 bytes), so a change here has to be carried through to
// them.
constexpr uint32_t kCameras = 6;
constexpr uint32_t kSize = 8; // colour images 8 × 8, depth planes 4 × 4

// Block-constant colours (4 × 4 blocks), different per camera, so DXT1 keeps
// them within its 5-6-5 quantisation.
std::vector<uint8_t> dxtPicture(uint32_t camera) {
    std::vector<uint8_t> rgb(kSize * kSize * 3);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            // Numbers the four blocks 0 to 3 in stored row order. The factor 2 is the count of
            // blocks per row and holds only while kSize is 8: pixel x = 5, y = 6 falls in block 1
            // * 2 + 1 = 3.
            const uint32_t block = (y / 4) * 2 + x / 4;
            uint8_t* p = rgb.data() + (y * kSize + x) * 3;
            // The factors keep each channel within a byte for cameras 0 to 5 and blocks 0 to 3:
            // red ends at 210, green never drops below 200 - 120 - 50 = 30, and blue ends at 100 +
            // 45 = 145. More cameras or blocks could wrap around and break the match with the
            // decoded picture.
            p[0] = uint8_t(30 + 60 * block);
            p[1] = uint8_t(200 - 40 * block - 10 * camera);
            p[2] = uint8_t(20 * camera + 15 * block);
        }
    return rgb;
}

// Unlike the DXT1 colours, neighbouring bytes all differ, so a swapped channel, a shifted row or
// the wrong camera shows up at once. Values wrap modulo 256 on purpose of the cast: byte 100 of
// camera 2 is 300 + 22 = 322, stored as 66.
std::vector<uint8_t> rgbBytes(uint32_t camera) {
    std::vector<uint8_t> rgb(kSize * kSize * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 3 + camera * 11);
    return rgb;
}

// A 4 × 4 ramp from 0 up to (camera + 1) / 6, so depths stay within 0 to 1 and each camera has its
// own slope. The expression runs left to right in float; grouping (camera + 1) / kCameras would
// divide integers and give 0 for all cameras but the last. Value 6 of camera 4 is 0.4 * 5 / 6 =
// 1/3.
std::vector<float> depthValues(uint32_t camera) {
    std::vector<float> d(16);
    for (int i = 0; i < 16; ++i)
        d[i] = float(i) / 15.0f * (camera + 1) / kCameras;
    return d;
}

// Copies the raw bytes of the elements into a fresh array that the image set then owns, so the
// source vector may be a temporary. The size is counted in bytes: 16 floats become the 64 bytes
// that info reports per depth plane.
template <typename T> LightFieldImageSet::Pixels pixelsOf(const std::vector<T>& v) {
    LightFieldImageSet::Pixels p(new uint8_t[v.size() * sizeof(T)]);
    std::memcpy(p.get(), v.data(), v.size() * sizeof(T));
    return p;
}

// Six cameras on the axes with the octahedron's outward triangles (level 0) and
// its upper half (level 1); set 0 DXT1 RGB, set 1 RGB bytes with a float depth plane.
std::unique_ptr<LightField> fixture() {
    // Each call builds a new light field, so a test can damage its copy without touching what
    // another call returns.
    auto lf = std::make_unique<LightField>();
    auto& p = lf->parameterization;
    p.type = 1;
    // The counts are fields of their own beside the vectors, here and for levels, indices and
    // images, and have to be kept equal to the vector sizes by hand.
    p.cameraCount = kCameras;
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0}) {
            double v[3] = {0, 0, 0};
            v[axis] = sign;
            p.cameras.push_back(CameraSphere::cameraMatrix(Vec3(v[0], v[1], v[2])));
        }
    // Cameras +x 0, −x 1, +y 2, −y 3, +z 4, −z 5.
    const std::vector<int32_t> faces = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4,
                                        0, 5, 2, 2, 5, 1, 1, 5, 3, 3, 5, 0};
    // The first 12 indices are the four triangles that meet at camera 4 (+z), so taking half the
    // list gives level 1 a closed fan without camera 5. Each level gets its own copy of the
    // indices.
    for (size_t count : {faces.size(), faces.size() / 2}) {
        auto lod = std::make_unique<LightFieldLOD>();
        lod->indices.assign(faces.begin(), faces.begin() + long(count));
        lod->indexCount = uint32_t(count);
        p.lods.push_back(std::move(lod));
    }
    p.lodCount = 2;

    auto dxt = std::make_unique<LightFieldImageSet>();
    dxt->format = 3;
    dxt->width = dxt->height = kSize;
    dxt->compression = 259;
    dxt->dataType = 1;
    auto bytes = std::make_unique<LightFieldImageSet>();
    bytes->format = 35;
    bytes->width = bytes->height = kSize;
    bytes->compression = 1;
    bytes->dataType = 2;
    bytes->depthWidth = bytes->depthHeight = 4;
    bytes->depthCompression = 1;
    bytes->depthDataType = 16;
    for (uint32_t c = 0; c < kCameras; ++c) {
        // Encoding packs each 4 × 4 block into 8 bytes, so an 8 × 8 picture takes 4 * 8 = 32
        // bytes, against 8 * 8 * 3 = 192 for the plain bytes of the other set.
        dxt->images.push_back(
            pixelsOf(ImageEncoding::encodeDxt1(dxtPicture(c).data(), kSize, kSize)));
        bytes->images.push_back(pixelsOf(rgbBytes(c)));
        bytes->depthImages.push_back(pixelsOf(depthValues(c)));
    }
    dxt->imageCount = bytes->imageCount = kCameras;
    // The order of appending fixes the numbers used with --set: the DXT1 set is 0, the set with
    // depth is 1.
    lf->appendImageSet(std::move(dxt));
    lf->appendImageSet(std::move(bytes));
    // Quarters are exact in binary floating point, so the JSON comparison needs no tolerance.
    lf->backgroundColor = {0.25f, 0.5f, 0.75f, 1.0f};
    return lf;
}

class LfkitInspectTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes to a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The file object is destroyed on return, which flushes and closes it, so the whole light
    // field is on disk before lfkit opens the path. The check is EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    QString write(const LightField& lf, const QString& name) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        lf.write(file);
        return path;
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A new folder for each test, removed with it, so tests can reuse names such as fixture.lfs.
    QTemporaryDir dir;
};

TEST_F(LfkitInspectTest, InfoJsonListsEveryField) {
    const QString file = write(*fixture(), QStringLiteral("fixture.lfs"));
    const LfkitRun run = lfkit({QStringLiteral("info"), file, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    // Text that does not parse yields an empty object; checking the error first reports the cause
    // instead of a plain mismatch.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();

    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "version": [1, 0], "type": 1, "cameraCount": 6,
        "levels": [{"indexCount": 24}, {"indexCount": 12}],
        "imageSets": [
          {"format": 3, "width": 8, "height": 8, "compression": 259, "dataType": 1,
           "depthWidth": 0, "depthHeight": 0, "depthCompression": 0, "depthDataType": 0,
           "colorBytes": 32, "depthBytes": 0},
          {"format": 35, "width": 8, "height": 8, "compression": 1, "dataType": 2,
           "depthWidth": 4, "depthHeight": 4, "depthCompression": 1, "depthDataType": 16,
           "colorBytes": 192, "depthBytes": 64}],
        "backgroundColor": [0.25, 0.5, 0.75, 1]})")
                                     .object();
    // Whole-object equality: no key missing, none extra, every value right.
    EXPECT_EQ(info, expected) << run.out.toStdString();

    // The readable form is checked by pieces, so its layout may change around them. Level 1 has 12
    // / 3 = 4 triangles.
    const LfkitRun text = lfkit({QStringLiteral("info"), file});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    for (const char* piece :
         {"version:      1.0", "cameras:      6", "level 1:    12 indices, 4 triangles",
          "compression 259 (DXT1 RGB)", "32 bytes per colour image", "64 bytes per depth plane",
          "background:   0.25 0.5 0.75 1"})
        EXPECT_TRUE(text.out.contains(QLatin1String(piece))) << piece << "\n"
                                                             << text.out.toStdString();
}

TEST_F(LfkitInspectTest, ValidateFindsAnOutOfRangeIndexAndPassesACleanFile) {
    const QString clean = write(*fixture(), QStringLiteral("clean.lfs"));
    const LfkitRun ok = lfkit({QStringLiteral("validate"), clean});
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString() << ok.err.toStdString();
    EXPECT_EQ(ok.out.trimmed(), clean + QStringLiteral(": valid"));

    auto lf = fixture();
    // 6 is the smallest index with no camera, which tests the edge of the range. Position 7 lies
    // in triangle 7 / 3 = 2, the number the report has to name, while level 0 keeps its own
    // indices and must not be mentioned.
    lf->parameterization.lods[1]->indices[7] = 6; // triangle 2 of level 1
    const QString broken = write(*lf, QStringLiteral("broken.lfs"));
    const LfkitRun bad = lfkit({QStringLiteral("validate"), broken});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(
        bad.out.contains(broken + QStringLiteral(": level 1: 1 camera indices outside 0 … 5")))
        << bad.out.toStdString();
    EXPECT_TRUE(bad.out.contains(QStringLiteral("triangles: 2"))) << bad.out.toStdString();
    EXPECT_FALSE(bad.out.contains(QStringLiteral("level 0"))) << bad.out.toStdString();

    // Rotations that read back as NaN or as a mirror are findings, naming the camera.
    const struct {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*damage)(CameraMatrix&);
        const char* expected;
    } rotations[] = {
        {"nan", [](CameraMatrix& m) { m[1] = std::nanf(""); }, "(cameras 3; "},
        {"mirror",
         [](CameraMatrix& m) {
             // Negating these three entries leaves their size as it was but turns the determinant
             // from 1 to −1, so the report has to come from the handedness of the block.
             for (int k : {0, 4, 8})
                 m[k] = -m[k];
         },
         "mirroring rotation block, determinant −1 (cameras 3)"},
    };
    for (const auto& r : rotations) {
        SCOPED_TRACE(r.name);
        auto damaged = fixture();
        r.damage(damaged->parameterization.cameras[3]);
        const LfkitRun run = lfkit(
            {QStringLiteral("validate"), write(*damaged, QString::fromUtf8(r.name) + ".lfs")});
        EXPECT_EQ(run.exitCode, 1);
        // The expected text holds a minus sign outside ASCII, hence the UTF-8 conversion.
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(r.expected))) << run.out.toStdString();
    }
}

TEST_F(LfkitInspectTest, RewriteIsByteIdentical) {
    const QString in = write(*fixture(), QStringLiteral("in.lfs"));
    const QString out = path(QStringLiteral("out.lfs"));
    const LfkitRun run = lfkit({QStringLiteral("rewrite"), in, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile a(in), b(out);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray original = a.readAll();
    // Without this, two empty files would count as identical.
    EXPECT_GT(original.size(), 0);
    EXPECT_TRUE(original == b.readAll());
}

TEST_F(LfkitInspectTest, ExtractDecodesWhatWasStored) {
    const QString file = write(*fixture(), QStringLiteral("fixture.lfs"));
    struct Case {
        const char* name;
        QStringList options;
        std::vector<uint8_t> expected; // stored rows, row 0 first (the picture's bottom)
        int channels, width, tolerance;
    };
    // Grey is the depth times 255, rounded to nearest: a depth of 1/3 becomes 85. The tolerance
    // for this case is 0, so lfkit has to round the same way.
    std::vector<uint8_t> depth;
    for (float d : depthValues(4))
        depth.push_back(uint8_t(std::lround(double(d) * 255.0)));
    const Case cases[] = {
        // DXT1 on block-constant colours: only the 5-6-5 rounding is lost.
        {"DXT1 colour", {"--set", "0", "--camera", "3"}, dxtPicture(3), 3, 8, 6},
        {"RGB bytes", {"--set", "1", "--camera", "2"}, rgbBytes(2), 3, 8, 0},
        {"float depth as grey", {"--set", "1", "--camera", "4", "--depth"}, depth, 1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out =
            path(QStringLiteral("%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        const LfkitRun run = lfkit(
            QStringList{QStringLiteral("extract"), file, QStringLiteral("-o"), out} + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QImage picture(out);
        // Also stops the test when the picture could not be loaded, since its size is then empty
        // and the loops below would read rows that do not exist.
        ASSERT_EQ(picture.size(), QSize(c.width, c.width));
        // A loaded PNG may come in another pixel layout; after this a row holds exactly `channels`
        // bytes per pixel, which the x loop relies on.
        const QImage pixels = picture.convertToFormat(c.channels == 1 ? QImage::Format_Grayscale8
                                                                      : QImage::Format_RGB888);
        // Rows are compared upside down, since stored row 0 is the bottom of the picture: with
        // width 8, y = 0 is matched with image row 7. One step of a 5-bit channel is about 8, so
        // rounding to nearest loses about 4, inside the DXT1 tolerance of 6.
        int worst = 0;
        for (int y = 0; y < c.width; ++y)
            for (int x = 0; x < c.width * c.channels; ++x)
                worst = std::max(worst,
                                 std::abs(int(pixels.constScanLine(c.width - 1 - y)[x]) -
                                          int(c.expected[size_t(y * c.width * c.channels + x)])));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(LfkitInspectTest, FailuresNameTheFileAndTheReason) {
    const QString file = write(*fixture(), QStringLiteral("fixture.lfs"));
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString truncated = path(QStringLiteral("truncated.lfs"));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    // Closing flushes the bytes, so lfkit finds exactly half the file and not an empty one.
    cut.close();
    const QString missing = path(QStringLiteral("missing.lfs"));
    const QString text = path(QStringLiteral("notes.lfs"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("These are notes, not a light field.\n");
    notes.close();
    const QString png = path(QStringLiteral("out.png"));
    const QString folder = QFileInfo(png).absolutePath();

    struct Case {
        QStringList arguments;
        QString file;
        const char* reason;
    };
    // The numeric cases sit just outside the valid range, on both sides for cameras. The --depth
    // case names no set and is answered for format 3, so set 0 is the default. An empty file field
    // marks errors in the command line itself, whose message names no file.
    const Case cases[] = {
        {{"info", missing}, missing, "no such file"},
        {{"info", folder}, folder, "a folder, not a light field file"},
        {{"validate", truncated}, truncated, "the file ends at byte"},
        {{"rewrite", truncated, path("out.lfs")}, truncated, "the file ends at byte"},
        {{"info", text}, text, "not a light field file"},
        {{"extract", file, "--set", "2", "-o", png},
         file,
         "--set 2: the file has image sets 0 to 1"},
        {{"extract", file, "--camera", "6", "-o", png},
         file,
         "--camera 6: the file has cameras 0 to 5"},
        {{"extract", file, "--camera", "-1", "-o", png},
         file,
         "--camera -1: the file has cameras 0 to 5"},
        {{"extract", file, "--set", "-3", "-o", png},
         file,
         "--set -3: the file has image sets 0 to 1"},
        {{"extract", file, "--set", "x", "-o", png}, file, "--set x is not a number"},
        {{"extract", file, "--depth", "-o", png}, file, "format 3, which has no depth planes"},
        {{"extract", file}, file, "missing -o"},
        {{"info", file, "--frobnicate"}, "", "Unknown option 'frobnicate'"},
        {{"rewrite", file}, "", "missing OUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const LfkitRun run = lfkit(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        // The message is the last line: "lfkit COMMAND: FILE: reason".
        const QString last = run.err.trimmed().split('\n').last();
        const QString prefix = QStringLiteral("lfkit %1: ").arg(c.arguments[0]) +
                               (c.file.isEmpty() ? QString() : c.file + QStringLiteral(": "));
        // Prefix and reason are checked separately, so further words may stand between them.
        EXPECT_TRUE(last.startsWith(prefix)) << last.toStdString();
        EXPECT_TRUE(last.contains(QString::fromUtf8(c.reason))) << last.toStdString();
        // Nothing misleading comes before it (a text file is no light field of a later version).
        EXPECT_FALSE(run.err.contains(QStringLiteral("version"))) << run.err.toStdString();
    }
    // These run after the loop because the cases share both output paths: a file left by any one
    // of them would be found here.
    EXPECT_FALSE(QFile::exists(path("out.lfs"))) << "a failed rewrite leaves no file behind";
    EXPECT_FALSE(QFile::exists(png));
}

} // namespace
