/*
 * Makes depth arrays and writes them to files. depthOfFrame and depthOfRange start from an array
 * of zeros and fill in only the texels that hit something, so 0 is left as the mark for no depth.
 * Both lay texels out row by row, which is the layout writePng16 and writeExr expect. The two
 * writers take no camera, so width and height must be those the array was made with.
 */
#include "DepthFiles.h"

#include "CaptureDepth.h"
#include "PngFile.h"
#include "QException.h"

#include <QFile>
#include <QImage>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace DepthFiles {

std::vector<float> depthOfFrame(const CaptureFrame& frame, ExportSettings::DepthKind kind,
                                double scale) {
    const int w = frame.depthCamera.width, h = frame.depthCamera.height;
    std::vector<float> depth(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The fraction becomes a depth through the cosine between the texel's ray and the
            // camera axis, taken at the texel's centre, hence the 0.5.
            const float t = frame.fractionAt(x, y);
            if (t >= CaptureFrames::kBackgroundFraction) continue;
            const double cosine = CaptureDepth::cosineToAxis(x + 0.5, y + 0.5, w);
            depth[size_t(y) * size_t(w) + size_t(x)] =
                float(scale * (kind == ExportSettings::DepthKind::Z
                                   ? CaptureDepth::zDepthOfFraction(t, cosine)
                                   : CaptureDepth::rangeOfFraction(t, cosine)));
        }
    return depth;
}

// `range` must hold camera.width × camera.height values.
std::vector<float> depthOfRange(const std::vector<float>& range, const PinholeCamera& camera,
                                ExportSettings::DepthKind kind, double scale) {
    std::vector<float> depth(range.size(), 0.0f);
    for (int y = 0; y < camera.height; ++y)
        for (int x = 0; x < camera.width; ++x) {
            const size_t i = size_t(y) * size_t(camera.width) + size_t(x);
            // Written as a negated test so that NaN is skipped too and stays 0.
            if (!(range[i] > 0.0f)) continue;
            double factor = 1.0;
            // Z is the range times the cosine to the axis. With fx 100, cx 50.5 and x 125, dx is
            // 0.75; with dy 0 the factor is 1 / sqrt(1.5625) = 0.8, so a range of 2 has Z 1.6.
            if (kind == ExportSettings::DepthKind::Z) {
                const double dx = (x + 0.5 - camera.cx) / camera.fx;
                const double dy = (y + 0.5 - camera.cy) / camera.fy;
                factor = 1.0 / std::sqrt(1.0 + dx * dx + dy * dy);
            }
            depth[i] = float(scale * range[i] * factor);
        }
    return depth;
}

void writePng16(const QString& path, const std::vector<float>& depth, int width, int height,
                double pngScale) {
    QImage image(width, height, QImage::Format_Grayscale16);
    if (image.isNull()) throw QException(QStringLiteral("no memory for a depth picture"));
    // `pngScale` is the depth of one step. At 1/32000, a depth of 1.5 is stored as 48000, and
    // depths past about 2.048 saturate at 65535.
    const double stepsPerUnit = 1.0 / pngScale;
    for (int y = 0; y < height; ++y) {
        // QImage pads its rows to 4 bytes, so each row's start is asked for rather than computed
        // from the width.
        auto* line = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double v = depth[size_t(y) * size_t(width) + size_t(x)] * stepsPerUnit;
            // Rounded to the nearest step (half up), 0 for no depth.
            line[x] = v > 0 ? quint16(std::min(v, 65535.0) + 0.5) : 0;
        }
    }
    try {
        PngFile::write(path, image);
    } catch (const QException& e) {
        throw QException(QStringLiteral("the 16-bit depth picture: %1").arg(e.message()));
    }
}

void writeExr(const QString& path, const std::vector<float>& depth, int width, int height) {
    try {
        Imf::Header header(width, height);
        header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
        Imf::OutputFile file(QFile::encodeName(path).constData(), header);
        Imf::FrameBuffer buffer;
        // The header's data window starts at (0, 0), so the slice's base is simply the first
        // value. The cast drops const only because Slice takes a char pointer; writing only reads
        // from it.
        buffer.insert("Y", Imf::Slice(Imf::FLOAT,
                                      reinterpret_cast<char*>(const_cast<float*>(depth.data())),
                                      sizeof(float), sizeof(float) * size_t(width)));
        file.setFrameBuffer(buffer);
        file.writePixels(height);
    } catch (const std::exception& e) {
        throw QException(QStringLiteral("cannot write the EXR depth: %1").arg(e.what()));
    }
}

} // namespace DepthFiles
