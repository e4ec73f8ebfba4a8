// The viewer's cost on top of the light field it draws, and the time to the first
// picture of a large file.
//
// 1. `orbicon --benchmark 100 FILE --size 512x512` on the 642- and 2562-camera demo
//    light fields, against the same turning views drawn in this process by the
//    viewer widget and by the render object alone, at the level orbicon reports,
//    into the same 512 x 512 framebuffer (the widget's). Other work on the machine moves single
//    runs by several per cent: each figure is the best of a few interleaved rounds.
// 2. `orbicon --render` of a light field of about 200 MB (time to the first picture,
//    and the open path alone as orbicon reports it) against a raw read of the file.
//
// Usage: bench_viewer [WORKDIR]  (keeps the light fields there; default: a temporary
// directory). Needs an X display with OpenGL: scripts/with-display build/bench/bench_viewer
#include "BenchCamera.h"
#include "BenchViewer.h"
#include "GLContextGuard.h"
#include "QException.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "QPrismoWidget.h"
#include "SceneFile.h"
#include "ShaderSources.h"
#include "Startup.h"
#include "ZymCg.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kFrames = 100;
constexpr int kSize = 512;
constexpr int kRounds = 3;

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

// Mean and median frame time of one round; the best of several rounds.
struct Times {
    double mean = INFINITY, median = INFINITY;
    void keepBest(const Times& other) {
        mean = std::min(mean, other.mean);
        median = std::min(median, other.median);
    }
};

Times summarise(std::vector<double> t) {
    double sum = 0;
    for (double v : t)
        sum += v;
    std::sort(t.begin(), t.end());
    return {sum / double(t.size()), t[t.size() / 2]};
}

// orbicon --benchmark in its own process, with the level it drew.
std::optional<Times> viewerProcess(const QString& file, int* level) {
    const Output viewer = run(ORBICON_PATH, {"--benchmark", QString::number(kFrames), file,
                                             "--size", QStringLiteral("%1x%1").arg(kSize)});
    if (!viewer.ok) return std::nullopt;
    *level = int(number(viewer.out, "level ([0-9]+)/"));
    return Times{1000.0 / number(viewer.out, "frames per second ([0-9.]+)"),
                 number(viewer.out, "median ([0-9.]+) ms")};
}

// The viewer widget and the render object alone in this process, frame by frame
// in turn (the same view, the same framebuffer), so that a change in the
// machine's load meets both alike. The render object alone: render(level) +
// glFinish under the viewer's camera, turned by 2 degrees more each frame.
struct InProcess {
    Times widget, alone;
    double medianRatio; // of the widget's frame to the render object's, frame by frame
};

InProcess inProcess(QPrismoWidget& widget, QLightFieldRenderObject& object, int level) {
    const auto& bg = object.lightFieldData->lightField()->backgroundColor;
    const ViewCamera start = widget.camera();
    std::vector<double> viewer, alone, ratios;
    for (int i = 0; i < kFrames; ++i) {
        ViewCamera camera = start;
        camera.orbit(2.0 * (i + 1), 0.0);
        widget.setCamera(camera);
        viewer.push_back(widget.drawFrameMilliseconds());

        GLContextGuard current(&widget);
        glBindFramebuffer(GL_FRAMEBUFFER, widget.defaultFramebufferObject());
        QElapsedTimer timer;
        timer.start();
        glViewport(0, 0, kSize, kSize);
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        benchcamera::loadViewerCamera(kSize, 2.0 * (i + 1), 0);
        object.render(level);
        glFinish();
        alone.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratios.push_back(viewer.back() / alone.back());
    }
    widget.setCamera(start);
    std::sort(ratios.begin(), ratios.end());
    return {summarise(viewer), summarise(alone), ratios[ratios.size() / 2]};
}

double percent(double viewer, double alone) {
    return 100 * (viewer - alone) / alone;
}

// The first measurement (the viewer's overhead) for one light field; false when orbicon fails.
bool overhead(QPrismoWidget& widget, const QString& file, int cameras) {
    // The scene the viewer builds for a light field file it opens.
    SceneFile scene(file);
    QString error;
    if (!scene.read(&error)) return false;
    widget.setScene(scene.document().documentElement());
    QLightFieldRenderObject* object = widget.lightFieldObject();
    if (!object) return false;
    Times process, widgetTimes, alone;
    double ratio = INFINITY;
    int level = -1;
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<Times> p = viewerProcess(file, &level);
        if (!p) return false;
        process.keepBest(*p);
        const InProcess here = inProcess(widget, *object, level);
        widgetTimes.keepBest(here.widget);
        alone.keepBest(here.alone);
        ratio = std::min(ratio, here.medianRatio);
    }
    std::printf("  %4d cameras, level %d: orbicon --benchmark mean %.2f ms, median %.2f ms; "
                "viewer widget in process mean %.2f ms, median %.2f ms; render object alone "
                "mean %.2f ms, median %.2f ms\n",
                cameras, level, process.mean, process.median, widgetTimes.mean, widgetTimes.median,
                alone.mean, alone.median);
    std::printf("  %4d cameras: viewer overhead per frame %+.1f%% (median %+.1f%%); viewer widget "
                "in process %+.1f%% (median %+.1f%%, frame by frame %+.1f%%); target < 5%%\n",
                cameras, percent(process.mean, alone.mean), percent(process.median, alone.median),
                percent(widgetTimes.mean, alone.mean), percent(widgetTimes.median, alone.median),
                100 * (ratio - 1));
    return true;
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
    int result = 0;
    try {
        registerShaderPrograms();
        Zym::s_pCg->readShaderInit(ShaderSources::shaderInitXml());
        QPrismoWidget widget(nullptr);
        if (!benchviewer::show(widget, kSize, "bench_viewer")) return 1;
        std::printf("viewer overhead: %d frames at %dx%d, turning 2 degrees per frame, best of "
                    "%d rounds\n",
                    kFrames, kSize, kSize, kRounds);
        for (int subdivisions : {3, 4}) {
            const QString file = dir.filePath(QStringLiteral("demo%1.lfs").arg(subdivisions));
            if (!makeDemo(file, subdivisions, 128) ||
                !overhead(widget, file, subdivisions == 3 ? 642 : 2562))
                return 1;
        }
    } catch (const QException& e) {
        std::fprintf(stderr, "bench_viewer: %s\n", qPrintable(e.message()));
        result = 1;
    }
    QOpenGLDatabase::database()->clear();
    if (result) return result;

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
    return 0;
}
