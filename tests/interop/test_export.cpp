// lfkit export run as users run it; the datasets read back as other tools read
// them and checked against each other and against the model traced straight.
#include "GroundTruthSource.h"
#include "MadeLightFields.h"
#include "OffscreenRun.h"
#include "PinholeCamera.h"
#include "ReferenceScene.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <OpenEXR/ImfArray.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {
using Point = std::array<double, 3>;

// The two-minute limit covers one export; exit code and stderr are left to the caller to check.
fixtures::ProgramRun runLfkit(const QStringList& arguments) {
    return fixtures::runOffscreen(QStringLiteral(LFKIT_PATH), arguments, 120000);
}

// The tests share this light field and rely on its 42 cameras in their frame and image counts.
QString exportFixture() {
    return fixtures::madeLightField("export", "demo.lfs");
}

// A frame of transforms.json with its depth read back, in output units.
struct NerfFrame {
    PinholeCamera camera;
    QImage color;
    std::vector<float> depth; // 0: background
};

// Returns the depths row by row in output units: EXR floats as they are, PNG steps times pngScale.
// A PNG that cannot be loaded fails the format check and gives an empty vector; an unreadable EXR
// throws.
std::vector<float> readDepth(const QString& path, double pngScale) {
    std::vector<float> depth;
    if (path.endsWith(QLatin1String(".exr"))) {
        Imf::InputFile file(QFile::encodeName(path).constData());
        // The data window's bounds are inclusive, hence the + 1.
        const auto window = file.header().dataWindow();
        const int w = window.max.x - window.min.x + 1, h = window.max.y - window.min.y + 1;
        depth.resize(size_t(w) * size_t(h));
        Imf::FrameBuffer buffer;
        // OpenEXR finds a pixel from its absolute coordinates, so this base pointer holds for a
        // window that starts at (0, 0). A file without a "Y" channel would read as zeros, which
        // means background.
        buffer.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(depth.data()),
                                      sizeof(float), sizeof(float) * size_t(w)));
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        return depth;
    }
    const QImage image(path);
    // The rows are reinterpreted as 16-bit values below, which is valid for this format alone and
    // not for an 8-bit picture.
    EXPECT_EQ(image.format(), QImage::Format_Grayscale16) << qPrintable(path);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint16*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            depth.push_back(float(line[x] * pngScale));
    }
    return depth;
}

