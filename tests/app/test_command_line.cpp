// The orbicon command line, run as a program: the camera file, the proxy
// wireframe, the sliders left out of pictures, the comparison with the ground
// truth, the depth of field, help, version and errors. (Its pictures against the
// traced reference are picture tests registered in tests/app/CMakeLists.txt.)
#include "CameraPose.h"
#include "FileSizeLimit.h"
#include "GLTestSupport.h"
#include "ImageCompare.h"
#include "LightFieldFixtures.h"
#include "MadeLightFields.h"
#include "PictureCheck.h"
#include "Quaternion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Side in pixels of the square pictures in the tests that do not choose their own size. The pixel
// loops and thresholds of the proxy test are derived from it: 128 * 128 / 20 = 819 and 128 * 128 /
// 40 = 409, so a change here moves them along.
constexpr int kSize = 128;

// The outcome of one finished program. An exit code of -1 stands for a program that did not start,
// ran out of time or crashed, so a test that expects 0 or 1 fails in those cases too.
struct ProcessRun {
    int exitCode = -1;
    QString out, err;
};

// With `maxFileBytes`, the program may write no file longer than that (a disk
// that fills up), SIGXFSZ ignored so that the write fails instead of killing it.
ProcessRun run(const char* program, const QStringList& arguments,
               const QString& workingDir = QString(), qint64 maxFileBytes = -1,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    // Only the child gets this environment. The test program's own stays as it was, so a test may
    // change PATH or DISPLAY without touching the ones after it.
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    // The limit has to be attached before start(), to hold for the child from its first write. 0
    // is a limit like others; a negative number means none.
    if (maxFileBytes >= 0) fixtures::limitFileSize(process, maxFileBytes);
    process.start(QString::fromUtf8(program), arguments);
    ProcessRun r;
    // Five minutes at most. waitForFinished() also returns false when the program could not be
    // started, so that case takes the same way out with exit code -1 and no output.
    if (!process.waitForFinished(300000)) {
        process.kill();
        // Waits for the killed child to end, so that the QProcess is not destroyed while its
        // process still runs.
        process.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // here instead of passing on a number that might look like success.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

// Runs the program under test through run(), with the same defaults. lfkit, the second program
// used here, is started by calling run() directly with LFKIT_PATH.
ProcessRun
orbicon(const QStringList& arguments, const QString& workingDir = QString(),
        qint64 maxFileBytes = -1,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return run(ORBICON_PATH, arguments, workingDir, maxFileBytes, environment);
}

// Holds one temporary directory for the whole suite, filled once with links to the made light
// fields. The tests write their pictures beside them and reuse some names, such as plain.png, so
// each has to write or remove a file before it draws conclusions from it. ViewSequences derives
// from this class, and GoogleTest runs the inherited set-up and tear-down for that suite as well,
// with a fresh directory.
class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come first: path() and the links below go through s_dir.
        s_dir = new QTemporaryDir;
        // demo.xml brings the capture record; bare.lfs is the light field without it.
        s_made = fixtures::linkMadeLightFields("demo3", {"demo.lfs", "demo.xml"}, s_dir->path()) &&
                 QFile::link(path("demo.lfs"), path("bare.lfs")) &&
                 fixtures::linkMadeLightFields("opening", {"anim.lfs", "anim.xml"}, s_dir->path());
    }
    static void TearDownTestSuite() {
        // Destroying the QTemporaryDir also removes the directory from disk with what the tests
        // wrote into it. Setting the pointer to null lets the next suite start anew.
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs against
    // missing light fields.
    void SetUp() override { ASSERT_TRUE(s_made); }
    // Valid only between the suite's set-up and tear-down. It just composes the name: a test that
    // wants a subdirectory to exist makes it with mkpath(). The name must be relative.
    static QString path(const QString& name) { return s_dir->filePath(name); }

    // A pointer rather than an object, so that the directory lives exactly from the suite's set-up
    // to its tear-down and not until the program's static objects are destroyed.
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
    // One run writes both files, so the camera file describes this very picture.
    const ProcessRun rendered = orbicon({"--render", picture, "--size", size, "--camera-out",
                                         camera, "--yaw", "30", path("demo.lfs")});
    ASSERT_EQ(rendered.exitCode, 0) << qPrintable(rendered.err);
    EXPECT_EQ(QImage(picture).size(), QSize(kSize, kSize));
    QFile json(camera);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    // Bytes that are not valid JSON give an empty object. Its values read as 0 and as empty
    // arrays, so the checks below fail on it without a separate test for parse errors.
    const QJsonObject matrices = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(matrices.value("width").toInt(), kSize);
    EXPECT_EQ(matrices.value("height").toInt(), kSize);
    // 16 numbers are the entries of a 4 x 4 matrix.
    EXPECT_EQ(matrices.value("modelview").toArray().size(), 16);
    EXPECT_EQ(matrices.value("projection").toArray().size(), 16);
}

// A first run writes the whole picture and so tells its size in bytes. The same command then runs
// again under a limit just below that size, and must report the failure and leave the first
// picture as it was.
TEST_F(CommandLine, AFullDiskKeepsTheOldPictureAndFails) {
    const QString picture = path(QStringLiteral("kept.png"));
    const QStringList arguments{"--render", picture, "--size", "96x96", path("demo.lfs")};
    ASSERT_EQ(orbicon(arguments).exitCode, 0);
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // Equal arguments should give a file of equal length, so a limit 100 bytes shorter cuts the
    // write off near its end: a picture of 5000 bytes would get a limit of 4900. The picture must
    // have at least 100 bytes, as run() takes a negative number for no limit.
    const ProcessRun full = orbicon(arguments, QString(), before.size() - 100);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains("kept.png: cannot write the picture: Write error!"))
        << qPrintable(full.err);
    // Opened again by name, so a file put in the place of the old one would be seen as well.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, which keeps the bytes of both pictures out of the failure
    // message.
    EXPECT_TRUE(file.readAll() == before) << "the old picture was changed";
}

