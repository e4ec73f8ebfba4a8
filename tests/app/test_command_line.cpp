// The orbicon command line, run as a program: the camera file, the proxy
// wireframe, the sliders left out of pictures, the comparison with the ground
// truth, the depth of field, help, version and errors. (Its pictures against the
// traced reference are picture tests registered in tests/app/CMakeLists.txt.)
#include "FileSizeLimit.h"
#include "GLTestSupport.h"
#include "ImageCompare.h"
#include "LightFieldFixtures.h"
#include "MadeLightFields.h"
#include "PictureCheck.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 128;

struct ProcessRun {
    int exitCode = -1;
    QString out, err;
};

// With `maxFileBytes`, the program may write no file longer than that (a disk
// that fills up), SIGXFSZ ignored so that the write fails instead of killing it.
ProcessRun run(const char* program, const QStringList& arguments,
               const QString& workingDir = QString(), qint64 maxFileBytes = -1) {
    QProcess process;
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    if (maxFileBytes >= 0) fixtures::limitFileSize(process, maxFileBytes);
    process.start(QString::fromUtf8(program), arguments);
    ProcessRun r;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

ProcessRun orbicon(const QStringList& arguments, const QString& workingDir = QString(),
                   qint64 maxFileBytes = -1) {
    return run(ORBICON_PATH, arguments, workingDir, maxFileBytes);
}

class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        // demo.xml brings the capture record; bare.lfs is the light field without it.
        s_made = fixtures::linkMadeLightFields("demo3", {"demo.lfs", "demo.xml"}, s_dir->path()) &&
                 QFile::link(path("demo.lfs"), path("bare.lfs")) &&
                 fixtures::linkMadeLightFields("opening", {"anim.lfs", "anim.xml"}, s_dir->path());
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_made); }
    static QString path(const QString& name) { return s_dir->filePath(name); }

    static QTemporaryDir* s_dir;
    static bool s_made;
};

QTemporaryDir* CommandLine::s_dir = nullptr;
bool CommandLine::s_made = false;

TEST_F(CommandLine, CameraOutDescribesTheRenderedPicture) {
    // The pictures themselves are checked against the traced reference by the
    // picture tests registered in CMake; here, what the camera file holds.
    const QString size = QStringLiteral("%1x%1").arg(kSize);
    const QString picture = path(QStringLiteral("camera.png"));
    const QString camera = path(QStringLiteral("camera.json"));
    const ProcessRun rendered = orbicon({"--render", picture, "--size", size, "--camera-out",
                                         camera, "--yaw", "30", path("demo.lfs")});
    ASSERT_EQ(rendered.exitCode, 0) << qPrintable(rendered.err);
    EXPECT_EQ(QImage(picture).size(), QSize(kSize, kSize));
    QFile json(camera);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject matrices = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(matrices.value("width").toInt(), kSize);
    EXPECT_EQ(matrices.value("height").toInt(), kSize);
    EXPECT_EQ(matrices.value("modelview").toArray().size(), 16);
    EXPECT_EQ(matrices.value("projection").toArray().size(), 16);
}

TEST_F(CommandLine, AFullDiskKeepsTheOldPictureAndFails) {
    const QString picture = path(QStringLiteral("kept.png"));
    const QStringList arguments{"--render", picture, "--size", "96x96", path("demo.lfs")};
    ASSERT_EQ(orbicon(arguments).exitCode, 0);
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const ProcessRun full = orbicon(arguments, QString(), before.size() - 100);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains("kept.png: cannot write the picture: Write error!"))
        << qPrintable(full.err);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before) << "the old picture was changed";
}

