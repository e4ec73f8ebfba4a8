// lfkit make: renders a 3D model (or the built-in demo scene) into a light
// field file, and writes a scene document beside it that opens it.
#include "CameraSphere.h"
#include "CaptureBudget.h"
#include "CaptureModel.h"
#include "CaptureOptions.h"
#include "CaptureRecord.h"
#include "DemoScene.h"
#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "LightFieldMaker.h"
#include "PartialCapture.h"
#include "PixelSamples.h"
#include "QException.h"
#include "RayTracer.h"
#include "SceneDocumentWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
constexpr int kMaxLayers = 4; // the viewer composites at most four layers

// The capture record keeps to the ranges of the options it records.
static_assert(CaptureRecord::kMaxSamples == PixelSamples::kMaxPerSide);
static_assert(CaptureRecord::kMaxSubdivisions == CameraSphere::kMaxSubdivisions);
static_assert(CaptureRecord::kMaxRadius == CaptureModel::kMaxRadius);

using CaptureBudget::humanBytes;

// The size of the file `lfkit make` writes, before anything is traced: the
// images and depth planes of every camera in every set, and a share for the
// records around them.
// In double: 2562 cameras of 10000 sets of 8192² pixels pass 2^63 bytes.
double estimatedBytes(const LightFieldMaker& maker, int cameras, int sets) {
    // Takes the sizes from an empty image set, so no ray is needed. If colour and depth come to
    // 262144 bytes, 642 cameras with one set give 642 × (262144 + 96) = 168358080 bytes. The fixed
    // share is counted once per camera, however many sets there are.
    uint64_t colour = 0, depth = 0;
    maker.emptyImageSet(0)->computeImageSizes(&colour, &depth);
    constexpr double kPerCamera = 96; // camera matrix, mesh share, image headers
    return double(cameras) * (double(sets) * double(colour + depth) + kPerCamera);
}

// "FIRST:LAST", camera indices from 0, into the maker's range; the whole
// sphere when the option is not given.
void parseCameraRange(const QCommandLineParser& parser, LightFieldMaker::Settings* settings) {
    // Returning early leaves the camera fields at their defaults; runMake reads a negative
    // lastCamera as the whole sphere.
    if (!parser.isSet("cameras")) return;
    // The limit depends on the subdivisions, so these must be set before this is called. With 0
    // subdivisions there are 12 cameras and the largest range is 0:11.
    const int total = int(CameraSphere(settings->subdivisions).positions().size());
    const QStringList parts = parser.value("cameras").split(QLatin1Char(':'));
    bool okFirst = false, okLast = false;
    // value() gives an empty string for a part that is not there, and toInt rejects that, so "5"
    // fails without an index out of bounds. The check on the number of parts catches "1:2:3",
    // whose first two numbers would pass.
    const int first = parts.value(0).toInt(&okFirst), last = parts.value(1).toInt(&okLast);
    if (parts.size() != 2 || !okFirst || !okLast || first < 0 || first > last || last >= total)
        lfkitFail("--cameras",
                  QStringLiteral("expects FIRST:LAST with 0 <= FIRST <= LAST <= %1 (%2 cameras at "
                                 "%3 subdivisions), not '%4'")
                      .arg(total - 1)
                      .arg(total)
                      .arg(settings->subdivisions)
                      .arg(parser.value("cameras")));
    settings->firstCamera = first;
    settings->lastCamera = last;
}

