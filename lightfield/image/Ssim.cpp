/*
 * Computes the mean SSIM of two pictures. compare() checks the sizes, splits each picture into
 * planes of doubles and averages planeSsim() over them. planeSsim() filters five products of the
 * samples with the Gaussian from windowWeights(), rows first and columns second, then combines
 * them into one SSIM value per window position and averages those.
 */
#include "Ssim.h"

#include "ImageCompare.h"
#include "QException.h"

#include <QRgb>

#include <array>
#include <cmath>

namespace Ssim {

namespace {

// One plane of samples per channel compared, from the picture's RGB.
std::vector<std::vector<double>> planes(const QImage& image, Channels channels) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    const size_t n = size_t(w) * size_t(h);
    std::vector<std::vector<double>> out(channels == Channels::Luminance ? 1 : 3,
                                         std::vector<double>(n));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const double r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            if (channels == Channels::Luminance) {
                out[0][i] = 0.299 * r + 0.587 * g + 0.114 * b;
            } else {
                out[0][i] = r;
                out[1][i] = g;
                out[2][i] = b;
            }
        }
    }
    return out;
}

} // namespace

QString channelsName(Channels channels) {
    return channels == Channels::Luminance ? QStringLiteral("Y") : QStringLiteral("RGB mean");
}

std::vector<double> windowWeights() {
    std::vector<double> weights(kWindow);
    const int radius = kWindow / 2;
    double sum = 0.0;
    for (int i = 0; i < kWindow; ++i) {
        const double d = i - radius;
        // Distances run from −5 to 5 around the centre sample. The raw weights do not sum to 1, so
        // they are divided by their sum below; otherwise the local means and variances would be
        // scaled wrongly.
        weights[size_t(i)] = std::exp(-d * d / (2.0 * kSigma * kSigma));
        sum += weights[size_t(i)];
    }
    for (double& weight : weights)
        weight /= sum;
    return weights;
}

double planeSsim(const std::vector<double>& a, const std::vector<double>& b, int width,
                 int height) {
    const std::vector<double> g = windowWeights();
    // Number of window positions along each axis: a width of 256 gives 246. Both must be positive,
    // which compare() ensures before calling.
    const int vw = width - kWindow + 1, vh = height - kWindow + 1;
    // The five filtered quantities (a, b, a², b², ab), first along rows over
    // every row, then down the columns of the valid region.
    constexpr int kQuantities = 5;
    // Filtering the axes separately takes 11 + 11 weighted samples per quantity instead of 121.
    // All `height` rows are kept, since the column pass for output row y reads rows y to y + 10.
    std::vector<std::array<double, kQuantities>> rows(size_t(vw) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const double* la = &a[size_t(y) * size_t(width)];
        const double* lb = &b[size_t(y) * size_t(width)];
        for (int x = 0; x < vw; ++x) {
            std::array<double, kQuantities> s{};
            for (int k = 0; k < kWindow; ++k) {
                const double va = la[x + k], vb = lb[x + k], wk = g[size_t(k)];
                s[0] += wk * va;
                s[1] += wk * vb;
                s[2] += wk * va * va;
                s[3] += wk * vb * vb;
                s[4] += wk * va * vb;
            }
            rows[size_t(y) * size_t(vw) + size_t(x)] = s;
        }
    }
    // c1 is 6.5025 and c2 is 58.5225. They keep the quotient defined where both windows are black
    // or flat.
    const double c1 = (kK1 * kRange) * (kK1 * kRange);
    const double c2 = (kK2 * kRange) * (kK2 * kRange);
    double sum = 0.0;
    for (int y = 0; y < vh; ++y) {
        for (int x = 0; x < vw; ++x) {
            std::array<double, kQuantities> s{};
            for (int k = 0; k < kWindow; ++k) {
                const auto& r = rows[size_t(y + k) * size_t(vw) + size_t(x)];
                for (int q = 0; q < kQuantities; ++q)
                    s[size_t(q)] += g[size_t(k)] * r[size_t(q)];
            }
            const double muA = s[0], muB = s[1];
            // Variance is the weighted mean of squares minus the squared mean, and the covariance
            // is formed likewise; this holds only because the weights sum to 1.
            const double varA = s[2] - muA * muA, varB = s[3] - muB * muB;
            const double cov = s[4] - muA * muB;
            // For identical planes cov equals both variances and muA equals muB, so numerator and
            // denominator match and the term is 1.
            sum += ((2.0 * muA * muB + c1) * (2.0 * cov + c2)) /
                   ((muA * muA + muB * muB + c1) * (varA + varB + c2));
        }
    }
    return sum / (double(vw) * double(vh));
}

double compare(const QImage& a, const QImage& b, Channels channels) {
    // Must come first: once the sizes are known to match, testing only `a` against the window
    // covers `b` too.
    ImageCompare::requireComparable(a, b);
    if (a.width() < kWindow || a.height() < kWindow)
        throw QException(
            QStringLiteral("SSIM needs pictures of at least %1x%1 pixels (its window), not %2x%3")
                .arg(kWindow)
                .arg(a.width())
                .arg(a.height()));
    const auto pa = planes(a, channels), pb = planes(b, channels);
    double sum = 0.0;
    for (size_t c = 0; c < pa.size(); ++c)
        sum += planeSsim(pa[c], pb[c], a.width(), a.height());
    return sum / double(pa.size());
}

} // namespace Ssim
