// lfkit eval: a light field rendered at held-out views (the test frames of a
// NeRF-style poses file, or evenly spread novel poses) and measured against
// their ground truth, as view-synthesis papers report it: PSNR over all pixels
// and over the object, SSIM and silhouette agreement per view and their mean.
#include "CaptureOptions.h"
#include "GroundTruthSource.h"
#include "HeldOutViews.h"
#include "ImageCompare.h"
#include "LevelOfDetail.h"
#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "LightFieldFileCheck.h"
#include "OffscreenGLContext.h"
#include "OffscreenLightFieldView.h"
#include "PinholeCamera.h"
#include "QException.h"
#include "QGLApplication.h"
#include "RegularFileOpen.h"
#include "ViewEvaluation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Form for the printed table, with two decimals. The CSV goes through csvNumber with more decimals
// and the JSON through jsonNumber, which differ in how they treat infinity or precision.
QString decibels(double value) {
    return std::isinf(value) ? QStringLiteral("inf") : QString::number(value, 'f', 2);
}

// JSON has no infinity: a PSNR of equal pictures is written as null.
QJsonValue jsonNumber(double value) {
    // The test is isfinite, so a NaN becomes null as well, not just an infinity.
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// Infinity is written as the word "inf" here, where the JSON has null; a reader of both files has
// to expect both forms.
QString csvNumber(double value, int decimals) {
    return std::isinf(value) ? QStringLiteral("inf") : QString::number(value, 'f', decimals);
}

// Writes a colour in the r,g,b form that --background takes. Six significant digits bring the same
// step back: 128 / 255 is written 0.501961, and 0.501961 * 255 rounds to 128 again.
QString colourText(QRgb c) {
    const auto part = [](int v) { return QString::number(v / 255.0, 'g', 6); };
    return QStringLiteral("%1,%2,%3").arg(part(qRed(c)), part(qGreen(c)), part(qBlue(c)));
}

// An empty result means the option was not given, which is different from naming the light field's
// own colour: runEval reports and treats the pictures as composited whenever a value is present.
std::optional<QRgb> backgroundOption(const QCommandLineParser& parser) {
    if (!parser.isSet("background")) return std::nullopt;
    const QString text = parser.value("background");
    if (text == QLatin1String("white")) return qRgb(255, 255, 255);
    if (text == QLatin1String("black")) return qRgb(0, 0, 0);
    std::array<float, 4> c;
    if (!CaptureOptions::parseColor(text, &c))
        lfkitFail("--background",
                  QStringLiteral("expects white, black or r,g,b with each from 0 to 1, not '%1'")
                      .arg(text));
    // Rounds half away from zero, so 0.5 becomes step 128. The fourth array element is not used.
    return qRgb(int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)),
                int(std::lround(c[2] * 255)));
}

// One line of the results, for a view or for the mean. In the mean the level stays 0 and has no
// meaning, which is why the writers below take a perView flag. referenceMs reaches only the
// closing summary line, not the JSON or CSV.
struct Row {
    QString name;
    int level = 0;
    ViewFigures figures;
    double renderMs = 0, referenceMs = 0, totalMs = 0;
};

