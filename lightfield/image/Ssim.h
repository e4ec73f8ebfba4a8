#pragma once

#include <QImage>
#include <QString>

#include <vector>

// The structural similarity index of two pictures in the form published tables
// use (Wang, Bovik, Sheikh and Simoncelli 2004): local means, variances and
// covariance under an 11 × 11 Gaussian window of σ 1.5 (normalised to sum 1),
// C1 = (0.01 · 255)², C2 = (0.03 · 255)², and the mean of the SSIM map over
// the windows that lie wholly inside the picture (the "valid" region: the
// first and last 5 rows and columns have no window of their own). That is
// MATLAB's ssim_index, pytorch-msssim's default, and scikit-image's
// structural_similarity with gaussian_weights=True, sigma=1.5,
// use_sample_covariance=False, data_range=255 (which filters the whole
// picture and then drops the same border before averaging).
namespace Ssim {

constexpr int kWindow = 11; // pixels a side
constexpr double kSigma = 1.5;
constexpr double kK1 = 0.01, kK2 = 0.03;
constexpr double kRange = 255.0;

// What is compared: the Rec. 601 luminance Y = 0.299 R + 0.587 G + 0.114 B
// (kept in floating point, not rounded to steps), or R, G and B each, their
// SSIM averaged. Alpha is never compared.
enum class Channels { Luminance, PerChannel };
// "Y" or "RGB mean", for output lines.
QString channelsName(Channels channels);

// The mean SSIM of two pictures of the same size, 1 for equal pictures.
// Throws QException when a picture is empty, the sizes differ or a side is
// shorter than the window.
double compare(const QImage& a, const QImage& b, Channels channels = Channels::Luminance);

// The mean SSIM of two planes of samples in 0 … 255, row-major, `width` ×
// `height` each (at least the window a side; not checked here).
double planeSsim(const std::vector<double>& a, const std::vector<double>& b, int width, int height);

// The window's weights along one axis (kWindow values, summing to 1); the 2-D
// window is their outer product.
std::vector<double> windowWeights();

} // namespace Ssim
