#include "CommandLine.h"

#include "ExceptionMessage.h"
#include "GLContextGuard.h"
#include "PictureFile.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWindow.h"
#include "SafeFileWrite.h"

#include <GL/glew.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

int fail(const QString& what) {
    std::fprintf(stderr, "orbicon: %s\n", qPrintable(what));
    return 1;
}

bool parseNumbers(const QString& text, QChar separator, int count, std::vector<double>* out) {
    const QStringList parts = text.split(separator);
    if (parts.size() != count) return false;
    out->clear();
    for (const QString& part : parts) {
        bool ok = false;
        out->push_back(part.trimmed().toDouble(&ok));
        if (!ok || !std::isfinite(out->back())) return false;
    }
    return true;
}

} // namespace

std::optional<int> parseCommandLine(const QStringList& arguments, OrbiconOptions* options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Orbicon, a viewer for spherical light fields.\n"
                       "Mouse: left drag turns, right drag and wheel zoom, middle drag "
                       "pans; R resets the view, F shows the frame rate."));
    // Qt's own help option would add --help-all with the toolkit's options.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help.")));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Show the version.")));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A light field (.lfs) or a scene document (.xml) to open."));
    const QCommandLineOption render(
        QStringLiteral("render"), QStringLiteral("Render one picture of FILE to OUT.png and exit."),
        QStringLiteral("OUT.png"));
    const QCommandLineOption benchmark(
        QStringLiteral("benchmark"),
        QStringLiteral("Draw FRAMES frames of FILE while turning the view, print frame "
                       "rates and the load time, and exit."),
        QStringLiteral("FRAMES"));
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("View size (default 512x512)."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption yaw(QStringLiteral("yaw"),
                                 QStringLiteral("Turn about the view's vertical axis, degrees."),
                                 QStringLiteral("DEG"));
    const QCommandLineOption pitch(
        QStringLiteral("pitch"),
        QStringLiteral("Then turn about the view's horizontal axis, degrees."),
        QStringLiteral("DEG"));
    const QCommandLineOption zoom(
        QStringLiteral("zoom"), QStringLiteral("Zoom factor (default 1.5)."), QStringLiteral("Z"));
    const QCommandLineOption pan(QStringLiteral("pan"),
                                 QStringLiteral("Pan, in units of the scene radius / zoom."),
                                 QStringLiteral("X,Y"));
    const QCommandLineOption stereo(QStringLiteral("stereo"),
                                    QStringLiteral("Stereo mode: anaglyph or off."),
                                    QStringLiteral("MODE"));
    const QCommandLineOption proxy(QStringLiteral("proxy"),
                                   QStringLiteral("Show the proxy wireframe."));
    const QCommandLineOption frame(QStringLiteral("frame"),
                                   QStringLiteral("Animation scenes: the image set shown."),
                                   QStringLiteral("N"));
    const QCommandLineOption weights(QStringLiteral("weights"),
                                     QStringLiteral("Layered scenes: the blend weights."),
                                     QStringLiteral("w0,w1,w2,w3"));
    const QCommandLineOption cameraOut(
        QStringLiteral("camera-out"),
        QStringLiteral("With --render: write the model-view and projection matrices "
                       "used for the light field to CAMERA.json."),
        QStringLiteral("CAMERA.json"));
    const QCommandLineOption fps(
        QStringLiteral("fps"),
        QStringLiteral("Animation scenes: image sets per second played (default 24)."),
        QStringLiteral("RATE"));
    const QCommandLineOption overlays(
        QStringLiteral("overlays"),
        QStringLiteral("With --render: keep the blend sliders in the picture."));
    parser.addOptions({render, benchmark, size, yaw, pitch, zoom, pan, stereo, proxy, frame,
                       weights, cameraOut, fps, overlays});

    if (!parser.parse(arguments)) return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("orbicon %s\n", ORBICON_VERSION);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) return fail(QStringLiteral("one FILE at most, got %1").arg(files.size()));
    if (!files.isEmpty()) options->file = files.first();
    options->renderOut = parser.value(render);
    if (parser.isSet(benchmark)) {
        bool ok = false;
        options->benchmarkFrames = parser.value(benchmark).toInt(&ok);
        if (!ok || options->benchmarkFrames <= 0)
            return fail(QStringLiteral("--benchmark needs a positive frame count, not %1")
                            .arg(parser.value(benchmark)));
    }
    if (options->headless() && options->file.isEmpty())
        return fail(QStringLiteral("--render and --benchmark need a FILE"));
    // In the window a missing file is reported in the window's error box.
    if (options->headless() && !options->file.isEmpty() && !QFileInfo::exists(options->file))
        return fail(QStringLiteral("%1: file does not exist").arg(options->file));

    std::vector<double> v;
    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).toLower().split(QLatin1Char('x'));
        bool okW = false, okH = false;
        const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0,
                  h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
        if (!okW || !okH || w < 1 || h < 1 || w > 8192 || h > 8192)
            return fail(QStringLiteral("--size needs WxH between 1x1 and 8192x8192, got %1")
                            .arg(parser.value(size)));
        options->size = QSize(w, h);
        options->sizeGiven = true;
    }
    const struct {
        const QCommandLineOption* option;
        double* target;
    } scalars[] = {{&yaw, &options->yaw}, {&pitch, &options->pitch}};
    for (const auto& s : scalars) {
        if (!parser.isSet(*s.option)) continue;
        if (!parseNumbers(parser.value(*s.option), QLatin1Char(','), 1, &v))
            return fail(QStringLiteral("--%1 needs a number, not %2")
                            .arg(s.option->names().first(), parser.value(*s.option)));
        *s.target = v[0];
    }
    if (parser.isSet(zoom)) {
        if (!parseNumbers(parser.value(zoom), QLatin1Char(','), 1, &v) || v[0] <= 0)
            return fail(
                QStringLiteral("--zoom needs a positive number, not %1").arg(parser.value(zoom)));
        options->zoom = v[0];
    }
    if (parser.isSet(pan)) {
        if (!parseNumbers(parser.value(pan), QLatin1Char(','), 2, &v))
            return fail(QStringLiteral("--pan needs X,Y, not %1").arg(parser.value(pan)));
        options->pan = QPointF(v[0], v[1]);
    }
    if (parser.isSet(stereo)) {
        const QString mode = parser.value(stereo).toLower();
        if (mode != QLatin1String("anaglyph") && mode != QLatin1String("off"))
            return fail(
                QStringLiteral("--stereo is anaglyph or off, not %1").arg(parser.value(stereo)));
        options->anaglyph = mode == QLatin1String("anaglyph");
    }
    options->proxy = parser.isSet(proxy);
    if (parser.isSet(frame)) {
        bool ok = false;
        options->frame = parser.value(frame).toInt(&ok);
        if (!ok || *options->frame < 0)
            return fail(QStringLiteral("--frame needs an image set number, not %1")
                            .arg(parser.value(frame)));
    }
    if (parser.isSet(weights)) {
        if (!parseNumbers(parser.value(weights), QLatin1Char(','), 4, &v) ||
            std::any_of(v.begin(), v.end(), [](double w) { return w < 0 || w > 1; }))
            return fail(QStringLiteral("--weights needs four weights from 0 to 1, not %1")
                            .arg(parser.value(weights)));
        options->weights = std::array<double, 4>{v[0], v[1], v[2], v[3]};
    }
    if (parser.isSet(fps)) {
        if (!parseNumbers(parser.value(fps), QLatin1Char(','), 1, &v) ||
            v[0] < AnimationClock::minimumRate || v[0] > AnimationClock::maximumRate)
            return fail(QStringLiteral("--fps needs image sets per second from %1 to %2, not %3")
                            .arg(AnimationClock::minimumRate)
                            .arg(AnimationClock::maximumRate)
                            .arg(parser.value(fps)));
        options->fps = v[0];
    }
    options->overlays = parser.isSet(overlays);
    if (options->overlays && options->renderOut.isEmpty())
        return fail(QStringLiteral("--overlays goes with --render"));
    options->cameraOut = parser.value(cameraOut);
    if (!options->cameraOut.isEmpty() && options->renderOut.isEmpty())
        return fail(QStringLiteral("--camera-out goes with --render"));
    return std::nullopt;
}

