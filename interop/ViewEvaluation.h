#pragma once

#include "Ssim.h"

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <optional>

// The figures of one evaluated view, as `lfkit compare --mask-background
// COLOUR --ssim` gives them for the same two pictures: PSNR over all pixels
// and over the object (the pixels that are not background in both), the share
// of pixels on which both agree about object or background, and SSIM.
struct ViewFigures {
    double psnr = 0, objectPsnr = 0;
    int64_t objectPixels = 0;
    double silhouette = 1, ssim = 1;
};

namespace ViewEvaluation {

// A picture over `background`, as published tables compare pictures: one with
// an alpha channel is composited over it (straight alpha); an opaque one
// whose own background colour is known has the pixels that ImageCompare
// counts as that background (each channel within `tolerance`) set to it, so
// object pixels stay as drawn; other opaque pictures are taken as they are.
QImage overBackground(const QImage& picture, std::optional<QRgb> ownBackground, QRgb background,
                      int tolerance);

// The figures of two pictures of the same size already over `background`
// (ImageCompare's and Ssim's rules; their exceptions pass through).
ViewFigures measure(const QImage& rendered, const QImage& reference, QRgb background, int tolerance,
                    Ssim::Channels channels);

} // namespace ViewEvaluation
