// The viewer's cost on top of the light field it draws, and the time to the first
// picture of a large file.
//
// 1. `orbicon --benchmark 100 FILE --size 512x512` on the 642- and 2562-camera demo
//    light fields, against the render object alone drawing the same turning views
//    into a 512 x 512 float target in this process: the viewer's overhead per frame.
// 2. `orbicon --render` of a light field of about 200 MB (time to the first picture,
//    and the open path alone as orbicon reports it) against a raw read of the file.
//
// Usage: bench_viewer [WORKDIR]  (keeps the light fields there; default: a temporary
// directory). Needs an X display with OpenGL: scripts/with-display build/bench/bench_viewer
#include "BenchCamera.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QRenderTarget.h"
#include "ShaderSources.h"
#include "ZymCg.h"
#include "ZymGLFrame.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 100;
constexpr int kSize = 512;

struct Output {
    bool ok = false;
    QString out;
    double wallMilliseconds = 0;
};

Output run(const char* program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QString::fromUtf8(program), arguments);
    const bool finished = process.waitForFinished(1800000);
    Output o;
    o.wallMilliseconds = double(timer.nsecsElapsed()) / 1e6;
    o.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    o.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!o.ok)
        std::fprintf(stderr, "%s %s failed: %s\n", program, qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
    return o;
}

bool makeDemo(const QString& file, int subdivisions, int size) {
    if (QFileInfo::exists(file)) return true;
    return run(LFKIT_PATH, {"make", "--demo", "--subdivisions", QString::number(subdivisions),
                            "--size", QString::number(size), "-o", file})
        .ok;
}

double number(const QString& text, const char* pattern) {
    const QRegularExpressionMatch m = QRegularExpression(QString::fromUtf8(pattern)).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : NAN;
}

struct Times {
    double mean, median;
};

Times summarise(std::vector<double> t) {
    double sum = 0;
    for (double v : t)
        sum += v;
    std::sort(t.begin(), t.end());
    return {sum / double(t.size()), t[t.size() / 2]};
}

// The viewer's camera (viewAll for radius 1.1, zoom 1.5, a square view) turned by
// `yaw` degrees, as orbicon --benchmark turns it by 2 degrees per frame.
void viewerCamera(double yaw) {
    benchcamera::loadViewerCamera(kSize, yaw, 0);
}

std::unique_ptr<QRenderTarget> target(bool floating) {
    QDomDocument doc;
    doc.setContent(
        QStringLiteral(
            "<FramebufferObject name=\"bench\" components=\"RGBA\" %1 depthtarget=\"texture\" "
            "width=\"%2\" height=\"%2\"/>")
            .arg(floating ? QStringLiteral("float=\"32\"") : QString())
            .arg(kSize));
    auto t = std::make_unique<QRenderTarget>(doc.documentElement());
    t->initialize();
    return t;
}