std::optional<int> answerWithoutWindow(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        asked = asked || a == "-h" || a == "--help" || a == "-v" || a == "--version";
    }
    if (!asked) return std::nullopt;
    // No display is needed to say how the program is used.
    const QCoreApplication application(argc, argv);
    OrbiconOptions options;
    return parseCommandLine(QCoreApplication::arguments(), &options).value_or(0);
}

namespace {

// Lays the window out so that the viewer has exactly the requested size.
void sizeViewer(QPrismoWindow* window, QSize size) {
    window->resize(size.width(), size.height() + window->menuBar()->sizeHint().height());
    window->show();
    QCoreApplication::processEvents();
    const QSize viewer = window->viewer()->size();
    if (viewer != size) {
        window->resize(window->size() + (size - viewer));
        QCoreApplication::processEvents();
    }
}

void applyView(QPrismoWindow* window, const OrbiconOptions& options) {
    QPrismoWidget* viewer = window->viewer();
    ViewCamera camera = viewer->camera();
    camera.orbit(options.yaw, options.pitch);
    if (options.zoom) camera.zoom = *options.zoom;
    camera.panX = options.pan.x();
    camera.panY = options.pan.y();
    viewer->setCamera(camera);
    window->setStereoMode(options.anaglyph ? 1 : 0);
    if (options.proxy) window->setProxyShown(true);
    if (options.frame) viewer->currentFrame = *options.frame;
    if (options.weights) {
        for (int i = 0; i < 4; ++i)
            viewer->blendWeights[size_t(i)] = (*options.weights)[size_t(i)];
        viewer->allLayersDirty = true;
    }
}

// The view options in the interactive window. The application runner gives the
// window its configured size once the command line is done: the asked size
// follows from the event loop, after that.
void applyInWindow(QPrismoWindow* window, const OrbiconOptions& options) {
    applyView(window, options);
    if (!options.sizeGiven) return;
    const QSize size = options.size;
    QTimer::singleShot(0, window, [window, size] { sizeViewer(window, size); });
}

std::optional<QString> writeCamera(QPrismoWindow* window, const QString& path) {
    return failureMessage([&] { writeFileSafely(path, window->viewer()->cameraView().toJson()); });
}

int benchmark(QPrismoWindow* window, int frames, double loadMilliseconds) {
    QPrismoWidget* viewer = window->viewer();
    std::vector<double> times;
    times.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        ViewCamera camera = viewer->camera();
        camera.orbit(2.0, 0.0);
        viewer->setCamera(camera);
        times.push_back(viewer->drawFrameMilliseconds());
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double t : times)
        total += t;
    const double median = sorted[sorted.size() / 2];
    const double p95 =
        sorted[std::min(sorted.size() - 1, size_t(std::ceil(0.95 * double(sorted.size()))) - 1)];
    std::printf("frames %d at %dx%d\n", frames, viewer->width(), viewer->height());
    std::printf("frames per second %.2f\n", 1000.0 * frames / total);
    std::printf("frame time median %.3f ms, 95th percentile %.3f ms\n", median, p95);
    std::printf("load time %.1f ms\n", loadMilliseconds);
    if (const auto* object = dynamic_cast<const QLightFieldRenderObject*>(viewer->renderObject))
        std::printf("draw path %s\n", qPrintable(object->drawPath(viewer->levelDrawn())));
    return 0;
}

} // namespace

