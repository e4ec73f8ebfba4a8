// SSIM against a direct implementation of its definition (the 2-D window
// summed pixel by pixel, no separable passes), closed forms and a figure from
// scikit-image for the same fixture.
#include "QException.h"
#include "Ssim.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// A picture with structure at several scales, reproducible in any language:
// channel c of pixel (x, y) is (37x + 101y + 53c + 29 · (xy mod 7)) mod 256.
QImage fixtureA(int width = 19, int height = 15) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = (37 * x + 101 * y + 53 * c + 29 * ((x * y) % 7)) % 256;
            image.setPixel(x, y, qRgb(v[0], v[1], v[2]));
        }
    return image;
}

// The fixture disturbed: each channel moved by ((13x + 7y + 3c) mod 21) − 10, clamped.
QImage fixtureB(int width = 19, int height = 15) {
    QImage image = fixtureA(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = image.pixel(x, y);
            const int in[3] = {qRed(p), qGreen(p), qBlue(p)};
            int v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(in[c] + (13 * x + 7 * y + 3 * c) % 21 - 10, 0, 255);
            image.setPixel(x, y, qRgb(v[0], v[1], v[2]));
        }
    return image;
}

double sample(const QImage& image, int x, int y, int channel) {
    const QRgb p = image.pixel(x, y);
    if (channel == 0) return qRed(p);
    if (channel == 1) return qGreen(p);
    if (channel == 2) return qBlue(p);
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); // Rec. 601 Y
}

// SSIM straight from the definition: for every 11 × 11 window inside the
// picture, weighted means, variances and covariance under the 2-D Gaussian.
double directSsim(const QImage& a, const QImage& b, int channel) {
    double w[11][11], total = 0;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j)
            total += w[i][j] = std::exp(-((i - 5) * (i - 5) + (j - 5) * (j - 5)) / (2 * 1.5 * 1.5));
    const double c1 = std::pow(0.01 * 255, 2), c2 = std::pow(0.03 * 255, 2);
    double sum = 0;
    int windows = 0;
    for (int y = 0; y + 11 <= a.height(); ++y)
        for (int x = 0; x + 11 <= a.width(); ++x) {
            double ma = 0, mb = 0;
            for (int i = 0; i < 11; ++i)
                for (int j = 0; j < 11; ++j) {
                    ma += w[i][j] / total * sample(a, x + j, y + i, channel);
                    mb += w[i][j] / total * sample(b, x + j, y + i, channel);
                }
            double va = 0, vb = 0, cov = 0;
            for (int i = 0; i < 11; ++i)
                for (int j = 0; j < 11; ++j) {
                    const double da = sample(a, x + j, y + i, channel) - ma;
                    const double db = sample(b, x + j, y + i, channel) - mb;
                    va += w[i][j] / total * da * da;
                    vb += w[i][j] / total * db * db;
                    cov += w[i][j] / total * da * db;
                }
            sum +=
                (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return sum / windows;
}

QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(Ssim, MatchesTheDefinitionComputedWindowByWindow) {
    struct Case {
        const char* what;
        QImage a, b;
    } cases[] = {
        {"fixture", fixtureA(), fixtureB()},
        {"a picture of exactly one window", fixtureA(11, 11), fixtureB(11, 11)},
        {"tall", fixtureA(12, 30), fixtureB(12, 30)},
        {"against its mirror image", fixtureA(), fixtureA().mirrored(true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double y = Ssim::compare(c.a, c.b, Ssim::Channels::Luminance);
        EXPECT_NEAR(y, directSsim(c.a, c.b, 3), 1e-12);
        const double rgb = Ssim::compare(c.a, c.b, Ssim::Channels::PerChannel);
        EXPECT_NEAR(
            rgb, (directSsim(c.a, c.b, 0) + directSsim(c.a, c.b, 1) + directSsim(c.a, c.b, 2)) / 3,
            1e-12);
        // Symmetric in its two pictures.
        EXPECT_NEAR(Ssim::compare(c.b, c.a, Ssim::Channels::Luminance), y, 1e-14);
        EXPECT_LT(y, 1.0);
    }
}

// scikit-image 0.19.3 on the same fixture (see the README's note on SSIM):
// structural_similarity(A, B, gaussian_weights=True, sigma=1.5,
// use_sample_covariance=False, data_range=255) on the Y plane in float64,
// and with channel_axis=2 on the RGB planes.
TEST(Ssim, AgreesWithScikitImageOnTheFixture) {
    EXPECT_NEAR(Ssim::compare(fixtureA(), fixtureB(), Ssim::Channels::Luminance), 0.994118909684634,
                1e-9);
    EXPECT_NEAR(Ssim::compare(fixtureA(), fixtureB(), Ssim::Channels::PerChannel),
                0.996258679270571, 1e-9);
}

TEST(Ssim, IsOneForAPictureWithItselfAndFollowsTheClosedFormForFlatPictures) {
    for (Ssim::Channels channels : {Ssim::Channels::Luminance, Ssim::Channels::PerChannel}) {
        EXPECT_DOUBLE_EQ(Ssim::compare(fixtureA(), fixtureA(), channels), 1.0);
        const QImage grey = filled(16, 16, qRgb(100, 100, 100));
        EXPECT_DOUBLE_EQ(Ssim::compare(grey, grey, channels), 1.0);
        // Without variance only the means' term is left: (2ab + C1) / (a² + b² + C1).
        const double c1 = std::pow(0.01 * 255, 2);
        const QImage lighter = filled(16, 16, qRgb(150, 150, 150));
        EXPECT_NEAR(Ssim::compare(grey, lighter, channels),
                    (2 * 100.0 * 150 + c1) / (100.0 * 100 + 150.0 * 150 + c1), 1e-12);
        // Black against white: nearly nothing in common.
        EXPECT_NEAR(Ssim::compare(filled(16, 16, qRgb(0, 0, 0)),
                                  filled(16, 16, qRgb(255, 255, 255)), channels),
                    c1 / (255.0 * 255 + c1), 1e-12);
    }
    // Luminance sees a hue change at equal Y as no change; per channel does not.
    const QImage red = filled(16, 16, qRgb(200, 0, 0));
    const QImage green = filled(16, 16, qRgb(0, int(std::lround(200 * 0.299 / 0.587)), 0));
    EXPECT_GT(Ssim::compare(red, green, Ssim::Channels::Luminance), 0.9999);
    EXPECT_LT(Ssim::compare(red, green, Ssim::Channels::PerChannel), 0.7);
}

TEST(Ssim, RefusesPicturesItCannotMeasure) {
    struct Case {
        const char* what;
        QImage a, b;
        const char* message;
    } cases[] = {
        {"narrower than the window", fixtureA(10, 20), fixtureA(10, 20),
         "SSIM needs pictures of at least 11x11 pixels (its window), not 10x20"},
        {"lower than the window", fixtureA(40, 3), fixtureA(40, 3),
         "SSIM needs pictures of at least 11x11 pixels (its window), not 40x3"},
        {"sizes differ", fixtureA(19, 15), fixtureA(15, 19),
         "the pictures differ in size (19x15 and 15x19)"},
        {"empty", QImage(), fixtureA(), "cannot compare an empty picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Ssim::compare(c.a, c.b);
            ADD_FAILURE() << "accepted";
        } catch (const QException& e) {
            EXPECT_EQ(e.message(), QLatin1String(c.message));
        }
    }
}

} // namespace
