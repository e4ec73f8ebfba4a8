/*
 * Measures how two pictures differ and draws the difference. compare() makes one pass over both
 * pictures, adding up errors and filling the difference picture, and also two masks when a
 * background colour is given. Holes are counted after that pass, because eroding the reference's
 * object mask needs neighbours from rows further down. heatMap() then recolours a difference
 * picture through heatColour(). Squared errors become decibels in psnrFromMse(), for the whole
 * picture and for the object alone.
 */
#include "ImageCompare.h"

#include "QException.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

namespace ImageCompare {

namespace {
// The mask with every pixel cleared that has a cleared pixel within `margin`
// across, up or diagonally (a square's erosion, clipped to the picture): a min
// filter along the rows, then along the columns.
std::vector<uint8_t> eroded(const std::vector<uint8_t>& mask, int width, int height, int margin) {
    // A square minimum splits into a row pass and a column pass, so a pixel costs about 2 · (2 ·
    // margin + 1) reads instead of the square of that width. The second pass must read `rows`, not
    // `mask`, or diagonal neighbours would be missed.
    std::vector<uint8_t> rows(mask.size()), out(mask.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t all = 1;
            // The range is clipped to the picture, so pixels beyond the edge do not count as
            // cleared and an object touching the border is not eroded from that side.
            for (int i = std::max(0, x - margin); i <= std::min(width - 1, x + margin); ++i)
                all &= mask[size_t(y) * width + i];
            rows[size_t(y) * width + x] = all;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t all = 1;
            for (int j = std::max(0, y - margin); j <= std::min(height - 1, y + margin); ++j)
                all &= rows[size_t(j) * width + x];
            out[size_t(y) * width + x] = all;
        }
    return out;
}
} // namespace

double psnrFromMse(double mse) {
    // Equal pictures would otherwise divide by zero. As a worked value, an mse of 65.025 gives a
    // ratio of 1000 and so 30 dB.
    if (mse <= 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

void requireComparable(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull())
        throw QException(QStringLiteral("cannot compare an empty picture"));
    if (a.size() != b.size())
        throw QException(QStringLiteral("the pictures differ in size (%1x%2 and %3x%4)")
                             .arg(a.width())
                             .arg(a.height())
                             .arg(b.width())
                             .arg(b.height()));
}

bool isBackground(QRgb p, QRgb background, int tolerance) {
    return std::abs(qRed(p) - qRed(background)) <= tolerance &&
           std::abs(qGreen(p) - qGreen(background)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(background)) <= tolerance;
}

ImageComparison compare(const QImage& a, const QImage& b, std::optional<QRgb> background,
                        int backgroundTolerance) {
    requireComparable(a, b);
    // Both are brought to one 32-bit layout so that the scan lines below can be read as QRgb
    // whatever format the caller passed.
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    ImageComparison result;
    result.difference = QImage(a.size(), QImage::Format_RGB32);

    // Without a background colour this is false for every pixel, so both pictures agree everywhere
    // and each pixel counts as object.
    auto isBackground = [&](QRgb p) {
        return background && ImageCompare::isBackground(p, *background, backgroundTolerance);
    };
    double squared = 0.0, absolute = 0.0, objectSquared = 0.0;
    int64_t agreeing = 0;
    // Per pixel: object in b; background in a.
    std::vector<uint8_t> objectB, backgroundInA;
    if (background) {
        objectB.resize(size_t(a.width()) * a.height());
        backgroundInA.resize(objectB.size());
    }
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* la = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
        const QRgb* lb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
        QRgb* ld = reinterpret_cast<QRgb*>(result.difference.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d[3] = {std::abs(qRed(la[x]) - qRed(lb[x])),
                              std::abs(qGreen(la[x]) - qGreen(lb[x])),
                              std::abs(qBlue(la[x]) - qBlue(lb[x]))};
            double pixelSquared = 0.0;
            for (int k = 0; k < 3; ++k) {
                pixelSquared += double(d[k]) * d[k];
                absolute += d[k];
                result.maxDifference = std::max(result.maxDifference, d[k]);
            }
            squared += pixelSquared;
            result.differingPixels += pixelSquared > 0.0;
            const bool backgroundA = isBackground(la[x]), backgroundB = isBackground(lb[x]);
            agreeing += backgroundA == backgroundB;
            if (background) {
                objectB[size_t(y) * a.width() + x] = !backgroundB;
                backgroundInA[size_t(y) * a.width() + x] = backgroundA;
            }
            // A pixel counts as object when either picture shows something there, so a surface
            // missing from one of them still adds its error to objectPsnr.
            if (!(backgroundA && backgroundB)) {
                objectSquared += pixelSquared;
                ++result.objectPixels;
            }
            // With a gain of 4 a difference of 63 is drawn as 252, and 64 or more saturates at
            // 255. The figures above use the unscaled differences.
            ld[x] =
                qRgb(std::min(255, d[0] * kDifferenceGain), std::min(255, d[1] * kDifferenceGain),
                     std::min(255, d[2] * kDifferenceGain));
        }
    }
    const double pixels = double(a.width()) * a.height();
    // Each pixel contributes three channel samples, hence the factor 3 in the means.
    result.psnr = psnrFromMse(squared / (3.0 * pixels));
    result.meanAbsoluteError = absolute / (3.0 * pixels);
    // When both pictures are background throughout there are no object samples to divide by, and
    // the result is infinite, as for equal pictures.
    result.objectPsnr = result.objectPixels > 0
                            ? psnrFromMse(objectSquared / (3.0 * double(result.objectPixels)))
                            : std::numeric_limits<double>::infinity();
    result.silhouette = double(agreeing) / pixels;
    if (background) {
        const std::vector<uint8_t> inside = eroded(objectB, a.width(), a.height(), kHoleMargin);
        for (size_t i = 0; i < inside.size(); ++i)
            result.holes += inside[i] && backgroundInA[i];
    }
    return result;
}

QRgb heatColour(int level) {
    // Evenly spaced stops; the colour between two is mixed linearly.
    static constexpr int stops[][3] = {
        {0, 0, 0}, {40, 40, 220}, {220, 30, 60}, {250, 200, 30}, {255, 255, 255}};
    constexpr int segments = int(std::size(stops)) - 1;
    // Scaling first keeps the arithmetic in integers: level 100 gives 400, so segment 1 with t =
    // 145, and the colour is (142, 34, 129).
    const int scaled = std::clamp(level, 0, 255) * segments;
    // Level 255 scales to 1020, which would be segment 4, one past the last; held at 3 it gets t =
    // 255 and lands exactly on the white stop.
    const int i = std::min(scaled / 255, segments - 1);
    const int t = scaled - i * 255; // 0 … 255 within segment i
    const auto mix = [&](int k) { return (stops[i][k] * (255 - t) + stops[i + 1][k] * t) / 255; };
    return qRgb(mix(0), mix(1), mix(2));
}

QImage heatMap(const QImage& difference) {
    const QImage d = difference.convertToFormat(QImage::Format_RGB32);
    QImage heat(d.size(), QImage::Format_RGB32);
    for (int y = 0; y < d.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(d.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(heat.scanLine(y));
        for (int x = 0; x < d.width(); ++x)
            out[x] = heatColour(std::max({qRed(in[x]), qGreen(in[x]), qBlue(in[x])}));
    }
    return heat;
}

} // namespace ImageCompare
