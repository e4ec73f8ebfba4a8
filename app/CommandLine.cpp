/*
 * Reads the command line into an OrbiconOptions and carries it out, in the interactive window or
 * headless. In parseCommandLine() and runCommandLine() alike, an empty result means that the
 * program goes on and a number is its exit code. A headless run first lays out the window to get a
 * GL context, then checks outputs against inputs, loads the file, checks the options against the
 * loaded scene, applies the view, and ends with a benchmark, a sequence or a single picture. Two
 * helpers scan the raw arguments because they have to act before the application object exists.
 */
#include "CommandLine.h"

#include "CameraManipulator.h"
#include "CommandLineInputs.h"
#include "ExceptionMessage.h"
#include "FrameSequence.h"
#include "GLContextGuard.h"
#include "GroundTruthComparison.h"
#include "LoadedSceneChecks.h"
#include "MemoryLimit.h"
#include "OrbiconOptionTable.h"
#include "PictureFile.h"
#include "QLightFieldData.h"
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
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Hands back the exit code 1, so that a failed check can print its message and end the run in a
// single return statement.
int fail(const QString& what) {
    std::fprintf(stderr, "orbicon: %s\n", qPrintable(what));
    return 1;
}

QString dashed(const char* name) {
    return QStringLiteral("--") + QLatin1String(name);
}

// "--a", "--a and --b", "--a, --b and --c".
QString listed(const QStringList& names) {
    // With one name or none, join() gives that name or an empty string; last() below is thus not
    // reached with an empty list.
    if (names.size() < 2) return names.join(QString());
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) +
           QStringLiteral(" and ") + names.last();
}

// Options set together that do not go together: the one-line error. The
// option table says where each option acts and which other one it goes with.
std::optional<QString> misplacedOption(const QCommandLineParser& parser,
                                       const OrbiconOptions& options) {
    const auto given = [&](const char* name) { return parser.isSet(QLatin1String(name)); };
    const std::vector<OrbiconOption>& table = orbiconOptionTable();
    // The first option found without its partner decides the message, which then names every
    // option that needs the same partner, given or not: "--a and --b go with --c".
    for (const OrbiconOption& option : table) {
        if (!option.needs || !given(option.name) || given(option.needs)) continue;
        QStringList needing;
        // The names are compared by their text, since equal string literals need not share one
        // address.
        for (const OrbiconOption& other : table)
            if (other.needs && std::strcmp(other.needs, option.needs) == 0)
                needing << dashed(other.name);
        return QStringLiteral("%1 %2 with %3")
            .arg(listed(needing),
                 needing.size() > 1 ? QStringLiteral("go") : QStringLiteral("goes"),
                 dashed(option.needs));
    }
    if (options.antiAlias.perSide && options.antiAlias.edgePerSide)
        return QStringLiteral("--samples does not go with --edge-samples");
    if (options.confidence && options.compare)
        return QStringLiteral("--confidence does not go with --compare");
    if (options.refocus.aperture && options.anaglyph)
        return QStringLiteral("--aperture does not go with --stereo anaglyph");

    const ViewSequenceOptions& views = options.views;
    if (!views.pathFile.isEmpty())
        for (const char* pose : {"camera-in", "yaw", "pitch", "zoom", "pan"})
            if (given(pose))
                return QStringLiteral("--path sets the view: it takes no %1").arg(dashed(pose));
    // Each test counts as 0 or 1, so a sum of 2 or 3 means that sequence options clash.
    if (int(!views.pathFile.isEmpty()) + int(views.turntable > 0) + int(views.quilt.has_value()) >
        1)
        return QStringLiteral("--path, --turntable and --quilt go one at a time");
    for (const OrbiconOption& option : table)
        if (goesWithRender(option) && given(option.name) && options.renderOut.isEmpty())
            return QStringLiteral("%1 goes with --render").arg(dashed(option.name));
    if (!views.any()) return std::nullopt;
    // The check above leaves at most one kind of sequence set, so the order of these tests does
    // not matter.
    const QString sequence = !views.pathFile.isEmpty() ? QStringLiteral("--path")
                             : views.turntable > 0     ? QStringLiteral("--turntable")
                                                       : QStringLiteral("--quilt");
    for (const OrbiconOption& option : table)
        if (goesWithSinglePicture(option) && given(option.name))
            return QStringLiteral("%1 goes with a single picture, not %2")
                .arg(dashed(option.name), sequence);
    // Only --path and --turntable have their output name checked as that of a frame sequence; a
    // quilt skips this.
    if (!views.quilt) return FrameSequence::problem(options.renderOut);
    return std::nullopt;
}

