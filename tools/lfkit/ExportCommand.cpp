// lfkit export LF.lfs --format nerf|colmap|ply -o DIR: the light field's cameras
// as a dataset that NeRF, Gaussian-splatting and COLMAP tools read.
#include "LfkitCommand.h"
#include "LfkitFiles.h"

#include "ColmapExport.h"
#include "ExceptionMessage.h"
#include "ExportFolder.h"
#include "NerfExport.h"
#include "NumberText.h"
#include "PointCloudExport.h"
#include "PointFusion.h"
#include "QException.h"
#include "WebExportCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {

// The loop is also the test: it runs only for exactly three parts and returns from inside on the
// third good value, so a wrong count or a bad number leads to the failure below. "1,2,3" gives {1,
// 2, 3}; "1,2" never enters the loop. Empty parts are kept so that "1,,2,3" counts as four and is
// refused instead of passing as 1,2,3.
std::array<double, 3> centerOption(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    std::array<double, 3> center{0, 0, 0};
    for (int k = 0; k < 3 && parts.size() == 3; ++k) {
        // Spaces around a number are dropped, so a quoted "1, 2, 3" is accepted too. The first
        // part without a value ends the loop, and no half-filled centre gets out.
        const auto value = NumberText::finite(parts[k].trimmed(), -1e12, 1e12);
        if (!value) break;
        center[size_t(k)] = *value;
        if (k == 2) return center;
    }
    lfkitFail(QStringLiteral("--center"),
              QStringLiteral("expects three finite numbers X,Y,Z, not '%1'").arg(text));
}

