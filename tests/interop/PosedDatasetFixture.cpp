/*
 * Turns a rig of directions around a centre into pinhole cameras, traces a picture and a depth map
 * for each one, and writes them with the poses as a dataset on disk. Camera poses are in dataset
 * units, but rays run in the tracer's frame, where the rig's centre is the origin and its radius
 * is 1, so origins are scaled down and hit distances scaled back up. The frame loop collects the
 * poses as both JSON and COLMAP text, and the depth format decides at the end which of the two is
 * written. Failed text, .npy and .bin writes throw.
 */
#include "PosedDatasetFixture.h"

#include "RayTracer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <cmath>
#include <cstring>

namespace fixtures {

namespace {
using V3 = std::array<double, 3>;
// Right-handed: cross of (0,1,0) and (0,0,1) is (1,0,0), the order in which rigCameras gets x from
// up and z, then y from z and x.
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Needs a non-zero vector; a zero length would divide 0 by 0 and spread NaN through the pose.
V3 normalized(const V3& a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return {a[0] / l, a[1] / l, a[2] / l};
}

// A short write counts as a failure too, so a truncated file stops the test here and not later in
// the importer.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
} // namespace

// The z axis points from the centre to the camera, and a camera looks down its −z, so each one
// faces the centre.
std::vector<PinholeCamera> rigCameras(const PosedRig& rig) {
    std::vector<PinholeCamera> cameras;
    // The 0.2 keeps this vector from being parallel to the x axis at any roll, which the fallback
    // in the loop relies on.
    const V3 up = normalized({std::sin(rig.roll), std::cos(rig.roll), 0.2});
    for (size_t i = 0; i < rig.directions.size(); ++i) {
        const V3 z = normalized(rig.directions[i]);
        // A non-empty distanceFactors needs an entry for every direction; the index is not
        // checked.
        const double r = rig.radius * (rig.distanceFactors.empty() ? 1.0 : rig.distanceFactors[i]);
        V3 x = cross(up, z);
        // A direction along the up vector makes the cross product vanish, and normalising it would
        // blow up rounding noise, so the x axis stands in for up.
        if (std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) < 1e-3) x = cross({1, 0, 0}, z);
        x = normalized(x);
        const V3 y = cross(z, x);
        PinholeCamera c;
        // Row-major, with the camera's axes as columns: multiplying by a camera-space direction
        // gives the world direction.
        c.toWorld = {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
        c.position = {rig.center[0] + r * z[0], rig.center[1] + r * z[1], rig.center[2] + r * z[2]};
        c.width = rig.width;
        c.height = rig.height;
        c.fx = rig.fx;
        c.fy = rig.fy;
        // Pixel centres lie at half-integers, so a width of 80 puts the axis at 40, on the border
        // between columns 39 and 40.
        c.cx = 0.5 * rig.width;
        c.cy = 0.5 * rig.height;
        cameras.push_back(c);
    }
    return cameras;
}

// Writes format version 1.0: an 8-byte magic and version, a 2-byte header length, the header text,
// then the raw floats row by row.
void writeNpy(const QString& path, int width, int height, const std::vector<float>& values) {
    QByteArray header =
        QStringLiteral("{'descr': '<f4', 'fortran_order': False, 'shape': (%1, %2), }")
            .arg(height)
            .arg(width)
            .toLatin1();
    // The data must start at a multiple of 64 bytes. For shape (64, 80) the text has 61
    // characters; 10 + 61 + 1 is 72, so 56 spaces bring the total to 128, counting the newline.
    while ((10 + header.size() + 1) % 64 != 0)
        header.append(' ');
    header.append('\n');
    // The length is given because the version ends in a zero byte, which would otherwise be taken
    // as the end of the string.
    QByteArray bytes("\x93NUMPY\x01\x00", 8);
    // Little-endian length of the padded header with its newline: 118 in the example above, stored
    // as 118 and 0.
    bytes.append(char(header.size() & 0xff));
    bytes.append(char(header.size() >> 8));
    bytes.append(header);
    bytes.append(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 4));
    writeBytes(path, bytes);
}