// Reads the dataset the way a NeRF loader would, from transforms.json outwards. The checks are
// EXPECT because gtest's fatal ones need a function returning void; broken JSON gives no frames,
// which the callers' counts then catch.
std::vector<NerfFrame> readNerf(const QString& dir) {
    QFile file(QDir(dir).filePath(QStringLiteral("transforms.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const int w = root[QStringLiteral("w")].toInt(), h = root[QStringLiteral("h")].toInt();
    const double fx = root[QStringLiteral("fl_x")].toDouble(),
                 fy = root[QStringLiteral("fl_y")].toDouble();
    const double cx = root[QStringLiteral("cx")].toDouble(),
                 cy = root[QStringLiteral("cy")].toDouble();
    // The full horizontal angle must agree with the focal length: for fl_x equal to the width it
    // is 2·atan(0.5), about 53.13°.
    EXPECT_NEAR(root[QStringLiteral("camera_angle_x")].toDouble(), 2 * std::atan(0.5 * w / fx),
                1e-9);
    const double pngScale = root[QStringLiteral("integer_depth_scale")].toDouble();
    std::vector<NerfFrame> frames;
    for (const QJsonValue& value : root[QStringLiteral("frames")].toArray()) {
        const QJsonObject f = value.toObject();
        std::array<double, 16> m{};
        const QJsonArray rows = f[QStringLiteral("transform_matrix")].toArray();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[size_t(4 * r + c)] = rows[r].toArray()[c].toDouble();
        NerfFrame frame;
        frame.camera = pinholeOfNerfTransform(m, w, h, fx, fy, cx, cy);
        // Three bytes per pixel, which the colour comparison relies on when it steps by 3 * x;
        // alpha is dropped here.
        frame.color = QImage(QDir(dir).filePath(f[QStringLiteral("file_path")].toString()))
                          .convertToFormat(QImage::Format_RGB888);
        frame.depth = readDepth(QDir(dir).filePath(f[QStringLiteral("depth_file_path")].toString()),
                                pngScale);
        frames.push_back(frame);
    }
    return frames;
}

double norm(const Point& a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The camera-space point of a pixel (centre) at a depth of either kind.
Point unproject(const PinholeCamera& c, int x, int y, double depth, bool zDepth) {
    // The direction has z = −1, so a z-depth scales it directly, while a range is first divided by
    // its length. With d = (0.75, 0, −1), a range of 5 gives (3, 0, −4) and a z-depth of 5 gives
    // (3.75, 0, −5).
    Point d{(x + 0.5 - c.cx) / c.fx, -(y + 0.5 - c.cy) / c.fy, -1.0};
    const double s = zDepth ? depth : depth / norm(d);
    return {d[0] * s, d[1] * s, d[2] * s};
}

std::string quoted(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' ')).toStdString();
}
} // namespace

// Points from one frame's depth and transform_matrix, projected into another
// frame, land where that frame's depth puts the same surface: same depth, same
// colour (the shading does not depend on the view), never in front of it.
TEST(ExportNerf, DepthOfOneFrameLandsOnTheSurfaceAnotherFrameSees) {
    const QString lightField = exportFixture();
    ASSERT_FALSE(lightField.isEmpty());
    // Both file types are crossed with both depth kinds, under differing scales and centres.
    // Depths and poses must carry the same scale, or the points would miss the other frame's
    // surface.
    struct Case {
        const char* depth;
        const char* kind;
        double scale;
        const char* center;
    } cases[] = {{"png", "z", 1.0, "0,0,0"},
                 {"png", "range", 2.5, "1,-2,3"},
                 {"exr", "z", 0.5, "0,0,0"},
                 {"exr", "range", 1.0, "0,0.5,0"}};
    // Neighbours, 32° apart (42 cameras of subdivision 1).
    const std::pair<int, int> pairs[] = {{0, 16}, {0, 18}, {5, 25}, {13, 5}, {20, 10}, {33, 9}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("nerf"));
        const QStringList arguments{
            "export",   lightField,     "--format", "nerf",    "--depth",
            c.depth,    "--depth-kind", c.kind,     "--scale", QString::number(c.scale),
            "--center", c.center,       "-o",       out};
        SCOPED_TRACE(quoted(arguments));
        const auto run = runLfkit(arguments);
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        const std::vector<NerfFrame> frames = readNerf(out);
        ASSERT_EQ(frames.size(), 42u);
        const bool zDepth = QLatin1String(c.kind) == QLatin1String("z");
        // The width of the view is 2 model units at distance 1, so 64 pixels at scale 2.5 would
        // make this 0.078125.
        const double texel = c.scale * 2.0 / frames[0].camera.width; // at the origin's distance
        for (const auto& [a, b] : pairs) {
            SCOPED_TRACE(testing::Message() << "frames " << a << " and " << b);
            const NerfFrame& from = frames[size_t(a)];
            const NerfFrame& to = frames[size_t(b)];
            const int w = from.camera.width;
            // Counts pixels where both frames see the object, those whose depths match, and those
            // predicted well in front of the stored surface.
            int landed = 0, agreeing = 0, inFront = 0;
            double colourError = 0;
            // The images are square, so w bounds the rows as well.
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < w; ++x) {
                    const float d = from.depth[size_t(y * w + x)];
                    if (d <= 0) continue;
                    // Goes from pixel to camera space to world to the other camera, so an error in
                    // either transform_matrix shows up as a depth that disagrees.
                    const Point world =
                        from.camera.toWorldPoint(unproject(from.camera, x, y, d, zDepth));
                    const Point p = to.camera.toCamera(world);
                    // Cameras look down −z; a point at or behind the plane of the other camera has
                    // no projection, and the division below needs −p[2] positive.
                    if (p[2] >= 0) continue;
                    // The inverse of unproject, with the same flip between image rows and camera
                    // y.
                    const double u = to.camera.cx + to.camera.fx * p[0] / -p[2];
                    const double v = to.camera.cy - to.camera.fy * p[1] / -p[2];
                    // Floor and not truncation: int(−0.4) is 0, which would pull points just off
                    // the left or top edge into the image.
                    const int tx = int(std::floor(u)), ty = int(std::floor(v));
                    if (tx < 0 || ty < 0 || tx >= w || ty >= w) continue;
                    const float stored = to.depth[size_t(ty * w + tx)];
                    if (stored <= 0) continue;
                    ++landed;
                    // Must be the same kind of depth as the file stores, or oblique pixels would
                    // disagree.
                    const double predicted = zDepth ? -p[2] : norm(p);
                    // One and a half texels, growing with distance because a texel covers more
                    // surface farther off, plus a small constant. At scale 1, 64 pixels and a
                    // predicted depth of 1 it is 0.047875.
                    const double tolerance = 1.5 * texel * predicted / c.scale + 1e-3 * c.scale;
                    // Has to come before the next line, which skips these points: a surface this
                    // far in front should have hidden what the other camera stored.
                    if (predicted < stored - 4 * tolerance) ++inFront;
                    if (std::abs(predicted - stored) > tolerance) continue;
                    ++agreeing;
                    // Colours are compared after the depth test, since a hidden point would be
                    // matched with the colour of a different surface.
                    const uchar* p0 = from.color.constScanLine(y) + 3 * x;
                    const uchar* p1 = to.color.constScanLine(ty) + 3 * tx;
                    for (int k = 0; k < 3; ++k)
                        colourError += std::abs(int(p0[k]) - int(p1[k])) / 3.0;
                }
            // Keeps the ratios below from passing on a handful of pixels.
            EXPECT_GT(landed, 150);
            EXPECT_GT(agreeing, 0.6 * landed); // the rest hidden from the other camera
            EXPECT_LT(inFront, 0.04 * landed); // seen through what the other camera sees
            // The mean difference per channel, out of 255; the max avoids a division by zero when
            // nothing agrees.
            EXPECT_LT(colourError / std::max(1, agreeing), 20.0);
        }
    }
}

