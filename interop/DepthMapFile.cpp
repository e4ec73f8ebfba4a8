/*
 * Reads one depth map into floats, choosing the decoder by the file's suffix. PNG and EXR go
 * through their libraries, while .npy and .bin are loaded whole by wholeFile and parsed from
 * bytes. Each decoder compares the size stated in the file with the expected one before it
 * allocates the values. checkValues runs last on every path: read() calls it, except for .npy,
 * where parseNpy has already done so because it can also be called alone.
 */
#include "DepthMapFile.h"

#include "QException.h"
#include "RegularFileOpen.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>

namespace {

// Returns the file's address so that opening it can stand inside the QImageReader's construction.
QFile* openOrThrow(QFile& file, const QString& path) {
    if (const auto refusal = openRegularFile(file, path)) throw QException(refusal->text);
    return &file;
}

void checkSize(int width, int height, int expectedWidth, int expectedHeight) {
    if (width != expectedWidth || height != expectedHeight)
        throw QException(QStringLiteral("the depth map is %1x%2 pixels, the image %3x%4")
                             .arg(width)
                             .arg(height)
                             .arg(expectedWidth)
                             .arg(expectedHeight));
}

// Negative and infinite values are no depth any tool writes: the units or the
// file are wrong. NaN is "no depth" in float files, as 0 is.
void checkValues(const DepthMap& map) {
    for (size_t i = 0; i < map.values.size(); ++i) {
        // Comparisons with NaN are false, so NaN passes. The message turns the index back into a
        // pixel: at width 640, index 1290 is pixel (10, 2).
        const float v = map.values[i];
        if (v < 0.0f || std::isinf(v))
            throw QException(QStringLiteral("depth %1 at pixel (%2, %3) is out of range")
                                 .arg(double(v))
                                 .arg(i % size_t(map.width))
                                 .arg(i / size_t(map.width)));
    }
}

DepthMap readPng(const QString& path, int width, int height, double scale) {
    // Declared before the reader, which uses it, so that it is destroyed after it.
    QFile file;
    QImageReader reader(openOrThrow(file, path));
    const QSize size = reader.size();
    if (!size.isValid())
        throw QException(QStringLiteral("not a readable PNG: ") + reader.errorString());
    checkSize(size.width(), size.height(), width, height);
    // Checked before decoding, so that an 8-bit or colour picture is refused without the work. The
    // decoded image is checked again, as its rows are read as 16-bit values below.
    if (reader.imageFormat() != QImage::Format_Grayscale16)
        throw QException(QStringLiteral("a PNG depth map must be 16-bit grayscale"));
    QImage image;
    if (!reader.read(&image))
        throw QException(QStringLiteral("cannot decode it: ") + reader.errorString());
    if (image.format() != QImage::Format_Grayscale16)
        throw QException(QStringLiteral("a PNG depth map must be 16-bit grayscale"));
    DepthMap map{width, height, std::vector<float>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            map.values[size_t(y) * size_t(width) + size_t(x)] = float(row[x] * scale);
    }
    return map;
}

DepthMap readExr(const QString& path, int width, int height) {
    {
        QFile probe; // a FIFO or a folder is refused before OpenEXR opens it
        openOrThrow(probe, path);
    }
    try {
        Imf::InputFile file(QFile::encodeName(path).constData());
        const Imath::Box2i window = file.header().dataWindow();
        // The window's maximum is inclusive, hence the + 1. The sum is done in 64 bits because the
        // corners are ints and their difference can exceed an int.
        const int64_t w = int64_t(window.max.x) - window.min.x + 1;
        const int64_t h = int64_t(window.max.y) - window.min.y + 1;
        // The clamp keeps the conversion to int from wrapping: any side above 16384 arrives as
        // 16385.
        checkSize(int(std::clamp<int64_t>(w, -1, DepthMapFile::kMaxSide + 1)),
                  int(std::clamp<int64_t>(h, -1, DepthMapFile::kMaxSide + 1)), width, height);
        const Imf::ChannelList& channels = file.header().channels();
        const char* name = nullptr;
        // The first name found in this order wins, so a file with both Z and R is read from Z.
        for (const char* candidate : {"Z", "depth", "Y", "R"})
            if (!name && channels.findChannel(candidate)) name = candidate;
        int channelCount = 0;
        for (auto c = channels.begin(); c != channels.end(); ++c)
            ++channelCount;
        // A single channel is taken whatever its name is.
        if (!name && channelCount == 1) name = channels.begin().name();
        if (!name)
            throw QException(QStringLiteral("no depth channel (Z, depth, Y or R) in the EXR file"));
        DepthMap map{width, height, std::vector<float>(size_t(width) * size_t(height))};
        Imf::FrameBuffer buffer;
        // The slice's base is the address of pixel (0, 0) of the data window's
        // coordinates, which may start away from 0.
        char* base = reinterpret_cast<char*>(map.values.data()) -
                     (int64_t(window.min.x) + int64_t(window.min.y) * w) * int64_t(sizeof(float));
        // With a window starting at (10, 20) and w = 100, the base lies (10 + 20 × 100) × 4 = 8040
        // bytes before the array, so that pixel (10, 20) lands on values[0]. Asking for FLOAT
        // makes OpenEXR convert half values while reading.
        buffer.insert(name, Imf::Slice(Imf::FLOAT, base, sizeof(float), sizeof(float) * size_t(w),
                                       1, 1, 0.0));
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        return map;
    } catch (const QException&) {
        // Causes raised above, such as a wrong size, keep their text without the prefix added
        // below.
        throw;
    } catch (const std::exception& e) {
        throw QException(QStringLiteral("not a readable EXR file: ") +
                         QString::fromLocal8Bit(e.what()));
    }
}

QByteArray wholeFile(const QString& path, qint64 maxBytes) {
    QFile file;
    openOrThrow(file, path);
    // Tested before reading, so that an oversized file is not loaded into memory.
    if (file.size() > maxBytes)
        throw QException(QStringLiteral("%1 bytes is more than a depth map of this size holds")
                             .arg(file.size()));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        throw QException(QStringLiteral("cannot read it: ") + file.errorString());
    return bytes;
}

// COLMAP's dense maps: "width&height&channels&", then width × height × channels
// float32 values, row by row.
DepthMap parseColmapBin(const QByteArray& bytes, int width, int height) {
    // For "640&480&1&" the loop stops at the separators at 3, 7 and 9 and leaves `at` at 10, where
    // the values begin.
    int fields[3] = {0, 0, 0};
    qsizetype at = 0;
    for (int& field : fields) {
        const qsizetype amp = bytes.indexOf('&', at);
        // At most 9 characters a field, which keeps the number within an int and ends the search
        // early in a file of another kind.
        if (amp < 0 || amp - at > 9) throw QException(QStringLiteral("not a COLMAP depth map"));
        bool ok = false;
        field = bytes.mid(at, amp - at).trimmed().toInt(&ok);
        if (!ok || field < 1) throw QException(QStringLiteral("not a COLMAP depth map"));
        at = amp + 1;
    }
    if (fields[2] != 1)
        throw QException(
            QStringLiteral("a COLMAP depth map has one channel, this one %1").arg(fields[2]));
    checkSize(fields[0], fields[1], width, height);
    const qint64 need = qint64(width) * height * 4;
    // The length must match exactly, so both a truncated file and one with bytes left over are
    // refused, and the copy below stays within the buffer.
    if (bytes.size() - at != need)
        throw QException(QStringLiteral("the file holds %1 bytes of values, %2x%3 floats need %4")
                             .arg(bytes.size() - at)
                             .arg(width)
                             .arg(height)
                             .arg(need));
    DepthMap map{width, height, std::vector<float>(size_t(width) * size_t(height))};
    std::memcpy(map.values.data(), bytes.constData() + at, size_t(need));
    return map;
}

} // namespace

