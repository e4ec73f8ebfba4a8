// lfkit compare: how close two pictures are (PSNR, mean absolute error), and
// whether they are close enough (thresholds decide the exit code).
#include "CaptureOptions.h"
#include "ImageCompare.h"
#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "QException.h"
#include "Ssim.h"

#include <QImage>
#include <QImageReader>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {
// Two decimals are enough for the printed line: 34.567 becomes "34.57". Equal pictures have no
// error and hence an infinite PSNR, which is spelled "inf".
QString decibels(double value) {
    return std::isinf(value) ? QStringLiteral("inf") : QString::number(value, 'f', 2);
}

// Reads through a QImageReader rather than the QImage constructor because the reader keeps the
// reason for a failure, which then goes into the message beside the path.
QImage readPicture(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) lfkitFail(path, reader.errorString());
    return image;
}

// A threshold option's value, if given.
std::optional<double> threshold(const QCommandLineParser& parser, const char* name,
                                const QString& what,
                                double low = -std::numeric_limits<double>::max(),
                                double high = std::numeric_limits<double>::max()) {
    // Not given is kept apart from a value of 0, since 0 is itself a valid threshold; callers test
    // the optional before they compare.
    if (!parser.isSet(name)) return std::nullopt;
    return numberOption(parser, QString::fromLatin1(name), what, low, high);
}

