/*
 * Defines orbicon's command line as one table of rows, with the functions that find a row, read
 * its text, word a refusal and describe its range, help and heading. A value passes two stages:
 * readOptionValue() checks the text by the row's kind and fills an OptionValue, then the row's
 * store copies that into OrbiconOptions and may still refuse it. A refusal at either stage is
 * thrown as an OptionError. The rows are filled by position, so reordering OrbiconOption's members
 * means changing them too.
 */
#include "OrbiconOptionTable.h"

#include "AccumulationPlan.h"
#include "AnimationClock.h"
#include "CameraPath.h"
#include "CommandLine.h"
#include "ExceptionMessage.h"
#include "NumberText.h"
#include "RegularFileOpen.h"
#include "ViewRanges.h"

#include <QStringList>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// A turn of at most a full circle either way, zoom and pan as every pose keeps
// to (ViewRanges.h); frame counts and image set numbers a run can reach.
constexpr double kMaxTurn = 360.0, kMaxPan = ViewRanges::kMaxPan;
constexpr int kMaxFrames = 1000000, kMaxFrame = 1000000, kMaxTurntableFrames = 100000;
constexpr int kMaxViewSide = 8192;
// 67108864 bytes. The shift is done in int before it widens to qint64, so a factor of 2048 or more
// would overflow.
constexpr qint64 kMaxJsonBytes = 64 << 20;

// Both --camera-in and --path read through here and so share the size limit.
QByteArray readJsonFile(const QString& path) {
    return readSmallRegularFile(path, kMaxJsonBytes, QStringLiteral("a camera file"));
}

// The file's failure as the option's one line: "--path FILE: what is wrong".
template <typename Work> void readFileOption(const OptionValue& value, Work&& work) {
    // The work runs at once, inside this call, so lambdas that capture the caller's locals by
    // reference are fine here.
    if (const auto failure = failureMessage(std::forward<Work>(work)))
        throw OptionError{QStringLiteral("--%1 %2: %3")
                              .arg(QLatin1String(value.option.name), value.text, *failure)};
}