// The figures' mean over the views (PSNR in dB, as published tables average it).
Row meanOf(const std::vector<Row>& rows) {
    // Sums all rows, then divides by their number. rows must not be empty: n would be 0 and the
    // divisions would yield NaN.
    Row mean;
    mean.name = QStringLiteral("mean");
    // The sums need zeros to start from, so they are set here explicitly instead of relying on the
    // defaults of ViewFigures.
    mean.figures = ViewFigures{0, 0, 0, 0, 0};
    for (const Row& r : rows) {
        // Decibels are averaged directly: views of 20 and 40 dB give 30, where averaging their
        // squared errors first would give about 23. One infinite view makes the whole mean
        // infinite, shown as "inf" and written to JSON as null.
        mean.figures.psnr += r.figures.psnr;
        mean.figures.objectPsnr += r.figures.objectPsnr;
        mean.figures.objectPixels += r.figures.objectPixels;
        mean.figures.ssim += r.figures.ssim;
        mean.figures.silhouette += r.figures.silhouette;
        mean.renderMs += r.renderMs;
        mean.referenceMs += r.referenceMs;
        mean.totalMs += r.totalMs;
    }
    const double n = double(rows.size());
    mean.figures.psnr /= n;
    mean.figures.objectPsnr /= n;
    // Summed as whole pixels and rounded only once at the end: 100 and 101 average to 100.5, which
    // becomes 101.
    mean.figures.objectPixels = int64_t(std::llround(double(mean.figures.objectPixels) / n));
    mean.figures.ssim /= n;
    mean.figures.silhouette /= n;
    mean.renderMs /= n;
    mean.referenceMs /= n;
    mean.totalMs /= n;
    return mean;
}

QJsonObject rowJson(const Row& r, bool perView) {
    QJsonObject o;
    // The mean has neither a view's name nor a level that was drawn, so both keys are left out
    // rather than filled with placeholders.
    if (perView) {
        o[QStringLiteral("name")] = r.name;
        o[QStringLiteral("level")] = r.level;
    }
    o[QStringLiteral("psnr")] = jsonNumber(r.figures.psnr);
    o[QStringLiteral("objectPsnr")] = jsonNumber(r.figures.objectPsnr);
    // A double holds whole numbers exactly up to 2^53, far beyond the pixels of a picture, so the
    // conversion loses nothing.
    o[QStringLiteral("objectPixels")] = double(r.figures.objectPixels);
    o[QStringLiteral("ssim")] = r.figures.ssim;
    o[QStringLiteral("silhouette")] = r.figures.silhouette;
    o[QStringLiteral("renderMs")] = r.renderMs;
    o[QStringLiteral("totalMs")] = r.totalMs;
    return o;
}

// The field order must match the header line that runEval writes. For the mean the level is an
// empty string, not a missing field, so each line keeps nine columns. Fields are joined without
// quoting, so a name must not contain a comma.
QString csvLine(const Row& r, bool perView) {
    return QStringList{r.name,
                       csvNumber(r.figures.psnr, 4),
                       csvNumber(r.figures.objectPsnr, 4),
                       QString::number(r.figures.objectPixels),
                       QString::number(r.figures.ssim, 'f', 6),
                       QString::number(r.figures.silhouette, 'f', 6),
                       perView ? QString::number(r.level) : QString(),
                       QString::number(r.renderMs, 'f', 2),
                       QString::number(r.totalMs, 'f', 2)}
               .join(',') +
           '\n';
}

// A poses file of the views, with the reference pictures as the frames'
// pictures, so that the run can be repeated without tracing and other tools
// can read the views.
QByteArray posesJson(const std::vector<HeldOutView>& views, const QStringList& referenceNames) {
    // views and referenceNames run in parallel: entry i of one belongs to entry i of the other, so
    // there must be a name for each view.
    QJsonArray frames;
    for (size_t i = 0; i < views.size(); ++i) {
        const PinholeCamera p = pinholeOfView(views[i].camera);
        const std::array<double, 16> m = nerfTransform(p);
        QJsonArray rows;
        // The 16 numbers are stored row by row, and the file wants four nested arrays: r = 1 takes
        // m[4] to m[7].
        for (int r = 0; r < 4; ++r)
            rows.append(QJsonArray{m[size_t(r * 4)], m[size_t(r * 4 + 1)], m[size_t(r * 4 + 2)],
                                   m[size_t(r * 4 + 3)]});
        // Size and intrinsics are stored with each frame rather than once at the top, so views of
        // different sizes or focal lengths can share one file.
        frames.append(QJsonObject{{QStringLiteral("file_path"), referenceNames[int(i)]},
                                  {QStringLiteral("transform_matrix"), rows},
                                  {QStringLiteral("w"), p.width},
                                  {QStringLiteral("h"), p.height},
                                  {QStringLiteral("fl_x"), p.fx},
                                  {QStringLiteral("fl_y"), p.fy},
                                  {QStringLiteral("cx"), p.cx},
                                  {QStringLiteral("cy"), p.cy}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("frames"), frames}}).toJson();
}

