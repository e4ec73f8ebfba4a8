/*
 * Serializes a fused cloud into one byte array: a text header, then one packed record per point.
 * The header is built first because its length decides where the records begin; the buffer is then
 * grown once and filled through a moving pointer. The loop must write its fields in the order and
 * types the header declares.
 */
#include "PointCloudExport.h"

#include <QtEndian>

#include <cstring>

namespace PointCloudExport {

QByteArray ply(const FusedCloud& cloud, const ExportSettings& settings) {
    QByteArray header = QStringLiteral("ply\n"
                                       "format binary_little_endian 1.0\n"
                                       "comment made by lfkit export from %1, image set %2\n"
                                       "comment units: the light field's (cameras at radius 1) "
                                       "times %3, centred at %4 %5 %6\n"
                                       "element vertex %7\n"
                                       "property float x\nproperty float y\nproperty float z\n"
                                       "property float nx\nproperty float ny\nproperty float nz\n"
                                       "property uchar red\nproperty uchar green\n"
                                       "property uchar blue\n"
                                       "end_header\n")
                            .arg(settings.lightFieldPath.section(QLatin1Char('/'), -1))
                            .arg(settings.set)
                            .arg(settings.scale, 0, 'g', 17)
                            .arg(settings.center[0], 0, 'g', 17)
                            .arg(settings.center[1], 0, 'g', 17)
                            .arg(settings.center[2], 0, 'g', 17)
                            .arg(cloud.points.size())
                            .toUtf8();
    // Six 4-byte floats and three colour bytes without padding make 27, so 1000 points take 27000
    // bytes after the header.
    constexpr int kVertexBytes = 6 * 4 + 3;
    QByteArray bytes = header;
    const qsizetype start = bytes.size();
    bytes.resize(start + qsizetype(cloud.points.size()) * kVertexBytes);
    char* out = bytes.data() + start;
    // With 27-byte records out is often unaligned, so the value is stored through qToLittleEndian,
    // not through a float pointer.
    auto putFloat = [&out](double v) {
        qToLittleEndian(float(v), out);
        out += 4;
    };
    for (const FusedPoint& p : cloud.points) {
        const auto position = settings.toOutput(p.position);
        for (double v : position)
            putFloat(v);
        for (float v : p.normal)
            putFloat(v);
        std::memcpy(out, p.color.data(), 3);
        out += 3;
    }
    return bytes;
}

} // namespace PointCloudExport