// Pictures from --camera-in have the camera file's size unless --size is given.
std::optional<QString> takeCameraInSize(OrbiconOptions* options) {
    const std::optional<CameraView>& camera = options->views.cameraIn;
    // A camera of 0 by 0 counts as one without a size and leaves the size as it is. If only one
    // side is 0, the range check below decides.
    if (options->sizeGiven || !camera || (camera->width == 0 && camera->height == 0))
        return std::nullopt;
    // Relies on the table having an entry named "size"; its low and high bound both sides, so a
    // camera file is held to the same limits as --size.
    const OrbiconOption* size = findOrbiconOption(QStringLiteral("size"));
    const QString asText = QStringLiteral("%1x%2").arg(camera->width).arg(camera->height);
    if (camera->width < size->low || camera->height < size->low || camera->width > size->high ||
        camera->height > size->high)
        return QStringLiteral("--camera-in: the camera's size %1 is outside %2x%2 to %3x%3; give "
                              "--size")
            .arg(asText)
            .arg(size->low)
            .arg(size->high);
    options->size = QSize(camera->width, camera->height);
    return std::nullopt;
}

// Returns 0 once help or the version is printed, 1 after an error, and nothing when the run should
// go on. Help and version are answered before the files and values are looked at, so a missing
// FILE or a bad value does not get in their way. The checks of options against each other come
// last, because they read the stored values.
std::optional<int> parseOptions(const QStringList& arguments, OrbiconOptions* options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Orbicon, a viewer for spherical light fields.\n"
                       "Mouse: left drag turns, right drag and wheel zoom, middle drag "
                       "pans; R resets the view, F shows the frame rate, N looks from the nearest "
                       "captured camera; Ctrl+1 to Ctrl+9 store the pose, 1 to 9 bring it back."));
    // All from the table: Qt's own help option would add --help-all with the toolkit's options.
    for (const OrbiconOption& option : orbiconOptionTable()) {
        QStringList names{QLatin1String(option.name)};
        if (option.shortName) names.prepend(QLatin1String(option.shortName));
        parser.addOption(QCommandLineOption(
            names, optionHelp(option), QLatin1String(option.valueName ? option.valueName : "")));
    }
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A light field (.lfs) or a scene document (.xml) to open."));

    // parse() only reports a problem, whereas process() would print it and exit by itself,
    // bypassing the "orbicon:" message and the returned code.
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
    // Values are stored in the table's order, not in the order typed. For an option given more
    // than once, value() returns the last one.
    for (const OrbiconOption& option : orbiconOptionTable()) {
        const QString name = QLatin1String(option.name);
        if (option.store && parser.isSet(name))
            option.store(readOptionValue(option, parser.value(name)), options);
    }
    // Has to wait until all values are stored: it depends on both --camera-in and --size, which
    // may be typed in either order.
    if (const auto problem = takeCameraInSize(options)) return fail(*problem);
    if (options->headless() && options->file.isEmpty())
        return fail(QStringLiteral("--render and --benchmark need a FILE"));
    // In the window a missing file is reported in the window's error box.
    if (options->headless() && !options->file.isEmpty() && !QFileInfo::exists(options->file))
        return fail(QStringLiteral("%1: file does not exist").arg(options->file));
    if (const auto problem = misplacedOption(parser, *options)) return fail(*problem);
    return std::nullopt;
}

} // namespace

std::optional<int> parseCommandLine(const QStringList& arguments, OrbiconOptions* options) {
    // An OptionError thrown while the options are parsed ends here as a one-line message and exit
    // code 1.
    try {
        return parseOptions(arguments, options);
    } catch (const OptionError& error) {
        return fail(error.message);
    }
}