TEST_F(CommandLine, TheLastFrameOfTheAnimationRenders) {
    // The background is black: the turned object covers part of the picture.
    const QString out = path("frame.png");
    const ProcessRun r =
        orbicon({"--render", out, "--size", "32x32", "--frame", "2", path("anim.xml")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QImage picture(out);
    ASSERT_FALSE(picture.isNull());
    int object = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            object += (picture.pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(object, 32 * 32 / 10);
}

TEST_F(CommandLine, ProxyDrawsTheWireframeOverThePicture) {
    const QString size = QStringLiteral("%1x%1").arg(kSize);
    ASSERT_EQ(orbicon({"--render", path("plain.png"), "--size", size, path("demo.lfs")}).exitCode,
              0);
    ASSERT_EQ(orbicon({"--render", path("proxy.png"), "--size", size, "--proxy", path("demo.lfs")})
                  .exitCode,
              0);
    const QImage plain(path("plain.png")), proxy(path("proxy.png"));
    ASSERT_EQ(plain.size(), proxy.size());
    int white = 0, whiteInPlain = 0, backgroundWhite = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool isWhite = (proxy.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            white += isWhite;
            whiteInPlain += (plain.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            // The wire lies over the background too, where the plain picture is black.
            backgroundWhite += isWhite && (plain.pixel(x, y) & 0xFFFFFF) == 0;
        }
    std::printf(
        "[ figures  ] --proxy: %d white pixels (%d over the background), %d in the plain picture\n",
        white, backgroundWhite, whiteInPlain);
    EXPECT_EQ(whiteInPlain, 0);
    EXPECT_GT(white, kSize * kSize / 20);
    EXPECT_GT(backgroundWhite, kSize * kSize / 40);
    if (whiteInPlain != 0 || white <= kSize * kSize / 20) {
        gltest::saveForInspection(proxy, QStringLiteral("command-line-proxy"));
        gltest::saveForInspection(plain, QStringLiteral("command-line-proxy-plain"));
    }
}

TEST_F(CommandLine, ApertureRendersTheAverageOverTheLens) {
    const QString size = QStringLiteral("%1x%1").arg(kSize);
    const auto render = [&](const char* name, const QStringList& options) {
        const QString out = path(QString::fromUtf8(name));
        const ProcessRun r = orbicon(QStringList{"--render", out, "--size", size} + options +
                                     QStringList{path("demo.lfs")});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        return QImage(out);
    };
    const QImage plain = render("plain.png", {});
    const QImage zero = render("zero.png", {"--aperture", "0", "--aperture-samples", "5"});
    const QImage lens =
        render("lens.png", {"--aperture", "0.3", "--focus", "2.6", "--aperture-samples", "12"});
    const QImage again =
        render("again.png", {"--aperture", "0.3", "--focus", "2.6", "--aperture-samples", "12"});
    const QImage elsewhere = render(
        "elsewhere.png", {"--aperture", "0.3", "--focus", "3.4", "--aperture-samples", "12"});
    gltest::PictureThresholds exact;
    exact.maxDifference = 0;
    gltest::expectPictureClose(zero, plain, exact, QStringLiteral("command-line-aperture-zero"));
    gltest::expectPictureClose(again, lens, exact, QStringLiteral("command-line-aperture-again"));
    // Blurred, yet the same object in the same place; another focus blurs otherwise.
    const ImageComparison blurred = ImageCompare::compare(lens, plain);
    const ImageComparison refocused = ImageCompare::compare(elsewhere, lens);
    std::printf("[ figures  ] --aperture 0.3: %.1f dB against the plain view, %.1f dB between "
                "focus 2.6 and 3.4\n",
                blurred.psnr, refocused.psnr);
    EXPECT_LT(blurred.psnr, 40.0);
    EXPECT_GT(blurred.psnr, 18.0);
    EXPECT_LT(refocused.psnr, 40.0);
}

TEST_F(CommandLine, HelpListsTheOptions) {
    const ProcessRun help = orbicon({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--render", "--size", "--yaw", "--pitch", "--zoom", "--pan", "--stereo", "--proxy",
          "--frame", "--weights", "--camera-out", "--benchmark", "--fps", "--overlays", "--version",
          "--aperture", "--focus", "--aperture-samples"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    EXPECT_FALSE(help.out.contains(QLatin1String("--help-all"))) << "only the program's options";
}

TEST_F(CommandLine, HelpAndVersionNeedNoDisplay) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    const struct {
        const char* argument;
        QString startsWith;
    } cases[] = {{"--version", QStringLiteral("orbicon " ORBICON_VERSION "\n")},
                 {"-v", QStringLiteral("orbicon " ORBICON_VERSION "\n")},
                 {"--help", QStringLiteral("Usage: ")}};
    for (const auto& c : cases) {
        process.start(QStringLiteral(ORBICON_PATH), {QString::fromUtf8(c.argument)});
        ASSERT_TRUE(process.waitForFinished(60000)) << c.argument;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.argument;
        EXPECT_EQ(process.exitCode(), 0) << c.argument;
        EXPECT_TRUE(
            QString::fromLocal8Bit(process.readAllStandardOutput()).startsWith(c.startsWith))
            << c.argument;
    }
    EXPECT_FALSE(QStringLiteral(ORBICON_VERSION).isEmpty());
}

TEST_F(CommandLine, RenderLeavesTheSlidersOutUnlessOverlaysAreAsked) {
    ASSERT_TRUE(QDir(s_dir->path()).mkpath("layers"));
    ASSERT_TRUE(fixtures::linkMadeLightFields("layers", {"demo.lfs", "demo.xml"}, path("layers")));
    // Slider pixels: grey (128, 128, 128) and red (255, 128, 128) in the bands' rows.
    const auto sliderPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 11; y < 30; ++y)
            for (int x = 31; x < image.width() - 11; ++x) {
                const QRgb c = image.pixel(x, y);
                n += (qRed(c) == 128 || qRed(c) == 255) && qGreen(c) == 128 && qBlue(c) == 128;
            }
        return n;
    };
    const struct {
        QStringList arguments;
        bool sliders;
    } cases[] = {{{}, false}, {{"--overlays"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sliders ? "--overlays" : "plain");
        const QString out = path(c.sliders ? "overlays.png" : "no-overlays.png");
        const ProcessRun r = orbicon(QStringList{"--render", out, "--size", "128x96"} +
                                     c.arguments + QStringList{path("layers/demo.xml")});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QImage picture(out);
        ASSERT_EQ(picture.size(), QSize(128, 96));
        if (c.sliders)
            EXPECT_GT(sliderPixels(picture), 2 * 7 * 80);
        else
            EXPECT_EQ(sliderPixels(picture), 0);
    }
    const ProcessRun alone = orbicon({"--overlays", path("layers/demo.xml")});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(alone.err.contains("--overlays goes with --render")) << qPrintable(alone.err);
}

TEST_F(CommandLine, CompareWritesTheViewTheTracedReferenceAndTheHeatMap) {
    const struct {
        const char* file;
        QStringList arguments;
        QStringList reference; // lfkit reference's options for the same scene
        double minObjectPsnr;
    } cases[] = {
        {"demo.lfs", {"--yaw", "30"}, {"--samples", "2"}, 20.0},
        // Image set 1 of three shows the model turned by 120 degrees.
        {"anim.xml", {"--frame", "1"}, {"--samples", "2", "--turn", "120"}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString out = path("cmp.png"), camera = path("cmp.json");
        const ProcessRun r = orbicon(QStringList{"--render", out, "--compare", "--size", "96x96",
                                                 "--camera-out", camera, path(c.file)} +
                                     c.arguments);
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QImage view(out), reference(path("cmp-reference.png")), heat(path("cmp-heat.png"));
        for (const QImage* picture : {&view, &reference, &heat})
            EXPECT_EQ(picture->size(), QSize(96, 96));

        // The reference is lfkit's for the same camera, traced as the light field was made.
        const QString expected = path("cmp-lfkit.png");
        ASSERT_EQ(
            run(LFKIT_PATH, QStringList{"reference", "--demo", "--camera", camera, "-o", expected} +
                                c.reference)
                .exitCode,
            0);
        EXPECT_TRUE(std::isinf(ImageCompare::compare(reference, QImage(expected)).psnr));

        // The printed figures are those of the pictures written.
        const QRegularExpressionMatch figures =
            QRegularExpression(
                R"(PSNR ([0-9.]+) dB, object ([0-9.]+) dB, silhouette agreement ([0-9.]+) %)")
                .match(r.out);
        ASSERT_TRUE(figures.hasMatch()) << qPrintable(r.out);
        const ImageComparison f = ImageCompare::compare(view, reference, qRgb(0, 0, 0));
        EXPECT_NEAR(figures.captured(1).toDouble(), f.psnr, 0.005);
        EXPECT_NEAR(figures.captured(2).toDouble(), f.objectPsnr, 0.005);
        EXPECT_NEAR(figures.captured(3).toDouble(), 100.0 * f.silhouette, 0.005);
        EXPECT_GT(f.objectPsnr, c.minObjectPsnr);
        EXPECT_GT(gltest::expectHeatBlackWhereEqual(view, reference, heat), 0);
    }

    const ProcessRun alone = orbicon({"--compare", path("demo.lfs")});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(alone.err.contains("--compare goes with --render")) << qPrintable(alone.err);
}

struct ErrorCase {
    const char* what;
    QStringList arguments; // before the file
    const char* file;
    QStringList expected; // parts of the one line of orbicon's
};

TEST_F(CommandLine, ErrorsExitWithOneLineNamingTheFileAndTheReason) {
    QFile broken(path("broken.lfs"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x07garbage", 8);
    broken.close();
    ASSERT_TRUE(fixtures::copyWithUnknownCameras(path("demo.lfs"), path("unknown-cameras.lfs")));
    QFile moved(path("moved.xml"));
    ASSERT_TRUE(moved.open(QIODevice::WriteOnly));
    moved.write(R"(<MultiLightField><LightField name="m"/><Capture model="models/moved.obj"/>
                   <OpenGL><LightField name="m" file="demo.lfs"/></OpenGL></MultiLightField>)");
    moved.close();
    const ErrorCase cases[] = {
        {"missing file", {}, "nosuch.lfs", {"nosuch.lfs", "does not exist"}},
        {"size 0x5", {"--size", "0x5"}, "demo.lfs", {"--size", "0x5"}},
        {"stereo wobble", {"--stereo", "wobble"}, "demo.lfs", {"--stereo", "wobble"}},
        {"two weights", {"--weights", "1,2"}, "demo.lfs", {"--weights"}},
        {"fps 0", {"--fps", "0"}, "demo.lfs", {"--fps", "0"}},
        {"fps word", {"--fps", "fast"}, "demo.lfs", {"--fps", "fast"}},
        {"broken light field", {}, "broken.lfs", {"broken.lfs", "Read error!"}},
        {"missing scene document", {}, "nosuch.xml", {"nosuch.xml", "does not exist"}},
        {"triangles naming missing cameras",
         {},
         "unknown-cameras.lfs",
         {"unknown-cameras.lfs", "Nothing to Draw", "names a camera the file lacks"}},
        {"frame past the animation",
         {"--frame", "3"},
         "anim.xml",
         {"anim.xml", "--frame 3", "image sets 0 to 2"}},
        {"zoom nan", {"--zoom", "nan"}, "demo.lfs", {"--zoom", "nan"}},
        {"compare without a capture record",
         {"--compare"},
         "bare.lfs",
         {"bare.lfs", "no capture record"}},
        {"compare with the model moved away",
         {"--compare"},
         "moved.xml",
         {"moved.xml", "models/moved.obj", "is not there"}},
        {"aperture below 0", {"--aperture", "-0.1"}, "demo.lfs", {"--aperture", "-0.1"}},
        {"aperture word", {"--aperture", "wide"}, "demo.lfs", {"--aperture", "wide"}},
        {"focus 0", {"--aperture", "0.1", "--focus", "0"}, "demo.lfs", {"--focus", "0"}},
        {"no samples",
         {"--aperture", "0.1", "--aperture-samples", "0"},
         "demo.lfs",
         {"--aperture-samples", "0"}},
        {"focus alone", {"--focus", "2"}, "demo.lfs", {"go with --aperture"}},
        {"aperture in stereo",
         {"--aperture", "0.1", "--stereo", "anaglyph"},
         "demo.lfs",
         {"--aperture", "anaglyph"}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = path("error.png");
        QFile::remove(out);
        const ProcessRun r = orbicon(QStringList{"--render", out} + c.arguments +
                                         QStringList{QString::fromUtf8(c.file)},
                                     s_dir->path());
        EXPECT_EQ(r.exitCode, 1);
        // Other lines (the reader's or the GL driver's warnings) may come first.
        const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      .filter(QRegularExpression("^orbicon:"));
        ASSERT_EQ(lines.size(), 1) << qPrintable(r.err);
        for (const QString& part : c.expected)
            EXPECT_TRUE(lines[0].contains(part)) << qPrintable(lines[0]);
        EXPECT_FALSE(QFile::exists(out)) << "no picture on failure";
    }
}

} // namespace
