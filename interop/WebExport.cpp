/*
 * Writes a folder that shows a light field in a browser: the viewer's page files and
 * lightfield.lfs. write() copies the files that viewerFiles() lists, then either copies the input
 * light field or has writeSmaller() build it anew. That path takes one camera at a time, first its
 * colour (decoded, averaged down, encoded if asked), then its depth (as fractions, shrunk by the
 * minimum), so the decoded images of one camera are held at once. Sizes are collected in Summary
 * along the way.
 */
#include "WebExport.h"

#include "ExportFolder.h"
#include "ImageCodes.h"
#include "ImageDecoding.h"
#include "ImageEncoding.h"
#include "LightField.h"
#include "LightFieldStream.h"
#include "QException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace WebExport {

namespace {

// The new size of a w × h image whose longest side becomes at most `size`.
void scaledSize(uint32_t w, uint32_t h, uint32_t size, uint32_t* nw, uint32_t* nh) {
    const uint32_t longest = std::max(w, h);
    if (size == 0 || longest <= size) {
        *nw = w;
        *nh = h;
        return;
    }
    // 6000 × 4000 with size 1500 gives 1500 × 1000. A very thin image could round to 0, so each
    // side is held to at least 1: 4000 × 1 with size 1000 becomes 1000 × 1.
    const double scale = double(size) / longest;
    *nw = std::max(1u, uint32_t(std::lround(w * scale)));
    *nh = std::max(1u, uint32_t(std::lround(h * scale)));
}

// The source texels [first, last] that texel i of `to` texels covers of `from`.
void span(uint32_t i, uint32_t from, uint32_t to, uint32_t* first, uint32_t* last) {
    *first = uint32_t(uint64_t(i) * from / to);
    *last =
        std::max(*first, std::min(from - 1, uint32_t((uint64_t(i + 1) * from + to - 1) / to) - 1));
}

// Colour averaged over each new texel's footprint (8-bit rows, `channels` a pixel).
std::vector<uint8_t> averaged(const std::vector<uint8_t>& in, uint32_t w, uint32_t h, int channels,
                              uint32_t nw, uint32_t nh) {
    if (nw == w && nh == h) return in;
    std::vector<uint8_t> out(size_t(nw) * nh * size_t(channels));
    for (uint32_t y = 0; y < nh; ++y) {
        uint32_t y0, y1;
        // Footprints overlap by a texel where the sizes do not divide: shrinking 5 rows to 2 gives
        // rows 0 to 2 and 2 to 4, so row 2 counts in both and none is skipped.
        span(y, h, nh, &y0, &y1);
        for (uint32_t x = 0; x < nw; ++x) {
            uint32_t x0, x1;
            span(x, w, nw, &x0, &x1);
            for (int c = 0; c < channels; ++c) {
                uint64_t sum = 0;
                for (uint32_t yy = y0; yy <= y1; ++yy)
                    for (uint32_t xx = x0; xx <= x1; ++xx)
                        sum += in[(size_t(yy) * w + xx) * size_t(channels) + size_t(c)];
                const uint64_t count = uint64_t(y1 - y0 + 1) * (x1 - x0 + 1);
                out[(size_t(y) * nw + x) * size_t(channels) + size_t(c)] =
                    uint8_t((sum + count / 2) / count);
            }
        }
    }
    return out;
}

// Depth the nearest over each new texel's footprint: a surface that any old
// texel saw stays, as the depth pyramids bound it.
std::vector<float> nearest(const std::vector<float>& in, uint32_t w, uint32_t h, uint32_t nw,
                           uint32_t nh) {
    if (nw == w && nh == h) return in;
    std::vector<float> out(size_t(nw) * nh);
    for (uint32_t y = 0; y < nh; ++y) {
        uint32_t y0, y1;
        span(y, h, nh, &y0, &y1);
        for (uint32_t x = 0; x < nw; ++x) {
            uint32_t x0, x1;
            span(x, w, nw, &x0, &x1);
            // Smaller depth is nearer, so the minimum wins. An average would invent a depth
            // between a near object and what lies behind it.
            float m = in[size_t(y0) * w + x0];
            for (uint32_t yy = y0; yy <= y1; ++yy)
                for (uint32_t xx = x0; xx <= x1; ++xx)
                    m = std::min(m, in[size_t(yy) * w + xx]);
            out[size_t(y) * nw + x] = m;
        }
    }
    return out;
}

// A camera's depth plane as fractions: floats and doubles as stored, bytes and
// LATC blocks decoded to 0 … 1.
std::vector<float> depthFractions(const LightFieldImageSet& set, uint32_t camera) {
    // Needs a set with a depth plane of its own, which writeSmaller() checks first; sizes and data
    // come from that plane alone.
    const size_t n = size_t(set.depthWidth) * set.depthHeight;
    std::vector<float> values(n);
    const uint8_t* data = set.depthImages[camera].get();
    if (set.depthCompression == ImageCodes::Uncompressed &&
        set.depthDataType == ImageCodes::Float) {
        std::memcpy(values.data(), data, n * 4);
    } else if (set.depthCompression == ImageCodes::Uncompressed &&
               set.depthDataType == ImageCodes::Double) {
        for (size_t i = 0; i < n; ++i) {
            double d;
            // Copied as bytes into a double, as the image data need not be aligned for one.
            std::memcpy(&d, data + 8 * i, 8);
            values[i] = float(d);
        }
    } else {
        const ImageDecoding::DecodedPixels bytes = ImageDecoding::decodeDepthPixels(set, camera);
        for (size_t i = 0; i < n; ++i)
            values[i] = bytes.pixels[i] / 255.0f;
    }
    return values;
}

// NaN becomes 0 and other values are clamped before rounding, since converting NaN or a far too
// large value to an integer has no dependable result. 0.5 gives 127.5, stored as 128.
uint8_t toByte(float v) {
    return uint8_t(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
}

uint64_t copyFile(const QString& from, const QString& to) {
    // QFile::copy() does not overwrite, so an older target goes first. If it cannot be removed,
    // the copy fails and that is what gets reported.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw QException(QStringLiteral("cannot copy %1 to %2").arg(from, to));
    return uint64_t(QFileInfo(to).size());
}

// The light field with one image set, its images converted as asked.
void writeSmaller(const LightField& lf, const Settings& settings, const QString& path,
                  Summary* summary) {
    // This check and the next come before the file is opened, so a refused request leaves no
    // partial light field behind.
    if (settings.set >= uint32_t(lf.imageSets.size()))
        throw QException(QStringLiteral("the light field has no image set %1 (it has %2)")
                             .arg(settings.set)
                             .arg(lf.imageSets.size()));
    const LightFieldImageSet& in = *lf.imageSets.at(int(settings.set));
    if (!in.hasDepthPlane())
        throw QException(QStringLiteral(
            "the image set has no depth planes of its own; it can be exported only unchanged"));
    const int inChannels = ImageCodes::channelsOf(in.format);
    // DXT1 holds RGB; the other channels stay as they are, as bytes.
    const int channels = settings.dxt1 ? 3 : inChannels;
    LightFieldImageSet out;
    out.format = channels == 1 ? 33u : channels == 2 ? 37u : channels == 3 ? 35u : 39u;
    // Colour and depth are scaled separately against the same longest side, so a depth plane that
    // already fits keeps its size while the colour shrinks.
    scaledSize(in.width, in.height, settings.size, &out.width, &out.height);
    scaledSize(in.depthWidth, in.depthHeight, settings.size, &out.depthWidth, &out.depthHeight);
    out.compression = settings.dxt1 ? ImageCodes::Dxt1Rgb : ImageCodes::Uncompressed;
    out.dataType = settings.dxt1 ? ImageCodes::CompressedOnly : ImageCodes::UnsignedByte;
    // Depth stays floating point when it was stored as floats or doubles and bytes were not asked
    // for; doubles are narrowed to float. LATC blocks come out as plain bytes.
    const bool floatDepth =
        !settings.byteDepth && in.depthCompression == ImageCodes::Uncompressed &&
        (in.depthDataType == ImageCodes::Float || in.depthDataType == ImageCodes::Double);
    out.depthCompression = ImageCodes::Uncompressed;
    out.depthDataType = floatDepth ? ImageCodes::Float : ImageCodes::UnsignedByte;
    out.imageCount = lf.parameterization.cameraCount;
    summary->width = out.width;
    summary->height = out.height;
    summary->depthWidth = out.depthWidth;
    summary->depthHeight = out.depthHeight;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw QException(QStringLiteral("cannot write %1").arg(path));
    LightFieldStream stream(file);
    stream.writeUint8(1);
    stream.writeUint8(0);
    lf.parameterization.write(stream);
    stream.writeInt32(1);
    // The header goes first, then for each camera its colour followed by its depth, and the
    // background colour last; a reader meets them in this order.
    out.writeHeader(stream);
    for (uint32_t camera = 0; camera < out.imageCount; ++camera) {
        ImageDecoding::DecodedPixels color = ImageDecoding::decodeColorPixels(in, camera);
        std::vector<uint8_t> pixels =
            averaged(color.pixels, in.width, in.height, inChannels, out.width, out.height);
        if (settings.dxt1) {
            // As RGB: luminance spread to three channels, alpha dropped.
            std::vector<uint8_t> rgb(size_t(out.width) * out.height * 3);
            for (size_t p = 0; p < size_t(out.width) * out.height; ++p)
                for (int c = 0; c < 3; ++c)
                    rgb[3 * p + size_t(c)] =
                        pixels[p * size_t(inChannels) + (inChannels >= 3 ? size_t(c) : 0)];
            pixels = ImageEncoding::encodeDxt1(rgb.data(), out.width, out.height);
        }
        stream.write(pixels.data(), pixels.size());
        const std::vector<float> depth = nearest(depthFractions(in, camera), in.depthWidth,
                                                 in.depthHeight, out.depthWidth, out.depthHeight);
        if (floatDepth) {
            stream.writeWords(depth.data(), depth.size());
        } else {
            std::vector<uint8_t> bytes(depth.size());
            std::transform(depth.begin(), depth.end(), bytes.begin(), toByte);
            stream.write(bytes.data(), bytes.size());
        }
        if (settings.progress) settings.progress(camera + 1, out.imageCount);
    }
    stream.writeWords(lf.backgroundColor.data(), 4);
    // QFile buffers its output, so a full disk may show up only when the last bytes are flushed.
    if (!file.flush()) throw QException(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

QStringList viewerFiles(const QString& viewerFolder) {
    const QDir dir(viewerFolder);
    // index.html stands for the whole viewer here. style.css is listed unchecked, so its absence
    // shows when write() tries to copy it.
    if (!dir.exists(QStringLiteral("index.html")))
        throw QException(QStringLiteral("the web viewer's files are not in %1").arg(viewerFolder));
    QStringList files{QStringLiteral("index.html"), QStringLiteral("style.css")};
    // Sorted by name, so the list does not depend on the file system's order; folders inside js
    // are not entered.
    for (const QString& script : QDir(dir.filePath(QStringLiteral("js")))
                                     .entryList({QStringLiteral("*.js")}, QDir::Files, QDir::Name))
        files << QStringLiteral("js/") + script;
    return files;
}

Summary write(const LightField& lightField, const Settings& settings, const QString& viewerFolder,
              ExportFolder& folder) {
    Summary summary;
    const QDir source(viewerFolder);
    // QFile::copy() creates no folders, so js has to exist before the scripts are copied.
    folder.makePath(QStringLiteral("js"));
    for (const QString& name : viewerFiles(viewerFolder))
        summary.folderBytes += copyFile(source.filePath(name), folder.filePath(name));
    const QString lightFieldPath = folder.filePath(QStringLiteral("lightfield.lfs"));
    if (settings.changesImages()) {
        writeSmaller(lightField, settings, lightFieldPath, &summary);
    } else {
        // Without changes settings.set is 0, so the first set is the one shown. A set without a
        // depth plane reports its colour size as the depth size, and a light field without sets
        // leaves zeros.
        if (!lightField.imageSets.isEmpty()) {
            const LightFieldImageSet& first = *lightField.imageSets.at(0);
            summary.width = first.width;
            summary.height = first.height;
            summary.depthWidth = first.hasDepthPlane() ? first.depthWidth : first.width;
            summary.depthHeight = first.hasDepthPlane() ? first.depthHeight : first.height;
        }
        copyFile(settings.inputPath, lightFieldPath);
    }
    // Taken from the finished file for both branches and added to the folder once; the size that
    // copyFile() returns for the light field is ignored above.
    summary.lightFieldBytes = uint64_t(QFileInfo(lightFieldPath).size());
    summary.folderBytes += summary.lightFieldBytes;
    return summary;
}

} // namespace WebExport