// The rows: name, value name, help, where it acts, kind, what a value is, its
// range, how it is stored; then, where needed, the count of numbers, the option
// it goes with, its own refusal and its one-letter name.
std::vector<OrbiconOption> makeTable() {
    using O = OrbiconOptions;
    using V = OptionValue;
    // Members left off the end of a row keep their defaults: one number, no needed option, no
    // refusal text of its own. The stores are lambdas without captures, as only those convert to
    // the plain function pointer. The help and version rows have a null store, so test it before
    // calling.
    return {
        {"help", nullptr, "Show this help.", 0, OptionKind::Switch, nullptr, 0, 0, nullptr, 1,
         nullptr, nullptr, "h"},
        {"version", nullptr, "Show the version.", 0, OptionKind::Switch, nullptr, 0, 0, nullptr, 1,
         nullptr, nullptr, "v"},
        {"render", "OUT.png", "Render one picture of FILE to OUT.png and exit.",
         kInRender | kInSequences, OptionKind::Text, nullptr, 0, 0,
         [](const V& v, O* o) { o->renderOut = v.text; }},
        {"benchmark", "FRAMES",
         "Draw FRAMES frames of FILE while turning the view, print frame rates and the load "
         "time, and exit.",
         kInBenchmark, OptionKind::Whole, "a frame count", 1, kMaxFrames,
         [](const V& v, O* o) { o->benchmarkFrames = v.whole(); }},
        {"size", "WxH", "View size (default 512x512).", kEverywhere, OptionKind::Grid, nullptr, 1,
         kMaxViewSide,
         [](const V& v, O* o) {
             // A Grid keeps its sides in the order typed: "640x480" gives width 640 and height
             // 480. sizeGiven tells a size asked for from the default, even when the two are
             // equal.
             o->size = QSize(v.whole(0), v.whole(1));
             o->sizeGiven = true;
         },
         1, nullptr, "--size needs WxH between %2x%2 and %3x%3, got %1"},
        {"yaw", "DEG", "Turn about the view's vertical axis, degrees.", kEverywhere,
         OptionKind::Number, "degrees", -kMaxTurn, kMaxTurn,
         [](const V& v, O* o) { o->yaw = v.number(); }},
        {"pitch", "DEG", "Then turn about the view's horizontal axis, degrees.", kEverywhere,
         OptionKind::Number, "degrees", -kMaxTurn, kMaxTurn,
         [](const V& v, O* o) { o->pitch = v.number(); }},
        {"zoom", "Z", "Zoom factor (default 1.5).", kEverywhere, OptionKind::Number,
         "a zoom factor", ViewRanges::kMinZoom, ViewRanges::kMaxZoom,
         [](const V& v, O* o) { o->zoom = v.number(); }},
        {"pan", "X,Y", "Pan, in units of the scene radius / zoom.", kEverywhere,
         OptionKind::Numbers, "X,Y", -kMaxPan, kMaxPan,
         [](const V& v, O* o) {
             // This row's count is 2 and its fewest is 0, so exactly two numbers have been read
             // and both subscripts exist.
             o->pan = QPointF(v.numbers[0], v.numbers[1]);
             o->panGiven = true;
         },
         2},
        {"stereo", "MODE", "Stereo mode: anaglyph or off.", kEverywhere, OptionKind::Text, nullptr,
         0, 0,
         [](const V& v, O* o) {
             // Case is ignored for the comparison only; a refusal quotes the text as typed.
             const QString mode = v.text.toLower();
             if (mode != QLatin1String("anaglyph") && mode != QLatin1String("off"))
                 refuseOptionValue(v.option, v.text);
             o->anaglyph = mode == QLatin1String("anaglyph");
         },
         1, nullptr, "--stereo is anaglyph or off, not %1"},
        {"proxy", nullptr, "Show the proxy wireframe.", kEverywhere, OptionKind::Switch, nullptr, 0,
         0, [](const V&, O* o) { o->proxy = true; }},
        {"confidence", nullptr,
         "Show, per pixel, how far the picture can be trusted: how well the cameras that draw it "
         "agree at its hit (green trusted, red not), with a legend; needs no model.",
         kEverywhere, OptionKind::Switch, nullptr, 0, 0,
         [](const V&, O* o) { o->confidence = true; }},
        // The scene's own range is checked once it is loaded.
        {"frame", "N", "Animation scenes: the image set shown.", kEverywhere, OptionKind::Whole,
         "an image set number", 0, kMaxFrame, [](const V& v, O* o) { o->frame = v.whole(); }},
        // The sliders' weights: each layer's own opacity, drawn back to front.
        {"weights", "w0[,w1,w2,w3]",
         "Layered scenes: the blend weights, one per layer (the layers not given get 0); "
         "1 for each layer gives the opaque composite (default: 1/n each).",
         kEverywhere, OptionKind::Numbers, "one to four weights", 0, 1,
         [](const V& v, O* o) {
             // Starts at all zeros, which is what layers not given keep: "1,0.5" becomes 1, 0.5,
             // 0, 0. The row's count of 4 keeps the loop within the array.
             std::array<double, 4> weights{};
             for (size_t i = 0; i < v.numbers.size(); ++i)
                 weights[i] = v.numbers[i];
             o->weights = weights;
         },
         4, nullptr, nullptr, nullptr, 1},
        {"camera-out", "CAMERA.json",
         "With --render: write the model-view and projection matrices used for the light field "
         "to CAMERA.json.",
         kInRender, OptionKind::Text, nullptr, 0, 0,
         [](const V& v, O* o) { o->cameraOut = v.text; }},
        {"fps", "RATE", "Animation scenes: image sets per second played (default 24).", kEverywhere,
         OptionKind::Number, "image sets per second", AnimationClock::minimumRate,
         AnimationClock::maximumRate, [](const V& v, O* o) { o->fps = v.number(); }},
        {"overlays", nullptr, "With --render: keep the blend sliders in the picture.",
         kInRender | kInSequences, OptionKind::Switch, nullptr, 0, 0,
         [](const V&, O* o) { o->overlays = true; }},
        // Only the open light field knows its levels: a number is checked once it is loaded.
        {"level", "N|auto",
         "Level of detail drawn: a level's number (0 is the coarsest), or auto for the coarsest "
         "that suits the view's size and zoom (default: the finest).",
         kEverywhere, OptionKind::Text, "a level number or auto", 0, 0,
         [](const V& v, O* o) {
             o->level = LevelOfDetail::fromText(v.text);
             // Text that cannot be read and text that reads as Finest are both refused, as the
             // option takes only a number or auto. The finest level is what leaving the option out
             // gives.
             if (!o->level || o->level->mode == LevelOfDetail::Mode::Finest)
                 refuseOptionValue(v.option, v.text);
         }},
        {"compare", nullptr,
         "With --render: also write the picture traced from the model for the same view "
         "(OUT-reference.png) and the difference heat map (OUT-heat.png), and print PSNR and "
         "silhouette figures. Needs a light field made by lfkit make.",
         kInRender, OptionKind::Switch, nullptr, 0, 0, [](const V&, O* o) { o->compare = true; }},
        {"aperture", "A",
         "Depth of field: average eye positions over a lens of radius A (scene units; the object "
         "lies in the unit sphere); 0 is the plain view.",
         kEverywhere, OptionKind::Number, "a lens radius", 0, RefocusOptions::kMaximumAperture,
         [](const V& v, O* o) { o->refocus.aperture = v.number(); }},
        {"focus", "D",
         "With --aperture: the distance from the eye that stays sharp (default: the scene "
         "centre's).",
         kEverywhere, OptionKind::Positive, "a positive distance", 0, 0,
         [](const V& v, O* o) { o->refocus.focus = v.number(); }, 1, "aperture"},
        {"aperture-samples", "N", "With --aperture: eye positions averaged (default 32).",
         kEverywhere, OptionKind::Whole, "a count", 1, RefocusOptions::kMaximumSamples,
         [](const V& v, O* o) { o->refocus.samples = v.whole(); }, 1, "aperture"},
        {"samples", "N",
         "Anti-aliasing: average N x N sub-pixel positions at every pixel (default 1, the plain "
         "view, for pictures and benchmarks; the window takes --edge-samples 2).",
         kEverywhere, OptionKind::Whole, "a count", 1, AccumulationPlan::kMaximumPerSide,
         [](const V& v, O* o) { o->antiAlias.perSide = v.whole(); }},
        {"edge-samples", "N",
         "Anti-aliasing at silhouettes and depth edges only: N x N sub-pixel positions at "
         "those pixels, the plain view's one elsewhere, at a fraction of --samples' cost (the "
         "window's default, at 2; not with --samples; a layered scene or --aperture takes them "
         "at every pixel).",
         kEverywhere, OptionKind::Whole, "a count", 1, AccumulationPlan::kMaximumPerSide,
         [](const V& v, O* o) { o->antiAlias.edgePerSide = v.whole(); }},
        {"camera-in", "CAMERA.json",
         "Start from the view in CAMERA.json, as --camera-out writes it (or its pose alone); "
         "--yaw, --pitch, --zoom and --pan then change it. Pictures take the file's size unless "
         "--size is given.",
         kEverywhere, OptionKind::Text, nullptr, 0, 0,
         [](const V& v, O* o) {
             o->views.cameraInFile = v.text;
             readFileOption(v, [&] {
                 o->views.cameraIn = CameraView::fromCameraOrPoseJson(readJsonFile(v.text));
             });
         }},
        // Read and checked here, so that a wrong path fails before the light field loads.
        {"path", "PATH.json",
         "With --render PATTERN: render the camera path in PATH.json at --fps frames per second "
         "(default 30).",
         kInSequences, OptionKind::Text, nullptr, 0, 0,
         [](const V& v, O* o) {
             o->views.pathFile = v.text;
             readFileOption(v, [&] {
                 // The raw JSON is what is kept. The path parsed from it on the next line, against
                 // a default ViewCamera, is dropped: that call is there only to make a malformed
                 // file fail now.
                 o->views.pathJson = readJsonFile(v.text);
                 CameraPath::fromJson(o->views.pathJson, ViewCamera());
             });
         }},
        {"turntable", "N",
         "With --render PATTERN: render N frames turning once about the vertical axis (PATTERN "
         "such as 'frames/%03d.png', or a .mp4, .webm or .mkv video made by ffmpeg).",
         kInSequences, OptionKind::Whole, "a frame count", 1, kMaxTurntableFrames,
         [](const V& v, O* o) { o->views.turntable = v.whole(); }},
        {"quilt", "COLSxROWS",
         "With --render OUT.png: a quilt of COLSxROWS views across the view cone, each of "
         "--size, for a light field display.",
         kInSequences, OptionKind::Grid, nullptr, 1, Quilt::kMaxTiles,
         [](const V& v, O* o) { o->views.quilt = Quilt(v.whole(0), v.whole(1)); }, 1, nullptr,
         "--quilt needs COLSxROWS, each from %2 to %3, not %1"},
        {"view-cone", "DEG", "The quilt's horizontal view cone, degrees (default 40).",
         kInSequences, OptionKind::Number, "degrees", 0, 360,
         [](const V& v, O* o) { o->views.viewCone = v.number(); }, 1, "quilt"},
        {"quilt-name", nullptr, "Put the quilt's _qsCOLSxROWSaASPECT before OUT.png's suffix.",
         kInSequences, OptionKind::Switch, nullptr, 0, 0,
         [](const V&, O* o) { o->views.quiltName = true; }, 1, "quilt"},
    };
}

