/*
 * Compares rendered pictures with expected ones and turns the result into GoogleTest failures that
 * can be looked into afterwards. expectPictureClose measures the pair, holds the figures against
 * the thresholds and, on a miss, reports them with the paths of the saved pictures.
 * expectHeatBlackWhereEqual checks a difference picture pixel by pixel against the two it was made
 * from. Failures are non-fatal, so both return a value and the test goes on.
 */
#include "PictureCheck.h"

#include "QException.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cmath>

namespace gltest {

namespace {
// Two decimals, or "inf" for the PSNR of identical pictures, whose error is zero.
QString decibels(double value) {
    return std::isinf(value) ? QStringLiteral("inf") : QString::number(value, 'f', 2);
}

// Each literal gets its arguments before it is joined to the text, so the numbering restarts at
// %1. The silhouette is a fraction shown in percent: 0.985 becomes 98.50%.
QString figures(const ImageComparison& c, bool withObject) {
    QString text = QStringLiteral("PSNR %1 dB").arg(decibels(c.psnr));
    if (withObject)
        text +=
            QStringLiteral(", object PSNR %1 dB over %2 pixels, silhouette agreement %3%, %4 holes")
                .arg(decibels(c.objectPsnr))
                .arg(c.objectPixels)
                .arg(100.0 * c.silhouette, 0, 'f', 2)
                .arg(c.holes);
    return text + QStringLiteral(", MAE %1, max difference %2, %3 pixels differ")
                      .arg(c.meanAbsoluteError, 0, 'f', 3)
                      .arg(c.maxDifference)
                      .arg(c.differingPixels);
}
} // namespace

// Writes into "failed" beside the test program, which needs the application object to exist. A
// later picture of the same name replaces the earlier one.
QString saveForInspection(const QImage& image, const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("failed"));
    const QString path = dir.filePath(QStringLiteral("failed/%1.png").arg(name));
    image.save(path);
    return path;
}

ImageComparison expectPictureClose(const QImage& actual, const QImage& expected,
                                   const PictureThresholds& thresholds, const QString& name) {
    ImageComparison c;
    try {
        c = ImageCompare::compare(actual, expected, thresholds.background,
                                  thresholds.backgroundTolerance);
    } catch (const QException& e) {
        // Pictures that cannot be compared have no figures, so the caller gets a default
        // ImageComparison.
        ADD_FAILURE() << qPrintable(name) << ": " << qPrintable(e.message()) << "; actual at "
                      << qPrintable(saveForInspection(actual, name));
        return c;
    }
    QStringList below;
    // Collects each miss instead of stopping at the first, so one failure lists them all: a PSNR
    // of 29.5 against 30 adds "PSNR 29.5 (threshold 30)". A value equal to its threshold passes,
    // and an infinite PSNR passes any minimum.
    auto check = [&](bool ok, const char* figure, double value, double threshold) {
        if (!ok)
            below << QStringLiteral("%1 %2 (threshold %3)")
                         .arg(QLatin1String(figure), QString::number(value, 'g', 6),
                              QString::number(threshold));
    };
    check(c.psnr >= thresholds.minPsnr, "PSNR", c.psnr, thresholds.minPsnr);
    check(c.objectPsnr >= thresholds.minObjectPsnr, "object PSNR", c.objectPsnr,
          thresholds.minObjectPsnr);
    check(c.silhouette >= thresholds.minSilhouette, "silhouette agreement", c.silhouette,
          thresholds.minSilhouette);
    check(c.maxDifference <= thresholds.maxDifference, "max difference", c.maxDifference,
          thresholds.maxDifference);
    check(c.holes <= thresholds.maxHoles, "holes", double(c.holes), double(thresholds.maxHoles));
    if (!below.isEmpty())
        ADD_FAILURE() << qPrintable(name) << ": " << qPrintable(below.join(QStringLiteral(", ")))
                      << "\n  figures: "
                      << qPrintable(figures(c, thresholds.background.has_value())) << "\n  actual "
                      << qPrintable(saveForInspection(actual, name)) << "\n  expected "
                      << qPrintable(saveForInspection(expected, name + QStringLiteral("-expected")))
                      << "\n  difference "
                      << qPrintable(
                             saveForInspection(c.difference, name + QStringLiteral("-difference")));
    return c;
}

// Returns how many pixels agree, so that a caller can make sure the check had something to test;
// pictures of different sizes give 0. Where the pictures differ, the heat map may have any colour.
int64_t expectHeatBlackWhereEqual(const QImage& a, const QImage& b, const QImage& heat) {
    EXPECT_EQ(heat.size(), a.size());
    EXPECT_EQ(b.size(), a.size());
    if (heat.size() != a.size() || b.size() != a.size()) return 0;
    // One common format lets pixels be compared by value, whatever formats the pictures came in.
    const QImage ca = a.convertToFormat(QImage::Format_RGB32),
                 cb = b.convertToFormat(QImage::Format_RGB32),
                 ch = heat.convertToFormat(QImage::Format_RGB32);
    int64_t agreeing = 0, wrong = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (qRgb(qRed(ca.pixel(x, y)), qGreen(ca.pixel(x, y)), qBlue(ca.pixel(x, y))) !=
                qRgb(qRed(cb.pixel(x, y)), qGreen(cb.pixel(x, y)), qBlue(cb.pixel(x, y))))
                continue;
            ++agreeing;
            // The count goes up only for a pixel that is not black, and only the first is reported
            // by position; the total follows after the loop.
            if (ch.pixel(x, y) != qRgb(0, 0, 0) && wrong++ == 0)
                ADD_FAILURE() << "the heat map is not black at " << x << "," << y
                              << ", where both pictures agree";
        }
    EXPECT_EQ(wrong, 0) << "pixels that agree but are not black in the heat map";
    return agreeing;
}

} // namespace gltest
