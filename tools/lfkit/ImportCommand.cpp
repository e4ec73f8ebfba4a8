// lfkit import: posed pictures with depth from the NeRF family (transforms.json)
// or COLMAP (a text model and depth maps) into a light field.
#include "CaptureOptions.h"
#include "ColmapModelReader.h"
#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "LightFieldImport.h"
#include "NerfDatasetReader.h"
#include "PartialCapture.h"
#include "ProgressDevice.h"
#include "QException.h"
#include "SceneDocumentWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

// Three finite numbers "X,Y,Z".
std::array<double, 3> parseTriple(const QCommandLineParser& parser, const char* name) {
    // Empty parts are kept by default, so "1,,3" still has three parts and fails at the empty one,
    // which is no number.
    const QStringList parts = parser.value(name).split(QLatin1Char(','));
    std::array<double, 3> v{};
    // The flag starts as the test of the count and is also the loop's condition. With two parts
    // the loop never runs, so parts[k] can't go past the end, and the first bad number stops it.
    bool all = parts.size() == 3;
    for (int k = 0; all && k < 3; ++k) {
        bool ok = false;
        v[size_t(k)] = parts[k].trimmed().toDouble(&ok);
        all = ok && std::isfinite(v[size_t(k)]);
    }
    if (!all)
        lfkitFail(
            QStringLiteral("--%1").arg(QLatin1String(name)),
            QStringLiteral("expects X,Y,Z (finite numbers), not '%1'").arg(parser.value(name)));
    return v;
}

// The first of `candidates` that is a folder, or the first one.
QString firstFolder(const QStringList& candidates) {
    // The order of the list is the order of preference. When none is a folder the first is
    // returned all the same, so the caller goes on with the preferred place; an empty list gives
    // an empty string.
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir()) return c;
    return candidates.value(0);
}

