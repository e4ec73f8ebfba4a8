/*
 * Writes a light field as a folder of pictures, optional depth files and transforms json. Capture
 * frames come first, then views traced from the original scene at novel poses; both kinds end up
 * as FrameEntry records, from which the json is built last. Rendering and tracing work in the
 * light field's units, and only the camera stored in a record is converted to output units. The
 * depth suffix, the depth scale and the file names are used for the files and again in the json,
 * so a change to one side has to reach the other.
 */
#include "NerfExport.h"

#include "CaptureFrame.h"
#include "DepthFiles.h"
#include "GroundTruthSource.h"
#include "ParallelFrames.h"
#include "PngFile.h"
#include "QException.h"
#include "SpreadViews.h"
#include "ViewCamera.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <memory>

namespace {

// What the json needs to know of one written frame; the pixels are already on disk. An empty
// depthFile means that no depth was written.
struct FrameEntry {
    QString file, depthFile;
    PinholeCamera camera; // in output units
    bool test = false;
};

// Nested rows from the row-major array: element 4 * r + c becomes column c of row r.
QJsonArray matrixJson(const std::array<double, 16>& m) {
    QJsonArray rows;
    for (int r = 0; r < 4; ++r) {
        QJsonArray row;
        for (int c = 0; c < 4; ++c)
            row.append(m[size_t(4 * r + c)]);
        rows.append(row);
    }
    return rows;
}

// Cuts exactly four characters, so it fits only names ending in ".png": "images/0007.png" becomes
// "images/0007". Depth paths do not go through here and keep their suffix.
QString jsonPath(const QString& file, bool extension) {
    return extension ? file : file.left(file.size() - 4); // without ".png"
}

// The pinhole in output units: the centre moved and scaled, the axes kept.
PinholeCamera toOutput(PinholeCamera camera, const ExportSettings& settings) {
    camera.position = settings.toOutput(camera.position);
    return camera;
}

// A capture camera's pinhole looking at the origin from the direction the
// viewer shows for --yaw and --pitch.
PinholeCamera novelCamera(const OrbitAngles& angles, const PinholeCamera& like) {
    ViewCamera view;
    view.viewAll();
    view.orbit(angles.yaw, angles.pitch);
    PinholeCamera camera = pinholeOfView(view.view(like.width, like.height));
    const auto& p = camera.position;
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // Keeps the viewer's direction but moves the centre to distance 1 from the origin, the capture
    // cameras' distance. The axes stay as they are, so the camera still looks at the origin.
    camera.position = {p[0] / length, p[1] / length, p[2] / length};
    // The viewer's own field of view is replaced, since one set of intrinsics in the json serves
    // every frame.
    camera.fx = like.fx;
    camera.fy = like.fy;
    camera.cx = like.cx;
    camera.cy = like.cy;
    return camera;
}

// Makes pixels without a surface transparent and leaves their colour as it was. `depthOrRange`
// holds depthSize x depthSize values, and depth or range serves equally, as only the sign matters.
QImage withAlpha(const QImage& color, const std::vector<float>& depthOrRange, int depthSize) {
    QImage image = color.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        // Integer scaling picks one depth sample per pixel without blending, so the picture and
        // the depth may differ in size: row 301 of 512 reads row 150 of 256.
        const int dy = y * depthSize / image.height();
        for (int x = 0; x < image.width(); ++x) {
            const int dx = x * depthSize / image.width();
            // Negated so that NaN counts as no surface, like 0.
            if (!(depthOrRange[size_t(dy) * size_t(depthSize) + size_t(dx)] > 0.0f))
                line[4 * x + 3] = 0;
        }
    }
    return image;
}

// Adds the path, so that a failure among many frames names its file.
void savePicture(const QImage& image, const QString& path) {
    try {
        PngFile::write(path, image);
    } catch (const QException& e) {
        throw QException(QStringLiteral("%1: %2").arg(path, e.message()));
    }
}

// The PNG scale is derived from settings.scale by the same call that fills integer_depth_scale in
// the json; readers need the two to match to recover the depths.
void writeDepth(const ExportSettings& settings, const QString& path,
                const std::vector<float>& depth, int size) {
    if (settings.depthFile == ExportSettings::DepthFile::Exr)
        DepthFiles::writeExr(path, depth, size, size);
    else
        DepthFiles::writePng16(path, depth, size, size, DepthFiles::pngDepthScale(settings.scale));
}

