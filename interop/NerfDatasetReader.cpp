/*
 * Turns a transforms.json into a PosedDataset, checking as it goes and stopping at the first
 * problem. The document and its frame count are checked first; then each frame is read in turn:
 * paths, depth scale, lens model, matrix, picture size, intrinsics. Most camera values go through
 * number(), which looks in the frame before the top level, so shared and per-frame settings take
 * the same path. Picture files are consulted for their size only, and depth files are not opened
 * here. Errors are prefixed with the file or the frame they concern.
 */
#include "NerfDatasetReader.h"

#include "JsonParse.h"
#include "PictureSize.h"
#include "QException.h"
#include "RegularFileOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace {

// 256 MiB, the limit handed to the file reader before any parsing.
constexpr qint64 kMaxJsonBytes = 256 << 20;

[[noreturn]] void fail(const QString& where, const QString& cause) {
    throw QException(where + QStringLiteral(": ") + cause);
}

// A number key of the frame, or else of the top level.
std::optional<double> number(const QJsonObject& frame, const QJsonObject& top, const char* key,
                             const QString& where) {
    // The frame's key wins as soon as it is present, even when it is null: a null there reads as
    // absent and does not fall back to the top level.
    const QJsonValue v = frame.contains(QLatin1String(key)) ? frame.value(QLatin1String(key))
                                                            : top.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // Present but unusable is an error and not an absence, so a mistyped value cannot quietly turn
    // into a default.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(where, QStringLiteral("%1 is not a finite number").arg(QLatin1String(key)));
    return v.toDouble();
}

// A path that exists or already has a suffix is returned as it is. Otherwise "images/0007" becomes
// "images/0007.png" if that file exists, then the other suffixes are tried in order. If none fits,
// the bare path is returned and the size check on the picture reports it.
QString existingPicture(const QDir& folder, const QString& path) {
    const QString full = QDir::cleanPath(folder.absoluteFilePath(path));
    if (QFileInfo(full).isFile() || !QFileInfo(full).suffix().isEmpty()) return full;
    for (const char* suffix : {".png", ".jpg", ".jpeg", ".PNG", ".JPG"})
        if (QFileInfo(full + QLatin1String(suffix)).isFile()) return full + QLatin1String(suffix);
    return full;
}

} // namespace

