#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <optional>

// How two pictures of the same size differ over their RGB channels (alpha is
// not compared). With a background colour the figures also cover the object:
// the pixels that are not background in at least one of the pictures; and the
// holes in the first picture, taking the second as the reference.
struct ImageComparison {
    double psnr = 0.0;              // dB over all pixels; infinite when the pictures are equal
    double objectPsnr = 0.0;        // dB over the object pixels; infinite when they agree
    int64_t objectPixels = 0;       // pixels counted in objectPsnr
    double silhouette = 1.0;        // share of pixels on which both agree: object or background
    double meanAbsoluteError = 0.0; // in 0 … 255 per channel
    int maxDifference = 0;          // largest channel difference, 0 … 255
    int64_t differingPixels = 0;    // pixels with any channel difference
    // Pixels that are background in the first picture and object in the second
    // at least kHoleMargin pixels inside its silhouette (its object mask eroded
    // by that), so that a silhouette drawn a pixel off makes none.
    int64_t holes = 0;
    QImage difference; // |a − b| per channel, times kDifferenceGain, clamped
};

namespace ImageCompare {

constexpr int kDifferenceGain = 4;
// By default a pixel is background when each channel is within this of the
// background colour, so that rounding in a renderer does not count as surface.
constexpr int kMaskTolerance = 2;
// A hole lies at least this many pixels (across or diagonally) inside the
// reference's object.
constexpr int kHoleMargin = 1;

// Throws QException unless both pictures are there and of one size: what every
// comparison of two pictures needs first.
void requireComparable(const QImage& a, const QImage& b);

// The mask rule of compare(): a pixel is background when each of its channels
// is within `tolerance` of the background colour's.
bool isBackground(QRgb pixel, QRgb background, int tolerance = kMaskTolerance);

// Throws QException when the sizes differ or a picture is empty. Without a
// background colour every pixel is object: objectPsnr is psnr, silhouette 1.
ImageComparison compare(const QImage& a, const QImage& b,
                        std::optional<QRgb> background = std::nullopt,
                        int backgroundTolerance = kMaskTolerance);

// The difference picture of compare() as a heat map: each pixel coloured by its
// largest channel difference, from black (equal) through blue, red and yellow
// to white (a difference of 255 / kDifferenceGain or more).
QImage heatMap(const QImage& difference);
QRgb heatColour(int level); // level 0 … 255

// 10 · log10(255² / mse); infinite for mse 0.
double psnrFromMse(double mse);

} // namespace ImageCompare
