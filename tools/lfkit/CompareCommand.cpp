// lfkit compare: how close two pictures are (PSNR, mean absolute error).
#include "CaptureOptions.h"
#include "ImageCompare.h"
#include "LfkitCommand.h"
#include "QException.h"

#include <QCommandLineParser>
#include <QImage>
#include <QImageReader>

#include <cmath>
#include <cstdio>

namespace {
QString decibels(double value) {
    return std::isinf(value) ? QStringLiteral("inf") : QString::number(value, 'f', 2);
}

QImage readPicture(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) lfkitFail(path, reader.errorString());
    return image;
}

int runCompare(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Compares two pictures of the same size over their RGB channels and prints one line:\n"
        "PSNR over all pixels, PSNR over the pixels that are not background in both (with\n"
        "--mask-background; a channel within 2 of the colour counts as background), the mean\n"
        "absolute error and the largest difference, both in 0-255 steps.");
    parser.addHelpOption();
    parser.addPositionalArgument("A", "The first picture.");
    parser.addPositionalArgument("B", "The second picture.");
    parser.addOptions({
        {"mask-background", "Background colour, components 0-1.", "r,g,b"},
        {"diff", "Write the difference picture (|A - B| per channel, times 4).", "OUT.png"},
    });
    if (!parser.parse(arguments)) lfkitFail(QString(), parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QStringList pictures = parser.positionalArguments();
    if (pictures.size() != 2)
        lfkitFail(QString(), QStringLiteral("give two pictures: A.png B.png"));
    std::optional<QRgb> mask;
    if (parser.isSet("mask-background")) {
        std::array<float, 4> c;
        if (!CaptureOptions::parseColor(parser.value("mask-background"), &c))
            lfkitFail("--mask-background",
                      QStringLiteral("expects r,g,b with each from 0 to 1, not '%1'")
                          .arg(parser.value("mask-background")));
        mask = qRgb(int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)),
                    int(std::lround(c[2] * 255)));
    }
    const QImage a = readPicture(pictures[0]);
    const QImage b = readPicture(pictures[1]);
    ImageComparison result;
    try {
        result = ImageCompare::compare(a, b, mask);
    } catch (const QException& e) {
        lfkitFail(pictures[1], e.message());
    }
    const QString diff = parser.value("diff");
    if (!diff.isEmpty() && !result.difference.save(diff))
        lfkitFail(diff, QStringLiteral("cannot write the picture"));

    QString line = QStringLiteral("PSNR %1 dB").arg(decibels(result.psnr));
    if (mask)
        line += QStringLiteral("  non-background PSNR %1 dB over %2 pixels")
                    .arg(decibels(result.maskedPsnr))
                    .arg(result.maskedPixels);
    line += QStringLiteral("  MAE %1  max %2")
                .arg(result.meanAbsoluteError, 0, 'f', 3)
                .arg(result.maxDifference);
    std::printf("%s\n", qPrintable(line));
    return 0;
}
} // namespace

LFKIT_COMMAND("compare", "PSNR and mean absolute error between two pictures", runCompare);