// The render object alone: load, then kFrames frames of render(finest) + glFinish.
Times renderObjectAlone(const QString& file, QRenderTarget* into) {
    QDomDocument doc;
    doc.setContent(QStringLiteral("<LightField name=\"bench\" file=\"%1\"/>").arg(file));
    QLightFieldRenderObject object(doc.documentElement());
    object.initialize();
    const LightField* lf = object.lightFieldData->lightField();
    const int finest = std::max(0, int(lf->parameterization.lodCount) - 1);
    const auto& bg = lf->backgroundColor;
    std::vector<double> times;
    into->bind();
    for (int i = 0; i < kFrames; ++i) {
        QElapsedTimer timer;
        timer.start();
        glViewport(0, 0, kSize, kSize);
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        viewerCamera(2.0 * (i + 1));
        object.render(finest);
        glFinish();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    into->unbind();
    object.release();
    return summarise(times);
}

double rawReadMilliseconds(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return NAN;
    std::vector<char> buffer(16 << 20);
    QElapsedTimer timer;
    timer.start();
    while (f.read(buffer.data(), qint64(buffer.size())) > 0) {
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QGLApplication::prepareOpenGL();
    QGLApplication app(argc, argv);
    QTemporaryDir temporary;
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path());
    QDir().mkpath(dir.path());

    // A GL context for the in-process half, with the programs the viewer registers.
    ZymGLFrame frame(nullptr, nullptr);
    frame.resize(64, 64);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) {
        std::fprintf(stderr, "bench_viewer: no window (is there an X display?)\n");
        return 1;
    }
    frame.makeCurrent();
    ShaderSources::reloadRegistry(Zym::s_pCg);
    const std::unique_ptr<QRenderTarget> floatTarget = target(true), byteTarget = target(false);

    std::printf("viewer overhead: %d frames at %dx%d, turning 2 degrees per frame\n", kFrames,
                kSize, kSize);
    for (int subdivisions : {3, 4}) {
        const QString file = dir.filePath(QStringLiteral("demo%1.lfs").arg(subdivisions));
        if (!makeDemo(file, subdivisions, 128)) return 1;
        const Output viewer = run(ORBICON_PATH, {"--benchmark", QString::number(kFrames), file,
                                                 "--size", QStringLiteral("%1x%1").arg(kSize)});
        if (!viewer.ok) return 1;
        const double fps = number(viewer.out, "frames per second ([0-9.]+)");
        const double viewerMedian = number(viewer.out, "median ([0-9.]+) ms");
        const double viewerMean = 1000.0 / fps;
        frame.makeCurrent();
        const Times alone = renderObjectAlone(file, floatTarget.get());
        const Times aloneBytes = renderObjectAlone(file, byteTarget.get());
        const int cameras = subdivisions == 3 ? 642 : 2562;
        std::printf("  %4d cameras: viewer %.2f fps (mean %.2f ms, median %.2f ms); render object "
                    "alone, float target: "
                    "mean %.2f ms, median %.2f ms; 8-bit target: mean %.2f ms, median %.2f ms\n",
                    cameras, fps, viewerMean, viewerMedian, alone.mean, alone.median,
                    aloneBytes.mean, aloneBytes.median);
        std::printf("  %4d cameras: viewer overhead per frame %+.1f%% of the float-target frame "
                    "(median %+.1f%%), "
                    "%+.1f%% of the 8-bit-target frame (median %+.1f%%); target < 5%%\n",
                    cameras, 100 * (viewerMean - alone.mean) / alone.mean,
                    100 * (viewerMedian - alone.median) / alone.median,
                    100 * (viewerMean - aloneBytes.mean) / aloneBytes.mean,
                    100 * (viewerMedian - aloneBytes.median) / aloneBytes.median);
    }

    // About 200 MB: 642 cameras of 288 x 288 pixels with their depth planes.
    const QString large = dir.filePath(QStringLiteral("large.lfs"));
    if (!makeDemo(large, 3, 288)) return 1;
    const double megabytes = double(QFileInfo(large).size()) / (1 << 20);
    const double readBefore = rawReadMilliseconds(large);
    const Output first =
        run(ORBICON_PATH, {"--render", dir.filePath("large.png"), large, "--size", "512x512"});
    const Output opened = run(ORBICON_PATH, {"--benchmark", "1", large, "--size", "512x512"});
    const double readAfter = rawReadMilliseconds(large);
    if (!first.ok || !opened.ok) return 1;
    const double load = number(opened.out, "load time ([0-9.]+) ms");
    const double read = std::min(readBefore, readAfter);
    std::printf("opening a large light field: %.1f MB\n", megabytes);
    std::printf("  raw read %.1f ms (%.0f MB/s; %.1f ms before, %.1f ms after the viewer runs)\n",
                read, megabytes / read * 1000, readBefore, readAfter);
    std::printf("  orbicon --render, process start to exit: %.1f ms = %.2f x the raw read\n",
                first.wallMilliseconds, first.wallMilliseconds / read);
    std::printf("  the open path alone (read, decode, upload, display lists): %.1f ms = %.2f x the "
                "raw read\n",
                load, load / read);
    frame.doneCurrent();
    return 0;
}