// How a single model (or the demo scene) was traced, for the scene document: the
// viewer traces it again to show the ground truth of a view. The model's path is
// kept relative to the document when it lies in the document's folder or below.
CaptureRecord captureRecord(const LightFieldMaker::Settings& settings, const QString& xmlPath,
                            const QString& model, double radius, int sets, double turntable,
                            const QString& geometry) {
    // An empty model path marks the demo scene, and the model's path, size and fingerprint then
    // keep their defaults.
    CaptureRecord record;
    record.demo = model.isEmpty();
    if (!record.demo) {
        const QDir folder = QFileInfo(xmlPath).absoluteDir();
        const QString absolute = QFileInfo(model).absoluteFilePath();
        const QString relative = folder.relativeFilePath(absolute);
        // A path that climbs out of the folder starts with "..", and the absolute path is kept
        // instead. For a document in /work, /work/models/a.obj is stored as models/a.obj, but
        // /data/a.obj stays as it is.
        record.model = relative.startsWith(QLatin1String("..")) ? absolute : relative;
        // What the viewer checks before it traces the model again.
        record.modelBytes = QFileInfo(model).size();
        // The caller computes the fingerprint, because by the time the record is made the loaded
        // model has been moved into its tracer.
        record.modelGeometry = geometry;
    }
    record.radius = radius;
    record.background = settings.background;
    record.samples = settings.samples;
    record.sets = sets;
    record.turntable = turntable;
    record.subdivisions = settings.subdivisions;
    record.width = settings.width;
    record.height = settings.height;
    return record;
}