// Twelve digits keep large limits readable: 1000000 prints in full, where the default of six would
// give "1e+06".
QString number(double value) {
    return QString::number(value, 'g', 12);
}

} // namespace

const std::vector<OrbiconOption>& orbiconOptionTable() {
    // Built on the first call and never changed, so references and pointers to rows stay valid.
    // OptionValue relies on this, as it holds its row by reference.
    static const std::vector<OrbiconOption> table = makeTable();
    return table;
}

const OrbiconOption* findOrbiconOption(const QString& name) {
    // Matches the long name exactly, case included. One-letter names are not looked at, so "h"
    // finds nothing.
    for (const OrbiconOption& option : orbiconOptionTable())
        if (name == QLatin1String(option.name)) return &option;
    return nullptr;
}

void refuseOptionValue(const OrbiconOption& option, const QString& text) {
    // The limits are replaced first and the user's text goes in last, so a "%2" typed by the user
    // is not taken for a marker. With limits 1 and 8192, "0x5" for --size gives "--size needs WxH
    // between 1x1 and 8192x8192, got 0x5".
    if (option.refusal)
        throw OptionError{QString::fromUtf8(option.refusal)
                              .replace(QLatin1String("%2"), number(option.low))
                              .replace(QLatin1String("%3"), number(option.high))
                              .arg(text)};
    // Without a text of its own, the row's `what` and range make the line: "--yaw needs degrees
    // from -360 to 360, not 400". A row that can be refused this way must therefore set `what`.
    const QString range = optionRange(option);
    QString expected = QString::fromUtf8(option.what);
    if (!range.isEmpty()) expected += QLatin1Char(' ') + range;
    throw OptionError{
        QStringLiteral("--%1 needs %2, not %3").arg(QLatin1String(option.name), expected, text)};
}