// Settles every option first, then reads the pictures, measures them, prints the one line of
// figures and only then judges the thresholds. A run that misses a threshold has therefore still
// printed its figures and written the difference picture.
int runCompare(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOptions({
        {"mask-background", "Background colour, components 0-1.", "r,g,b"},
        {"mask-tolerance",
         "A pixel is background when each channel is within N steps (0-255) of the colour "
         "(default 2).",
         "N", "2"},
        {"diff", "Write the difference picture (|A - B| per channel, times 4).", "OUT.png"},
        {"min-psnr", "Fail when the PSNR over all pixels is below DB.", "DB"},
        {"min-object-psnr",
         "Fail when the PSNR over the pixels that are not background in both is below DB "
         "(needs --mask-background).",
         "DB"},
        {"min-silhouette",
         "Fail when the share of pixels on which both agree about object or background is "
         "below SHARE, 0-1 (needs --mask-background); the line then ends with it.",
         "SHARE"},
        {"ssim",
         "Also print SSIM (11x11 Gaussian window, sigma 1.5, K1 0.01, K2 0.03, over the windows "
         "inside the picture), on the luminance Y (Rec. 601) unless --ssim-rgb."},
        {"ssim-rgb", "SSIM per channel, R, G and B averaged (implies --ssim)."},
        {"min-ssim", "Fail when the SSIM is below VALUE, -1 to 1 (implies --ssim).", "VALUE"},
        {"max-holes",
         "Fail when more than N pixels are background in A and object in B away from B's "
         "silhouette (holes; needs --mask-background); the line then ends with their count.",
         "N"},
    });
    parseCommandLine(
        parser, arguments,
        QStringLiteral(
            "Compares two pictures of the same size over their RGB channels and prints one line:\n"
            "PSNR over all pixels, PSNR over the pixels that are not background in both (with\n"
            "--mask-background; a channel within --mask-tolerance, default 2, of the colour counts "
            "as\n"
            "background), the mean\n"
            "absolute error and the largest difference, both in 0-255 steps. With thresholds\n"
            "(--min-psnr, --min-object-psnr, --min-silhouette, --max-holes) it exits 1 when a\n"
            "figure is beyond its threshold, with one line naming the figure, its value and the\n"
            "threshold."),
        {{QStringLiteral("A"), QStringLiteral("The first picture.")},
         {QStringLiteral("B"), QStringLiteral("The second picture.")}},
        0, -1);
    const QStringList pictures = parser.positionalArguments();
    // The count is checked here because pictures[0] and pictures[1] are indexed below without
    // another test.
    if (pictures.size() != 2)
        lfkitFail(QString(), QStringLiteral("give two pictures: A.png B.png"));
    std::optional<QRgb> mask;
    if (parser.isSet("mask-background")) {
        std::array<float, 4> c;
        if (!CaptureOptions::parseColor(parser.value("mask-background"), &c))
            lfkitFail("--mask-background",
                      QStringLiteral("expects r,g,b with each from 0 to 1, not '%1'")
                          .arg(parser.value("mask-background")));
        // Components from 0 to 1 become 8-bit steps, rounded half away from zero: 0.5 * 255 =
        // 127.5 gives 128. Only the first three of the four array elements are used.
        mask = qRgb(int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)),
                    int(std::lround(c[2] * 255)));
    }
    // Needs no isSet test, unlike the thresholds: the option is declared with a default of "2".
    const int tolerance = integerOption(parser, QStringLiteral("mask-tolerance"), 0, 255);
    const QString inDecibels = QStringLiteral("decibels");
    // Two 8-bit pictures are never below 0 dB apart.
    constexpr double kMaxDecibels = 1000.0;
    const std::optional<double> minPsnr =
        threshold(parser, "min-psnr", inDecibels, 0.0, kMaxDecibels);
    const std::optional<double> minObjectPsnr =
        threshold(parser, "min-object-psnr", inDecibels, 0.0, kMaxDecibels);
    const std::optional<double> minSilhouette =
        threshold(parser, "min-silhouette", QStringLiteral("a share"), 0.0, 1.0);
    // Optional because 0 is a meaningful limit, namely no holes at all.
    std::optional<int> maxHoles;
    if (parser.isSet("max-holes"))
        maxHoles =
            integerOption(parser, QStringLiteral("max-holes"), 0, std::numeric_limits<int>::max());
    // These figures depend on telling object from background, so they are refused without a mask.
    // The loop has to come after the mask option is parsed above, since it tests the parsed
    // colour.
    for (const char* option : {"min-object-psnr", "min-silhouette", "max-holes"})
        if (parser.isSet(option) && !mask)
            lfkitFail(QStringLiteral("--") + QLatin1String(option),
                      QStringLiteral("needs --mask-background, the colour that is not object"));

    const std::optional<double> minSsim =
        threshold(parser, "min-ssim", QStringLiteral("an SSIM"), -1.0, 1.0);
    // Any of the three options switches SSIM on, so --min-ssim alone both computes and prints it.
    // Otherwise ssim stays 0.0 and is neither shown nor checked.
    const bool ssimAsked = parser.isSet("ssim") || parser.isSet("ssim-rgb") || minSsim;
    const Ssim::Channels ssimChannels =
        parser.isSet("ssim-rgb") ? Ssim::Channels::PerChannel : Ssim::Channels::Luminance;

    // Decoding waits until the options have passed, so a mistyped threshold is reported without
    // reading a picture.
    const QImage a = readPicture(pictures[0]);
    const QImage b = readPicture(pictures[1]);
    ImageComparison result;
    double ssim = 0.0;
    try {
        result = ImageCompare::compare(a, b, mask, tolerance);
        if (ssimAsked) ssim = Ssim::compare(a, b, ssimChannels);
    } catch (const QException& e) {
        // An error from either comparison concerns the pair, but is reported under the second
        // picture's path.
        lfkitFail(pictures[1], e.message());
    }
    const QString diff = parser.value("diff");
    if (!diff.isEmpty()) writePictureFile(result.difference, diff);

    QString line = QStringLiteral("PSNR %1 dB").arg(decibels(result.psnr));
    if (mask)
        line += QStringLiteral("  non-background PSNR %1 dB over %2 pixels")
                    .arg(decibels(result.objectPsnr))
                    .arg(result.objectPixels);
    line += QStringLiteral("  MAE %1  max %2")
                .arg(result.meanAbsoluteError, 0, 'f', 3)
                .arg(result.maxDifference);
    // Silhouette and holes appear only when their threshold was given, while the mask alone is
    // enough for the object PSNR above. Without those options the line keeps its shorter form.
    if (minSilhouette) line += QStringLiteral("  silhouette %1").arg(result.silhouette, 0, 'f', 4);
    if (ssimAsked)
        line += QStringLiteral("  SSIM %1 (%2)")
                    .arg(ssim, 0, 'f', 4)
                    .arg(Ssim::channelsName(ssimChannels));
    if (maxHoles) line += QStringLiteral("  holes %1").arg(result.holes);
    std::printf("%s\n", qPrintable(line));
    // Flushed so that the figures are out before a missed threshold ends the run below.
    std::fflush(stdout);

    // Collects every missed threshold instead of stopping at the first, so one run names them all,
    // joined by "; ".
    QStringList below;
    auto check = [&](const std::optional<double>& minimum, double value, const char* figure,
                     const QString& text, const char* unit) {
        // Written as a negated >= so that a NaN figure fails too; value < *minimum would let it
        // pass. An infinite PSNR passes every allowed minimum, and a value equal to the threshold
        // passes.
        if (minimum && !(value >= *minimum))
            below << QStringLiteral("%1 %2%3 is below the threshold %4%3")
                         .arg(QLatin1String(figure), text, QLatin1String(unit))
                         .arg(*minimum);
    };
    check(minPsnr, result.psnr, "PSNR", decibels(result.psnr), " dB");
    check(minObjectPsnr, result.objectPsnr, "non-background PSNR", decibels(result.objectPsnr),
          " dB");
    check(minSilhouette, result.silhouette, "silhouette agreement",
          QString::number(result.silhouette, 'f', 4), "");
    check(minSsim, ssim, "SSIM", QString::number(ssim, 'f', 4), "");
    // Holes have an upper limit, so they cannot go through check. With --max-holes 0, no holes
    // pass and a single one fails.
    if (maxHoles && result.holes > *maxHoles)
        below << QStringLiteral("holes %1 is above the threshold %2")
                     .arg(result.holes)
                     .arg(*maxHoles);
    if (!below.isEmpty()) lfkitFail(QString(), below.join(QStringLiteral("; ")));
    return 0;
}
} // namespace

// runCompare has internal linkage, so this line is the only way to it from outside the file.
LFKIT_COMMAND("compare", "PSNR and mean absolute error between two pictures", runCompare);