// Must run before the GUI application is created, because Qt reads these variables as it starts.
// With a scale factor of 2, a widget of 512 by 512 would cover 1024 by 1024 device pixels.
void keepHeadlessPicturesUnscaled(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        // Both spellings count, "--render OUT" and "--render=OUT". The equals sign is part of the
        // prefix so that a longer option name beginning the same way does not match.
        headless = headless || a == "--render" || a.startsWith("--render=") || a == "--benchmark" ||
                   a.startsWith("--benchmark=");
    }
    if (!headless) return;
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

// Must be called before the program makes its own application object, since Qt allows one at a
// time; the one made here is gone again on return.
std::optional<int> answerWithoutWindow(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        asked = asked || a == "-h" || a == "--help" || a == "-v" || a == "--version";
    }
    if (!asked) return std::nullopt;
    // No display is needed to say how the program is used.
    const QCoreApplication application(argc, argv);
    // The options are filled in and dropped; only the exit code is of use here.
    OrbiconOptions options;
    return parseCommandLine(QCoreApplication::arguments(), &options).value_or(0);
}

namespace {

// Lays the window out so that the viewer has exactly the requested size.
void sizeViewer(QPrismoWindow* window, QSize size) {
    // The first size is an estimate from the menu bar's height. Once the events are processed the
    // viewer's real size is known, and the difference corrects the window: if 512 by 512 was asked
    // for and the viewer came out 512 by 490, the window grows by 22 in height.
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
    // The pose has to come first, because orbit() turns whatever camera it finds, while zoom and
    // pan are plain assignments that replace the earlier values.
    if (options.views.cameraIn) camera.setPose(camera.poseOf(*options.views.cameraIn));
    camera.orbit(options.yaw + extraYaw, options.pitch);
    if (options.zoom) camera.zoom = *options.zoom;
    // The pan of a --camera-in pose survives unless --pan is given. Without --camera-in, the pan
    // from the options replaces the scene's own.
    if (options.panGiven || !options.views.cameraIn) {
        camera.panX = options.pan.x();
        camera.panY = options.pan.y();
    }
    return camera;
}

// One picture of the scene from `camera`, as saved.
QImage renderView(QPrismoWindow* window, const ViewCamera& camera) {
    // The viewer keeps this camera after the picture is taken.
    window->viewer()->changeState([&](ViewerState& s) { s.camera = camera; });
    return window->grabPicture();
}

// Meant to run once for a loaded scene: the camera is turned from where it stands, so without
// --camera-in a second call would add --yaw and --pitch again.
void applyView(QPrismoWindow* window, const OrbiconOptions& options) {
    QPrismoWidget* viewer = window->viewer();
    window->setStereoMode(options.anaglyph ? StereoMode::Anaglyph : StereoMode::Mono);
    if (options.proxy) window->setProxyShown(true);
    if (options.level) window->setLevelOfDetail(*options.level);
    viewer->changeState([&](ViewerState& s) {
        s.camera = optionsCamera(s.camera, options);
        if (options.frame) s.animation.frame = *options.frame;
        if (options.weights) s.layers.weights = *options.weights;
        options.refocus.applyTo(s, options.headless());
        // The option can switch confidence on, but leaves it on where the state already has it.
        s.confidence = s.confidence || options.confidence;
        options.antiAlias.applyTo(s, options.headless());
    });
}

// The view options in the interactive window. The application runner gives the
// window its configured size once the command line is done: the remembered
// geometry, then the asked size, follow from the event loop, after that.
void applyInWindow(QPrismoWindow* window, const OrbiconOptions& options) {
    applyView(window, options);
    // Copied out of `options`, because the lambda runs later from the event loop, when the
    // reference may no longer hold.
    const std::optional<QSize> size =
        options.sizeGiven ? std::optional<QSize>(options.size) : std::nullopt;
    // With the window as context object, Qt drops the call if the window is destroyed first.
    QTimer::singleShot(0, window, [window, size] {
        window->applyRememberedGeometry();
        if (size) sizeViewer(window, *size);
    });
}

// The level asked for, when the open light field has it; else the one-line error.
std::optional<QString> levelProblem(QPrismoWindow* window, const OrbiconOptions& options) {
    // Only a fixed level can be out of range, so the other modes pass without a look at the light
    // field.
    if (!options.level || options.level->mode != LevelOfDetail::Mode::Fixed) return std::nullopt;
    const QLightFieldRenderObject* object = window->viewer()->lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    // Stays 0 both when no light field is open and when it has no drawable levels. With a count of
    // 3, levels 0 to 2 pass and 3 is refused.
    const int count = lf ? LevelOfDetail::drawableCount(lf->parameterization.lodCount) : 0;
    if (options.level->level < count) return std::nullopt;
    if (count == 0)
        return QStringLiteral("--level %1: the light field has no levels of detail")
            .arg(options.level->level);
    return QStringLiteral("--level %1 is out of range: the light field's levels are 0 to %2")
        .arg(options.level->level)
        .arg(count - 1);
}

// The first output, of those named before anything is rendered, that is one of
// the inputs: "OUT: not written: it is the light field …". The frames of a
// pattern and a quilt's name are checked as they are written.
std::optional<QString> outputOverInput(const OrbiconOptions& options,
                                       const std::vector<InputFile>& inputs) {
    QStringList outputs;
    const ViewSequenceOptions& views = options.views;
    // The --render name is itself a file to be written in three cases: no sequence, a quilt
    // without quiltName, or a video. Otherwise the final names are not known yet.
    if (!views.any() || (views.quilt && !views.quiltName) ||
        VideoWriter::isVideoName(options.renderOut))
        outputs << options.renderOut;
    // A comparison writes two more pictures, whose names are derived from the --render name.
    if (options.compare)
        outputs << comparisonPicturePath(options.renderOut, QStringLiteral("reference"))
                << comparisonPicturePath(options.renderOut, QStringLiteral("heat"));
    outputs << options.cameraOut;
    for (const QString& output : outputs)
        if (const auto refused = failureMessage([&] { refuseOutputOverInputs(output, inputs); }))
            return QStringLiteral("%1: not written: %2").arg(output, *refused);
    return std::nullopt;
}

std::optional<QString> writeCamera(QPrismoWindow* window, const QString& path) {
    return failureMessage([&] { writeFileSafely(path, window->viewer()->cameraView().toJson()); });
}

// Needs at least one frame, which the caller checks; with none, the median and the percentile
// would index an empty list. The camera is turned before each frame, so that no two successive
// frames are drawn from the same view.
int benchmark(QPrismoWindow* window, int frames, double loadMilliseconds) {
    QPrismoWidget* viewer = window->viewer();
    std::vector<double> times;
    times.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        viewer->changeState([](ViewerState& s) { s.camera.orbit(2.0, 0.0); });
        times.push_back(viewer->drawFrameMilliseconds());
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double t : times)
        total += t;
    // For an even number of frames this is the upper of the two middle values: with 10 frames,
    // index 5.
    const double median = sorted[sorted.size() / 2];
    // Takes the value at rank ceil(0.95 n), counted from 1: with 10 frames that is ceil(9.5) = 10,
    // so index 9, the slowest frame.
    const double p95 =
        sorted[std::min(sorted.size() - 1, size_t(std::ceil(0.95 * double(sorted.size()))) - 1)];
    std::printf("frames %d at %dx%d\n", frames, viewer->width(), viewer->height());
    std::printf("%s\n", qPrintable(window->levelText()));
    // The average over the whole run, from milliseconds: 100 frames in 2000 ms give 50.
    std::printf("frames per second %.2f\n", 1000.0 * frames / total);
    std::printf("frame time median %.3f ms, 95th percentile %.3f ms\n", median, p95);
    std::printf("load time %.1f ms\n", loadMilliseconds);
    if (const QLightFieldRenderObject* object = viewer->lightFieldObject())
        std::printf("draw path %s\n", qPrintable(object->drawPath(viewer->levelDrawn())));
    return 0;
}

} // namespace