// Runs in a fixed order: options, dataset, a check of the outputs against everything the dataset
// reads, resampling, then the light field and its scene document. Nothing is written before the
// resampling has succeeded.
int runImport(const QStringList& arguments) {
    QCommandLineParser parser;
    const QString description = QStringLiteral(
        "Makes a light field of posed pictures with depth: a NeRF-style transforms.json (with\n"
        "depth_file_path per frame) or a COLMAP text model (cameras.txt with PINHOLE or\n"
        "SIMPLE_PINHOLE cameras, images.txt) with a folder of depth maps. The camera centres are\n"
        "fitted with a sphere, which becomes the unit sphere; each picture is resampled into its\n"
        "camera's hemisphere image; the camera mesh is the spherical Delaunay triangulation of\n"
        "their directions, leaving out triangles over uncovered caps, at coarser levels of\n"
        "farthest-point subsets. Depth maps: 16-bit PNG (times integer_depth_scale), EXR, .npy\n"
        "(float32/float64) or COLMAP's .bin; 0 or NaN is no depth. Writes OUT.xml beside "
        "OUT.lfs.\n\n"
        "Examples:\n"
        "  lfkit import transforms.json -o scene.lfs\n"
        "  lfkit import transforms.json --depth-kind range --size 256 -o scene.lfs\n"
        "  lfkit import sparse/0 --images images --depth-maps stereo/depth_maps -o scene.lfs");
    parser.addOptions({
        {{"o", "output"}, "The light field file to write (.lfs).", "OUT.lfs"},
        {"size",
         "Image size of the light field's cameras (default: twice the pictures' focal "
         "length, 64 to 512).",
         "N"},
        {"depth-kind",
         "What the depth maps hold: z (along the optical axis, as nerfstudio and COLMAP have it; "
         "the default) or range (distance along the pixel's ray).",
         "z|range", "z"},
        {"depth-scale",
         "Units of one step of a 16-bit PNG depth map where transforms.json gives no "
         "integer_depth_scale (default 0.001: millimetres in metres).",
         "S", "0.001"},
        {"depth", "Depth plane values: byte (8 bits) or float (32 bits) (default byte).",
         "byte|float", "byte"},
        {"center",
         "Centre of the cameras' sphere, in the dataset's units (default: the one an Orbicon "
         "export recorded under \"orbicon\", else fitted).",
         "X,Y,Z"},
        {"radius", "Radius of the cameras' sphere (default: as the centre).", "R"},
        {"max-spread",
         "Largest share of the radius by which a camera's distance from the centre may differ "
         "from it (default 0.1).",
         "SHARE", "0.1"},
        {"background", "Background colour, components 0-1 (default 0,0,0).", "r,g,b", "0,0,0"},
        {"images",
         "COLMAP: the folder of the pictures (default: MODEL/images, MODEL/../images, "
         "MODEL/../../images).",
         "DIR"},
        {"depth-maps",
         "COLMAP: the folder of the depth maps (default: MODEL/depth, "
         "MODEL/../stereo/depth_maps, MODEL/../../stereo/depth_maps).",
         "DIR"},
        {"threads", "Worker threads (default: one per core).", "N", "0"},
    });
    parseCommandLine(parser, arguments, description,
                     {{QStringLiteral("INPUT"),
                       QStringLiteral("transforms.json, or a COLMAP model folder (cameras.txt, "
                                      "images.txt).")}},
                     1);
    const QString input = parser.positionalArguments().value(0);
    const QString output = parser.value("output");
    if (output.isEmpty()) lfkitFail(QString(), QStringLiteral("no output file: give -o OUT.lfs"));

    LightFieldImport::Settings settings;
    // Set only when given. Otherwise the settings keep their own default and the import chooses
    // the size, which comes back in the report.
    if (parser.isSet("size")) settings.size = integerOption(parser, "size", 4, 4096);
    const QString kind = parser.value("depth-kind").toLower();
    if (kind != "z" && kind != "range")
        lfkitFail("--depth-kind", QStringLiteral("must be z or range, not '%1'").arg(kind));
    // The check above leaves just two values, so anything but z is range.
    settings.depthKind = kind == "z" ? DepthKind::Z : DepthKind::Range;
    const QString depth = parser.value("depth").toLower();
    if (depth != "byte" && depth != "float")
        lfkitFail("--depth", QStringLiteral("must be byte or float, not '%1'").arg(depth));
    settings.floatDepth = depth == "float";
    // Kept out of the settings because the dataset readers need it, not the resampling. It applies
    // to 16-bit PNG maps whose dataset names no scale of its own.
    const double depthScale =
        numberOption(parser, QStringLiteral("depth-scale"), QStringLiteral("a scale"), 1e-12, 1e12);
    // Centre and radius are independent, and each stays unset unless given. That is how the import
    // can tell a user's value from one it has to take from the dataset or fit.
    if (parser.isSet("center")) settings.center = parseTriple(parser, "center");
    if (parser.isSet("radius"))
        settings.radius =
            numberOption(parser, QStringLiteral("radius"), QStringLiteral("a radius"), 1e-12, 1e12);
    settings.maxDeviation =
        numberOption(parser, QStringLiteral("max-spread"), QStringLiteral("a share"), 0.0, 1.0);
    // The parser of colours fills four components, while the import takes three, so the fourth is
    // dropped after parsing.
    std::array<float, 4> background{0, 0, 0, 1};
    if (!CaptureOptions::parseColor(parser.value("background"), &background))
        lfkitFail("--background", QStringLiteral("expects r,g,b with each from 0 to 1, not '%1'")
                                      .arg(parser.value("background")));
    settings.background = {background[0], background[1], background[2]};
    settings.threads = integerOption(parser, "threads", 0, 1024);

    // Read the dataset: every key, matrix and picture header, before any work.
    PosedDataset dataset;
    // Collects each path the import reads, for the check that no output falls on one of them. It
    // starts with the dataset and gains the pictures and depth maps once they are known.
    QStringList inputs{input};
    try {
        // The kind of dataset follows from the path alone: a folder is read as a COLMAP model, a
        // file as a transforms.json.
        if (QFileInfo(input).isDir()) {
            const QDir model(input);
            // A folder given by the user is taken as it is, without trying others. For a model in
            // sparse/0 the defaults are sparse/0/images, then sparse/images, then the images
            // folder beside sparse.
            const QString images =
                parser.isSet("images")
                    ? parser.value("images")
                    : firstFolder({model.filePath("images"), model.filePath("../images"),
                                   model.filePath("../../images")});
            // The same search for depth maps. With sparse/0 the last candidate is
            // stereo/depth_maps beside sparse.
            const QString depths =
                parser.isSet("depth-maps")
                    ? parser.value("depth-maps")
                    : firstFolder({model.filePath("depth"), model.filePath("../depth"),
                                   model.filePath("../stereo/depth_maps"),
                                   model.filePath("../../stereo/depth_maps")});
            dataset = readColmapModel(input, images, depths, depthScale);
        } else {
            // Tested here so that a mistyped path is reported by name as missing, before the
            // reader tries to parse it.
            if (!QFileInfo(input).exists()) lfkitFail(input, QStringLiteral("no such file"));
            dataset = readNerfDataset(input, depthScale);
        }
    } catch (const QException& e) {
        lfkitFail(QString(), e.message());
    }
    // Two paths per frame, so 100 frames make 201 inputs together with the dataset itself.
    for (const PosedFrame& f : dataset.frames)
        inputs << f.imagePath << f.depthPath;
    // The capture record is listed although this command doesn't write it: it is deleted further
    // down, which would be just as bad for an input.
    refuseOutputsOverInputs({output, sceneDocumentPath(output), PartialCapture::recordPath(output)},
                            inputs);

    // The test is on stderr, while the result line goes to stdout. Redirecting stdout thus leaves
    // the progress bar's setting as it was.
    const bool terminal = isatty(fileno(stderr));
    TerminalProgress bar(QStringLiteral("resampling"), terminal);
    LightFieldImport::Report report;
    std::unique_ptr<LightField> field;
    try {
        // The report is filled during the run and read only after it has succeeded. The bar must
        // outlive this call, as the callback refers to it.
        field = LightFieldImport::run(dataset, settings, &report,
                                      [&](int done, int total) { bar.update(done, total); });
    } catch (const QException& e) {
        // The bar is ended on this path too, so that the error text doesn't land on its line.
        bar.finish();
        lfkitFail(QString(), e.message());
    }
    bar.finish();
    // Warnings don't stop the import; the light field is still written. They go to stderr, which
    // keeps them out of the result on stdout.
    for (const QString& warning : report.warnings)
        std::fprintf(stderr, "lfkit import: warning: %s\n", qPrintable(warning));

    writeLightFieldFile(*field, output);
    // The return value is ignored on purpose of the usual case: with no record there, remove()
    // just returns false.
    QFile::remove(PartialCapture::recordPath(output)); // a part's record would be stale
    // The document beside it opens it, with no capture record: there is no model to trace.
    const QString xmlPath = sceneDocumentPath(output);
    // The name is the file's without its last suffix only, so "scene.v2.lfs" is called "scene.v2".
    writeSceneDocument(xmlPath, output, 1, false, {QFileInfo(output).completeBaseName()});

    // One count per level in the report's order, joined by slashes below: levels of 320 and 80
    // triangles print as 320/80.
    QStringList triangles;
    for (int t : report.levelTriangles)
        triangles << QString::number(t);
    const auto& c = report.counts;
    // The four outcomes add up to the pixels that count as the hemisphere. With 600 object, 250
    // outside, 100 without depth and 50 beyond the sphere the total is 1000, and 25.0% is printed
    // as outside. A total of 0 prints 0.0 instead of dividing by it.
    const double disc = double(c.object + c.outside + c.noDepth + c.beyondSphere);
    // Size and sphere come from the report, not from the settings, because the import may have
    // chosen them itself.
    std::printf(
        "wrote %s: %zu cameras of %dx%d from %s, sphere centre (%g, %g, %g) radius %g%s, "
        "%d levels (%s triangles), %.1f%% of the hemisphere pixels outside the pictures, "
        "%.2f s; scene document %s\n",
        qPrintable(output), dataset.frames.size(), report.size, report.size, qPrintable(input),
        report.sphere.center[0], report.sphere.center[1], report.sphere.center[2],
        report.sphere.radius, report.recordedSphere ? " (as the export recorded it)" : "",
        report.levels, qPrintable(triangles.join(QLatin1Char('/'))),
        disc > 0 ? 100.0 * double(c.outside) / disc : 0.0, report.seconds, qPrintable(xmlPath));
    return 0;
}

} // namespace

LFKIT_COMMAND("import", "make a light field of a NeRF or COLMAP dataset with depth", runImport);
