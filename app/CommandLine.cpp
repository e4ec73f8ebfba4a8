#include "CommandLine.h"

#include "CameraManipulator.h"
#include "ExceptionMessage.h"
#include "GLContextGuard.h"
#include "GroundTruthComparison.h"
#include "LoadedSceneChecks.h"
#include "OptionNumbers.h"
#include "PictureFile.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWindow.h"
#include "SafeFileWrite.h"
#include "ViewRanges.h"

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

// Ranges of the view options: a turn of at most a full circle either way; zoom
// and pan as every pose keeps to (ViewRanges.h).
constexpr double kMaxTurn = 360.0, kMaxPan = ViewRanges::kMaxPan;
constexpr int kMaxFrames = 1000000, kMaxFrame = 1000000;

std::optional<int> parseOptions(const QStringList& arguments, OrbiconOptions* options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Orbicon, a viewer for spherical light fields.\n"
                       "Mouse: left drag turns, right drag and wheel zoom, middle drag "
                       "pans; R resets the view, F shows the frame rate, N looks from the nearest "
                       "captured camera; Ctrl+1 to Ctrl+9 store the pose, 1 to 9 bring it back."));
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
    const QCommandLineOption level(
        QStringLiteral("level"),
        QStringLiteral("Level of detail drawn: a level's number (0 is the coarsest), or auto "
                       "for the coarsest that suits the view's size and zoom (default: the "
                       "finest)."),
        QStringLiteral("N|auto"));
    const QCommandLineOption compare(
        QStringLiteral("compare"),
        QStringLiteral("With --render: also write the picture traced from the model for the "
                       "same view (OUT-reference.png) and the difference heat map "
                       "(OUT-heat.png), and print PSNR and silhouette figures. Needs a light "
                       "field made by lfkit make."));
    parser.addOptions({render, benchmark, size, yaw, pitch, zoom, pan, stereo, proxy, frame,
                       weights, cameraOut, fps, overlays, level, compare});
    RefocusOptions::addTo(parser);
    addViewSequenceOptions(&parser);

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
    if (parser.isSet(benchmark))
        options->benchmarkFrames = wholeOption(parser, benchmark, "a frame count", 1, kMaxFrames);
    if (options->headless() && options->file.isEmpty())
        return fail(QStringLiteral("--render and --benchmark need a FILE"));
    // In the window a missing file is reported in the window's error box.
    if (options->headless() && !options->file.isEmpty() && !QFileInfo::exists(options->file))
        return fail(QStringLiteral("%1: file does not exist").arg(options->file));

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
    for (const auto& s : scalars)
        if (parser.isSet(*s.option))
            *s.target = numberOption(parser, *s.option, "degrees", -kMaxTurn, kMaxTurn);
    if (parser.isSet(zoom))
        options->zoom = numberOption(parser, zoom, "a zoom factor", CameraManipulator::kMinZoom,
                                     CameraManipulator::kMaxZoom);
    if (parser.isSet(pan)) {
        const std::vector<double> v = numberListOption(parser, pan, 2, "X,Y", -kMaxPan, kMaxPan);
        options->pan = QPointF(v[0], v[1]);
        options->panGiven = true;
    }
    if (parser.isSet(stereo)) {
        const QString mode = parser.value(stereo).toLower();
        if (mode != QLatin1String("anaglyph") && mode != QLatin1String("off"))
            return fail(
                QStringLiteral("--stereo is anaglyph or off, not %1").arg(parser.value(stereo)));
        options->anaglyph = mode == QLatin1String("anaglyph");
    }
    options->proxy = parser.isSet(proxy);
    // The scene's own range is checked once it is loaded.
    if (parser.isSet(frame))
        options->frame = wholeOption(parser, frame, "an image set number", 0, kMaxFrame);
    if (parser.isSet(weights)) {
        const std::vector<double> v = numberListOption(parser, weights, 4, "four weights", 0, 1);
        options->weights = std::array<double, 4>{v[0], v[1], v[2], v[3]};
    }
    if (parser.isSet(fps))
        options->fps = numberOption(parser, fps, "image sets per second",
                                    AnimationClock::minimumRate, AnimationClock::maximumRate);
    if (parser.isSet(level)) {
        options->level = LevelOfDetail::fromText(parser.value(level));
        if (!options->level || options->level->mode == LevelOfDetail::Mode::Finest)
            return fail(QStringLiteral("--level needs a level number or auto, not %1")
                            .arg(parser.value(level)));
    }
    if (const auto error = options->refocus.readFrom(parser)) return fail(*error);
    if (options->refocus.aperture && options->anaglyph)
        return fail(QStringLiteral("--aperture does not go with --stereo anaglyph"));
    options->overlays = parser.isSet(overlays);
    if (options->overlays && options->renderOut.isEmpty())
        return fail(QStringLiteral("--overlays goes with --render"));
    options->compare = parser.isSet(compare);
    if (options->compare && options->renderOut.isEmpty())
        return fail(QStringLiteral("--compare goes with --render"));
    options->cameraOut = parser.value(cameraOut);
    if (!options->cameraOut.isEmpty() && options->renderOut.isEmpty())
        return fail(QStringLiteral("--camera-out goes with --render"));
    if (const auto problem = readViewSequenceOptions(parser, options->renderOut, &options->views))
        return fail(*problem);
    return std::nullopt;
}

} // namespace