// Works from cheap to costly: options first, then the target folder, then the light field, then
// the export itself. Each step ends the command through lfkitFail when it can't go on, so the
// later steps may rely on checked values.
int runExport(const QStringList& arguments) {
    // The web format has options of its own.
    if (asksForWebFormat(arguments)) return runWebExport(arguments);
    QCommandLineParser parser;
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("nerf, colmap, ply or web (required; web has its own --help)."),
        QStringLiteral("F"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Folder to write (new, or empty)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption set(QStringLiteral("set"),
                                 QStringLiteral("Image set to export (default 0)."),
                                 QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption scale(
        QStringLiteral("scale"),
        QStringLiteral("Output units per light field unit (cameras at radius 1; default 1)."),
        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption center(
        QStringLiteral("center"),
        QStringLiteral("Where the light field's origin goes in the output (default 0,0,0)."),
        QStringLiteral("X,Y,Z"), QStringLiteral("0,0,0"));
    const QCommandLineOption depth(
        QStringLiteral("depth"),
        QStringLiteral("nerf: depth files png (16-bit, value × integer_depth_scale), exr "
                       "(32-bit float) or none (default png)."),
        QStringLiteral("png|exr|none"), QStringLiteral("png"));
    const QCommandLineOption depthKind(
        QStringLiteral("depth-kind"),
        QStringLiteral("nerf: depth as z (along the optical axis) or range (along the ray) "
                       "(default z)."),
        QStringLiteral("z|range"), QStringLiteral("z"));
    const QCommandLineOption alpha(QStringLiteral("alpha"),
                                   QStringLiteral("nerf: colour with alpha 0 on background."));
    const QCommandLineOption holdout(
        QStringLiteral("holdout"),
        QStringLiteral("nerf: every K-th camera (0, K, 2K, …) into the test split."),
        QStringLiteral("K"), QStringLiteral("0"));
    const QCommandLineOption testPoses(
        QStringLiteral("test-poses"),
        QStringLiteral("nerf: N test views at evenly spread novel poses, traced from the model "
                       "(light fields made by lfkit make)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption noExtension(
        QStringLiteral("no-extension"),
        QStringLiteral("nerf: file_path without \".png\", as the Blender synthetic scenes (and "
                       "the trainers that add it) have it."));
    // The default 0 stands for "not given", because the real default depends on the format. For
    // ply it is replaced after parsing; for colmap the 0 is passed on in the settings.
    const QCommandLineOption points(
        QStringLiteral("points"),
        QStringLiteral("colmap, ply: at most N points (defaults 50000 and 1000000)."),
        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({format, output, set, scale, center, depth, depthKind, alpha, holdout,
                       testPoses, noExtension, points});
    parseCommandLine(
        parser, arguments,
        QStringLiteral(
            "Writes the cameras of a light field as a dataset for other tools. Each camera's "
            "image is a pinhole picture (90° wide, focal length half the width, looking at the "
            "origin), top row first.\n"
            "  nerf:   transforms.json (OpenGL axes, camera to world), images/, depth/\n"
            "  colmap: sparse/0/{cameras,images,points3D}.txt (OpenCV axes), images/\n"
            "  ply:    points.ply, the depth maps fused into one coloured point cloud\n"
            "Positions and depths are in the light field's units (cameras at radius 1) times "
            "--scale, about --center; background has no depth (0) and alpha 0 with --alpha. "
            "The folder appears only when complete."),
        {LfkitPositional(QStringLiteral("LF.lfs"), QStringLiteral("The light field."))}, 1);
    const QString input = parser.positionalArguments().at(0);
    // Lower case makes "NERF" and "nerf" the same. The option has no default, so leaving it out
    // gives an empty string, which gets a message of its own.
    const QString kind = parser.value(format).toLower();
    if (kind != QLatin1String("nerf") && kind != QLatin1String("colmap") &&
        kind != QLatin1String("ply"))
        lfkitFail(QStringLiteral("--format"),
                  kind.isEmpty()
                      ? QStringLiteral("missing: nerf, colmap or ply")
                      : QStringLiteral("must be nerf, colmap or ply, not '%1'").arg(kind));
    // With no default either, a missing -o and an empty one look alike here, and both are refused
    // before the light field is read.
    const QString folderPath = parser.value(output);
    if (folderPath.isEmpty()) lfkitFail(input, QStringLiteral("missing -o DIR"));

    // One settings object serves the three formats. Its options are checked whatever the format
    // is, so a misspelt --depth stops a ply export too, although the help lists that option under
    // nerf.
    ExportSettings settings;
    settings.lightFieldPath = input;
    // This only bounds the number, from 0 to 1073741824, which fits an int. Whether the light
    // field has such a set can't be known yet, as the file is read further down.
    settings.set = integerOption(parser, QStringLiteral("set"), 0, 1 << 30);
    // The lower limit keeps out zero and negative scales, which would collapse the cameras into
    // one point or mirror them.
    settings.scale =
        numberOption(parser, QStringLiteral("scale"), QStringLiteral("a scale"), 1e-9, 1e9);
    settings.center = centerOption(parser.value(center));
    const QString depthText = parser.value(depth).toLower();
    if (depthText == QLatin1String("png"))
        settings.depthFile = ExportSettings::DepthFile::Png16;
    else if (depthText == QLatin1String("exr"))
        settings.depthFile = ExportSettings::DepthFile::Exr;
    else if (depthText == QLatin1String("none"))
        settings.depthFile = ExportSettings::DepthFile::None;
    else
        lfkitFail(QStringLiteral("--depth"),
                  QStringLiteral("must be png, exr or none, not '%1'").arg(depthText));
    const QString kindText = parser.value(depthKind).toLower();
    if (kindText != QLatin1String("z") && kindText != QLatin1String("range"))
        lfkitFail(QStringLiteral("--depth-kind"),
                  QStringLiteral("must be z or range, not '%1'").arg(kindText));
    // Only "z" and "range" get past the check above, so whatever isn't z must be range. A third
    // kind would need both places changed.
    settings.depthKind = kindText == QLatin1String("z") ? ExportSettings::DepthKind::Z
                                                        : ExportSettings::DepthKind::Range;
    settings.alpha = parser.isSet(alpha);
    settings.holdout = integerOption(parser, QStringLiteral("holdout"), 0, 1 << 30);
    settings.testPoses = integerOption(parser, QStringLiteral("test-poses"), 0, 100000);
    // The option is phrased as a refusal and the setting as a permission, hence the negation:
    // without --no-extension the names keep their ".png".
    settings.fileExtensions = !parser.isSet(noExtension);
    settings.points = integerOption(parser, QStringLiteral("points"), 0, 1 << 30);
    // An explicit --points 0 can't be told from a missing one, so it also means a million points
    // here. The fusion below gets the result as its limit.
    if (kind == QLatin1String("ply") && settings.points == 0) settings.points = 1000000;

    // Comes before the folder object is made, so that a target clashing with the light field is
    // refused while nothing has been set up for writing.
    refuseOutputsOverInputs({folderPath}, {input});
    // The constructor can throw, so it runs inside failureMessage, while the pointer outside keeps
    // the folder alive for the export and the commit. Doing this before the light field is read
    // reports an unusable folder without waiting for a long load. The message names the folder,
    // not the input.
    std::unique_ptr<ExportFolder> folder;
    if (const auto failure =
            failureMessage([&] { folder = std::make_unique<ExportFolder>(folderPath); }))
        lfkitFail(folderPath, *failure);
    const auto lightField = readLightFieldFile(input, true);

    // The progress callback holds these two by reference, so they must stay in scope for as long
    // as the exporters may call it.
    std::unique_ptr<TerminalProgress> bar;
    QString stage;
    settings.progress = [&](const QString& what, int64_t done, int64_t total) {
        // A bar belongs to one stage, and a new name starts a new one. Calls for stages A, A, B
        // therefore make two bars, the first of which shows two updates.
        if (what != stage) {
            bar = std::make_unique<TerminalProgress>(QStringLiteral("%1").arg(what));
            stage = what;
        }
        bar->update(done, total);
    };
    QString summary;
    // Writing and committing share one failureMessage. An exception at any point skips the rest,
    // so a failed export never reaches commit() or the summary line.
    if (const auto failure = failureMessage([&] {
            if (kind == QLatin1String("nerf")) {
                const int frames = NerfExport::write(*lightField, settings, *folder);
                summary = QStringLiteral("%1 frames").arg(frames);
            } else if (kind == QLatin1String("colmap")) {
                const ColmapExport::Summary s = ColmapExport::write(*lightField, settings, *folder);
                summary = QStringLiteral("%1 images, %2 points, %3 observations")
                              .arg(s.images)
                              .arg(s.points)
                              .arg(s.observations);
            } else {
                const FusedCloud cloud = PointFusion::fuse(*lightField, settings, settings.points);
                const QByteArray bytes = PointCloudExport::ply(cloud, settings);
                // The whole cloud is formatted in memory and written in one call, so comparing the
                // byte counts finds a short write. The flush matters as well: QFile buffers, and a
                // full disk may show only when the buffer goes out. The file closes at the end of
                // this branch, before the commit.
                QFile file(folder->filePath(QStringLiteral("points.ply")));
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
                    !file.flush())
                    throw QException(QStringLiteral("cannot write points.ply"));
                // The voxel size is multiplied by the scale so that it is in the same units as the
                // exported points: 0.002 at scale 10 is shown as 0.02.
                summary = QStringLiteral("%1 points from %2 depth texels, voxel %3")
                              .arg(cloud.points.size())
                              .arg(cloud.samples)
                              .arg(cloud.voxelSize * settings.scale, 0, 'g', 3);
            }
            // The last bar is taken down before the commit, so it is gone when the summary is
            // printed.
            bar.reset();
            // Must stay the last step. The help promises a folder that appears only when complete,
            // so anything written after this would break that promise.
            folder->commit();
        }))
        lfkitFail(input, *failure);
    std::printf("%s: %s\n", qPrintable(QDir::toNativeSeparators(folder->path())),
                qPrintable(summary));
    return 0;
}

} // namespace

// Stands in this file because runExport is in the unnamed namespace and can't be named from
// another one.
LFKIT_COMMAND("export", "the cameras as a NeRF, COLMAP or point cloud dataset, or a web page",
              runExport);