void writeJson(ExportFolder& folder, const QString& name, const QJsonObject& object) {
    QFile file(folder.filePath(name));
    // The flush pushes buffered bytes out while an error can still be reported; the destructor
    // would close the file without telling.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0 || !file.flush())
        throw QException(QStringLiteral("%1: cannot write %2").arg(folder.path(), name));
}

} // namespace

namespace NerfExport {

// Returns the number of frames written, traced test views included. Checks come before the first
// folder is made, so a refused export leaves no partial output from here.
int write(const LightField& lightField, const ExportSettings& settings, ExportFolder& folder) {
    const bool depth = settings.depthFile != ExportSettings::DepthFile::None;
    // Transparency is decided from depth, so depth is required for it even when no depth files are
    // wanted.
    CaptureFrames::checkSet(lightField, settings.set, depth || settings.alpha);
    // The truth for the test poses before anything is written: a light field
    // without a capture record fails here.
    std::unique_ptr<GroundTruthSource> truth;
    if (settings.testPoses > 0)
        truth = std::make_unique<GroundTruthSource>(settings.lightFieldPath);

    const QString depthSuffix = settings.depthFile == ExportSettings::DepthFile::Exr
                                    ? QStringLiteral(".exr")
                                    : QStringLiteral(".png");
    folder.makePath(QStringLiteral("images"));
    if (depth) folder.makePath(QStringLiteral("depth"));
    const int cameras = int(lightField.parameterization.cameraCount);
    // Sized beforehand so that each call below fills its own element, whatever order the calls run
    // in, and references to elements stay valid.
    std::vector<FrameEntry> frames(static_cast<size_t>(cameras));
    forEachFrame(cameras, settings, QStringLiteral("images"), [&](int64_t i) {
        const CaptureFrame frame = CaptureFrames::frame(lightField, settings.set, uint32_t(i));
        FrameEntry& entry = frames[size_t(i)];
        // Padded to four digits: 7 gives "0007". Larger numbers simply grow longer.
        const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        entry.file = QStringLiteral("images/%1.png").arg(number);
        entry.camera = toOutput(frame.camera, settings);
        // A holdout of 8 marks frames 0, 8, 16 and so on as test views; 0 marks none, and is
        // tested first because it cannot be a divisor.
        entry.test = settings.holdout > 0 && i % settings.holdout == 0;
        // Computed once for both uses and left empty when neither alpha nor depth files are asked
        // for.
        std::vector<float> values;
        if (depth || settings.alpha)
            values = DepthFiles::depthOfFrame(frame, settings.depthKind, settings.scale);
        savePicture(settings.alpha ? withAlpha(frame.color, values, frame.depthCamera.width)
                                   : frame.color,
                    folder.filePath(entry.file));
        if (depth) {
            entry.depthFile = QStringLiteral("depth/%1%2").arg(number, depthSuffix);
            writeDepth(settings, folder.filePath(entry.depthFile), values, frame.depthCamera.width);
        }
    });

    if (truth) {
        // Taken without toOutput(), because the tracer works in the light field's units.
        const PinholeCamera like = CaptureFrames::frame(lightField, settings.set, 0).camera;
        const std::vector<OrbitAngles> poses = evenlySpreadViews(settings.testPoses);
        for (int k = 0; k < settings.testPoses; ++k) {
            settings.report(QStringLiteral("traced test views"), k, settings.testPoses);
            const PinholeCamera camera = novelCamera(poses[size_t(k)], like);
            const CameraView view = viewOfPinhole(camera);
            const QImage color = truth->trace(view, settings.set);
            // Distances along the rays. They serve as they are for the alpha test and are
            // converted to the chosen depth kind only for the file.
            const std::vector<float> range = truth->traceRange(view, settings.set);
            FrameEntry entry;
            // The prefix keeps these names apart from the capture frames' plain numbers in the
            // same folders.
            const QString number = QStringLiteral("test_%1").arg(k, 4, 10, QLatin1Char('0'));
            entry.file = QStringLiteral("images/%1.png").arg(number);
            // Conversion comes after tracing; the unconverted `camera` is still needed below to
            // turn ranges into depths.
            entry.camera = toOutput(camera, settings);
            entry.test = true;
            savePicture(settings.alpha ? withAlpha(color, range, camera.width) : color,
                        folder.filePath(entry.file));
            if (depth) {
                entry.depthFile = QStringLiteral("depth/%1%2").arg(number, depthSuffix);
                writeDepth(
                    settings, folder.filePath(entry.depthFile),
                    DepthFiles::depthOfRange(range, camera, settings.depthKind, settings.scale),
                    camera.width);
            }
            frames.push_back(entry);
        }
        settings.report(QStringLiteral("traced test views"), settings.testPoses,
                        settings.testPoses);
    }

    // Every frame shares the capture cameras' intrinsics.
    const PinholeCamera& intrinsics = frames.front().camera;
    QJsonObject common;
    common[QStringLiteral("camera_model")] = QStringLiteral("PINHOLE");
    common[QStringLiteral("camera_angle_x")] = intrinsics.horizontalFieldOfView();
    common[QStringLiteral("fl_x")] = intrinsics.fx;
    common[QStringLiteral("fl_y")] = intrinsics.fy;
    common[QStringLiteral("cx")] = intrinsics.cx;
    common[QStringLiteral("cy")] = intrinsics.cy;
    common[QStringLiteral("w")] = intrinsics.width;
    common[QStringLiteral("h")] = intrinsics.height;
    // Written for PNG alone, whose integers need a factor to become lengths.
    if (settings.depthFile == ExportSettings::DepthFile::Png16)
        common[QStringLiteral("integer_depth_scale")] = DepthFiles::pngDepthScale(settings.scale);
    // Records how the output units relate to the light field. The importer takes centre and scale
    // from here as the cameras' sphere: cameras at distance 1 end up at distance `scale` from
    // `center`.
    QJsonObject units;
    units[QStringLiteral("light_field")] = QFileInfo(settings.lightFieldPath).fileName();
    units[QStringLiteral("image_set")] = settings.set;
    units[QStringLiteral("scale")] = settings.scale;
    units[QStringLiteral("center")] =
        QJsonArray{settings.center[0], settings.center[1], settings.center[2]};
    units[QStringLiteral("depth")] = settings.depthKind == ExportSettings::DepthKind::Z
                                         ? QStringLiteral("z-depth along the optical axis")
                                         : QStringLiteral("distance along the ray");
    units[QStringLiteral("background")] =
        settings.alpha ? QStringLiteral("alpha 0, depth 0") : QStringLiteral("depth 0");
    common[QStringLiteral("orbicon")] = units;

    // Either source of test views is enough. Without one, only transforms.json is written, with no
    // lists of names.
    const bool split = settings.holdout > 0 || settings.testPoses > 0;
    QJsonArray all, train, test, trainNames, testNames;
    for (const FrameEntry& f : frames) {
        QJsonObject frame;
        frame[QStringLiteral("file_path")] = jsonPath(f.file, settings.fileExtensions);
        if (!f.depthFile.isEmpty()) frame[QStringLiteral("depth_file_path")] = f.depthFile;
        frame[QStringLiteral("transform_matrix")] = matrixJson(nerfTransform(f.camera));
        // Each frame goes into the full list and into exactly one of the two parts. The name lists
        // are filled in the same pass, so their order and spelling match the frames'.
        all.append(frame);
        (f.test ? test : train).append(frame);
        (f.test ? testNames : trainNames).append(jsonPath(f.file, settings.fileExtensions));
    }
    QJsonObject transforms = common;
    transforms[QStringLiteral("frames")] = all;
    if (split) {
        transforms[QStringLiteral("train_filenames")] = trainNames;
        // Validation and test share the same views, here and in the two part files below.
        transforms[QStringLiteral("val_filenames")] = testNames;
        transforms[QStringLiteral("test_filenames")] = testNames;
        // Starts from the shared keys, so each part file can be read without the full one. Only
        // its frame list is replaced between the writes.
        QJsonObject part = common;
        part[QStringLiteral("frames")] = train;
        writeJson(folder, QStringLiteral("transforms_train.json"), part);
        part[QStringLiteral("frames")] = test;
        writeJson(folder, QStringLiteral("transforms_val.json"), part);
        writeJson(folder, QStringLiteral("transforms_test.json"), part);
    }
    writeJson(folder, QStringLiteral("transforms.json"), transforms);
    return int(frames.size());
}

} // namespace NerfExport
