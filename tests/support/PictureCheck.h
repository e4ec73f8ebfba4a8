#pragma once

// Picture tests: compare a rendered picture with the expected one through
// ImageCompare and fail with the figures, leaving both pictures and their
// difference next to the test's output.

#include "ImageCompare.h"

#include <QImage>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace gltest {

// Writes an image next to the test's output (build/tests/<suite>/failed/<name>.png)
// and returns the path, so a failing picture test leaves something to look at.
QString saveForInspection(const QImage& image, const QString& name);

// What a picture must reach; every figure is "at least" (or "at most" for
// maxDifference and maxHoles). The object figures and the holes need a
// background colour.
struct PictureThresholds {
    double minPsnr = -std::numeric_limits<double>::infinity();
    double minObjectPsnr = -std::numeric_limits<double>::infinity();
    double minSilhouette = 0.0;
    int maxDifference = 255;
    int64_t maxHoles = std::numeric_limits<int64_t>::max();
    std::optional<QRgb> background;
    int backgroundTolerance = ImageCompare::kMaskTolerance;
};

// Adds a test failure naming every figure below its threshold, and saves
// NAME.png, NAME-expected.png and NAME-difference.png (saveForInspection)
// when one is. Returns the figures, so a test can print them.
ImageComparison expectPictureClose(const QImage& actual, const QImage& expected,
                                   const PictureThresholds& thresholds, const QString& name);

// Adds a test failure for every pixel on which `a` and `b` agree but the heat
// map of their difference is not black. Returns how many pixels agree.
int64_t expectHeatBlackWhereEqual(const QImage& a, const QImage& b, const QImage& heat);

} // namespace gltest
