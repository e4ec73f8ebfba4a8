/*
 * Traces the model from the camera of an already rendered view, compares the two and writes the
 * view, the reference and the heat map. All the work that can fail in memory comes first and
 * saving comes last, so a scene that cannot be loaded or traced leaves no picture behind. Errors
 * end in one line on stderr and exit code 1; the figures go to stdout.
 */
#include "GroundTruthComparison.h"

#include "ExceptionMessage.h"
#include "GroundTruthView.h"
#include "ImageCompare.h"
#include "PictureFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {
int fail(const QString& what) {
    std::fprintf(stderr, "orbicon: %s\n", qPrintable(what));
    return 1;
}
} // namespace

// "out/a.b.png" with kind "heat" becomes "out/a.b-heat.png", and "out/shot" without a suffix
// becomes "out/shot-heat".
QString comparisonPicturePath(const QString& out, const QString& kind) {
    const QFileInfo info(out);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString name =
        base + QLatin1Char('-') + kind + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // QFileInfo reports "." as the folder of a bare name. Such a name stays bare, while
    // "./shot.png" keeps its "./", so the printed paths look like the one given.
    return info.path() == QLatin1String(".") && !out.startsWith(QLatin1String("./"))
               ? name
               : QDir(info.path()).filePath(name);
}

int writeGroundTruthComparison(const GroundTruthView& truthView, const CameraView& camera,
                               const QString& file, const QImage& view, const QString& out) {
    const GroundTruthView* truth = &truthView;
    if (!truth->source())
        return fail(QStringLiteral("%1: --compare: no capture record to trace the ground truth "
                                   "from (lfkit make writes one in the scene document beside "
                                   "the light field)")
                        .arg(file));
    const CaptureSource& source = *truth->source();
    QImage reference, heat;
    ImageComparison comparison;
    if (const auto failure = failureMessage([&] {
            const auto scene = source.loadScene();
            // The same camera and image set as the view's: the comparison goes pixel by pixel and
            // means nothing for two different poses.
            reference = source.trace(*scene, camera, truth->imageSetShown());
            comparison = ImageCompare::compare(view, reference, source.background());
            heat = ImageCompare::heatMap(comparison.difference);
        }))
        return fail(QStringLiteral("%1: --compare: %2").arg(file, *failure));

    const QString referencePath = comparisonPicturePath(out, QStringLiteral("reference"));
    const QString heatPath = comparisonPicturePath(out, QStringLiteral("heat"));
    // The entries only refer to the images and paths above. They are saved in this order and the
    // first failure ends the run, leaving those already written in place.
    const struct {
        const QImage& picture;
        const QString& path;
    } pictures[] = {{view, out}, {reference, referencePath}, {heat, heatPath}};
    for (const auto& p : pictures)
        if (const auto failure = failureMessage([&] { savePicture(p.picture, p.path); }))
            return fail(QStringLiteral("%1: cannot write the picture: %2").arg(p.path, *failure));
    // Reached only when all three pictures are on the disk, so a printed path names a file that
    // was written.
    std::printf("view %s\nreference %s\nheat map %s\n%s\n", qPrintable(out),
                qPrintable(referencePath), qPrintable(heatPath),
                qPrintable(GroundTruthView::figures(comparison)));
    return 0;
}