TEST_F(CommandLine, TheLastFrameOfTheAnimationRenders) {
    // The background is black: the turned object covers part of the picture.
    const QString out = path("frame.png");
    // The animation has the image sets 0 to 2, so 2 is the highest number --frame takes; the error
    // cases further down try 3.
    const ProcessRun r =
        orbicon({"--render", out, "--size", "32x32", "--frame", "2", path("anim.xml")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QImage picture(out);
    ASSERT_FALSE(picture.isNull());
    int object = 0;
    // The mask drops the alpha byte, so an opaque black pixel counts as background and one with a
    // red, green or blue part above 0 counts as object.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            object += (picture.pixel(x, y) & 0xFFFFFF) != 0;
    // 32 * 32 / 10 is 102, so at least 103 pixels must show something.
    EXPECT_GT(object, 32 * 32 / 10);
}

// Renders the same view with and without --proxy and counts the pure white pixels of both. White
// that is absent from the plain picture can only come from the wire.
TEST_F(CommandLine, ProxyDrawsTheWireframeOverThePicture) {
    const QString size = QStringLiteral("%1x%1").arg(kSize);
    ASSERT_EQ(orbicon({"--render", path("plain.png"), "--size", size, path("demo.lfs")}).exitCode,
              0);
    ASSERT_EQ(orbicon({"--render", path("proxy.png"), "--size", size, "--proxy", path("demo.lfs")})
                  .exitCode,
              0);
    const QImage plain(path("plain.png")), proxy(path("proxy.png"));
    // Fatal, as the loop below reads both pictures at the same coordinates.
    ASSERT_EQ(plain.size(), proxy.size());
    int white = 0, whiteInPlain = 0, backgroundWhite = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Only full white counts. A wire pixel blended with what lies behind it is left out,
            // so the count is a low estimate of the wire.
            const bool isWhite = (proxy.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            white += isWhite;
            whiteInPlain += (plain.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            // The wire lies over the background too, where the plain picture is black.
            backgroundWhite += isWhite && (plain.pixel(x, y) & 0xFFFFFF) == 0;
        }
    std::printf(
        "[ figures  ] --proxy: %d white pixels (%d over the background), %d in the plain picture\n",
        white, backgroundWhite, whiteInPlain);
    // The basis of the other two checks: if the scene had white of its own, the count in the proxy
    // picture would say nothing about the wire.
    EXPECT_EQ(whiteInPlain, 0);
    // More than 819 of the 16384 pixels must be white, and by the next line more than 409 of those
    // must lie where the plain picture is black.
    EXPECT_GT(white, kSize * kSize / 20);
    EXPECT_GT(backgroundWhite, kSize * kSize / 40);
    // The checks above do not stop the test, so it still gets here after a failure and can keep
    // both pictures for a look.
    if (whiteInPlain != 0 || white <= kSize * kSize / 20) {
        gltest::saveForInspection(proxy, QStringLiteral("command-line-proxy"));
        gltest::saveForInspection(plain, QStringLiteral("command-line-proxy-plain"));
    }
}

// Five renderings of one view that differ only in the lens options. Two pairs must be identical,
// and two must differ by a bounded amount.
TEST_F(CommandLine, ApertureRendersTheAverageOverTheLens) {
    const QString size = QStringLiteral("%1x%1").arg(kSize);
    // The file name goes first and the light field last, with the options of the case between
    // them. A lambda that returns a picture cannot use ASSERT, so a failed run is recorded and the
    // comparison that follows deals with the picture.
    const auto render = [&](const char* name, const QStringList& options) {
        const QString out = path(QString::fromUtf8(name));
        const ProcessRun r = orbicon(QStringList{"--render", out, "--size", size} + options +
                                     QStringList{path("demo.lfs")});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        return QImage(out);
    };
    const QImage plain = render("plain.png", {});
    // With an aperture of 0 the views over the lens all coincide, so averaging five of them must
    // give the plain picture back.
    const QImage zero = render("zero.png", {"--aperture", "0", "--aperture-samples", "5"});
    const QImage lens =
        render("lens.png", {"--aperture", "0.3", "--focus", "2.6", "--aperture-samples", "12"});
    // The same options a second time: the places on the lens must not change from run to run, or
    // pictures could not be reproduced.
    const QImage again =
        render("again.png", {"--aperture", "0.3", "--focus", "2.6", "--aperture-samples", "12"});
    // Only the focus differs from the lens picture, so a difference between the two is the work of
    // --focus.
    const QImage elsewhere = render(
        "elsewhere.png", {"--aperture", "0.3", "--focus", "3.4", "--aperture-samples", "12"});
    gltest::PictureThresholds exact;
    // A maximum difference of 0 asks for equal pixels, not merely similar ones.
    exact.maxDifference = 0;
    gltest::expectPictureClose(zero, plain, exact, QStringLiteral("command-line-aperture-zero"));
    gltest::expectPictureClose(again, lens, exact, QStringLiteral("command-line-aperture-again"));
    // Blurred, yet the same object in the same place; another focus blurs otherwise.
    const ImageComparison blurred = ImageCompare::compare(lens, plain);
    const ImageComparison refocused = ImageCompare::compare(elsewhere, lens);
    std::printf("[ figures  ] --aperture 0.3: %.1f dB against the plain view, %.1f dB between "
                "focus 2.6 and 3.4\n",
                blurred.psnr, refocused.psnr);
    // The lens picture has to lie between two bounds. For 8-bit values 40 dB is a root mean square
    // difference of about 2.6 levels, so below it the blur is really there; 18 dB is about 32
    // levels, so above it the picture still shows the same object.
    EXPECT_LT(blurred.psnr, 40.0);
    EXPECT_GT(blurred.psnr, 18.0);
    EXPECT_LT(refocused.psnr, 40.0);
}

TEST_F(CommandLine, HelpListsTheOptions) {
    const ProcessRun help = orbicon({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--render",    "--size",       "--yaw",
                               "--pitch",     "--zoom",       "--pan",
                               "--stereo",    "--proxy",      "--frame",
                               "--weights",   "--camera-out", "--benchmark",
                               "--fps",       "--overlays",   "--version",
                               "--aperture",  "--focus",      "--aperture-samples",
                               "--camera-in", "--path",       "--turntable",
                               "--quilt",     "--view-cone",  "--quilt-name"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    // --help-all is an option that Qt's own command line parser brings along with its help option;
    // the text is meant to list only what the program defines.
    EXPECT_FALSE(help.out.contains(QLatin1String("--help-all"))) << "only the program's options";
}

// Help and version have to be answered before the program connects to a display, so that they work
// over a plain terminal or in a build without a screen.
TEST_F(CommandLine, HelpAndVersionNeedNoDisplay) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display is named and yet the xcb platform is demanded, which cannot start without one. A
    // program that set up its window system before reading the arguments would fail here.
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
        // One QProcess serves the three cases and keeps its environment between them. It can be
        // started again only after the run before has ended, which the fatal check on the next
        // line makes sure of.
        process.start(QStringLiteral(ORBICON_PATH), {QString::fromUtf8(c.argument)});
        ASSERT_TRUE(process.waitForFinished(60000)) << c.argument;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.argument;
        EXPECT_EQ(process.exitCode(), 0) << c.argument;
        // Only the beginning is compared: the whole version line with its line break, but of the
        // help text no more than its first word.
        EXPECT_TRUE(
            QString::fromLocal8Bit(process.readAllStandardOutput()).startsWith(c.startsWith))
            << c.argument;
    }
    // If the version were empty, the cases above would be content with a program that prints its
    // name and no version.
    EXPECT_FALSE(QStringLiteral(ORBICON_VERSION).isEmpty());
}

TEST_F(CommandLine, RenderLeavesTheSlidersOutUnlessOverlaysAreAsked) {
    // This light field gets a directory of its own, as its files have the same names as the
    // demo.lfs and demo.xml linked for the suite.
    ASSERT_TRUE(QDir(s_dir->path()).mkpath("layers"));
    ASSERT_TRUE(fixtures::linkMadeLightFields("layers", {"demo.lfs", "demo.xml"}, path("layers")));
    // Slider pixels: grey (128, 128, 128) and red (255, 128, 128) in the bands' rows.
    const auto sliderPixels = [](const QImage& image) {
        int n = 0;
        // Rows 11 to 29 and, in a picture 128 wide, columns 31 to 116: 19 * 86 = 1634 pixels are
        // looked at.
        for (int y = 11; y < 30; ++y)
            for (int x = 31; x < image.width() - 11; ++x) {
                const QRgb c = image.pixel(x, y);
                // Green and blue must both be exactly 128 and red either 128 or 255, which takes
                // the two slider colours in one condition. A neighbouring shade does not count.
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
        // Two names, so that the second case cannot read the first one's picture.
        const QString out = path(c.sliders ? "overlays.png" : "no-overlays.png");
        const ProcessRun r = orbicon(QStringList{"--render", out, "--size", "128x96"} +
                                     c.arguments + QStringList{path("layers/demo.xml")});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QImage picture(out);
        ASSERT_EQ(picture.size(), QSize(128, 96));
        // With sliders more than 2 * 7 * 80 = 1120 of the 1634 pixels must have their colours;
        // without, not a single one.
        if (c.sliders)
            EXPECT_GT(sliderPixels(picture), 2 * 7 * 80);
        else
            EXPECT_EQ(sliderPixels(picture), 0);
    }
    // The option is refused without --render instead of being ignored, and the message says what
    // it belongs to.
    const ProcessRun alone = orbicon({"--overlays", path("layers/demo.xml")});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(alone.err.contains("--overlays goes with --render")) << qPrintable(alone.err);
}

// One run with --compare writes three pictures and prints figures. The test then derives both a
// second time, the reference with lfkit reference and the figures with ImageCompare and lfkit
// compare, and asks for agreement.
TEST_F(CommandLine, CompareWritesTheViewTheTracedReferenceAndTheHeatMap) {
    const struct {
        const char* file;
        QStringList arguments;
        QStringList reference; // lfkit reference's options for the same scene
        double minObjectPsnr;
    } cases[] = {
        {"demo.lfs", {"--yaw", "30"}, {}, 20.0},
        // Image set 1 of three shows the model turned by 120 degrees.
        {"anim.xml", {"--frame", "1"}, {"--turn", "120"}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The names of the other two pictures come from this one: cmp.png brings cmp-reference.png
        // and cmp-heat.png.
        const QString out = path("cmp.png"), camera = path("cmp.json");
        // The camera file written here is what lets lfkit trace the scene from the same place
        // below.
        const ProcessRun r = orbicon(QStringList{"--render", out, "--compare", "--size", "96x96",
                                                 "--camera-out", camera, path(c.file)} +
                                     c.arguments);
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QImage view(out), reference(path("cmp-reference.png")), heat(path("cmp-heat.png"));
        for (const QImage* picture : {&view, &reference, &heat})
            EXPECT_EQ(picture->size(), QSize(96, 96));

        // One truth: the reference is lfkit reference's for the same camera with its
        // default samples, whatever samples the light field was made with.
        const QString expected = path("cmp-lfkit.png");
        // Fatal, as without this picture the comparisons below have nothing to stand on. For
        // anim.xml the --turn option brings the model into the position of image set 1.
        ASSERT_EQ(
            run(LFKIT_PATH, QStringList{"reference", "--demo", "--camera", camera, "-o", expected} +
                                c.reference)
                .exitCode,
            0);
        // The PSNR is infinite only when the mean squared error is 0, that is, when the pictures
        // are equal.
        EXPECT_TRUE(std::isinf(ImageCompare::compare(reference, QImage(expected)).psnr));

        // The printed figures are those of the pictures written.
        const QRegularExpressionMatch figures =
            QRegularExpression(
                R"(PSNR ([0-9.]+) dB, object ([0-9.]+) dB, silhouette agreement ([0-9.]+) %)")
                .match(r.out);
        // Without a match the captured texts would be empty and read as 0, so the test stops here
        // and shows what was printed.
        ASSERT_TRUE(figures.hasMatch()) << qPrintable(r.out);
        // The third argument is the background colour. Black is left out of the object's figure,
        // the same colour that lfkit compare is given as 0,0,0 below.
        const ImageComparison f = ImageCompare::compare(view, reference, qRgb(0, 0, 0));
        // Half a unit of the second decimal: a value of 27.236 printed as 27.24 is off by 0.004
        // and passes, while figures from another pair of pictures would hardly do so.
        EXPECT_NEAR(figures.captured(1).toDouble(), f.psnr, 0.005);
        EXPECT_NEAR(figures.captured(2).toDouble(), f.objectPsnr, 0.005);
        // The silhouette agreement is a share from 0 to 1 here and a percentage in the printed
        // line.
        EXPECT_NEAR(figures.captured(3).toDouble(), 100.0 * f.silhouette, 0.005);
        // ... and lfkit compare of the view against lfkit reference's picture prints them.
        const ProcessRun compared =
            run(LFKIT_PATH, {"compare", out, expected, "--mask-background", "0,0,0"});
        ASSERT_EQ(compared.exitCode, 0) << qPrintable(compared.err);
        const QRegularExpressionMatch lfkitFigures =
            QRegularExpression(R"(PSNR ([0-9.]+) dB  non-background PSNR ([0-9.]+) dB)")
                .match(compared.out);
        ASSERT_TRUE(lfkitFigures.hasMatch()) << qPrintable(compared.out);
        // Twice the tolerance from above, because both sides are now printed and each may have
        // been rounded.
        EXPECT_NEAR(lfkitFigures.captured(1).toDouble(), figures.captured(1).toDouble(), 0.01);
        EXPECT_NEAR(lfkitFigures.captured(2).toDouble(), figures.captured(2).toDouble(), 0.01);
        // For demo.lfs the object must reach more than 20 dB. The bound of 0 in the animation's
        // case asks for little, so that case rests on the agreement of the pictures and figures.
        EXPECT_GT(f.objectPsnr, c.minObjectPsnr);
        // The result has to be above 0, so that a heat map with nothing in it does not pass.
        EXPECT_GT(gltest::expectHeatBlackWhereEqual(view, reference, heat), 0);
    }

    // Like --overlays, the option needs --render and is refused alone.
    const ProcessRun alone = orbicon({"--compare", path("demo.lfs")});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(alone.err.contains("--compare goes with --render")) << qPrintable(alone.err);
}

// Layers composited by coverage: the demo scene made as two layers (ball,
// boxes; RGBA with coverage, the default for --layers) is as true to the traced
// scene as the same scene made as one light field, at several poses, and the
// box edges over the ball are not darker than the truth (the edge texels of a
// layer once won the depth composite with the black background mixed in).
TEST_F(CommandLine, LayeredDemoIsAsTrueAsOneLightFieldAndHasNoDarkFringes) {
    const QString layers = path("layered/layers.lfs");
    ASSERT_TRUE(QDir().mkpath(path("layered")));
    // Three subdivisions and a size of 128 settle how finely the layers are sampled. The
    // renderings below open the layers.xml beside this file, which is how the program learns of
    // both layers.
    const ProcessRun made = run(LFKIT_PATH, {"make", "--layers", "--demo", "--subdivisions", "3",
                                             "--size", "128", "-o", layers});
    ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
    const struct {
        const char* yaw;
        const char* pitch;
    } poses[] = {{"0", "15"}, {"60", "10"}, {"-45", "-20"}};
    for (const auto& pose : poses) {
        SCOPED_TRACE(std::string("yaw ") + pose.yaw + ", pitch " + pose.pitch);
        // Shared by both renderings of a pose, so that they differ in the light field alone.
        const QStringList view{"--size", "128x128", "--yaw", pose.yaw, "--pitch", pose.pitch};
        const QString single = path("single.png"), layered = path("layered.png"),
                      camera = path("single.json"), truth = path("truth.png");
        // The camera file of this run also serves for the traced truth, against which both
        // pictures are measured.
        ASSERT_EQ(
            orbicon(QStringList{"--render", single, "--camera-out", camera, path("demo.lfs")} +
                    view)
                .exitCode,
            0);
        // --weights takes four numbers here although there are two layers; a list of only two is
        // among the error cases below.
        ASSERT_EQ(orbicon(QStringList{"--render", layered, "--weights", "1,1,0,0",
                                      path("layered/layers.xml")} +
                          view)
                      .exitCode,
                  0);
        ASSERT_EQ(
            run(LFKIT_PATH, {"reference", "--demo", "--camera", camera, "-o", truth}).exitCode, 0);
        const QImage reference(truth), one(single), two(layered);
        const double onePsnr = ImageCompare::compare(one, reference).psnr;
        const double twoPsnr = ImageCompare::compare(two, reference).psnr;
        // The layers may lose at most half a decibel: if the single light field reaches 30 dB,
        // they must come out above 29.5. The bound is relative, so it holds for poses that are
        // hard for both.
        EXPECT_GT(twoPsnr, onePsnr - 0.5) << "one light field " << onePsnr << " dB";
        // Dark fringes: object pixels much darker than the truth.
        const auto darkPixels = [&](const QImage& picture) {
            // Counts pixels more than 48 grey levels darker than the truth. Where the truth is
            // 120, a 70 counts and a 72 does not. The difference keeps its sign, so a pixel that
            // is too bright is never taken for a fringe.
            int dark = 0;
            for (int y = 0; y < reference.height(); ++y)
                for (int x = 0; x < reference.width(); ++x)
                    dark += qGray(reference.pixel(x, y)) - qGray(picture.pixel(x, y)) > 48;
            return dark;
        };
        // Measured against the single light field, whose own edges are not perfect either; five
        // pixels more are allowed for chance.
        EXPECT_LE(darkPixels(two), darkPixels(one) + 5);
    }
}

// One row of the table below. The file is named relative to the directory the program is started
// in, and all the expected parts must be found in the same line.
struct ErrorCase {
    const char* what;
    QStringList arguments; // before the file
    const char* file;
    QStringList expected; // parts of the one line of orbicon's
};

// Prepares a few damaged or misleading files, then runs a table of bad command lines. Each must
// exit with 1, print exactly one line that starts with the program's name, and leave no picture
// behind.
TEST_F(CommandLine, ErrorsExitWithOneLineNamingTheFileAndTheReason) {
    QFile broken(path("broken.lfs"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Eight bytes: the escape ends before the g, which is no hexadecimal digit, so it gives one
    // byte and the word seven more. The same file later serves as a camera file that is no JSON.
    broken.write("\x07garbage", 8);
    broken.close();
    ASSERT_TRUE(fixtures::copyWithUnknownCameras(path("demo.lfs"), path("unknown-cameras.lfs")));
    QFile moved(path("moved.xml"));
    ASSERT_TRUE(moved.open(QIODevice::WriteOnly));
    // The light field itself is the good demo.lfs, and only the model named in the record is
    // absent. The failure therefore has to come from --compare looking for the model.
    moved.write(R"(<MultiLightField><LightField name="m"/><Capture model="models/moved.obj"/>
                   <OpenGL><LightField name="m" file="demo.lfs"/></OpenGL></MultiLightField>)");
    moved.close();
    // Records naming what is no model, or numbers out of range.
    for (const auto& [name, capture] :
         {std::pair<const char*, const char*>{"passwd.xml", R"(model="/etc/passwd")"},
          {"environ.xml", R"(model="/proc/self/environ")"},
          {"samples.xml", R"(demo="true" samples="1e300")"}}) {
        // The documents differ only in the attributes of Capture and are closed at the end of each
        // turn, so they are complete on disk before the program reads them.
        QFile document(path(name));
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        document.write(QByteArray(R"(<MultiLightField><LightField name="m"/><Capture )") + capture +
                       R"(/><OpenGL><LightField name="m" file="demo.lfs"/></OpenGL>
                          </MultiLightField>)");
    }
    // The pose is valid, so that the times are the only thing wrong with the path made from it.
    const QByteArray pose = R"("camera": {"rotation": [1,0,0,0], "zoom": 1.5, "pan": [0,0]})";
    QFile backwards(path("backwards.json"));
    ASSERT_TRUE(backwards.open(QIODevice::WriteOnly));
    // The time falls from 2 to 1 at the second entry, which the message counts from 0 and so calls
    // entry 1.
    backwards.write("[{\"time\": 2, " + pose + "}, {\"time\": 1, " + pose + "}]");
    backwards.close();
    QFile forwards(path("forwards.json"));
    ASSERT_TRUE(forwards.open(QIODevice::WriteOnly));
    forwards.write("[{\"time\": 1, " + pose + "}, {\"time\": 2, " + pose + "}]");
    forwards.close();
    // Each row is run with --render error.png in front. So a turntable of 4 meets a name without a
    // frame number, which is the very mistake that row is about, and --compare is not refused for
    // want of --render.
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
        {"compare with /etc/passwd as the model",
         {"--compare"},
         "passwd.xml",
         {"passwd.xml", "/etc/passwd", "no suffix of a model format"}},
        {"compare with /proc/self/environ as the model",
         {"--compare"},
         "environ.xml",
         {"environ.xml", "/proc/self/environ", "no suffix of a model format"}},
        {"compare with samples 1e300",
         {"--compare"},
         "samples.xml",
         {"samples.xml", "samples=\"1e300\""}},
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
        {"camera file no JSON",
         {"--camera-in", "broken.lfs"},
         "demo.lfs",
         {"--camera-in broken.lfs", "not valid JSON"}},
        {"missing camera file",
         {"--camera-in", "nosuch.json"},
         "demo.lfs",
         {"--camera-in nosuch.json", "cannot read it"}},
        {"path going back",
         {"--path", "backwards.json"},
         "demo.lfs",
         {"--path backwards.json", "entry 1: times must increase"}},
        {"path and yaw",
         {"--path", "backwards.json", "--yaw", "3"},
         "demo.lfs",
         {"--path backwards.json"}},
        {"turntable into one picture",
         {"--turntable", "4"},
         "demo.lfs",
         {"is no frame pattern", "exactly one frame number"}},
        {"turntable of none", {"--turntable", "0"}, "demo.lfs", {"--turntable", "0"}},
        {"quilt 0x2", {"--quilt", "0x2"}, "demo.lfs", {"--quilt", "0x2"}},
        {"view cone alone", {"--view-cone", "30"}, "demo.lfs", {"go with --quilt"}},
        {"quilt and turntable",
         {"--quilt", "2x2", "--turntable", "3"},
         "demo.lfs",
         {"one at a time"}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = path("error.png");
        // Removed before each case, so that a picture found afterwards was written by this run.
        QFile::remove(out);
        // Started inside the temporary directory, so the short names in the table are found and
        // come back in the messages as they were typed.
        const ProcessRun r = orbicon(QStringList{"--render", out} + c.arguments +
                                         QStringList{QString::fromUtf8(c.file)},
                                     s_dir->path());
        EXPECT_EQ(r.exitCode, 1);
        // Other lines (the reader's or the GL driver's warnings) may come first.
        const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      .filter(QRegularExpression("^orbicon:"));
        // Fatal, since the loop below reads the first line. It also refuses a second message about
        // the same mistake.
        ASSERT_EQ(lines.size(), 1) << qPrintable(r.err);
        for (const QString& part : c.expected)
            EXPECT_TRUE(lines[0].contains(part)) << qPrintable(lines[0]);
        EXPECT_FALSE(QFile::exists(out)) << "no picture on failure";
    }
}

// Poses and many-view renderings, each checked against single --render
// pictures of the same light field.
class ViewSequences : public CommandLine {
protected:
    // Smaller than kSize, as the tests of this class render many views one after the other.
    static constexpr int kSide = 96;

    // orbicon --render NAME --size WxH ARGUMENTS demo.lfs; a null picture on failure.
    static QImage render(const QString& name, const QStringList& arguments,
                         QSize size = QSize(kSide, kSide)) {
        const ProcessRun r =
            orbicon(QStringList{"--render", path(name), "--size",
                                QStringLiteral("%1x%2").arg(size.width()).arg(size.height())} +
                    arguments + QStringList{path("demo.lfs")});
        // Not fatal, because ASSERT returns without a value and cannot stand in a function that
        // returns a picture.
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        return QImage(path(name));
    }
    static void expectSame(const QImage& actual, const QImage& expected, const QString& name) {
        // A missing picture is reported as such, before the comparison. ASSERT leaves only this
        // helper, and the calling test goes on with its next view.
        ASSERT_FALSE(actual.isNull()) << qPrintable(name);
        ASSERT_FALSE(expected.isNull()) << qPrintable(name);
        gltest::PictureThresholds same;
        // Not quite equality: for 8-bit values 60 dB allows a mean squared error of about 0.065,
        // as when one value in fifteen is off by one level. That leaves room for rounding in the
        // pose but not for a visibly different view.
        same.minPsnr = 60;
        gltest::expectPictureClose(actual, expected, same, name);
    }
    static void writeFile(const QString& name, const QByteArray& bytes) {
        // The file is closed, and its buffer written out, when this object goes at the end of the
        // function, so a program started afterwards sees all of it.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& name) {
        QFile file(path(name));
        // A file that cannot be opened reads as empty, which then fails the caller's comparison
        // with known content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A camera file of the pose alone: the matrices are there for the format's sake.
    static QByteArray poseFile(const CameraPose& pose) {
        // Of the indices 0 to 15 those divisible by 5, that is 0, 5, 10 and 15, are the diagonal
        // of a 4 x 4 matrix.
        QJsonArray identity;
        for (int i = 0; i < 16; ++i)
            identity.append(i % 5 == 0 ? 1 : 0);
        return QJsonDocument(QJsonObject{{"modelview", identity},
                                         {"projection", identity},
                                         {"pose", pose.toJson()}})
            .toJson();
    }
};

TEST_F(ViewSequences, CameraInGivesTheCameraOutPictureBack) {
    // Turns, tilts, zooms and pans all at once, each by an amount of its own, so that a part lost
    // or mixed up on the way through the file changes the picture.
    const QImage original =
        render("original.png", {"--camera-out", path("original.json"), "--yaw", "35", "--pitch",
                                "-15", "--zoom", "2", "--pan", "0.1,-0.05"});
    QJsonObject old = QJsonDocument::fromJson(readFile("original.json")).object();
    ASSERT_TRUE(old.contains("pose"));
    // Without the pose the program has to work the view out from the two matrices alone.
    old.remove("pose");
    writeFile("matrices.json", QJsonDocument(old).toJson());
    const struct {
        const char* what;
        const char* file;
    } cases[] = {{"with its pose", "original.json"}, {"matrices alone", "matrices.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No view option is given beside --camera-in, so the view can come only from the file.
        expectSame(render("restored.png", {"--camera-in", path(c.file)}), original,
                   QStringLiteral("camera-in-") + QString::fromUtf8(c.file));
    }
}

TEST_F(ViewSequences, PoseFilesKeepToTheRangesOfZoomAndPan) {
    CameraPose far;
    // Finite and a valid JSON number, so a check for infinity alone would let it through. The zoom
    // below is likewise still above 0, so asking for a positive number would not refuse it.
    far.panX = 1e308;
    CameraPose tiny;
    tiny.zoom = 1e-308;
    writeFile("far.json", poseFile(far));
    writeFile("tiny.json", poseFile(tiny));
    // The first entry is in range, so the message must find the second and name it entry 1.
    const QJsonArray keys{QJsonObject{{"time", 0}, {"camera", CameraPose().toJson()}},
                          QJsonObject{{"time", 1}, {"camera", far.toJson()}}};
    writeFile("far-path.json", QJsonDocument(keys).toJson());
    const struct {
        const char* what;
        QStringList arguments;
        QStringList expected;
    } cases[] = {
        {"pan 1e308",
         {"--camera-in", path("far.json"), "--render", path("refused.png")},
         {"far.json", "\"pan\"", "-100 to 100"}},
        {"zoom 1e-308",
         {"--camera-in", path("tiny.json"), "--render", path("refused.png")},
         {"tiny.json", "\"zoom\"", "0.05 to 50"}},
        {"a path's pan",
         {"--path", path("far-path.json"), "--render", path("far/%d.png")},
         {"far-path.json", "entry 1", "\"pan\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("refused.png"));
        const ProcessRun r = orbicon(c.arguments + QStringList{path("demo.lfs")});
        EXPECT_EQ(r.exitCode, 1);
        for (const QString& part : c.expected)
            EXPECT_TRUE(r.err.contains(part)) << qPrintable(r.err);
        EXPECT_FALSE(QFile::exists(path("refused.png")));
        // The first pose of the path would be fit to draw, yet its frame must not appear: the
        // whole path is checked before a picture is written.
        EXPECT_FALSE(QFile::exists(path("far/0.png")));
    }
}

// Renders a path of two poses one second apart and compares each frame with a single picture taken
// through a camera file of the expected pose. The ends must be the given poses and the middle one
// their interpolation.
TEST_F(ViewSequences, APathShowsItsPosesAtItsEndsAndTheSlerpBetween) {
    CameraPose from, to;
    // The two rotations have different axes, so the middle frame tells slerp from a mere average
    // of yaw angles.
    from.rotation = Quaternion::fromAxisAngle(-0.7, 0, 1, 0);
    from.zoom = 1.5;
    to.rotation = Quaternion::fromAxisAngle(1.2, 0.3, 1, 0);
    to.zoom = 2.2;
    to.panX = 0.1;
    to.panY = -0.15;
    const QJsonArray keys{QJsonObject{{"time", 0}, {"camera", from.toJson()}},
                          QJsonObject{{"time", 1}, {"camera", to.toJson()}}};
    writeFile("path.json", QJsonDocument(keys).toJson());
    ASSERT_TRUE(QDir(s_dir->path()).mkpath("path"));
    // At 2 frames a second over one second the frames fall on the times 0, 0.5 and 1: three in
    // all, as both ends are included.
    const ProcessRun r =
        orbicon({"--path", path("path.json"), "--fps", "2", "--render", path("path/%02d.png"),
                 "--size", QStringLiteral("%1x%1").arg(kSide), path("demo.lfs")});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(QDir(path("path")).entryList(QDir::Files).size(), 3);
    CameraPose halfway;
    // Halfway in time: the rotation by slerp and the rest linearly, with a zoom of (1.5 + 2.2) / 2
    // = 1.85 and pans of 0.1 / 2 and -0.15 / 2.
    halfway.rotation = slerp(from.rotation, to.rotation, 0.5);
    halfway.zoom = 1.85;
    halfway.panX = 0.05;
    halfway.panY = -0.075;
    const CameraPose poses[] = {from, halfway, to};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        writeFile("pose.json", poseFile(poses[frame]));
        // The padding to two digits with zeros repeats what %02d makes of the frame number:
        // 00.png, 01.png, 02.png.
        expectSame(QImage(path(QStringLiteral("path/%1.png").arg(frame, 2, 10, QLatin1Char('0')))),
                   render("single.png", {"--camera-in", path("pose.json")}),
                   QStringLiteral("path-frame-%1").arg(frame));
    }
}

TEST_F(ViewSequences, TurntableFrameKIsTheViewTurnedByItsShare) {
    const QStringList view{"--pitch", "25", "--zoom", "1.8"};
    // The directory spin is not made beforehand, so the run succeeds only if the program creates
    // it.
    const ProcessRun r =
        orbicon(QStringList{"--turntable", "4", "--render", path("spin/%03d.png"), "--size",
                            QStringLiteral("%1x%1").arg(kSide), path("demo.lfs")} +
                view);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // A full turn over four frames is 90 degrees each: 0, 90, 180 and 270. The turn stops one
        // step short of 360, which would show the first frame again.
        expectSame(QImage(path(QStringLiteral("spin/%1.png").arg(k, 3, 10, QLatin1Char('0')))),
                   render("single.png", QStringList{"--yaw", QString::number(90 * k)} + view),
                   QStringLiteral("turntable-frame-%1").arg(k));
    }
    EXPECT_FALSE(QFile::exists(path("spin/004.png")));
}

TEST_F(ViewSequences, QuiltTilesAreTheViewsAcrossTheConeFromTheBottomLeft) {
    // Not square, so that a mix-up of width and height would show in the size of the quilt.
    const QSize tile(64, 48);
    const ProcessRun r =
        orbicon({"--quilt", "3x2", "--view-cone", "30", "--quilt-name", "--yaw", "10", "--render",
                 path("quilt.png"), "--size", "64x48", path("demo.lfs")});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // With --quilt-name the picture goes only to the name that carries the layout, not to the one
    // given as well.
    EXPECT_FALSE(QFile::exists(path("quilt.png")));
    // The name says three columns, two rows and the aspect of a tile, 64 / 48 = 1.33. The whole is
    // 3 * 64 = 192 wide and 2 * 48 = 96 high.
    const QImage quilt(path("quilt_qs3x2a1.33.png"));
    ASSERT_EQ(quilt.size(), QSize(192, 96));
    // View i's eye at -15 + 6 i degrees, left to right: the object turned the other way.
    const QPoint corners[] = {{0, 48}, {64, 48}, {128, 48}, {0, 0}, {64, 0}, {128, 0}};
    for (int view = 0; view < 6; ++view) {
        SCOPED_TRACE(view);
        // Six views span the 30 degrees in five steps of 6. With the yaw of 10 added, view 0 shows
        // the object at 25 degrees and view 5 at -5.
        const double yaw = 10 - (-15 + 6 * view);
        expectSame(quilt.copy(QRect(corners[view], tile)),
                   render("single.png", {"--yaw", QString::number(yaw)}, tile),
                   QStringLiteral("quilt-view-%1").arg(view));
    }
}

TEST_F(ViewSequences, AVideoWithoutFfmpegSaysToWriteFrames) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaced for the child alone, so that an ffmpeg installed on the machine does not decide the
    // outcome.
    environment.insert("PATH", "");
    const ProcessRun r =
        orbicon({"--turntable", "3", "--render", path("spin.mp4"), path("demo.lfs")}, QString(), -1,
                environment);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("ffmpeg, which is not on PATH")) << qPrintable(r.err);
    // The message must also offer a way on: writing numbered frames, which needs no ffmpeg.
    EXPECT_TRUE(r.err.contains("--render 'frames/%03d.png'")) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(path("spin.mp4")));
}

TEST_F(ViewSequences, AVideoHoldsTheTurntableFrames) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    // A machine without ffmpeg shows the test as skipped, not as passed.
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    const QStringList size{"--size", QStringLiteral("%1x%1").arg(kSide)};
    for (const char* video : {"spin.webm", "spin.mp4", "spin.mkv"}) {
        SCOPED_TRACE(video);
        const ProcessRun r = orbicon(QStringList{"--turntable", "6", "--fps", "12", "--render",
                                                 path(video), path("demo.lfs")} +
                                     size);
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        // The names begin with a dot, so they are listed only with the Hidden flag. Such a file
        // would be an unfinished video that was not renamed or removed.
        EXPECT_EQ(QDir(s_dir->path()).entryList({".spin*"}, QDir::Hidden | QDir::Files),
                  QStringList())
            << "no temporary file left";
        // Decoded again, frame by frame: the frames, up to the video's loss.
        ASSERT_TRUE(QDir(s_dir->path()).mkpath("decoded"));
        // -y lets the frames of the second and third video overwrite those of the one before.
        // qPrintable's text lives until the end of the statement, by when run() has returned.
        const ProcessRun decoded = run(
            qPrintable(ffmpeg), {"-v", "error", "-y", "-i", path(video), path("decoded/%d.png")});
        ASSERT_EQ(decoded.exitCode, 0) << qPrintable(decoded.err);
        // ffmpeg numbers the pictures from 1, so six frames end at 6.png and a seventh would mean
        // that the video holds too many.
        EXPECT_FALSE(QFile::exists(path("decoded/7.png")));
        // Every second frame will do: 0, 2 and 4, found as 1.png, 3.png and 5.png and turned by 0,
        // 120 and 240 degrees.
        for (int k = 0; k < 6; k += 2) {
            const QImage frame(path(QStringLiteral("decoded/%1.png").arg(k + 1)));
            ASSERT_FALSE(frame.isNull()) << "frame " << k;
            gltest::PictureThresholds close;
            // Far looser than for still pictures, as the video is compressed with loss: 28 dB is a
            // root mean square difference of about 10 levels. Neighbouring frames are 60 degrees
            // apart, so this is meant to tell a wrong frame from a coarse one.
            close.minPsnr = 28;
            gltest::expectPictureClose(frame.convertToFormat(QImage::Format_RGB32),
                                       render("single.png", {"--yaw", QString::number(60 * k)}),
                                       close, QStringLiteral("video-frame-%1").arg(k));
        }
    }
}

// A full disk: ffmpeg 5.1 says "Error writing trailer … No space left on device"
// and exits 0. The old video stays, orbicon exits 1 saying why. With a real
// ffmpeg when there is one (its files limited to 8 KiB), and always with a
// stand-in that does what it does.
TEST_F(ViewSequences, AVideoOnAFullDiskKeepsTheOldOneAndFails) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_TRUE(QDir(s_dir->path()).mkpath("stand-in"));
    const QString standIn = path("stand-in/ffmpeg");
    {
        // In a block of its own, so that the script is closed before it is run. A file still open
        // for writing cannot be executed on Linux.
        QFile script(standIn);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n/bin/cat > /dev/null\nfor last; do :; done\n"
                     "/bin/head -c 8192 /dev/zero > \"$last\"\n"
                     "echo '[mp4 @ 0x5] Error writing trailer of x: No space left on device' >&2\n"
                     "exit 0\n");
    }
    ASSERT_TRUE(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::ExeOwner));
    QProcessEnvironment standInPath = QProcessEnvironment::systemEnvironment();
    // The whole PATH is replaced, not extended, so a real ffmpeg cannot be found first.
    standInPath.insert("PATH", path("stand-in"));
    const struct {
        const char* video;
        bool real;
    } cases[] = {{"full.mp4", false}, {"full.mp4", true}, {"full.mkv", true}, {"full.webm", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.video) + (c.real ? " with ffmpeg" : " with a stand-in"));
        if (c.real && ffmpeg.isEmpty()) continue;
        // Known content in the place of the video, which the check after the run looks for byte by
        // byte.
        writeFile(c.video, "the old video");
        const ProcessRun r = orbicon(
            {"--turntable", "24", "--size", "128x128", "--render", path(c.video), path("demo.lfs")},
            QString(), c.real ? 8192 : -1,
            c.real ? QProcessEnvironment::systemEnvironment() : standInPath);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.video)) << qPrintable(r.err);
        // ffmpeg's exit code may be 0, so this message shows that the program judges the result by
        // more than that code.
        EXPECT_TRUE(r.err.contains("nothing is replaced")) << qPrintable(r.err);
        EXPECT_EQ(readFile(c.video), "the old video");
        // The unfinished video must not stay behind as a hidden file either.
        EXPECT_EQ(QDir(s_dir->path()).entryList({".full*"}, QDir::Hidden | QDir::Files),
                  QStringList());
    }
}

} // namespace