QString writeTracedDataset(const QString& folder, const PosedRig& rig, const RayTracer& tracer) {
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("images"));
    dir.mkpath(QStringLiteral("depth"));
    const std::vector<PinholeCamera> cameras = rigCameras(rig);
    // Indexed by the DepthFormat value, so the order must follow the enum's.
    const char* depthSuffix[] = {".png", ".exr", ".npy", ".png.geometric.bin"};
    QJsonArray frames;
    QString imagesTxt;
    for (size_t i = 0; i < cameras.size(); ++i) {
        const PinholeCamera& c = cameras[i];
        // Undoes the rig's placement: a camera at distance factor 1 ends up at distance 1 from the
        // origin.
        const V3 origin{(c.position[0] - rig.center[0]) / rig.radius,
                        (c.position[1] - rig.center[1]) / rig.radius,
                        (c.position[2] - rig.center[2]) / rig.radius};
        QImage picture(c.width, c.height, QImage::Format_RGB888);
        // Pixels whose centre ray misses keep this 0, which marks the background.
        std::vector<float> depth(size_t(c.width) * size_t(c.height), 0.0f);
        for (int row = 0; row < c.height; ++row)
            for (int col = 0; col < c.width; ++col) {
                double rgb[3] = {0, 0, 0};
                for (int s = 0; s < 5; ++s) {
                    // Four stratified samples for the colour, then the centre for the depth.
                    const double ox = s < 4 ? 0.25 + 0.5 * (s % 2) : 0.5;
                    const double oy = s < 4 ? 0.25 + 0.5 * (s / 2) : 0.5;
                    // Rows count downwards while camera y points up, hence the minus. The vector
                    // is left unnormalised so that the hit parameter measures depth along the
                    // axis.
                    const V3 d{(col + ox - c.cx) / c.fx, -(row + oy - c.cy) / c.fy, -1.0};
                    const V3 w{c.toWorld[0] * d[0] + c.toWorld[1] * d[1] + c.toWorld[2] * d[2],
                               c.toWorld[3] * d[0] + c.toWorld[4] * d[1] + c.toWorld[5] * d[2],
                               c.toWorld[6] * d[0] + c.toWorld[7] * d[1] + c.toWorld[8] * d[2]};
                    RTCRayHit ray;
                    RayTracer::setRay(ray, Vec3(origin[0], origin[1], origin[2]),
                                      Vec3(w[0], w[1], w[2]), 10.0f);
                    RayTracer::Color color{0, 0, 0};
                    const bool hit = tracer.trace(ray, {0, 0, 0}, &color);
                    if (s < 4) {
                        for (int k = 0; k < 3; ++k)
                            rgb[k] += 0.25 * color[size_t(k)];
                    } else if (hit) {
                        // A hit at 1.2 with radius 3 is a z-depth of 3.6; as a range with d =
                        // (0.75, 0, −1), of length 1.25, it becomes 4.5.
                        const double t = ray.ray.tfar * rig.radius; // z-depth: d.z is −1
                        depth[size_t(row) * size_t(c.width) + size_t(col)] =
                            float(rig.depthKind == DepthKind::Z
                                      ? t
                                      : t * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
                    }
                }
                picture.setPixel(col, row,
                                 qRgb(int(std::lround(rgb[0] * 255)),
                                      int(std::lround(rgb[1] * 255)),
                                      int(std::lround(rgb[2] * 255))));
            }
        const QString name = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        picture.save(dir.filePath(QStringLiteral("images/") + name + QStringLiteral(".png")));
        const QString depthName =
            QStringLiteral("depth/") + name + QLatin1String(depthSuffix[int(rig.depthFormat)]);
        const QString depthPath = dir.filePath(depthName);
        switch (rig.depthFormat) {
        // With the default scale a depth of 3.6 is stored as 36000. Depths must stay within 65535
        // steps, about 6.55 units, or the cast wraps.
        case DepthFormat::Png16: {
            QImage d(c.width, c.height, QImage::Format_Grayscale16);
            for (int row = 0; row < c.height; ++row) {
                auto* line = reinterpret_cast<uint16_t*>(d.scanLine(row));
                for (int col = 0; col < c.width; ++col)
                    line[col] =
                        uint16_t(std::lround(depth[size_t(row) * size_t(c.width) + size_t(col)] /
                                             rig.integerDepthScale));
            }
            d.save(depthPath);
            break;
        }
        case DepthFormat::Exr: {
            Imf::Header header(c.width, c.height);
            header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
            Imf::OutputFile file(QFile::encodeName(depthPath).constData(), header);
            Imf::FrameBuffer buffer;
            buffer.insert("Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(depth.data()),
                                          sizeof(float), sizeof(float) * size_t(c.width)));
            // The strides describe tightly packed rows of floats; the buffer has to be attached
            // before writePixels, which reads straight from depth.
            file.setFrameBuffer(buffer);
            file.writePixels(c.height);
            break;
        }
        case DepthFormat::Npy:
            writeNpy(depthPath, c.width, c.height, depth);
            break;
        // A text prefix of width, height and channel count, such as "80&64&1&", directly followed
        // by the floats.
        case DepthFormat::ColmapBin: {
            QByteArray bytes = QStringLiteral("%1&%2&1&").arg(c.width).arg(c.height).toLatin1();
            bytes.append(reinterpret_cast<const char*>(depth.data()), qsizetype(depth.size() * 4));
            writeBytes(depthPath, bytes);
            break;
        }
        }
        const std::array<double, 16> m = nerfTransform(c);
        QJsonArray rows;
        for (int r = 0; r < 4; ++r)
            rows.append(QJsonArray{m[size_t(4 * r)], m[size_t(4 * r + 1)], m[size_t(4 * r + 2)],
                                   m[size_t(4 * r + 3)]});
        frames.append(QJsonObject{
            {"file_path", QStringLiteral("images/") + name + (rig.dropSuffix ? "" : ".png")},
            {"depth_file_path", depthName},
            {"transform_matrix", rows}});
        const ColmapPose pose = colmapPoseOf(c);
        // Image ids start at 1 and the camera id is 1, the one in cameras.txt. The second newline
        // leaves the line for 2D points empty, since the format takes two lines per image.
        // Seventeen digits let doubles survive the text.
        imagesTxt += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 1 %9.png\n\n")
                         .arg(i + 1)
                         .arg(pose.quaternion[0], 0, 'g', 17)
                         .arg(pose.quaternion[1], 0, 'g', 17)
                         .arg(pose.quaternion[2], 0, 'g', 17)
                         .arg(pose.quaternion[3], 0, 'g', 17)
                         .arg(pose.translation[0], 0, 'g', 17)
                         .arg(pose.translation[1], 0, 'g', 17)
                         .arg(pose.translation[2], 0, 'g', 17)
                         .arg(name);
    }
    // COLMAP's reader takes the folder of the model, so that is returned in place of a file.
    if (rig.depthFormat == DepthFormat::ColmapBin) {
        dir.mkpath(QStringLiteral("sparse"));
        writeBytes(dir.filePath(QStringLiteral("sparse/cameras.txt")),
                   QStringLiteral("# Camera list\n1 PINHOLE %1 %2 %3 %4 %5 %6\n")
                       .arg(rig.width)
                       .arg(rig.height)
                       .arg(rig.fx, 0, 'g', 17)
                       .arg(rig.fy, 0, 'g', 17)
                       .arg(0.5 * rig.width, 0, 'g', 17)
                       .arg(0.5 * rig.height, 0, 'g', 17)
                       .toUtf8());
        writeBytes(dir.filePath(QStringLiteral("sparse/images.txt")),
                   (QStringLiteral("# Image list\n") + imagesTxt).toUtf8());
        return dir.filePath(QStringLiteral("sparse"));
    }
    // All frames share one set of intrinsics. The depth scale is written for float formats as
    // well, though their values are already in dataset units.
    const QJsonObject top{{"fl_x", rig.fx},
                          {"fl_y", rig.fy},
                          {"cx", 0.5 * rig.width},
                          {"cy", 0.5 * rig.height},
                          {"w", rig.width},
                          {"h", rig.height},
                          {"integer_depth_scale", rig.integerDepthScale},
                          {"frames", frames}};
    const QString json = dir.filePath(QStringLiteral("transforms.json"));
    writeBytes(json, QJsonDocument(top).toJson());
    return json;
}

} // namespace fixtures