std::optional<int> parseCommandLine(const QStringList& arguments, OrbiconOptions* options) {
    try {
        return parseOptions(arguments, options);
    } catch (const OptionError& error) {
        return fail(error.message);
    }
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

// The camera the view options ask for, from the one the scene starts with:
// --camera-in's pose, turned by --yaw (plus `extraYaw`) and --pitch, then --zoom
// and --pan.
ViewCamera optionsCamera(ViewCamera camera, const OrbiconOptions& options, double extraYaw = 0) {
    if (options.views.cameraIn) camera.setPose(camera.poseOf(*options.views.cameraIn));
    camera.orbit(options.yaw + extraYaw, options.pitch);
    if (options.zoom) camera.zoom = *options.zoom;
    if (options.panGiven || !options.views.cameraIn) {
        camera.panX = options.pan.x();
        camera.panY = options.pan.y();
    }
    return camera;
}

// One picture of the scene from `camera`, as saved.
QImage renderView(QPrismoWindow* window, const ViewCamera& camera) {
    window->viewer()->setCamera(camera);
    return window->grabPicture();
}

void applyView(QPrismoWindow* window, const OrbiconOptions& options) {
    QPrismoWidget* viewer = window->viewer();
    viewer->setCamera(optionsCamera(viewer->camera(), options));
    window->setStereoMode(options.anaglyph ? 1 : 0);
    if (options.proxy) window->setProxyShown(true);
    if (options.level) window->setLevelOfDetail(*options.level);
    if (options.frame) viewer->currentFrame = *options.frame;
    if (options.weights) {
        for (int i = 0; i < 4; ++i)
            viewer->blendWeights[size_t(i)] = (*options.weights)[size_t(i)];
        viewer->allLayersDirty = true;
    }
    options.refocus.applyTo(viewer, options.headless());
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

// The level asked for, when the open light field has it; else the one-line error.
std::optional<QString> levelProblem(QPrismoWindow* window, const OrbiconOptions& options) {
    if (!options.level || options.level->mode != LevelOfDetail::Mode::Fixed) return std::nullopt;
    const QLightFieldRenderObject* object = window->viewer()->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    const int count = lf ? LevelOfDetail::drawableCount(lf->parameterization.lodCount) : 0;
    if (options.level->level < count) return std::nullopt;
    if (count == 0)
        return QStringLiteral("--level %1: the light field has no levels of detail")
            .arg(options.level->level);
    return QStringLiteral("--level %1 is out of range: the light field's levels are 0 to %2")
        .arg(options.level->level)
        .arg(count - 1);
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
    std::printf("%s\n", qPrintable(window->levelText()));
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
    if (opened) {
        if (const auto problem = levelProblem(window, options)) return fail(*problem);
    }
    if (!options.headless()) {
        applyInWindow(window, options);
        return std::nullopt;
    }
    window->setErrorReporter(nullptr);
    if (!opened || failed) return 1;
    if (options.frame)
        if (const auto problem =
                LoadedSceneChecks::frameOutsideAnimation(*window->viewer(), *options.frame))
            return fail(QStringLiteral("%1: %2").arg(options.file, *problem));

    const ViewCamera start = window->viewer()->camera();
    applyView(window, options);
    if (options.benchmarkFrames > 0)
        return benchmark(window, options.benchmarkFrames, loadMilliseconds);
    if (options.views.any())
        return renderViewSequence(
            options.views, options.renderOut,
            options.fps.value_or(ViewSequenceOptions::kDefaultFramesPerSecond), start,
            [&](double extraYaw) { return optionsCamera(start, options, extraYaw); },
            [&](const ViewCamera& camera) { return renderView(window, camera); });

    const QImage picture = renderView(window, window->viewer()->camera());
    if (options.compare) {
        if (const int code =
                writeGroundTruthComparison(window, options.file, picture, options.renderOut))
            return code;
    } else if (const auto failure =
                   failureMessage([&] { savePicture(picture, options.renderOut); }))
        return fail(
            QStringLiteral("%1: cannot write the picture: %2").arg(options.renderOut, *failure));
    if (options.cameraOut.isEmpty()) return 0;
    if (const auto failure = writeCamera(window, options.cameraOut))
        return fail(
            QStringLiteral("%1: cannot write the camera: %2").arg(options.cameraOut, *failure));
    return 0;
}
