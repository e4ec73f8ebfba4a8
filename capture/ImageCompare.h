#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <optional>

// Compares two pictures of the same size over their RGB channels (alpha is
// not compared): PSNR over all pixels and, with a mask colour, over the pixels
// that are not background in both pictures; mean absolute and largest channel
// difference; a difference picture.
struct ImageComparison {
    double psnr = 0.0;              // dB; infinite when the pictures are equal
    double maskedPsnr = 0.0;        // over the unmasked pixels; only with a mask colour
    int64_t maskedPixels = 0;       // pixels counted in maskedPsnr
    double meanAbsoluteError = 0.0; // in 0 … 255 per channel
    int maxDifference = 0;          // largest channel difference, 0 … 255
    QImage difference;              // |a − b| per channel, times kDifferenceGain, clamped
};

namespace ImageCompare {

constexpr int kDifferenceGain = 4;
// A pixel is background when each channel is within this of the mask colour,
// so that rounding in a renderer does not count as surface.
constexpr int kMaskTolerance = 2;

// Throws QException when the sizes differ or a picture is empty.
ImageComparison compare(const QImage& a, const QImage& b,
                        std::optional<QRgb> maskColor = std::nullopt);

// 10 · log10(255² / mse); infinite for mse 0.
double psnrFromMse(double mse);

} // namespace ImageCompare