// Checks the text by kind alone and stores nothing. The result refers to `option`, which must
// outlive it.
OptionValue readOptionValue(const OrbiconOption& option, const QString& text) {
    OptionValue value{option, text, {}};
    switch (option.kind) {
    // No numbers are filled in, so calling number() or whole() on such a value throws
    // std::out_of_range. Words and files are left to the row's store to check.
    case OptionKind::Switch:
    case OptionKind::Text:
        return value;
    case OptionKind::Number:
    case OptionKind::Positive: {
        // Positive ignores the row's low and high, which are 0 for --focus. Its lower bound is the
        // smallest double above zero, so 0 itself is refused while any larger finite number
        // passes.
        const auto v = option.kind == OptionKind::Number
                           ? NumberText::finite(text, option.low, option.high)
                           : NumberText::finite(text, std::nextafter(0.0, 1.0), DBL_MAX);
        if (!v) refuseOptionValue(option, text);
        value.numbers = {*v};
        return value;
    }
    case OptionKind::Whole: {
        const auto v = NumberText::whole(text, int(option.low), int(option.high));
        if (!v) refuseOptionValue(option, text);
        // A double holds any int exactly, so whole() gets the same number back.
        value.numbers = {double(*v)};
        return value;
    }
    case OptionKind::Numbers: {
        // One more than the commas: "1,0.5" counts as 2, and text without a comma as 1.
        const int given = int(text.count(QLatin1Char(','))) + 1;
        // A count within [fewest, count] is taken as it is. Otherwise the full count is asked for,
        // which the text does not meet unless it has exactly that many. Five weights are thus
        // checked against 4 and refused, and --pan, with no fewest, takes 2 only.
        const int count = option.fewest > 0 && given >= option.fewest && given <= option.count
                              ? given
                              : option.count;
        const auto v = NumberText::list(text, QLatin1Char(','), count, option.low, option.high);
        if (!v) refuseOptionValue(option, text);
        value.numbers = *v;
        return value;
    }
    case OptionKind::Grid: {
        // Lower case first, so "640X480" is read like "640x480".
        const QStringList sides = text.toLower().split(QLatin1Char('x'));
        // Catches a lone "640" as well as "640x480x2", so the loop below yields exactly two
        // numbers.
        if (sides.size() != 2) refuseOptionValue(option, text);
        for (const QString& side : sides) {
            const auto v = NumberText::whole(side, int(option.low), int(option.high));
            if (!v) refuseOptionValue(option, text);
            value.numbers.push_back(*v);
        }
        return value;
    }
    }
    // Each kind has returned above; this covers a value outside the enum.
    return value;
}

