#include "ViewSequence.h"

#include "CameraPath.h"
#include "ExceptionMessage.h"
#include "FrameSequence.h"
#include "PictureFile.h"
#include "QException.h"
#include "RegularFileOpen.h"

#include <QCommandLineParser>

#include <cmath>
#include <cstdio>

namespace {

const QString cameraInName = QStringLiteral("camera-in");
const QString pathName = QStringLiteral("path");
const QString turntableName = QStringLiteral("turntable");
const QString quiltName = QStringLiteral("quilt");
const QString viewConeName = QStringLiteral("view-cone");
const QString quiltNameName = QStringLiteral("quilt-name");

constexpr qint64 kMaxJsonBytes = 64 << 20;

QByteArray readJsonFile(const QString& path) {
    return readSmallRegularFile(path, kMaxJsonBytes, QStringLiteral("a camera file"));
}

} // namespace

void addViewSequenceOptions(QCommandLineParser* parser) {
    parser->addOptions({
        {cameraInName,
         QStringLiteral("Start from the view in CAMERA.json, as --camera-out writes it; --yaw, "
                        "--pitch, --zoom and --pan then change it."),
         QStringLiteral("CAMERA.json")},
        {pathName,
         QStringLiteral("With --render PATTERN: render the camera path in PATH.json at --fps "
                        "frames per second (default 30)."),
         QStringLiteral("PATH.json")},
        {turntableName,
         QStringLiteral("With --render PATTERN: render N frames turning once about the vertical "
                        "axis (PATTERN such as 'frames/%03d.png', or a .mp4, .webm or .mkv "
                        "video made by ffmpeg)."),
         QStringLiteral("N")},
        {quiltName,
         QStringLiteral("With --render OUT.png: a quilt of COLSxROWS views across the view "
                        "cone, each of --size, for a light field display."),
         QStringLiteral("COLSxROWS")},
        {viewConeName, QStringLiteral("The quilt's horizontal view cone, degrees (default 40)."),
         QStringLiteral("DEG")},
        {quiltNameName,
         QStringLiteral("Put the quilt's _qsCOLSxROWSaASPECT before OUT.png's suffix.")},
    });
}

std::optional<QString> readViewSequenceOptions(const QCommandLineParser& parser,
                                               const QString& renderOut,
                                               ViewSequenceOptions* options) {
    if (parser.isSet(cameraInName)) {
        const QString file = parser.value(cameraInName);
        if (const auto failure = failureMessage(
                [&] { options->cameraIn = CameraView::fromJson(readJsonFile(file)); }))
            return QStringLiteral("--camera-in %1: %2").arg(file, *failure);
    }
    if (parser.isSet(pathName)) {
        options->pathFile = parser.value(pathName);
        if (const auto failure = failureMessage([&] {
                options->pathJson = readJsonFile(options->pathFile);
                CameraPath::fromJson(options->pathJson, ViewCamera());
            }))
            return QStringLiteral("--path %1: %2").arg(options->pathFile, *failure);
        for (const char* pose : {"camera-in", "yaw", "pitch", "zoom", "pan"})
            if (parser.isSet(QLatin1String(pose)))
                return QStringLiteral("--path sets the view: it takes no --%1")
                    .arg(QLatin1String(pose));
    }
    if (parser.isSet(turntableName)) {
        bool ok = false;
        options->turntable = parser.value(turntableName).toInt(&ok);
        if (!ok || options->turntable < 1 || options->turntable > 100000)
            return QStringLiteral("--turntable needs a frame count from 1 to 100000, not %1")
                .arg(parser.value(turntableName));
    }
    if (parser.isSet(quiltName)) {
        options->quilt = Quilt::parse(parser.value(quiltName));
        if (!options->quilt)
            return QStringLiteral("--quilt needs COLSxROWS, each from 1 to %1, not %2")
                .arg(Quilt::kMaxTiles)
                .arg(parser.value(quiltName));
    }
    if (parser.isSet(viewConeName)) {
        bool ok = false;
        options->viewCone = parser.value(viewConeName).toDouble(&ok);
        if (!ok || !std::isfinite(options->viewCone) || options->viewCone < 0 ||
            options->viewCone > 360)
            return QStringLiteral("--view-cone needs degrees from 0 to 360, not %1")
                .arg(parser.value(viewConeName));
    }
    options->quiltName = parser.isSet(quiltNameName);
    if ((parser.isSet(viewConeName) || options->quiltName) && !options->quilt)
        return QStringLiteral("--view-cone and --quilt-name go with --quilt");
    if (int(!options->pathFile.isEmpty()) + int(options->turntable > 0) +
            int(options->quilt.has_value()) >
        1)
        return QStringLiteral("--path, --turntable and --quilt go one at a time");
    if (!options->any()) return std::nullopt;
    const QString which = !options->pathFile.isEmpty() ? pathName
                          : options->turntable > 0     ? turntableName
                                                       : quiltName;
    if (renderOut.isEmpty()) return QStringLiteral("--%1 goes with --render").arg(which);
    if (parser.isSet(QStringLiteral("camera-out")))
        return QStringLiteral("--camera-out goes with a single picture, not --%1").arg(which);
    if (!options->quilt) return FrameSequence::problem(renderOut);
    return std::nullopt;
}