// Checks go from cheap to costly: options, the input file, clashes between outputs and inputs,
// then the views, the truth source, the GL context and the loaded light field. The loop renders
// each view, obtains its reference, brings both over one background and measures them. The table,
// JSON, CSV and poses file follow once all rows exist, so a failure in any view ends the run
// before those are written.
int runEval(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOptions({
        {"poses",
         "Held-out views from a NeRF-style poses file (transforms_test.json): each frame's "
         "transform_matrix and the intrinsics (fl_x/fl_y or camera_angle_x, cx, cy, w, h); a "
         "frame's file_path (relative to the file) is its ground truth, else it is traced.",
         "FILE.json"},
        {"novel",
         "N views at poses spread evenly around the object, against the truth traced "
         "from the model (light fields made by lfkit make).",
         "N"},
        {"size",
         "Picture size of the novel views (default 512x512); for --poses, of frames "
         "without w, h and picture.",
         "WxH"},
        {"level", "Level of detail drawn: a number, auto or finest (default, as the viewer).",
         "N|auto|finest", "finest"},
        {"set", "Image set drawn and traced (default 0).", "N", "0"},
        {"background",
         "Composite both pictures over this colour before measuring (the object mask of the "
         "light field's background, a picture's alpha; a traced truth is traced over it), as "
         "tables of Blender scenes do.",
         "white|black|r,g,b"},
        {"ssim-rgb", "SSIM per channel, R, G and B averaged (default: on the luminance Y)."},
        {"mask-tolerance",
         "A pixel is background when each channel is within N steps (0-255) of its colour "
         "(default 2, as lfkit compare).",
         "N", "2"},
        {"json", "Write the figures as JSON.", "OUT.json"},
        {"csv", "Write the figures as CSV.", "OUT.csv"},
        {"pictures",
         "Write each view's picture and reference as compared (NNN-NAME.png, "
         "NNN-NAME-reference.png), its camera (NNN-NAME-camera.json, for orbicon --camera-in) "
         "and the views as a poses file (transforms_eval.json) into DIR.",
         "DIR"},
    });
    parseCommandLine(
        parser, arguments,
        QStringLiteral(
            "Renders a light field at held-out views, with the viewer's ray caster at the exact\n"
            "camera matrices, and measures each against its ground truth: PSNR over all pixels "
            "and\n"
            "over the object (pixels that are not background in both), SSIM (11x11 Gaussian "
            "window,\n"
            "sigma 1.5, over the windows inside the picture) and silhouette agreement, per view "
            "and\n"
            "the mean; the figures are those 'lfkit compare --mask-background COLOUR --ssim' "
            "gives\n"
            "for the pictures --pictures writes. Needs an X display with OpenGL (a desktop, or\n"
            "scripts/with-display)."),
        {{QStringLiteral("LF.lfs"), QStringLiteral("The light field.")}}, 1);
    const QString file = parser.positionalArguments().first();
    const QString posesPath = parser.value("poses");
    // Equal flags mean that both options or neither were given; exactly one source of views must
    // remain, and later code tests just one of the two to know which.
    if (parser.isSet("poses") == parser.isSet("novel"))
        lfkitFail(QString(), QStringLiteral("give --poses FILE.json or --novel N"));
    // Left empty when not given, because the default depends on the source: novel views fall back
    // to 512x512 below, while the poses reader receives the empty value and can tell that nothing
    // was asked for.
    std::optional<QSize> size;
    if (parser.isSet("size")) {
        int w = 0, h = 0;
        if (!CaptureOptions::parseSize(parser.value("size"), &w, &h))
            lfkitFail("--size",
                      QStringLiteral("expects W or WxH with each from 1 to 8192, not '%1'")
                          .arg(parser.value("size")));
        size = QSize(w, h);
    }
    const std::optional<LevelOfDetail> levelChoice = LevelOfDetail::fromText(parser.value("level"));
    // levelChoice is dereferenced further down without another test, so the code relies on
    // lfkitFail not returning.
    if (!levelChoice)
        lfkitFail("--level", QStringLiteral("expects a level's number, auto or finest, not '%1'")
                                 .arg(parser.value("level")));
    const int imageSet = integerOption(parser, QStringLiteral("set"), 0, 1 << 30);
    const int tolerance = integerOption(parser, QStringLiteral("mask-tolerance"), 0, 255);
    const std::optional<QRgb> background = backgroundOption(parser);
    const Ssim::Channels channels =
        parser.isSet("ssim-rgb") ? Ssim::Channels::PerChannel : Ssim::Channels::Luminance;
    const QString jsonPath = parser.value("json"), csvPath = parser.value("csv");
    const QString picturesDir = parser.value("pictures");

    const QFileInfo info(file);
    if (const auto refused = regularFileProblem(file)) lfkitFail(file, refused->text);
    if (const std::optional<QString> problem = lightFieldFileProblem(file))
        lfkitFail(file, *problem);

    // Outputs that would replace an input are refused before anything is read.
    QStringList outputs{jsonPath, csvPath};
    // The poses file has a fixed name inside the folder, so it can already be checked against the
    // inputs here.
    if (!picturesDir.isEmpty())
        outputs << QDir(picturesDir).filePath(QStringLiteral("transforms_eval.json"));
    // Options that were not given yield empty paths, which must not take part in the comparison
    // with the inputs.
    outputs.removeAll(QString());
    QStringList inputs{file};
    if (!posesPath.isEmpty()) inputs << posesPath;
    refuseOutputsOverInputs(outputs, inputs);

    std::vector<HeldOutView> views;
    if (!posesPath.isEmpty()) {
        try {
            views = HeldOutViews::readNerfFrames(posesPath, size);
        } catch (const QException& e) {
            lfkitFail(posesPath, e.message());
        }
    } else {
        const int count =
            integerOption(parser, QStringLiteral("novel"), 1, HeldOutViews::kMaxFrames);
        // The count is at least 1 here, so the mean over novel views has something to divide by.
        views = HeldOutViews::novelViews(count, size.value_or(QSize(512, 512)));
    }
    // The pictures named by the poses file are known only once it has been read, so the outputs
    // are checked a second time against the longer list of inputs, still before anything is
    // written.
    for (const HeldOutView& v : views)
        if (!v.reference.isEmpty()) inputs << v.reference;
    refuseOutputsOverInputs(outputs, inputs);

    // The traced truth, for views without a picture of their own.
    std::unique_ptr<GroundTruthSource> truth;
    // The source is built only if some view lacks a picture, so a light field without a traceable
    // model can still be evaluated against files. From here on, an empty truth means that every
    // reference is read from disk.
    if (std::any_of(views.begin(), views.end(),
                    [](const HeldOutView& v) { return v.reference.isEmpty(); })) {
        try {
            truth = std::make_unique<GroundTruthSource>(file);
        } catch (const QException& e) {
            // The message names what made tracing necessary: the --novel option, or frames of the
            // poses file without a picture.
            lfkitFail(QString(), parser.isSet("novel")
                                     ? QStringLiteral("--novel: %1").arg(e.message())
                                     : QStringLiteral("%1: frames without a file_path: %2")
                                           .arg(posesPath, e.message()));
        }
    }
    // Declared before the renderer on purpose: locals are destroyed in reverse order, so the
    // renderer goes while the context still exists. Swapping the two declarations would reverse
    // that.
    std::unique_ptr<OffscreenGLContext> context;
    try {
        context = std::make_unique<OffscreenGLContext>();
    } catch (const QException& e) {
        lfkitFail(QString(), e.message());
    }
    std::unique_ptr<OffscreenLightFieldView> renderer;
    {
        // The inner block limits this progress bar to the loading, so it is gone before the
        // heading is printed and the second bar starts.
        TerminalProgress bar(QStringLiteral("loading %1").arg(info.fileName()));
        try {
            renderer = std::make_unique<OffscreenLightFieldView>(
                file, [&bar](int64_t done, int64_t total) { bar.update(done, total); });
        } catch (const QException& e) {
            lfkitFail(file, e.message());
        }
    }
    // Refers into the renderer, which therefore has to stay alive as long as lf is used.
    const LightField& lf = renderer->lightField();
    // This check has to wait for the load, since only the light field tells how many sets it has.
    // With two sets, 0 and 1 are accepted.
    if (imageSet >= int(lf.imageSets.size()))
        lfkitFail("--set", QStringLiteral("the light field has %1, not %2")
                               .arg(indexRangeText(lf.imageSets.size(), QStringLiteral("image set"),
                                                   QStringLiteral("image sets")))
                               .arg(imageSet));
    // Only a fixed number can be out of range; for auto and finest, levelFor picks the level in
    // each view. The case of no levels has its own message, as the general one would read "0 to
    // -1".
    if (levelChoice->mode == LevelOfDetail::Mode::Fixed &&
        levelChoice->level >= renderer->drawableLevels())
        lfkitFail("--level", renderer->drawableLevels() == 0
                                 ? QStringLiteral("the light field has no levels of detail")
                                 : QStringLiteral("the light field has levels 0 to %1, not %2")
                                       .arg(renderer->drawableLevels() - 1)
                                       .arg(levelChoice->level));
    // Clamping comes before the conversion because qRgb keeps only the low eight bits of a
    // component: 1.2 would become 306 and wrap to 50 instead of stopping at 255.
    const auto channel = [&](int k) {
        return int(std::lround(std::clamp(lf.backgroundColor[size_t(k)], 0.0f, 1.0f) * 255.0f));
    };
    const QRgb own = qRgb(channel(0), channel(1), channel(2));
    // The single colour that counts as background in both pictures: the one asked for, or else the
    // light field's own.
    const QRgb compared = background.value_or(own);

    std::printf("%s: %zu %s against %s; SSIM on %s; background %s%s\n", qPrintable(file),
                views.size(), parser.isSet("novel") ? "novel views" : "held-out views",
                !truth ? "the frames' pictures"
                : parser.isSet("novel")
                    ? "the truth traced from the model"
                    : "the frames' pictures and, where a frame has none, the traced truth",
                qPrintable(Ssim::channelsName(channels)), qPrintable(colourText(compared)),
                background ? " (both pictures composited over it)" : " (the light field's)");
    std::fflush(stdout);
    // mkpath also succeeds when the folder exists already. Doing this before the loop reports an
    // unusable folder before any view has been rendered.
    if (!picturesDir.isEmpty() && !QDir().mkpath(picturesDir))
        lfkitFail(picturesDir, QStringLiteral("cannot make the folder"));

    std::vector<Row> rows;
    QStringList referenceNames;
    TerminalProgress bar(QStringLiteral("evaluating"));
    for (size_t i = 0; i < views.size(); ++i) {
        const HeldOutView& view = views[i];
        Row row;
        // The index is padded to three digits, so view 7 starts with "007-", and it keeps names
        // distinct even if two views share one. The same name is the stem of all the files written
        // for the view.
        row.name = QStringLiteral("%1-%2")
                       .arg(i, 3, 10, QLatin1Char('0'))
                       .arg(HeldOutViews::safeFileName(view.name));
        // One timer runs through the whole view, and the three times are readings of it. If it
        // shows 12 ms after rendering, 20 after the reference and 25 after measuring, then
        // renderMs is 12, referenceMs 8 and totalMs 25. Choosing the level counts as rendering.
        QElapsedTimer timer;
        timer.start();
        row.level = renderer->levelFor(view.camera, *levelChoice);
        QImage rendered;
        try {
            rendered = renderer->render(view.camera, imageSet, row.level);
        } catch (const QException& e) {
            lfkitFail(file, QStringLiteral("view %1: %2").arg(row.name, e.message()));
        }
        row.renderMs = double(timer.nsecsElapsed()) / 1e6;
        QImage reference;
        std::optional<QRgb> referenceBackground;
        if (view.reference.isEmpty()) {
            try {
                // Over another colour, the truth is traced over it: a truth traced
                // over the light field's background and then masked would keep
                // the silhouette's anti-aliased pixels mixed with that background.
                reference = truth->trace(view.camera, imageSet, nullptr, background);
            } catch (const QException& e) {
                lfkitFail(file, QStringLiteral("view %1: %2").arg(row.name, e.message()));
            }
            // Set only when the truth was traced over the light field's own background. It stays
            // empty when the truth is already traced over the requested colour, and for pictures
            // from files, whose background colour is not known here.
            if (!background) referenceBackground = truth->background();
        } else {
            QImageReader reader(view.reference);
            reference = reader.read();
            if (reference.isNull()) lfkitFail(view.reference, reader.errorString());
            // A picture is not scaled to fit: the figures compare pixel with pixel, so a different
            // size ends the run with both sizes in the message.
            if (reference.size() != rendered.size())
                lfkitFail(view.reference, QStringLiteral("is %1x%2, the view %3x%4")
                                              .arg(reference.width())
                                              .arg(reference.height())
                                              .arg(rendered.width())
                                              .arg(rendered.height()));
        }
        row.referenceMs = double(timer.nsecsElapsed()) / 1e6 - row.renderMs;
        // Both pictures pass through this step before measuring, and the results replace the
        // originals. The files written below are thus exactly the pixels that were measured.
        rendered = ViewEvaluation::overBackground(rendered, own, compared, tolerance);
        reference =
            ViewEvaluation::overBackground(reference, referenceBackground, compared, tolerance);
        try {
            row.figures =
                ViewEvaluation::measure(rendered, reference, compared, tolerance, channels);
        } catch (const QException& e) {
            lfkitFail(view.reference.isEmpty() ? file : view.reference,
                      QStringLiteral("view %1: %2").arg(row.name, e.message()));
        }
        // Read before any picture is written, so the time for saving files is not part of the
        // total.
        row.totalMs = double(timer.nsecsElapsed()) / 1e6;
        if (!picturesDir.isEmpty()) {
            const QDir dir(picturesDir);
            writePictureFile(rendered, dir.filePath(row.name + QStringLiteral(".png")));
            // Grows by one name per view, in the order of views, which is what posesJson relies on
            // when it indexes both lists.
            referenceNames << row.name + QStringLiteral("-reference.png");
            writePictureFile(reference, dir.filePath(referenceNames.last()));
            const QByteArray cameraJson = view.camera.toJson();
            writeOutputFile(dir.filePath(row.name + QStringLiteral("-camera.json")),
                            [&](QIODevice& out) { out.write(cameraJson); });
        }
        rows.push_back(row);
        bar.update(int64_t(i + 1), int64_t(views.size()));
    }
    // Ends the progress display before the table goes to the terminal.
    bar.finish();
    const Row mean = meanOf(rows);

    // Starts at 4, the length of both "view" and "mean", because neither the heading nor the mean
    // is among the rows measured here.
    int nameWidth = 4;
    for (const Row& r : rows)
        nameWidth = std::max(nameWidth, int(r.name.size()));
    const QString ssimHeading = QStringLiteral("SSIM (%1)").arg(Ssim::channelsName(channels));
    // Each * takes its width from an int argument, hence the cast from the 64-bit qsizetype. The
    // SSIM column is as wide as its heading, but at least 8; the row format below repeats the same
    // expression and has to change together with this one.
    std::printf("%-*s  %9s  %11s  %*s  %10s  %5s  %9s  %8s\n", nameWidth, "view", "PSNR dB",
                "object dB", int(std::max<qsizetype>(8, ssimHeading.size())),
                qPrintable(ssimHeading), "silhouette", "level", "render ms", "total ms");
    const auto print = [&](const Row& r, bool perView) {
        // qPrintable points into temporary strings. They live until the end of the full
        // expression, so they may be used inside this call but must not be stored in variables
        // beforehand.
        std::printf("%-*s  %9s  %11s  %*s  %10s  %5s  %9.1f  %8.1f\n", nameWidth,
                    qPrintable(r.name), qPrintable(decibels(r.figures.psnr)),
                    qPrintable(decibels(r.figures.objectPsnr)),
                    int(std::max<qsizetype>(8, ssimHeading.size())),
                    qPrintable(QString::number(r.figures.ssim, 'f', 4)),
                    qPrintable(QString::number(r.figures.silhouette, 'f', 4)),
                    perView ? qPrintable(QString::number(r.level)) : "", r.renderMs, r.totalMs);
    };
    for (const Row& r : rows)
        print(r, true);
    print(mean, false);
    // The first two averages do not add up to the third: what remains is compositing and
    // measuring.
    std::printf("per view: %.1f ms to render, %.1f ms for the reference (%s), %.1f ms in all\n",
                mean.renderMs, mean.referenceMs, truth ? "traced or read" : "read", mean.totalMs);
    std::fflush(stdout);

    if (!jsonPath.isEmpty()) {
        QJsonArray perView;
        for (const Row& r : rows)
            perView.append(rowJson(r, true));
        // "level" at the root is the choice as requested, such as auto, while each view's entry
        // holds the level actually drawn for it.
        QJsonObject root{
            {QStringLiteral("lightField"), QFileInfo(file).absoluteFilePath()},
            {QStringLiteral("views"), perView},
            {QStringLiteral("mean"), rowJson(mean, false)},
            {QStringLiteral("ssimOn"), Ssim::channelsName(channels)},
            {QStringLiteral("background"), colourText(compared)},
            {QStringLiteral("composited"), bool(background)},
            {QStringLiteral("maskTolerance"), tolerance},
            {QStringLiteral("imageSet"), imageSet},
            {QStringLiteral("level"), levelChoice->toText()},
        };
        // Exactly one of the two keys is present, so a reader can tell from it where the views
        // came from.
        if (!posesPath.isEmpty())
            root[QStringLiteral("poses")] = QFileInfo(posesPath).absoluteFilePath();
        else
            root[QStringLiteral("novel")] = int(views.size());
        const QByteArray text = QJsonDocument(root).toJson();
        writeOutputFile(jsonPath, [&](QIODevice& out) { out.write(text); });
    }
    if (!csvPath.isEmpty()) {
        // These nine names must stay in the order of csvLine's fields. The mean comes last as an
        // ordinary line called "mean" with an empty level, so whoever averages the column has to
        // leave it out.
        QString text = QStringLiteral(
            "view,psnr_db,object_psnr_db,object_pixels,ssim,silhouette,level,render_ms,total_ms\n");
        for (const Row& r : rows)
            text += csvLine(r, true);
        text += csvLine(mean, false);
        const QByteArray bytes = text.toUtf8();
        writeOutputFile(csvPath, [&](QIODevice& out) { out.write(bytes); });
    }
    if (!picturesDir.isEmpty()) {
        // Possible only after the loop, when each view has its reference name. The names carry no
        // folder, and this file is written beside the pictures, so they resolve relative to it and
        // the result can be given to --poses.
        const QByteArray poses = posesJson(views, referenceNames);
        writeOutputFile(QDir(picturesDir).filePath(QStringLiteral("transforms_eval.json")),
                        [&](QIODevice& out) { out.write(poses); });
    }
    return 0;
}

} // namespace

// prepareOpenGL is handed over as a function and not called here; the context itself is created
// inside runEval.
LFKIT_GL_COMMAND("eval", "render a light field at held-out views and measure PSNR and SSIM",
                 runEval, QGLApplication::prepareOpenGL);