// Works in a fixed order: options are parsed and checked, models loaded and fitted, the size
// compared with the free disk space, the light field traced and written, and then the file beside
// it written. Failures leave by exception, so reaching the end means success. Later steps depend
// on earlier ones, notably the fingerprints, which need the fitted models before the tracers take
// them over.
int runMake(const QStringList& arguments) {
    QCommandLineParser parser;
    const QString description = QStringLiteral(
        "Renders a 3D model (OBJ, PLY, STL, glTF, 3DS and whatever else assimp reads) or the "
        "built-in\n"
        "demo scene into a light field file: cameras on the vertices of a subdivided icosahedron, "
        "one\n"
        "hemisphere image and depth plane per camera. Writes OUT.xml beside OUT.lfs, a scene "
        "document\n"
        "that opens it (single, animation over the image sets, or layered) and, but for layers,\n"
        "records the model and options, from which the viewer traces the ground truth.\n\n"
        "Examples:\n"
        "  lfkit make --demo -o demo.lfs\n"
        "  lfkit make model.obj --size 128 --compression dxt1 -o model.lfs\n"
        "  lfkit make --demo --sets 36 --turntable 10 -o spin.lfs\n"
        "  lfkit make --layers back.obj front.obj -o layers.lfs\n"
        "  lfkit make --demo --cameras 0:320 -o part1.lfs   # then lfkit merge");
    // Options with a default can be read below without asking whether they were given. format,
    // turntable and cameras have none, because leaving them out selects something worked out
    // later: 35 or 39 depending on --layers, 360 divided by the sets, and the whole sphere.
    parser.addOptions({
        {"demo", "Use the built-in demo scene (with --layers: as the first layer; alone with "
                 "--layers: the demo scene in two layers, ball and boxes)."},
        {{"o", "output"}, "The light field file to write (.lfs).", "OUT.lfs"},
        {"subdivisions",
         "Icosahedron subdivisions 0-4: 12, 42, 162, 642 or 2562 cameras (default 3).", "s", "3"},
        {"size", "Image size W or WxH in pixels (default 256).", "W[xH]", "256"},
        {"format",
         "35: RGB, 39: RGBA; both with a depth plane (default 35, with --layers 39). RGBA "
         "holds each pixel's coverage (the share of its rays that hit the model) in alpha, "
         "colour as in RGB (the mean over the rays, background included).",
         "35|39"},
        {"compression", "Colour compression: none, dxt1 or dxt5 (dxt5 needs --format 39).",
         "none|dxt1|dxt5", "none"},
        {"depth", "Depth plane values: byte (8 bits) or float (32 bits) (default byte).",
         "byte|float", "byte"},
        {"sets", "Number of image sets, an animation (default 1).", "N", "1"},
        {"turntable",
         "Set k shows the model turned by k * DEGREES about the vertical axis "
         "(default 360/N; -360 to 360).",
         "DEGREES"},
        {"layers",
         "One image set per model, for a layered scene (at most 4; models are placed together)."},
        {"background", "Background colour, components 0-1 (default 0,0,0,1).", "r,g,b,a",
         "0,0,0,1"},
        {"radius", "Radius the model is scaled to, at most 0.7071 (default 0.6).", "R", "0.6"},
        {"threads", "Worker threads (default: one per core).", "N", "0"},
        {"samples",
         "Rays per pixel side: N x N rays per pixel, colours averaged, as for 'lfkit reference' "
         "(default 2; 1 traces the pixel centre only).",
         "N", "2"},
        {"cameras",
         "Trace only cameras FIRST to LAST (from 0, both included) into a partial light field "
         "with a record beside it (OUT.lfs.json); lfkit merge joins the parts.",
         "FIRST:LAST"},
    });
    // No minimum and no maximum are set here, since how many models are allowed depends on --demo
    // and --layers; the checks below decide that.
    parseCommandLine(parser, arguments, description,
                     {{QStringLiteral("MODEL"),
                       QStringLiteral("The model file; with --layers, one file per layer."),
                       QStringLiteral("MODEL...")}},
                     0, -1);

    const QString output = parser.value("output");
    // An empty value covers both a missing -o and one given as an empty string.
    if (output.isEmpty()) lfkitFail(QString(), QStringLiteral("no output file: give -o OUT.lfs"));
    if (!output.endsWith(QLatin1String(".lfs"), Qt::CaseInsensitive))
        std::fprintf(stderr,
                     "lfkit make: %s: warning: the name does not end in .lfs; the viewer and "
                     "its open dialog know light fields by that suffix\n",
                     qPrintable(output));
    const bool layered = parser.isSet("layers");
    const bool demo = parser.isSet("demo");
    QStringList models = parser.positionalArguments();
    // With --layers the two may be combined, and the demo scene then becomes the first layer.
    if (demo && !layered && !models.isEmpty())
        lfkitFail(
            models.first(),
            QStringLiteral("give either a model or --demo, not both (use --layers for several)"));
    // This also stops --layers without a model or --demo, so at least one model is loaded below,
    // as tracers.front() requires.
    if (!demo && models.isEmpty())
        lfkitFail(QString(), QStringLiteral("no model: give a model file or --demo"));
    if (!layered && models.size() > 1)
        lfkitFail(models[1],
                  QStringLiteral("more than one model; use --layers to make one layer of each"));
    // The scene document or a part's record beside the output are written (or removed) too.
    refuseOutputsOverInputs({output, sceneDocumentPath(output), PartialCapture::recordPath(output)},
                            models);
    // --layers --demo alone: the demo scene split into two layers.
    const bool demoLayers = demo && layered && models.isEmpty();
    // "--layers a.obj b.obj", "--demo --layers a.obj" and "--demo --layers" each count as 2. The
    // limit applies to layers; without them the checks above leave exactly one model.
    const int modelCount = int(models.size()) + (demo ? (demoLayers ? 2 : 1) : 0);
    if (layered && modelCount > kMaxLayers)
        lfkitFail(QString(), QStringLiteral("%1 layers given; the viewer composites at most %2")
                                 .arg(modelCount)
                                 .arg(kMaxLayers));

    LightFieldMaker::Settings settings;
    // Read before parseCameraRange, which derives the number of cameras from it.
    settings.subdivisions =
        integerOption(parser, "subdivisions", 0, CameraSphere::kMaxSubdivisions);
    if (!CaptureOptions::parseSize(parser.value("size"), &settings.width, &settings.height))
        lfkitFail("--size", QStringLiteral("expects W or WxH with each from 1 to 8192, not '%1'")
                                .arg(parser.value("size")));
    // Layers are composited by coverage, so they carry it unless told otherwise.
    settings.format = parser.isSet("format") ? uint32_t(integerOption(parser, "format", 0, 255))
                      : layered              ? 39u
                                             : 35u;
    // The option reader accepts 0 to 255, so a number such as 36 gets this message, which names
    // the two formats, and not one about a range.
    if (settings.format != 35 && settings.format != 39)
        lfkitFail("--format",
                  QStringLiteral("must be 35 (RGB) or 39 (RGBA), not %1").arg(settings.format));
    // Lower case lets DXT1 pass as well. The same text goes into a part's record, so parts made
    // with DXT1 and dxt1 record the same value.
    const QString compression = parser.value("compression").toLower();
    if (compression == "none")
        settings.compression = LightFieldMaker::ColorCompression::None;
    else if (compression == "dxt1")
        settings.compression = LightFieldMaker::ColorCompression::Dxt1;
    else if (compression == "dxt5")
        settings.compression = LightFieldMaker::ColorCompression::Dxt5;
    else
        lfkitFail("--compression",
                  QStringLiteral("must be none, dxt1 or dxt5, not '%1'").arg(compression));
    // Compares the format already settled above, so --layers with dxt5 passes without --format,
    // because layers default to 39.
    if (settings.compression == LightFieldMaker::ColorCompression::Dxt5 && settings.format != 39)
        lfkitFail("--compression",
                  QStringLiteral("dxt5 needs an alpha channel: add --format 39 (or use dxt1)"));
    // Lowered for the same two reasons as the compression: the comparison here and the text in a
    // part's record.
    const QString depth = parser.value("depth").toLower();
    if (depth != "byte" && depth != "float")
        lfkitFail("--depth", QStringLiteral("must be byte or float, not '%1'").arg(depth));
    settings.floatDepth = depth == "float";
    if (!CaptureOptions::parseColor(parser.value("background"), &settings.background))
        lfkitFail("--background",
                  QStringLiteral("expects r,g,b or r,g,b,a with each from 0 to 1, not '%1'")
                      .arg(parser.value("background")));
    // 0 is accepted because it is the option's default, which the help describes as one thread per
    // core.
    settings.threads = integerOption(parser, "threads", 0, 1024);
    settings.samples = integerOption(parser, "samples", 1, PixelSamples::kMaxPerSide);
    // Must follow the subdivisions and come before the maker is built from the settings.
    parseCameraRange(parser, &settings);
    double radius = CaptureModel::kDefaultRadius;
    QString radiusError;
    if (!CaptureOptions::parseRadius(parser.value("radius"), &radius, &radiusError))
        lfkitFail(QString(), radiusError);
    const int sets = integerOption(parser, "sets", 1, CaptureRecord::kMaxSets);
    if (layered && sets > 1)
        lfkitFail("--sets", QStringLiteral("cannot be combined with --layers"));
    // Divides a full turn evenly: 36 sets give steps of 10 degrees, and the last set stands at
    // 350, so an animation that loops does not show the first position twice. With one set the
    // step is 360, but set 0 is turned by 0 times that.
    double turntable = 360.0 / sets;
    if (parser.isSet("turntable"))
        turntable = numberOption(parser, QStringLiteral("turntable"), QStringLiteral("degrees"),
                                 -360.0, 360.0);

    // Load every model first, so a bad file fails before any time is spent.
    std::vector<CaptureModel> loaded;
    // Names are added in the same order as the loaded models, the demo first and then the files as
    // typed. With --layers this is also the order of the image sets, so a name and its set share
    // an index.
    QStringList layerNames;
    if (demoLayers) {
        for (CaptureModel& layer : DemoScene::layers())
            loaded.push_back(std::move(layer));
        layerNames << QStringLiteral("demo-ball") << QStringLiteral("demo-boxes");
    } else if (demo) {
        // The demo comes before the files, which makes it the first layer when --layers adds
        // models to it.
        loaded.push_back(DemoScene::make());
        layerNames << QStringLiteral("demo");
    }
    for (const QString& path : models) {
        try {
            // A QException is turned into a failure that names this model; one of another type
            // passes through unchanged.
            loaded.push_back(CaptureModel::load(path));
        } catch (const QException& e) {
            lfkitFail(path, e.message());
        }
        // Warnings do not stop the command. They are printed for each model as it loads, before a
        // later model can fail.
        for (const QString& warning : loaded.back().warnings)
            std::fprintf(stderr, "lfkit make: %s: %s\n", qPrintable(path), qPrintable(warning));
        layerNames << QFileInfo(path).completeBaseName();
    }
    std::vector<CaptureModel*> fit;
    // The pointers are taken after the last push_back, since growing the vector could move its
    // elements and leave them dangling.
    for (CaptureModel& m : loaded)
        fit.push_back(&m);
    // All models are handed over in one call, as layers have to be placed together and not scaled
    // one by one. The models are changed in place, so the fingerprints below describe the fitted
    // geometry.
    CaptureModel::fitTogether(fit, radius);
    // Built from the settings as they stand, so the options that fill them must have been read by
    // now.
    LightFieldMaker maker(settings);
    PartialCapture part;
    if (maker.partial()) {
        // Every option that changes a pixel, so that merge can refuse parts
        // that were made differently.
        const QJsonArray background = {settings.background[0], settings.background[1],
                                       settings.background[2], settings.background[3]};
        // Filled before the models move into the tracers, because the fingerprint reads their
        // geometry. The names hold just the base name of each file, so two different files called
        // model.obj are told apart by the fingerprint. The camera range is left out: it is what
        // differs between parts that belong together.
        part.options = {{"model", layerNames.join(',')},
                        {"model geometry", PartialCapture::fingerprint(loaded)},
                        {"subdivisions", settings.subdivisions},
                        {"size", QStringLiteral("%1x%2").arg(settings.width).arg(settings.height)},
                        {"format", int(settings.format)},
                        {"compression", compression},
                        {"depth", depth},
                        {"background", background},
                        {"samples", settings.samples},
                        {"radius", radius},
                        {"sets", sets},
                        {"turntable", turntable},
                        {"layers", layered}};
    }

    // A single model's fingerprint goes into the scene document's record.
    const QString geometry =
        !layered && models.size() == 1 ? PartialCapture::fingerprint(loaded) : QString();
    // Each tracer takes its model by move, so the loaded models must not be read after this loop.
    // The tracers are held by pointer and so keep their addresses, which the sources below store.
    std::vector<std::unique_ptr<RayTracer>> tracers;
    for (CaptureModel& m : loaded)
        tracers.push_back(std::make_unique<RayTracer>(std::move(m)));
    std::vector<LightFieldMaker::SetSource> sources;
    // Layers give one set per model, none of them turned. Otherwise a single tracer serves all
    // sets at different angles: --sets 36 yields 0, 10, 20 and so on up to 350 degrees, with the
    // model held in memory once. The sources hold plain pointers, so the tracers must outlive the
    // writing.
    if (layered)
        for (const auto& t : tracers)
            sources.push_back({t.get(), 0.0});
    else
        for (int k = 0; k < sets; ++k)
            sources.push_back({tracers.front().get(), k * turntable});

    // Both ends of the range are included, so 0:320 means 321 cameras. A negative lastCamera means
    // no range was given, and the whole sphere is counted.
    const int cameraCount = settings.lastCamera >= 0
                                ? settings.lastCamera - settings.firstCamera + 1
                                : int(CameraSphere(settings.subdivisions).positions().size());
    // Uses the number of sources and not the sets option, which is 1 for layers although each
    // layer adds an image set.
    const double estimate = estimatedBytes(maker, cameraCount, int(sources.size()));
    std::printf("estimated size of %s: %s (%d cameras, %d image set%s of %dx%d)\n",
                qPrintable(output), qPrintable(humanBytes(estimate)), cameraCount,
                int(sources.size()), sources.size() == 1 ? "" : "s", settings.width,
                settings.height);
    // Output to a pipe or file is buffered, so without the flush the estimate might not appear
    // until the tracing is over.
    std::fflush(stdout);
    // Nothing is traced for a light field that the disk cannot hold.
    if (const auto tooLarge =
            CaptureBudget::problem(estimate, CaptureBudget::freeDiskBytes(output),
                                   QDir::toNativeSeparators(QFileInfo(output).absolutePath())))
        lfkitFail(output, *tooLarge);

    // Tests stderr, where the progress goes, so it still shows when stdout is redirected. In a log
    // the rewritten line would pile up, so nothing is printed there.
    const bool terminal = isatty(fileno(stderr));
    auto progress = [&](const LightFieldMaker::Progress& p) {
        if (!terminal) return;
        // The carriage return starts again at the left edge of the same line, and the trailing
        // spaces cover what a longer earlier text left behind.
        std::fprintf(stderr, "\rcameras %d/%d  %.1f Mrays/s  %s left   ", p.camerasDone,
                     p.camerasTotal, p.raysPerSecond() / 1e6,
                     qPrintable(TerminalProgress::clock(p.secondsLeft())));
        std::fflush(stderr);
    };
    // Each camera is written as soon as it is traced, into a temporary file
    // that replaces the output only once all is written.
    writeOutputFile(output, [&](QIODevice& file) { maker.write(sources, file, progress); });
    // Leaves the progress line, which has no line break of its own, before more text is printed.
    if (terminal) std::fputs("\n", stderr);

    // A part gets its record; the scene document is for the merged whole.
    QString besides;
    // Runs after the light field is in place, so a failed trace leaves no new record or scene
    // document describing a file that was not written.
    if (maker.partial()) {
        part.firstCamera = settings.firstCamera;
        part.lastCamera = settings.lastCamera;
        // The count for the whole sphere, not for this part: a part with cameras 0 to 320 at 3
        // subdivisions records 642.
        part.totalCameras = int(CameraSphere(settings.subdivisions).positions().size());
        // Read from the finished file, so it is the real size and not the estimate.
        part.fileBytes = QFileInfo(output).size();
        part.imageSets = int(sources.size());
        part.layered = layered;
        part.layerNames = layerNames;
        part.write(output);
        besides = QStringLiteral("cameras %1 to %2 of %3; record %4")
                      .arg(part.firstCamera)
                      .arg(part.lastCamera)
                      .arg(part.totalCameras)
                      .arg(PartialCapture::recordPath(output));
    } else {
        QFile::remove(PartialCapture::recordPath(output)); // a part's record would be stale
        // The path is also needed for the capture record, which stores the model's path relative
        // to this document's folder.
        const QString xmlPath = sceneDocumentPath(output);
        // Layers are traced from several models together: no one model to trace again.
        const CaptureRecord capture = captureRecord(settings, xmlPath, models.value(0), radius,
                                                    int(sources.size()), turntable, geometry);
        // For layers a null pointer is passed in place of the record, which was built from the
        // first model alone. For the demo scene the model path is empty, and captureRecord marks
        // it as the demo.
        writeSceneDocument(xmlPath, output, int(sources.size()), layered, layerNames,
                           layered ? nullptr : &capture);
        besides = QStringLiteral("scene document ") + xmlPath;
    }

    // The figures describe the run that has just ended, so they are read after the writing.
    const LightFieldMaker::Statistics& stats = maker.statistics();
    // Shows the size found on disk, which may differ from the estimate printed earlier. The rate
    // is given as 0 when no time was measured, to avoid dividing by zero.
    std::printf(
        "wrote %s (%s): %d cameras, %d image set%s of %dx%d, traced in %.1f s (%.1f Mrays/s); "
        "%s\n",
        qPrintable(output), qPrintable(humanBytes(QFileInfo(output).size())), cameraCount,
        int(sources.size()), sources.size() == 1 ? "" : "s", settings.width, settings.height,
        stats.wallSeconds, stats.wallSeconds > 0 ? stats.rays / stats.wallSeconds / 1e6 : 0.0,
        qPrintable(besides));
    return 0;
}
} // namespace

// Registers the command while statics are initialised, before main() looks it up. The macro pastes
// the function's name into a variable name, so it has to be a plain identifier. No hook to run
// before the application object is given, so that member stays null.
LFKIT_COMMAND("make", "render a 3D model or the demo scene into a light field", runMake);
