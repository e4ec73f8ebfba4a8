/*
 * Exports an image set as PNG pictures plus a COLMAP text model of cameras, images and 3D points.
 * A cloud is fused from the depth first; then each frame is written out and tested for which cloud
 * points it sees. Those observations are inverted into a track per point, and points with a track
 * get ids. The three text files come last, since they refer to each other through image ids, point
 * ids and positions in the observation lists.
 */
#include "ColmapExport.h"

#include "CaptureDepth.h"
#include "CaptureFrame.h"
#include "ImageCodes.h"
#include "ParallelFrames.h"
#include "PngFile.h"
#include "PointFusion.h"
#include "QException.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// A cloud point as seen in one picture: colour image coordinates in pixels, and the point's index
// in the cloud, not its exported id. Ids are only assigned once all cameras are done.
struct Observation {
    float x, y;
    int64_t point;
};

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Output beyond 255 characters is cut: vsnprintf returns the length it wanted, so the append is
// capped at what the buffer holds. Longer lines must be built in pieces.
void appendf(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, size_t(std::min<int>(n, int(sizeof buffer) - 1)));
}

// Numbers as printf writes them ("%.3f", "%.9g", "%lld"), without printf's
// cost: the observations and tracks are millions of numbers.
void appendFixed3(std::string& out, double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    out.append(buffer, end.ptr);
}
void appendGeneral9(std::string& out, double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    out.append(buffer, end.ptr);
}
void appendInteger(std::string& out, int64_t value) {
    // The longest 64-bit integer takes 20 characters with its sign, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end.ptr);
}

void writeText(ExportFolder& folder, const QString& name, const std::string& text) {
    QFile file(folder.filePath(name));
    // Flushing before success is reported lets a write error still held back by buffering, such as
    // a full disk, surface here as an exception.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush())
        throw QException(QStringLiteral("%1: cannot write %2").arg(folder.path(), name));
}

// The camera's observations of the cloud's points (light field units).
std::vector<Observation> observe(const CaptureFrame& frame, const FusedCloud& cloud,
                                 double quantum) {
    // Projects each point into the depth plane and keeps it when the stored surface lies at about
    // the same distance; a point hidden behind something nearer fails that test. The result is in
    // rising cloud order.
    std::vector<Observation> seen;
    const PinholeCamera& depth = frame.depthCamera;
    const PinholeCamera& color = frame.camera;
    for (size_t i = 0; i < cloud.points.size(); ++i) {
        const auto d = depth.toCamera(cloud.points[i].position);
        // The camera looks along its negative z axis, so a z of 0 or more is beside or behind it,
        // and the divisions by -d[2] below stay positive.
        if (d[2] >= 0.0) continue;
        const double u = depth.cx + depth.fx * d[0] / -d[2];
        // Camera y points up while rows count downwards, hence the minus sign.
        const double v = depth.cy - depth.fy * d[1] / -d[2];
        // floor and not a plain cast: a cast would turn -0.3 into column 0 and accept a point just
        // outside the picture.
        const int x = int(std::floor(u)), y = int(std::floor(v));
        if (x < 0 || y < 0 || x >= depth.width || y >= depth.height) continue;
        const float t = frame.fractionAt(x, y);
        if (t >= CaptureFrames::kBackgroundFraction) continue;
        // The stored fraction becomes a distance along the ray through the pixel's centre, to
        // compare like with like: the point's distance below is also measured from the camera, not
        // along its axis.
        const double stored = CaptureDepth::rangeOfFraction(
            t, CaptureDepth::cosineToAxis(x + 0.5, y + 0.5, depth.width));
        const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Allows for half a voxel, one and a half pixels' width at this distance, and one and a
        // half depth steps. With voxel 0.01, distance 1, fx 256 and 8-bit depth that is 0.005 +
        // 0.0059 + 0.0118, about 0.023.
        const double tolerance = 0.5 * cloud.voxelSize + 1.5 * distance / depth.fx + 1.5 * quantum;
        if (std::abs(stored - distance) > tolerance) continue;
        // Projected afresh because the colour image may have another size than the depth plane;
        // the coordinates stay fractional.
        const auto c = color.toCamera(cloud.points[i].position);
        seen.push_back({float(color.cx + color.fx * c[0] / -c[2]),
                        float(color.cy - color.fy * c[1] / -c[2]), int64_t(i)});
    }
    return seen;
}

} // namespace

