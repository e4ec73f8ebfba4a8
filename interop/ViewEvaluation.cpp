/*
 * Puts pictures on a common background colour and measures how close two of them are.
 * overBackground() blends a picture that has alpha, or repaints an opaque one's own background,
 * and returns an opaque picture. measure() expects both its pictures to be over the background
 * already and gathers the results of ImageCompare and Ssim into one struct.
 */
#include "ViewEvaluation.h"

#include "ImageCompare.h"

#include <cmath>

namespace ViewEvaluation {

QImage overBackground(const QImage& picture, std::optional<QRgb> ownBackground, QRgb background,
                      int tolerance) {
    if (picture.hasAlphaChannel()) {
        const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
        QImage out(straight.size(), QImage::Format_RGB32);
        for (int y = 0; y < straight.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
            QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < straight.width(); ++x) {
                const int a = qAlpha(in[x]);
                // Rounded to the nearest: 200 at alpha 128 over 255 gives (25600 + 32385) / 255 =
                // 227.4, stored as 227.
                const auto mix = [a](int c, int b) {
                    return int(std::lround((c * a + b * (255 - a)) / 255.0));
                };
                line[x] =
                    qRgb(mix(qRed(in[x]), qRed(background)), mix(qGreen(in[x]), qGreen(background)),
                         mix(qBlue(in[x]), qBlue(background)));
            }
        }
        return out;
    }
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    // The alpha byte is masked off, so two colours that differ in alpha alone count as equal and
    // nothing is repainted.
    if (!ownBackground || (*ownBackground & RGB_MASK) == (background & RGB_MASK)) return out;
    const QRgb own = *ownBackground;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (ImageCompare::isBackground(line[x], own, tolerance))
                line[x] = background | ~RGB_MASK;
    }
    return out;
}

ViewFigures measure(const QImage& rendered, const QImage& reference, QRgb background, int tolerance,
                    Ssim::Channels channels) {
    const ImageComparison c = ImageCompare::compare(rendered, reference, background, tolerance);
    ViewFigures f;
    f.psnr = c.psnr;
    f.objectPsnr = c.objectPsnr;
    f.objectPixels = c.objectPixels;
    f.silhouette = c.silhouette;
    f.ssim = Ssim::compare(rendered, reference, channels);
    return f;
}

} // namespace ViewEvaluation