// Also used by refuseOptionValue() and optionHelp(), so a change of wording here shows in both.
QString optionRange(const OrbiconOption& option) {
    const QString range = NumberText::range(option.low, option.high);
    switch (option.kind) {
    case OptionKind::Number:
    case OptionKind::Whole:
        return range;
    case OptionKind::Numbers:
        return QStringLiteral("each ") + range;
    case OptionKind::Grid: {
        // The value name doubles as the source of the side names: "WxH" gives W and H, "COLSxROWS"
        // gives COLS and ROWS. A Grid row's value name must therefore have one lower-case x,
        // between the two.
        const QStringList sides = QString::fromUtf8(option.valueName).split(QLatin1Char('x'));
        // For --size this reads "W and H each from 1 to 8192".
        return QStringLiteral("%1 and %2 each ").arg(sides.value(0), sides.value(1)) + range;
    }
    // Switch, Text and Positive end here. Callers take the empty string to mean that there is no
    // range to add.
    default:
        return QString();
    }
}

QString optionHelp(const OrbiconOption& option) {
    QString help = QString::fromUtf8(option.help);
    const QString range = optionRange(option);
    // The range becomes a sentence of its own: "from -360 to 360" is added as "From -360 to 360."
    // The row's help should thus end with a full stop.
    if (!range.isEmpty()) help += QLatin1Char(' ') + range.left(1).toUpper() + range.mid(1) + '.';
    return help;
}

QString optionGroup(const OrbiconOption& option) {
    if (option.use == 0) return QStringLiteral("Other options");
    // The order of these tests matters. An option that acts in the window stands under the view
    // options even if it acts elsewhere too, as the kEverywhere rows do.
    if (option.use & kInWindow) return QStringLiteral("View options");
    // An equality, not a flag test: --path and --quilt match, while --render and --overlays, which
    // also act on a single picture, fall through to the last heading.
    if (option.use == kInSequences) return QStringLiteral("Camera paths, turntables and quilts");
    return QStringLiteral("Pictures and benchmarks");
}

bool goesWithRender(const OrbiconOption& option) {
    // The test for 0 is needed because help and version would otherwise pass the mask. --render
    // has to be left out by name, since its flags alone would make it depend on itself.
    // --camera-out, --overlays and --turntable pass; --zoom does not, as it acts in the window.
    return option.use != 0 && !(option.use & (kInWindow | kInBenchmark)) &&
           std::strcmp(option.name, "render") != 0;
}

bool goesWithSinglePicture(const OrbiconOption& option) {
    // True for --camera-out and --compare. The kEverywhere rows and --overlays include
    // kInSequences and so give false.
    return (option.use & kInRender) && !(option.use & kInSequences);
}
