/*
 * Renders a scene from a series of cameras and writes the result as frames or as one quilt
 * picture. renderViewSequence chooses: with a quilt set, the views are tiled into a single image
 * and saved; otherwise renderSequence feeds a turntable or a camera path to a FrameSequence, one
 * frame at a time. Failures below travel as exceptions and end there as a message on stderr and an
 * exit code.
 */
#include "ViewSequence.h"

#include "CameraPath.h"
#include "ExceptionMessage.h"
#include "FrameSequence.h"
#include "PictureFile.h"
#include "QException.h"

#include <cstdio>

namespace {

// Each view starts from a fresh camera, so the orbits do not add up. The first tile decides the
// picture's size, which is checked before the blank picture is made.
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
                    const OptionsCamera& optionsCamera, const RenderView& render,
                    const std::vector<InputFile>& inputs) {
    if (options.turntable > 0) {
        FrameSequence frames(output, framesPerSecond, inputs, options.turntable);
        // Dividing by the count leaves out 360 degrees, which would repeat the first frame when
        // the video loops: 4 frames give 0, 90, 180 and 270.
        for (int k = 0; k < options.turntable; ++k)
            frames.add(render(optionsCamera(360.0 * k / options.turntable)));
        frames.finish();
    } else {
        // Matrices alone in the path are read for the light field's own scene.
        const CameraPath path = CameraPath::fromJson(options.pathJson, start);
        const std::vector<double> times = path.frameTimes(framesPerSecond);
        // The times are worked out first because the sequence needs the total number of frames up
        // front.
        FrameSequence frames(output, framesPerSecond, inputs, long(times.size()));
        for (const double time : times) {
            ViewCamera camera = start;
            camera.setPose(path.at(time));
            frames.add(render(camera));
        }
        frames.finish();
    }
}

} // namespace

// Returns 0 on success and 1 after printing the failure, so the result can serve as the exit code.
int renderViewSequence(const ViewSequenceOptions& options, const QString& output,
                       double framesPerSecond, const ViewCamera& start,
                       const OptionsCamera& optionsCamera, const RenderView& render,
                       const std::vector<InputFile>& inputs) {
    const auto failure = failureMessage([&] {
        if (!options.quilt) {
            renderSequence(options, output, framesPerSecond, start, optionsCamera, render, inputs);
            return;
        }
        const QImage picture = renderQuilt(options, optionsCamera, render);
        // The suffix needs the size of one tile, found by dividing back: 3360 pixels over 8
        // columns give 420.
        const QString name = options.quiltName
                                 ? options.quilt->withSuffix(
                                       output, QSize(picture.width() / options.quilt->columns(),
                                                     picture.height() / options.quilt->rows()))
                                 : output;
        // The inner failureMessage catches the error so that it can be thrown again with the file
        // name in front. The input check comes first, before anything is written under that name.
        if (const auto failed = failureMessage([&] {
                refuseOutputOverInputs(name, inputs);
                savePicture(picture, name);
            }))
            throw QException(QStringLiteral("%1: cannot write the picture: %2").arg(name, *failed));
    });
    if (!failure) return 0;
    std::fprintf(stderr, "orbicon: %s\n", qPrintable(*failure));
    return 1;
}