std::optional<int> runCommandLine(QPrismoWindow* window, const OrbiconOptions& options) {
    if (options.fps) window->setAnimationRate(*options.fps);
    window->setSaveOverlays(options.overlays);
    if (options.headless()) {
        // Kept off screen: the window exists for its GL context only.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        sizeViewer(window, options.size);
    }
    if (options.file.isEmpty()) {
        if (!options.headless()) applyInWindow(window, options);
        return std::nullopt;
    }
    if (!options.headless()) {
        // Loading makes textures: the viewer needs its GL context, which it gets when shown.
        window->show();
        QCoreApplication::processEvents();
    }

    bool failed = false;
    if (options.headless()) {
        window->setErrorReporter([&](const QString& title, const QString& text) {
            // A wrong root tag is only a warning; everything else stops the run.
            const bool warning = text.startsWith(QLatin1String("Expected tag"));
            std::fprintf(
                stderr, "orbicon: %s: %s: %s\n", qPrintable(options.file), qPrintable(title),
                qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed()));
            failed = failed || !warning;
        });
    }
    QElapsedTimer load;
    load.start();
    const bool opened = window->openFile(options.file);
    const double loadMilliseconds = double(load.nsecsElapsed()) / 1e6;
    if (!options.headless()) {
        applyInWindow(window, options);
        return std::nullopt;
    }
    window->setErrorReporter(nullptr);
    if (!opened || failed) return 1;

    applyView(window, options);
    if (options.benchmarkFrames > 0)
        return benchmark(window, options.benchmarkFrames, loadMilliseconds);

    const QImage picture = window->grabPicture();
    if (const auto failure = failureMessage([&] { savePicture(picture, options.renderOut); }))
        return fail(
            QStringLiteral("%1: cannot write the picture: %2").arg(options.renderOut, *failure));
    if (options.cameraOut.isEmpty()) return 0;
    if (const auto failure = writeCamera(window, options.cameraOut))
        return fail(
            QStringLiteral("%1: cannot write the camera: %2").arg(options.cameraOut, *failure));
    return 0;
}