namespace {

// Takes a full path, unlike readFile() above. A file that cannot be opened, is no JSON or holds
// something other than an object gives an empty object, whose numbers read as 0 in the checks.
QJsonObject readJsonObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces what the file held. The result is false when fewer bytes were taken than given, so the
// caller can stop before it starts a program on half a file.
bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The manual page promises the picture's size at any screen scale: the single
// picture, the camera file that describes it and a sequence's frames.
TEST_F(CommandLine, PicturesKeepTheirSizeAtAnyScreenScale) {
    QProcessEnvironment scaled = QProcessEnvironment::systemEnvironment();
    // Qt then counts two device pixels for each unit of length. A picture measured in those units
    // would come out at 400 x 200 instead of 200 x 100.
    scaled.insert("QT_SCALE_FACTOR", "2");
    const QString picture = path("scaled.png"), camera = path("scaled.json");
    const ProcessRun single = orbicon(
        {"--render", picture, "--size", "200x100", "--camera-out", camera, path("demo.lfs")},
        QString(), -1, scaled);
    ASSERT_EQ(single.exitCode, 0) << qPrintable(single.err);
    EXPECT_EQ(QImage(picture).size(), QSize(200, 100));
    // The camera file must speak of the picture's real pixels too, or a reference traced from it
    // would have another size.
    const QJsonObject written = readJsonObject(camera);
    EXPECT_EQ(written.value("width").toInt(), 200);
    EXPECT_EQ(written.value("height").toInt(), 100);

    ASSERT_TRUE(QDir().mkpath(path("scaled-frames")));
    // Checked separately from the single picture, with a size of its own, as a sequence might
    // reach its size by another way.
    const ProcessRun frames = orbicon({"--turntable", "2", "--size", "90x60", "--render",
                                       path("scaled-frames/%d.png"), path("demo.lfs")},
                                      QString(), -1, scaled);
    ASSERT_EQ(frames.exitCode, 0) << qPrintable(frames.err);
    for (const char* frame : {"scaled-frames/0.png", "scaled-frames/1.png"})
        EXPECT_EQ(QImage(path(frame)).size(), QSize(90, 60)) << frame;
}

// --camera-in takes what the window's Save Pose and camera paths take: the
// camera file, the pose under "pose" alone, or the bare pose; the picture has
// the camera file's size unless --size is given.
TEST_F(CommandLine, CameraInTakesPosesAndTheCamerasSize) {
    const QString camera = path("small-camera.json"), reference = path("small-reference.png");
    // The reference for the good cases. Its yaw of 40 degrees is not given again below, so a
    // matching picture proves that the view was taken from the file.
    ASSERT_EQ(orbicon({"--render", reference, "--size", "200x150", "--yaw", "40", "--camera-out",
                       camera, path("demo.lfs")})
                  .exitCode,
              0);
    const QJsonObject written = readJsonObject(camera);
    // The inner object cut out of the camera file, from which the cases below build the smaller
    // forms.
    const QByteArray pose = QJsonDocument(written.value("pose").toObject()).toJson();
    // The good rows come first, then those with an error text, whose size stays empty because it
    // is not looked at. The row with a width of 100000 carries a valid pose, so only the size can
    // be the reason for refusing it.
    const struct {
        const char* name;
        QByteArray json;
        QStringList extra;
        QSize size;
        const char* error; // empty: renders
    } cases[] = {
        {"the camera file", QJsonDocument(written).toJson(), {}, {200, 150}, ""},
        {"the camera file and --size",
         QJsonDocument(written).toJson(),
         {"--size", "96x64"},
         {96, 64},
         ""},
        {"the pose under \"pose\"",
         "{\"pose\": " + pose + "}",
         {"--size", "200x150"},
         {200, 150},
         ""},
        {"the bare pose", pose, {"--size", "200x150"}, {200, 150}, ""},
        {"a broken rotation",
         R"({"pose": {"rotation": [1, 0], "zoom": 1.5, "pan": [0, 0]}})",
         {},
         {},
         "the pose's \"rotation\" must be an array of 4 numbers"},
        {"neither", R"({"width": 10})", {}, {}, "\"modelview\""},
        {"a size out of range",
         R"({"width": 100000, "height": 10, "pose": )" + pose + "}",
         {},
         {},
         "100000x10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("camera-in.json"), picture = path("camera-in.png");
        // Both the camera file and the picture keep one name through all cases, so the old picture
        // is taken away before each run.
        QFile::remove(picture);
        ASSERT_TRUE(writeText(file, c.json));
        const ProcessRun r = orbicon(QStringList{"--render", picture, "--camera-in", file} +
                                     c.extra + QStringList{path("demo.lfs")});
        // A row with an error text ends here: the exit code and the message are checked, and the
        // comparison of pictures is passed over.
        if (*c.error) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << qPrintable(r.err);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QImage rendered(picture);
        EXPECT_EQ(rendered.size(), c.size);
        // Only pictures of the reference's size can be compared with it. The 96 x 64 one has
        // another shape, 1.5 to 1 instead of 1.33 to 1, so its size is all that is checked.
        if (c.size == QSize(200, 150)) {
            gltest::PictureThresholds same;
            same.minPsnr = 60;
            gltest::expectPictureClose(rendered, QImage(reference), same, c.name);
        }
    }
}

} // namespace

namespace {

// A part of a light field has nothing to draw: --render says so and fails
// instead of writing a black picture.
TEST_F(CommandLine, APartOfALightFieldFailsToRenderSayingWhatToDo) {
    const QString part = path("part.lfs"), picture = path("part.png");
    // Makes the part on the spot, with --cameras 0:5 choosing a range of the cameras. One
    // subdivision, a size of 16 and one sample keep this quick, as no picture is to come of it.
    ASSERT_EQ(run(LFKIT_PATH, {"make", "--demo", "--subdivisions", "1", "--size", "16", "--samples",
                               "1", "--cameras", "0:5", "-o", part})
                  .exitCode,
              0);
    const ProcessRun r = orbicon({"--render", picture, part});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("part.lfs is a part of a light field")) << qPrintable(r.err);
    // The message has to name the remedy as well as the fault, so the test holds on to its
    // wording.
    EXPECT_TRUE(r.err.contains("Join the parts with lfkit merge.")) << qPrintable(r.err);
    EXPECT_FALSE(QFileInfo::exists(picture));
}

} // namespace
