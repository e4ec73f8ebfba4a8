// The orbicon command line, run as a program: pictures through the viewer's own
// path against the traced reference, the proxy wireframe, help and errors.
#include "GLTestSupport.h"
#include "MadeLightFields.h"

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

ProcessRun run(const char* program, const QStringList& arguments,
               const QString& workingDir = QString(), const QString& scaleFactor = QString()) {
    QProcess process;
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    if (!scaleFactor.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        process.setProcessEnvironment(environment);
    }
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

ProcessRun orbicon(const QStringList& arguments, const QString& workingDir = QString()) {
    return run(ORBICON_PATH, arguments, workingDir);
}

class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        s_made = fixtures::linkMadeLightFields("demo3", {"demo.lfs"}, s_dir->path());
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

// The demo's background is black.
gltest::ObjectFigures compare(const QImage& rendered, const QImage& reference) {
    return gltest::objectFigures(rendered, reference, qRgb(0, 0, 0));
}

struct Pose {
    const char* name;
    QStringList arguments;
};

TEST_F(CommandLine, RenderMatchesTheTracedReferenceThroughTheCameraItWrites) {
    const Pose poses[] = {{"default", {}}, {"turned", {"--yaw", "30", "--pitch", "20"}}};
    const QString size = QStringLiteral("%1x%1").arg(kSize);
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.name);
        const QString picture = path(QStringLiteral("%1.png").arg(pose.name));
        const QString camera = path(QStringLiteral("%1.json").arg(pose.name));
        const QString reference = path(QStringLiteral("%1-reference.png").arg(pose.name));
        const ProcessRun rendered =
            orbicon(QStringList{"--render", picture, "--size", size, "--camera-out", camera} +
                    pose.arguments + QStringList{path("demo.lfs")});
        ASSERT_EQ(rendered.exitCode, 0) << qPrintable(rendered.err);

        QFile json(camera);
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        const QJsonObject matrices = QJsonDocument::fromJson(json.readAll()).object();
        EXPECT_EQ(matrices.value("width").toInt(), kSize);
        EXPECT_EQ(matrices.value("height").toInt(), kSize);
        EXPECT_EQ(matrices.value("modelview").toArray().size(), 16);
        EXPECT_EQ(matrices.value("projection").toArray().size(), 16);

        const ProcessRun traced = run(LFKIT_PATH, {"reference", "--demo", "--camera", camera,
                                                   "--samples", "4", "-o", reference});
        ASSERT_EQ(traced.exitCode, 0) << qPrintable(traced.err);
        const QImage a(picture), b(reference);
        ASSERT_EQ(a.size(), QSize(kSize, kSize));
        ASSERT_EQ(b.size(), QSize(kSize, kSize));
        const gltest::ObjectFigures f = compare(a, b);
        std::printf("[ figures  ] orbicon --render, pose %s: PSNR %.2f dB over the object, "
                    "silhouette agreement %.2f%%\n",
                    pose.name, f.psnr, 100 * f.silhouette);
        EXPECT_GE(f.psnr, 26.0);
        EXPECT_GE(f.silhouette, 0.98);
        if (f.psnr < 26.0 || f.silhouette < 0.98) {
            const QString name = QStringLiteral("command-line-%1").arg(pose.name);
            gltest::saveForInspection(a, name);
            gltest::saveForInspection(b, name + QStringLiteral("-expected"));
        }
    }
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

TEST_F(CommandLine, AScaledScreenGetsTheWholePictureInDevicePixels) {
    // At scale 2 a 64 × 64 view is a 128 × 128 framebuffer: the same picture as an
    // unscaled 128 × 128 view, not a quarter of it.
    ASSERT_EQ(run(ORBICON_PATH,
                  {"--render", path("scaled.png"), "--size", "64x64", path("demo.lfs")}, QString(),
                  QStringLiteral("2"))
                  .exitCode,
              0);
    ASSERT_EQ(
        orbicon({"--render", path("unscaled.png"), "--size", "128x128", path("demo.lfs")}).exitCode,
        0);
    const QImage scaled(path("scaled.png")), unscaled(path("unscaled.png"));
    ASSERT_EQ(scaled.size(), QSize(128, 128));
    const double psnr = gltest::psnr(scaled, unscaled);
    std::printf("[ figures  ] scale 2 against unscaled: PSNR %.2f dB\n", psnr);
    EXPECT_GT(psnr, 40.0);
    if (!(psnr > 40.0)) {
        gltest::saveForInspection(scaled, QStringLiteral("command-line-scaled"));
        gltest::saveForInspection(unscaled, QStringLiteral("command-line-scaled-expected"));
    }
}

TEST_F(CommandLine, HelpListsTheOptions) {
    const ProcessRun help = orbicon({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--render", "--size", "--yaw", "--pitch", "--zoom", "--pan", "--stereo", "--proxy",
          "--frame", "--weights", "--camera-out", "--benchmark"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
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
    const ErrorCase cases[] = {
        {"missing file", {}, "nosuch.lfs", {"nosuch.lfs", "does not exist"}},
        {"size 0x5", {"--size", "0x5"}, "demo.lfs", {"--size", "0x5"}},
        {"stereo wobble", {"--stereo", "wobble"}, "demo.lfs", {"--stereo", "wobble"}},
        {"two weights", {"--weights", "1,2"}, "demo.lfs", {"--weights"}},
        {"broken light field", {}, "broken.lfs", {"broken.lfs", "Read error!"}},
        {"missing scene document", {}, "nosuch.xml", {"nosuch.xml", "does not exist"}},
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