namespace {

QImage renderQuilt(const ViewSequenceOptions& options, const OptionsCamera& optionsCamera,
                   const RenderView& render) {
    const Quilt& quilt = *options.quilt;
    QImage picture;
    for (int view = 0; view < quilt.views(); ++view) {
        // The eye moves left, so the object turns the other way.
        ViewCamera camera = optionsCamera(0.0);
        camera.orbit(-quilt.eyeDegrees(view, options.viewCone), 0.0);
        const QImage tile = render(camera);
        if (view == 0) {
            const QSize size = quilt.pictureSize(tile.size());
            if (size.width() > Quilt::kMaxSide || size.height() > Quilt::kMaxSide)
                throw QException(QStringLiteral("a quilt of %1x%2 pixels is larger than %3 a side")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(Quilt::kMaxSide));
            picture = quilt.blank(tile.size());
        }
        quilt.add(&picture, view, tile);
    }
    return picture;
}

void renderSequence(const ViewSequenceOptions& options, const QString& output,
                    double framesPerSecond, const ViewCamera& start,
                    const OptionsCamera& optionsCamera, const RenderView& render) {
    FrameSequence frames(output, framesPerSecond);
    if (options.turntable > 0) {
        for (int k = 0; k < options.turntable; ++k)
            frames.add(render(optionsCamera(360.0 * k / options.turntable)));
    } else {
        // Matrices alone in the path are read for the light field's own scene.
        const CameraPath path = CameraPath::fromJson(options.pathJson, start);
        for (const double time : path.frameTimes(framesPerSecond)) {
            ViewCamera camera = start;
            camera.setPose(path.at(time));
            frames.add(render(camera));
        }
    }
    frames.finish();
}

} // namespace

int renderViewSequence(const ViewSequenceOptions& options, const QString& output,
                       double framesPerSecond, const ViewCamera& start,
                       const OptionsCamera& optionsCamera, const RenderView& render) {
    const auto failure = failureMessage([&] {
        if (!options.quilt) {
            renderSequence(options, output, framesPerSecond, start, optionsCamera, render);
            return;
        }
        const QImage picture = renderQuilt(options, optionsCamera, render);
        const QString name = options.quiltName
                                 ? options.quilt->withSuffix(
                                       output, QSize(picture.width() / options.quilt->columns(),
                                                     picture.height() / options.quilt->rows()))
                                 : output;
        if (const auto failed = failureMessage([&] { savePicture(picture, name); }))
            throw QException(QStringLiteral("%1: cannot write the picture: %2").arg(name, *failed));
    });
    if (!failure) return 0;
    std::fprintf(stderr, "orbicon: %s\n", qPrintable(*failure));
    return 1;
}