// Returns nothing when the interactive window should stay open, otherwise the exit code of the
// finished run. A level that the light field lacks ends an interactive run as well.
std::optional<int> runCommandLine(QPrismoWindow* window, const OrbiconOptions& options) {
    if (options.fps) window->setAnimationRate(*options.fps);
    window->setSaveOverlays(options.overlays);
    if (options.headless()) {
        // Kept off screen: the window exists for its GL context only.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        // Showing the window is what creates the viewer's GL context, so this comes before the
        // context is tested.
        sizeViewer(window, options.size);
        // Without a context nothing can be drawn; under an address-space limit
        // the driver fails this way when memory runs short.
        if (!window->viewer()->isValid())
            return fail(MemoryLimit::addressSpaceLimit()
                            ? QStringLiteral("cannot create an OpenGL context: %1")
                                  .arg(QLatin1String(MemoryLimit::notEnoughMemoryMessage()))
                            : QStringLiteral("cannot create an OpenGL context"));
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

    // Nothing is loaded, rendered or written when an output would replace an input.
    const std::vector<InputFile> inputs =
        options.headless() ? commandLineInputs(options) : std::vector<InputFile>();
    if (options.headless())
        if (const auto refused = outputOverInput(options, inputs)) return fail(*refused);

    bool failed = false;
    if (options.headless()) {
        // Replaces the window's error box for the time of loading, so that a headless run does not
        // wait for somebody to close a dialog.
        window->setErrorReporter([&](const QString& title, const QString& text) {
            // A wrong root tag is only a warning; everything else stops the run.
            const bool warning = text.startsWith(QLatin1String("Expected tag"));
            // Line breaks become spaces, which keeps each report on a single line of stderr.
            std::fprintf(
                stderr, "orbicon: %s: %s: %s\n", qPrintable(options.file), qPrintable(title),
                qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed()));
            // Once set, this stays set: a later warning does not clear an earlier error.
            failed = failed || !warning;
        });
    }
    // Times only the opening of the file; creating the window and its context is already over.
    QElapsedTimer load;
    load.start();
    const bool opened = window->openFile(options.file);
    const double loadMilliseconds = double(load.nsecsElapsed()) / 1e6;
    if (opened) {
        // Can only be checked now, since the number of levels is known once the light field is
        // loaded.
        if (const auto problem = levelProblem(window, options)) return fail(*problem);
    }
    if (!options.headless()) {
        applyInWindow(window, options);
        return std::nullopt;
    }
    // The reporter refers to local variables of this function, so it is taken off when loading is
    // over.
    window->setErrorReporter(nullptr);
    // An error counts even if openFile() succeeded. What was reported has been printed already, so
    // only the code is returned.
    if (!opened || failed) return 1;
    if (options.frame)
        if (const auto problem =
                LoadedSceneChecks::frameOutsideAnimation(window->viewer()->state(), *options.frame))
            return fail(QStringLiteral("%1: %2").arg(options.file, *problem));

    // Kept from before applyView(), which turns the camera by --yaw. A sequence starts each view
    // from here: with --yaw 30 and an extra 90 the camera is turned by 120, whereas starting from
    // the viewer's camera would count the 30 twice.
    const ViewCamera start = window->viewer()->state().camera;
    applyView(window, options);
    // A benchmark ends the run here, before any picture or camera file is written.
    if (options.benchmarkFrames > 0)
        return benchmark(window, options.benchmarkFrames, loadMilliseconds);
    if (options.views.any())
        return renderViewSequence(
            options.views, options.renderOut,
            options.fps.value_or(ViewSequenceOptions::kDefaultFramesPerSecond), start,
            [&](double extraYaw) { return optionsCamera(start, options, extraYaw); },
            [&](const ViewCamera& camera) { return renderView(window, camera); }, inputs);

    const QImage picture = renderView(window, window->viewer()->state().camera);
    if (options.compare) {
        // A comparison is handed the picture and the output name in place of savePicture(). A code
        // of 0 means success and falls through, so the camera file can still be written.
        if (const int code =
                writeGroundTruthComparison(*window->groundTruth(), window->viewer()->cameraView(),
                                           options.file, picture, options.renderOut))
            return code;
    } else if (const auto failure =
                   failureMessage([&] { savePicture(picture, options.renderOut); }))
        return fail(
            QStringLiteral("%1: cannot write the picture: %2").arg(options.renderOut, *failure));
    // Comes last, so a camera file is written only after the picture has succeeded. The viewer
    // still has the camera the picture was taken from.
    if (options.cameraOut.isEmpty()) return 0;
    if (const auto failure = writeCamera(window, options.cameraOut))
        return fail(
            QStringLiteral("%1: cannot write the camera: %2").arg(options.cameraOut, *failure));
    return 0;
}