PosedDataset readNerfDataset(const QString& jsonPath, double defaultDepthScale) {
    QJsonObject top;
    try {
        const QJsonDocument doc = parseJsonDocument(
            readSmallRegularFile(jsonPath, kMaxJsonBytes, QStringLiteral("a transforms.json")));
        if (!doc.isObject()) fail(jsonPath, QStringLiteral("the document is not a JSON object"));
        top = doc.object();
    } catch (const QException& e) {
        // The fail() above is inside this try, and its message already starts with the path;
        // rethrowing it as it is avoids naming the file twice.
        if (e.message().startsWith(jsonPath)) throw;
        fail(jsonPath, e.message());
    }
    if (!top.value(QLatin1String("frames")).isArray())
        fail(jsonPath, QStringLiteral("no \"frames\" list"));
    const QJsonArray frames = top.value(QLatin1String("frames")).toArray();
    if (frames.isEmpty()) fail(jsonPath, QStringLiteral("\"frames\" is empty"));
    // Checked before the loop, so an oversized list is refused before any picture is touched.
    if (frames.size() > PosedDatasetLimits::kMaxFrames)
        fail(jsonPath, QStringLiteral("%1 frames; a light field takes at most %2 cameras")
                           .arg(frames.size())
                           .arg(PosedDatasetLimits::kMaxFrames));

    // Relative paths in the json are resolved against its own folder, not the working directory.
    // Absolute ones pass through unchanged.
    const QDir folder = QFileInfo(jsonPath).absoluteDir();
    PosedDataset dataset;
    dataset.source = jsonPath;
    try {
        dataset.units = ExportUnitsJson::read(top);
    } catch (const QException& e) {
        fail(jsonPath, e.message());
    }
    for (int i = 0; i < frames.size(); ++i) {
        const QString where = QStringLiteral("%1: frame %2").arg(jsonPath).arg(i);
        if (!frames[i].isObject()) fail(where, QStringLiteral("not a JSON object"));
        const QJsonObject frame = frames[i].toObject();
        PosedFrame out;
        const QJsonValue file = frame.value(QLatin1String("file_path"));
        if (!file.isString() || file.toString().isEmpty())
            fail(where, QStringLiteral("no \"file_path\""));
        out.imagePath = existingPicture(folder, file.toString());
        out.name = QStringLiteral("%1 (%2)").arg(where, file.toString());
        const QJsonValue depth = frame.value(QLatin1String("depth_file_path"));
        if (!depth.isString() || depth.toString().isEmpty())
            fail(where,
                 QStringLiteral("no \"depth_file_path\": a light field needs depth per pixel"));
        out.depthPath = QDir::cleanPath(folder.absoluteFilePath(depth.toString()));
        // Order of preference: the frame's value, the top level's, then the caller's default.
        out.depthScale =
            number(frame, top, "integer_depth_scale", where).value_or(defaultDepthScale);
        // The negated form also refuses a NaN default, which number() has not seen.
        if (!(out.depthScale > 0))
            fail(where, QStringLiteral("integer_depth_scale must be above 0"));

        // Coefficients that are present but 0 are accepted, since they bend nothing.
        for (const char* key : {"k1", "k2", "k3", "k4", "p1", "p2"})
            if (number(frame, top, key, where).value_or(0.0) != 0.0)
                fail(where, QStringLiteral("lens distortion (%1) is not carried over: undistort "
                                           "the pictures first")
                                .arg(QLatin1String(key)));
        const QString model = frame.contains(QLatin1String("camera_model"))
                                  ? frame.value(QLatin1String("camera_model")).toString()
                                  : top.value(QLatin1String("camera_model")).toString();
        // OPENCV can pass as a pinhole because non-zero distortion has already failed above. A
        // missing or empty model is accepted too.
        if (!model.isEmpty() && model != QLatin1String("OPENCV") &&
            model != QLatin1String("PINHOLE"))
            fail(where, QStringLiteral("camera_model %1 is not a pinhole").arg(model));

        const QJsonValue matrix = frame.value(QLatin1String("transform_matrix"));
        std::array<double, 16> m{};
        if (!matrix.isArray() || matrix.toArray().size() != 4)
            fail(where, QStringLiteral("no \"transform_matrix\" of 4 rows"));
        for (int r = 0; r < 4; ++r) {
            const QJsonValue row = matrix.toArray()[r];
            if (!row.isArray() || row.toArray().size() != 4)
                fail(where, QStringLiteral("transform_matrix row %1 is not 4 numbers").arg(r));
            for (int c = 0; c < 4; ++c) {
                const QJsonValue v = row.toArray()[c];
                if (!v.isDouble() || !std::isfinite(v.toDouble()))
                    fail(where, QStringLiteral("transform_matrix is not finite numbers"));
                // Row by row: the translation lands in m[3], m[7] and m[11], the last row in m[12]
                // to m[15].
                m[size_t(r * 4 + c)] = v.toDouble();
            }
        }
        // The tolerance absorbs rounding in written decimals; a larger difference would mean a
        // projective matrix, not a camera pose.
        if (std::abs(m[12]) > 1e-6 || std::abs(m[13]) > 1e-6 || std::abs(m[14]) > 1e-6 ||
            std::abs(m[15] - 1) > 1e-6)
            fail(where, QStringLiteral("transform_matrix's last row is not 0 0 0 1"));

        // The picture's size: the json's, checked against the file's.
        const std::optional<double> w = number(frame, top, "w", where);
        const std::optional<double> h = number(frame, top, "h", where);
        QString sizeError;
        const QSize fileSize = pictureSize(out.imagePath, &sizeError);
        if (!fileSize.isValid()) fail(out.imagePath, sizeError);
        // The file's size is the one used from here on; `w` and `h` can only contradict it.
        // Intrinsics are in pixels, so a picture resized after the json was written would be read
        // with the wrong focal length.
        if ((w && int(*w) != fileSize.width()) || (h && int(*h) != fileSize.height()))
            fail(out.imagePath, QStringLiteral("the picture is %1x%2 pixels, %3 says %4x%5")
                                    .arg(fileSize.width())
                                    .arg(fileSize.height())
                                    .arg(QFileInfo(jsonPath).fileName())
                                    .arg(w ? *w : fileSize.width())
                                    .arg(h ? *h : fileSize.height()));
        const int width = fileSize.width(), height = fileSize.height();
        std::optional<double> fx = number(frame, top, "fl_x", where);
        std::optional<double> fy = number(frame, top, "fl_y", where);
        const std::optional<double> angleX = number(frame, top, "camera_angle_x", where);
        const std::optional<double> angleY = number(frame, top, "camera_angle_y", where);
        // A focal length given in pixels takes precedence, and the angle is then ignored.
        if (!fx && angleX) {
            // Half the angle goes into the tangent: at 0 the division has no finite result, and at
            // pi the focal length would shrink to nothing.
            if (!(*angleX > 0 && *angleX < M_PI))
                fail(where, QStringLiteral("camera_angle_x is not within 0 to pi"));
            // Half the width over the tangent of half the angle: 800 pixels at pi / 2 give 400 / 1
            // = 400.
            fx = 0.5 * width / std::tan(0.5 * *angleX);
        }
        if (!fy && angleY) {
            if (!(*angleY > 0 && *angleY < M_PI))
                fail(where, QStringLiteral("camera_angle_y is not within 0 to pi"));
            fy = 0.5 * height / std::tan(0.5 * *angleY);
        }
        // Either axis can stand in for the other, assuming square pixels. This follows both angle
        // conversions, so a lone camera_angle_y is enough, and a lone camera_angle_x gives fy = fx
        // whatever the height.
        if (!fx && fy) fx = fy;
        if (!fx) fail(where, QStringLiteral("no intrinsics: give camera_angle_x or fl_x"));
        if (!fy) fy = fx;
        if (!(*fx > 0) || !(*fy > 0))
            fail(where, QStringLiteral("the focal length must be above 0"));
        // Without a principal point the picture's middle is taken: 400 for a width of 800.
        const double cx = number(frame, top, "cx", where).value_or(0.5 * width);
        const double cy = number(frame, top, "cy", where).value_or(0.5 * height);
        try {
            // Its errors know nothing of the file, so the frame's label is added on the way out.
            out.camera = pinholeOfNerfTransform(m, width, height, *fx, *fy, cx, cy);
        } catch (const QException& e) {
            fail(where, e.message());
        }
        dataset.frames.push_back(std::move(out));
    }
    return dataset;
}