namespace DepthMapFile {

DepthMap parseNpy(const QByteArray& bytes, int width, int height) {
    // Magic, version, header length (2 bytes in version 1, 4 in 2 and 3), then a
    // Python dict literal: {'descr': '<f4', 'fortran_order': False, 'shape': (H, W), }
    static const char kMagic[] = "\x93NUMPY";
    // Ten bytes cover the magic (6), the version (2) and the shorter length field (2), so the
    // reads up to bytes[9] are in range.
    if (bytes.size() < 10 || std::memcmp(bytes.constData(), kMagic, 6) != 0)
        throw QException(QStringLiteral("not a NumPy .npy file"));
    const int major = uint8_t(bytes[6]);
    qint64 headerLength = 0, headerStart = 0;
    if (major == 1) {
        // The length is little-endian: bytes 118 and 0 give 118, so the values start at 10 + 118 =
        // 128.
        headerLength = uint8_t(bytes[8]) | (uint8_t(bytes[9]) << 8);
        headerStart = 10;
    } else if (major == 2 || major == 3) {
        if (bytes.size() < 12) throw QException(QStringLiteral("not a NumPy .npy file"));
        headerLength = qint64(uint8_t(bytes[8])) | (qint64(uint8_t(bytes[9])) << 8) |
                       (qint64(uint8_t(bytes[10])) << 16) | (qint64(uint8_t(bytes[11])) << 24);
        headerStart = 12;
    } else {
        throw QException(QStringLiteral(".npy version %1 is not known").arg(major));
    }
    // The limit also keeps the length within the int it is converted to below.
    if (headerLength > 65536 || headerStart + headerLength > bytes.size())
        throw QException(QStringLiteral("the .npy header is cut short or too long"));
    const QString header =
        QString::fromLatin1(bytes.constData() + headerStart, int(headerLength)).simplified();
    // Returns all the text after the key's colon, not just its value: for 'descr' that is "'<f4',
    // 'fortran_order': False, ...". Callers therefore test how it starts. Without a colon the
    // result is empty, which fails those tests.
    auto valueOf = [&header](const char* key) {
        const int at = header.indexOf(QLatin1String(key));
        if (at < 0) throw QException(QStringLiteral("the .npy header has no %1").arg(key));
        const int colon = header.indexOf(QLatin1Char(':'), at);
        return colon < 0 ? QString() : header.mid(colon + 1).trimmed();
    };
    const QString descr = valueOf("'descr'");
    int bytesPerValue = 0;
    if (descr.startsWith(QLatin1String("'<f4'")))
        bytesPerValue = 4;
    else if (descr.startsWith(QLatin1String("'<f8'")))
        bytesPerValue = 8;
    else
        throw QException(QStringLiteral(".npy values must be little-endian float32 or float64, "
                                        "not %1")
                             .arg(descr.section(QLatin1Char(','), 0, 0)));
    // Fortran order stores column after column, while the copy below takes the values row after
    // row.
    if (!valueOf("'fortran_order'").startsWith(QLatin1String("False")))
        throw QException(QStringLiteral(".npy arrays in Fortran order are not read"));
    const QString shapeText = valueOf("'shape'");
    const int open = shapeText.indexOf(QLatin1Char('(')),
              close = shapeText.indexOf(QLatin1Char(')'));
    if (open != 0 || close < 0) throw QException(QStringLiteral("the .npy shape is not readable"));
    QList<qint64> shape;
    // "(480, 640)" gives 480 and 640. Empty parts are skipped because Python writes a one-element
    // shape as "(480,)", which then fails the test for two dimensions.
    for (const QString& part :
         shapeText.mid(1, close - 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = part.trimmed().toLongLong(&ok);
        // The bound on each side keeps the later conversions to int and the byte count in range.
        if (!ok || n < 0 || n > kMaxSide)
            throw QException(QStringLiteral("the .npy shape is not readable"));
        shape.append(n);
    }
    // A last dimension of 1 does not change the order of the values, so (480, 640, 1) is read as
    // (480, 640).
    if (shape.size() == 3 && shape[2] == 1) shape.removeLast();
    if (shape.size() != 2)
        throw QException(QStringLiteral("a .npy depth map has shape (height, width), not (%1)")
                             .arg(shapeText.mid(1, close - 1)));
    // NumPy gives the height first, so the two are swapped for the check.
    checkSize(int(shape[1]), int(shape[0]), width, height);
    const qint64 dataStart = headerStart + headerLength;
    // Needs 64 bits: 16384 × 16384 × 8 is 2,147,483,648, one more than an int holds.
    const qint64 need = shape[0] * shape[1] * bytesPerValue;
    if (bytes.size() - dataStart != need)
        throw QException(
            QStringLiteral("the .npy file holds %1 bytes of values, its shape needs %2")
                .arg(bytes.size() - dataStart)
                .arg(need));
    DepthMap map{width, height, std::vector<float>(size_t(width) * size_t(height))};
    const char* data = bytes.constData() + dataStart;
    if (bytesPerValue == 4) {
        std::memcpy(map.values.data(), data, size_t(need));
    } else {
        for (size_t i = 0; i < map.values.size(); ++i) {
            double v;
            // Copied rather than read through a double pointer, as the values need not be aligned
            // in the byte array.
            std::memcpy(&v, data + 8 * i, 8);
            map.values[i] = float(v);
        }
    }
    checkValues(map);
    return map;
}

DepthMap read(const QString& path, int width, int height, double integerScale) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any format's bytes: at most 8 a pixel and a header.
    const qint64 maxBytes = qint64(width) * height * 8 + (1 << 16);
    DepthMap map;
    if (suffix == QLatin1String("png"))
        map = readPng(path, width, height, integerScale);
    else if (suffix == QLatin1String("exr"))
        map = readExr(path, width, height);
    else if (suffix == QLatin1String("npy"))
        return parseNpy(wholeFile(path, maxBytes), width, height);
    else if (suffix == QLatin1String("bin"))
        map = parseColmapBin(wholeFile(path, maxBytes), width, height);
    else
        throw QException(QStringLiteral("depth maps are read from .png (16-bit), .exr, .npy or "
                                        "COLMAP's .bin, not .%1")
                             .arg(suffix));
    checkValues(map);
    return map;
}

} // namespace DepthMapFile