TEST(ExportNerf, SplitsAndTracedTestViewsAreWhereTransformsSay) {
    const QString lightField = exportFixture();
    ASSERT_FALSE(lightField.isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("nerf"));
    const auto run = runLfkit({"export", lightField, "--format", "nerf", "--holdout", "5",
                               "--test-poses", "3", "--alpha", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // Lists the file_path entries in file order, which the checks on first, last and index depend
    // on.
    auto names = [&](const char* file) {
        QFile f(QDir(out).filePath(QLatin1String(file)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        QStringList list;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(f.readAll()).object()[QStringLiteral("frames")].toArray())
            list << v.toObject()[QStringLiteral("file_path")].toString();
        return list;
    };
    const QStringList train = names("transforms_train.json"), test = names("transforms_test.json");
    EXPECT_EQ(train.size(), 42 - 9); // cameras 0, 5, …, 40 held out
    // Fatal, because the list is indexed below to find the traced views.
    ASSERT_EQ(test.size(), 9 + 3);
    // Held-out cameras come first and traced poses after them, so image 0 leads and the third
    // traced view ends the list.
    EXPECT_EQ(test.first(), QStringLiteral("images/0000.png"));
    EXPECT_EQ(test.last(), QStringLiteral("images/test_0002.png"));
    EXPECT_EQ(names("transforms_val.json"), test);
    // The combined file holds the 42 cameras and the 3 traced poses, whichever split they belong
    // to.
    EXPECT_EQ(names("transforms.json").size(), 45);
    // A traced test view and its depth agree with the model traced at the pose
    // that transforms.json gives; alpha is 0 exactly where the depth is 0.
    const std::vector<NerfFrame> frames = readNerf(out);
    const GroundTruthSource truth(lightField);
    // Frames from 42 on are the traced poses, after the light field's own cameras.
    for (size_t k = 42; k < frames.size(); ++k) {
        const NerfFrame& f = frames[k];
        // No scale or centre was passed to this export, so the ranges can be compared with the
        // file's depths unconverted.
        const std::vector<float> range = truth.traceRange(viewOfPinhole(f.camera));
        // Skips the nine held-out cameras: frame 42 is test[9]. The picture is loaded again
        // because readNerf's copy has lost its alpha.
        const QImage withAlpha(QDir(out).filePath(test[int(k) - 42 + 9]));
        int object = 0, wrong = 0;
        for (int y = 0; y < f.camera.height; ++y)
            for (int x = 0; x < f.camera.width; ++x) {
                const float r = range[size_t(y * f.camera.width + x)];
                const float z = f.depth[size_t(y * f.camera.width + x)];
                EXPECT_EQ(qAlpha(withAlpha.pixel(x, y)) == 0, z == 0.0f);
                if (r <= 0) continue;
                ++object;
                // The z-depth is the traced range's point's distance along the axis.
                wrong += std::abs(-z - unproject(f.camera, x, y, r, false)[2]) > 1e-3;
            }
        // Without enough object pixels, a count of zero wrong ones would prove nothing.
        EXPECT_GT(object, 300);
        EXPECT_EQ(wrong, 0);
    }
}

// COLMAP's model: every observation is the projection of its point through the
// image's pose (OpenCV axes), names the point that lists it, and lies where the
// model traced from that pose has its surface.
TEST(ExportColmap, PointsProjectIntoTheirTracksOntoTheSurface) {
    const QString lightField = exportFixture();
    ASSERT_FALSE(lightField.isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("colmap"));
    // These must repeat the --scale and --center arguments below; they are used to take poses back
    // to model units.
    const double scale = 2.0;
    const Point center{0.5, 0, -1};
    const auto run = runLfkit({"export", lightField, "--format", "colmap", "--points", "3000",
                               "--scale", "2", "--center", "0.5,0,-1", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QString sparse = QDir(out).filePath(QStringLiteral("sparse/0/"));
    // Drops comment lines but keeps empty ones: an image without observations has an empty second
    // line, and losing it would shift the pairs that follow.
    auto lines = [&](const char* name) {
        QFile f(sparse + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << name;
        QStringList list;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (!line.startsWith(QLatin1Char('#'))) list << line;
        return list;
    };
    // The fields are camera id, model, width, height, fx, fy, cx and cy.
    const QStringList camera = lines("cameras.txt").first().split(QLatin1Char(' '));
    ASSERT_EQ(camera.value(1), QStringLiteral("PINHOLE"));
    const int w = camera[2].toInt(), h = camera[3].toInt();
    const double fx = camera[4].toDouble(), fy = camera[5].toDouble(), cx = camera[6].toDouble(),
                 cy = camera[7].toDouble();
    struct Image {
        ColmapPose pose;
        // Point ids are held as doubles beside the coordinates, which is exact for whole numbers
        // of this size.
        std::vector<std::array<double, 3>> points2D; // x, y, point id
    };
    std::map<int, Image> images;
    const QStringList imageLines = lines("images.txt");
    // Each image takes two lines, its pose and then its observations. The empty string left after
    // the last newline has too few fields or no partner and is passed over.
    for (int i = 0; i + 1 < imageLines.size(); i += 2) {
        const QStringList head = imageLines[i].split(QLatin1Char(' '));
        if (head.size() < 10) continue;
        Image image;
        // Fields 1 to 4 are the quaternion with w first, 5 to 7 the translation, 8 the camera id
        // and 9 the file name.
        for (int k = 0; k < 4; ++k)
            image.pose.quaternion[size_t(k)] = head[1 + k].toDouble();
        for (int k = 0; k < 3; ++k)
            image.pose.translation[size_t(k)] = head[5 + k].toDouble();
        EXPECT_TRUE(QFile::exists(QDir(out).filePath(QStringLiteral("images/") + head[9])));
        const QStringList values = imageLines[i + 1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int k = 0; k + 2 < values.size(); k += 3)
            image.points2D.push_back(
                {values[k].toDouble(), values[k + 1].toDouble(), values[k + 2].toDouble()});
        images[head[0].toInt()] = image;
    }
    ASSERT_EQ(images.size(), 42u);
    // The truth along each image's rays, in output units.
    const GroundTruthSource truth(lightField);
    std::map<int, std::vector<float>> ranges;
    std::map<int, PinholeCamera> pinholes;
    for (const auto& [id, image] : images) {
        PinholeCamera c = pinholeOfColmapPose(image.pose, w, h, fx, fy, cx, cy);
        pinholes[id] = c;
        // Undoes the export's placement: x = 2.5 with centre 0.5 and scale 2 goes back to 1.
        // Rotation and intrinsics stay, since a uniform scale does not change the directions of
        // rays.
        for (int k = 0; k < 3; ++k)
            c.position[size_t(k)] = (c.position[size_t(k)] - center[size_t(k)]) / scale;
        // The ranges come back in model units, so the surface check multiplies them by scale.
        ranges[id] = truth.traceRange(viewOfPinhole(c));
    }
    int64_t observations = 0, onSurface = 0, points = 0;
    // A line holds the id, the position, a colour and an error in eight fields, then the track as
    // pairs of image id and observation index.
    for (const QString& line : lines("points3D.txt")) {
        const QStringList v = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (v.size() < 8) continue;
        ++points;
        const double id = v[0].toDouble();
        const Point X{v[1].toDouble(), v[2].toDouble(), v[3].toDouble()};
        ASSERT_GE(v.size(), 10) << "a point without a track";
        for (int k = 8; k + 1 < v.size(); k += 2) {
            const int imageId = v[k].toInt();
            const size_t index = size_t(v[k + 1].toInt());
            // Checked before the lookup, because operator[] on the map would quietly add an empty
            // image for an unknown id.
            ASSERT_TRUE(images.count(imageId));
            const Image& image = images[imageId];
            ASSERT_LT(index, image.points2D.size());
            const auto& p2 = image.points2D[index];
            // The reference has to hold both ways: the track names the observation, and the
            // observation names the point.
            EXPECT_EQ(p2[2], id);
            // OpenCV axes: R(q) X + t, x right, y down, looking down +z.
            const auto& q = image.pose.quaternion;
            const double qw = q[0], qx = q[1], qy = q[2], qz = q[3];
            // The rotation matrix of a unit quaternion; (1, 0, 0, 0) gives the identity.
            const double R[3][3] = {
                {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qw * qz), 2 * (qx * qz + qw * qy)},
                {2 * (qx * qy + qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qw * qx)},
                {2 * (qx * qz - qw * qy), 2 * (qy * qz + qw * qx), 1 - 2 * (qx * qx + qy * qy)}};
            Point pc;
            for (int r = 0; r < 3; ++r)
                pc[size_t(r)] = R[r][0] * X[0] + R[r][1] * X[1] + R[r][2] * X[2] +
                                image.pose.translation[size_t(r)];
            // With these axes the scene lies at positive z; this also protects the divisions that
            // follow.
            ASSERT_GT(pc[2], 0);
            // Neither axis is flipped, unlike the NeRF projection. The tolerance of 0.002 pixels
            // leaves room for rounding in the text files.
            EXPECT_NEAR(p2[0], fx * pc[0] / pc[2] + cx, 2e-3);
            EXPECT_NEAR(p2[1], fy * pc[1] / pc[2] + cy, 2e-3);
            ++observations;
            // Within a voxel and two texels of the traced surface (output units),
            // at the pixel or one beside it (edges of the silhouette).
            const int x = int(p2[0]), y = int(p2[1]);
            // One matching pixel in the 3 × 3 block is enough, as an observation near the outline
            // may round to a pixel whose centre ray misses.
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h) continue;
                    const float r = ranges[imageId][size_t((y + dy) * w + x + dx)];
                    // Both sides are distances from the camera in output units. For a width of 64
                    // and scale 2 the allowance is 0.1875.
                    near = near || (r > 0 && std::abs(scale * r - norm(pc)) < scale * 3 * 2.0 / w);
                }
            onSurface += near;
        }
    }
    EXPECT_GT(points, 1000);
    EXPECT_LE(points, 3000);
    // On average a point must be seen by more than five images, so that tracks really join views.
    EXPECT_GT(observations, 5 * points);
    EXPECT_GT(onSurface, 0.98 * observations);
}

// The fused cloud's points lie on the model's surface within a texel: a ray
// from a little above each point along its normal meets the model there.
TEST(ExportPly, PointsLieOnTheModelsSurface) {
    const QString lightField = exportFixture();
    ASSERT_FALSE(lightField.isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("ply"));
    const auto run = runLfkit({"export", lightField, "--format", "ply", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    QFile file(QDir(out).filePath(QStringLiteral("points.ply")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype end = bytes.indexOf("end_header\n");
    ASSERT_GT(end, 0);
    const QByteArray header = bytes.left(end);
    ASSERT_TRUE(header.contains("format binary_little_endian 1.0"));
    const qsizetype at = header.indexOf("element vertex ");
    // Takes the text between "element vertex ", 15 characters long, and the end of that line.
    const int count = header.mid(at + 15, header.indexOf('\n', at) - at - 15).toInt();
    const char* data = bytes.constData() + end + 11;
    // A vertex is 27 bytes: six floats and three bytes that are not examined here. An exact size
    // rules out missing or surplus data after the 11-byte end marker.
    ASSERT_EQ(bytes.size() - (end + 11), qsizetype(count) * 27);
    const auto found = GroundTruthSource::findRecord(lightField);
    ASSERT_TRUE(found);
    // The scene is rebuilt at the radius recorded for this light field, so that it matches the
    // model the points came from.
    const ReferenceScene scene(QString(), found->record.radius);
    const double texel = 2.0 / 64;
    int withNormal = 0, onSurface = 0;
    for (int i = 0; i < count; ++i) {
        float v[6];
        // Copied and not cast, since a stride of 27 bytes leaves most floats unaligned.
        std::memcpy(v, data + 27 * i, sizeof v);
        const Point n{v[3], v[4], v[5]};
        // Points without a usable normal give no direction to shoot along, so they are left out of
        // the surface ratio.
        if (norm(n) < 0.5) continue;
        ++withNormal;
        const double lift = 4 * texel;
        RTCRayHit ray;
        // Starts 4 texels above the point, 0.125, and looks back along the normal as far as 0.25,
        // so a point exactly on the surface is hit at 0.125. This takes the normals to have unit
        // length.
        RayTracer::setRay(ray, Vec3(v[0] + lift * n[0], v[1] + lift * n[1], v[2] + lift * n[2]),
                          Vec3(-n[0], -n[1], -n[2]), float(8 * texel));
        scene.tracer().intersect(ray);
        // The geometry id is tested as well, because the distance means nothing without a hit.
        onSurface +=
            ray.hit.geomID != RTC_INVALID_GEOMETRY_ID && std::abs(ray.ray.tfar - lift) < texel;
    }
    // Enough points, and enough of them with normals, keep the last ratio meaningful.
    EXPECT_GT(count, 2000);
    EXPECT_GT(withNormal, 0.8 * count);
    EXPECT_GT(onSurface, 0.9 * withNormal);
}

// What cannot be exported fails with one line naming the file and the cause,
// exit 1, and leaves no folder (finished or partial) behind.
TEST(ExportErrors, OneLineNothingWritten) {
    const QString lightField = exportFixture();
    ASSERT_FALSE(lightField.isEmpty());
    QTemporaryDir dir;
    // The name has the right extension, so the refusal has to come from the content.
    const QString text = dir.filePath(QStringLiteral("notes.lfs"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a light field\n");
    // Closed before the program runs, so that the text is on disk for the other process to read.
    notes.close();
    // A copy in a folder of its own, away from whatever lies beside the original; tracing new test
    // poses from it must fail and point to lfkit make.
    const QString alone = dir.filePath(QStringLiteral("alone.lfs"));
    ASSERT_TRUE(QFile::copy(lightField, alone));
    const QString full = dir.filePath(QStringLiteral("full"));
    QDir(dir.path()).mkdir(QStringLiteral("full"));
    // The temporary file object closes at once and leaves an empty file, enough to make the folder
    // count as not empty.
    QFile(QDir(full).filePath(QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly);
    const QString out = dir.filePath(QStringLiteral("out"));
    struct Case {
        QStringList arguments;
        QString named, cause;
    } cases[] = {
        {{text, "--format", "nerf", "-o", out}, text, "not a light field file"},
        {{dir.filePath("missing.lfs"), "--format", "ply", "-o", out}, "missing.lfs", ""},
        {{lightField, "--format", "nerf", "-o", lightField}, lightField, ""},
        {{lightField, "--format", "colmap", "-o", full}, full, "not empty"},
        {{alone, "--format", "nerf", "--test-poses", "2", "-o", out}, alone, "lfkit make"},
        {{lightField, "--format", "obj", "-o", out}, "--format", "nerf, colmap or ply"},
        {{lightField, "--format", "nerf", "--set", "3", "-o", out}, "--set 3", "only image set 0"},
    };
    for (const Case& c : cases) {
        QStringList arguments{"export"};
        arguments << c.arguments;
        SCOPED_TRACE(quoted(arguments));
        const auto run = runLfkit(arguments);
        EXPECT_EQ(run.exitCode, 1);
        // Trimming first keeps the final newline from making the last line empty.
        const QString message = run.err.trimmed().split(QLatin1Char('\n')).last();
        EXPECT_TRUE(message.contains(c.named)) << qPrintable(run.err);
        EXPECT_TRUE(message.contains(c.cause)) << qPrintable(run.err);
        // The cases share this path, so a folder left by one would also show up in those after it.
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(QDir(dir.path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .filter(QStringLiteral("partial")),
                  QStringList());
    }
    // The refused targets are untouched: the full folder still holds its one file, and the light
    // field given as its own output is still a file.
    EXPECT_EQ(QDir(full).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
    EXPECT_TRUE(QFileInfo(lightField).isFile());
}

// COLMAP itself reads the model and finds it consistent, where it is installed
// (a large package: scripts/install-deps leaves it out).
TEST(ExportColmap, ColmapReadsTheModel) {
    const QString colmap = QStandardPaths::findExecutable(QStringLiteral("colmap"));
    if (colmap.isEmpty()) GTEST_SKIP() << "colmap is not installed (apt-get install colmap)";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("colmap"));
    ASSERT_EQ(runLfkit({"export", exportFixture(), "--format", "colmap", "-o", out}).exitCode, 0);
    const auto analysed = fixtures::runOffscreen(
        colmap, {"model_analyzer", "--path", QDir(out).filePath(QStringLiteral("sparse/0"))},
        120000);
    ASSERT_EQ(analysed.exitCode, 0) << qPrintable(analysed.err);
    // Both streams are joined, so the check does not depend on which one the report goes to.
    const QString report = analysed.out + analysed.err;
    EXPECT_TRUE(report.contains(QStringLiteral("Registered images: 42"))) << qPrintable(report);
    // Matches the leading digit, so any mean error below one pixel passes: 0.01 does, 1.2 does
    // not.
    EXPECT_TRUE(report.contains(QStringLiteral("Mean reprojection error: 0")))
        << qPrintable(report);
}