namespace ColmapExport {

Summary write(const LightField& lightField, const ExportSettings& settings, ExportFolder& folder) {
    // Has to come first: the set lookup below and every later frame() call rely on it.
    CaptureFrames::checkSet(lightField, settings.set, true);
    const LightFieldImageSet& images = *lightField.imageSets[settings.set];
    // A step of 8-bit depth is 1/255 of the chord (at most 2).
    const double quantum = images.depthDataType == ImageCodes::UnsignedByte ||
                                   images.depthCompression != ImageCodes::Uncompressed
                               ? 2.0 / 255.0
                               : 0.0;
    // Without a positive point setting, 50000 is passed on to the fusion.
    const FusedCloud cloud =
        PointFusion::fuse(lightField, settings, settings.points > 0 ? settings.points : 50000);

    folder.makePath(QStringLiteral("images"));
    folder.makePath(QStringLiteral("sparse/0"));
    const int cameras = int(lightField.parameterization.cameraCount);
    // Sized up front so that each frame fills only its own slot; the result does not depend on the
    // order in which frames finish.
    std::vector<std::vector<Observation>> observations(static_cast<size_t>(cameras));
    std::vector<PinholeCamera> pinholes(static_cast<size_t>(cameras));
    forEachFrame(cameras, settings, QStringLiteral("images and tracks"), [&](int64_t i) {
        const CaptureFrame frame = CaptureFrames::frame(lightField, settings.set, uint32_t(i));
        // The image lines in images.txt spell the same four-digit, zero-padded name, so the two
        // patterns must change together.
        const QString name = QStringLiteral("images/%1.png").arg(i, 4, 10, QLatin1Char('0'));
        try {
            PngFile::write(folder.filePath(name), frame.color);
        } catch (const QException& e) {
            throw QException(QStringLiteral("%1: %2: %3").arg(folder.path(), name, e.message()));
        }
        pinholes[size_t(i)] = frame.camera;
        observations[size_t(i)] = observe(frame, cloud, quantum);
    });

    // Tracks, and ids for the points that some camera sees (1, 2, … in cloud order).
    std::vector<std::vector<std::pair<int, int>>> tracks(cloud.points.size());
    // Inverts the lists: camera 0's third observation, of point 7, adds (1, 2) to track 7. Image
    // ids count from 1, but k is the zero-based position in that image's list, so images.txt must
    // write observations in this same order.
    for (int c = 0; c < cameras; ++c)
        for (size_t k = 0; k < observations[size_t(c)].size(); ++k)
            tracks[size_t(observations[size_t(c)][k].point)].push_back({c + 1, int(k)});
    // -1 marks a point no camera sees. If only points 0 and 2 of three are seen, the ids are 1,
    // -1, 2.
    std::vector<int64_t> ids(cloud.points.size(), -1);
    Summary summary;
    summary.images = cameras;
    summary.voxelSize = cloud.voxelSize;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (!tracks[i].empty()) ids[i] = ++summary.points;

    settings.report(QStringLiteral("text model"), 0, 3);
    // The pictures of a set share one size, so a single camera entry serves them all, and each
    // image line names camera 1.
    const PinholeCamera& first = pinholes.front();
    std::string text = "# Camera list with one line of data per camera:\n"
                       "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
                       "# Number of cameras: 1\n";
    appendf(text, "1 PINHOLE %d %d %.17g %.17g %.17g %.17g\n", first.width, first.height, first.fx,
            first.fy, first.cx, first.cy);
    writeText(folder, QStringLiteral("sparse/0/cameras.txt"), text);

    text = "# Image list with two lines of data per image:\n"
           "#   IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME\n"
           "#   POINTS2D[] as (X, Y, POINT3D_ID)\n";
    // Summed before any image line is written, because the header already states the mean.
    for (const auto& seen : observations)
        summary.observations += int64_t(seen.size());
    appendf(text, "# Number of images: %d, mean observations per image: %.3f\n", cameras,
            double(summary.observations) / std::max(1, cameras));
    for (int c = 0; c < cameras; ++c) {
        PinholeCamera camera = pinholes[size_t(c)];
        // Camera positions and cloud points go through the same toOutput(), or poses and points
        // would end up in different coordinates.
        camera.position = settings.toOutput(camera.position);
        const ColmapPose pose = colmapPoseOf(camera);
        // Adding 0.0 turns a negative zero into a plain one, so the file shows 0 and not -0.
        appendf(text, "%d %.17g %.17g %.17g %.17g %.17g %.17g %.17g 1 %04d.png\n", c + 1,
                pose.quaternion[0] + 0.0, pose.quaternion[1] + 0.0, pose.quaternion[2] + 0.0,
                pose.quaternion[3] + 0.0, pose.translation[0] + 0.0, pose.translation[1] + 0.0,
                pose.translation[2] + 0.0, c);
        const auto& seen = observations[size_t(c)];
        // An image that sees nothing still gets its line end below: the format counts two lines
        // per image, and a missing one would shift all that follow.
        for (size_t k = 0; k < seen.size(); ++k) {
            if (k > 0) text += ' ';
            appendFixed3(text, double(seen[k].x));
            text += ' ';
            appendFixed3(text, double(seen[k].y));
            text += ' ';
            // Writes the exported id, which exists here because being observed is what earned the
            // point one.
            appendInteger(text, ids[size_t(seen[k].point)]);
        }
        text += '\n';
    }
    writeText(folder, QStringLiteral("sparse/0/images.txt"), text);
    settings.report(QStringLiteral("text model"), 2, 3);

    text = "# 3D point list with one line of data per point:\n"
           "#   POINT3D_ID, X, Y, Z, R, G, B, ERROR, TRACK[] as (IMAGE_ID, POINT2D_IDX)\n";
    appendf(text, "# Number of points: %lld, mean track length: %.3f\n",
            static_cast<long long>(summary.points),
            double(summary.observations) / double(std::max<int64_t>(1, summary.points)));
    for (size_t i = 0; i < cloud.points.size(); ++i) {
        // Unseen points have no id and no track, so they are left out; the lines written match the
        // number in the header.
        if (ids[i] < 0) continue;
        const FusedPoint& p = cloud.points[i];
        const auto position = settings.toOutput(p.position);
        // The 2D points are the points' projections: no reprojection error.
        appendInteger(text, ids[i]);
        for (double v : position) {
            text += ' ';
            appendGeneral9(text, v);
        }
        for (uint8_t c : p.color) {
            text += ' ';
            appendInteger(text, c);
        }
        text += " 0";
        // Pairs follow camera order, as the tracks were filled one camera after another.
        for (const auto& [image, index] : tracks[i]) {
            text += ' ';
            appendInteger(text, image);
            text += ' ';
            appendInteger(text, index);
        }
        text += '\n';
    }
    writeText(folder, QStringLiteral("sparse/0/points3D.txt"), text);
    settings.report(QStringLiteral("text model"), 3, 3);
    return summary;
}

} // namespace ColmapExport
