/*
 * Produces the views at which a light field is evaluated, either read from a poses file or spread
 * evenly around the viewer's start camera. Reading works frame by frame: the matrix and the
 * reference picture come first, then the size, then the focal lengths and principal point that may
 * depend on it, and last the pinhole camera, which is brought into light field units and converted
 * to a view. The first problem ends the whole read with an exception, so a caller gets either a
 * view for each frame or none.
 */
#include "HeldOutViews.h"

#include "ExportUnits.h"
#include "JsonParse.h"
#include "PinholeCamera.h"
#include "QException.h"
#include "RegularFileOpen.h"
#include "SpreadViews.h"
#include "ViewerState.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <cmath>

namespace HeldOutViews {

namespace {

// A negative frame index stands for a problem of the file as a whole and leaves out the frame
// prefix. Being noreturn, it lets callers go on without a return value after the call.
[[noreturn]] void fail(int frame, const QString& reason) {
    throw QException(frame < 0 ? reason : QStringLiteral("frame %1: %2").arg(frame).arg(reason));
}

// A number under `key` in the frame, else in the file; none when neither has it.
std::optional<double> number(const QJsonObject& frame, const QJsonObject& file, const char* key,
                             int index) {
    const QString k = QLatin1String(key);
    // The frame's key wins by being present, whatever it holds: a null there gives none and does
    // not fall back to the file's value.
    const QJsonValue v = frame.contains(k) ? frame.value(k) : file.value(k);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(index, QStringLiteral("\"%1\" is not a finite number").arg(k));
    return v.toDouble();
}

std::array<double, 16> transformMatrix(const QJsonObject& frame, int index) {
    const QJsonValue value = frame.value(QStringLiteral("transform_matrix"));
    if (value.isUndefined()) fail(index, QStringLiteral("no \"transform_matrix\""));
    const QJsonArray rows = value.toArray();
    std::array<double, 16> m{};
    // The flag stops both loops at the first entry of the wrong type or length, so rows.at and
    // row.at are not asked for places that do not exist.
    bool shaped = value.isArray() && rows.size() == 4;
    for (int r = 0; shaped && r < 4; ++r) {
        const QJsonArray row = rows.at(r).toArray();
        shaped = rows.at(r).isArray() && row.size() == 4;
        for (int c = 0; shaped && c < 4; ++c) {
            shaped = row.at(c).isDouble();
            m[size_t(r * 4 + c)] = row.at(c).toDouble();
        }
    }
    if (!shaped) fail(index, QStringLiteral("\"transform_matrix\" is not 4 rows of 4 numbers"));
    for (double v : m)
        if (!std::isfinite(v)) fail(index, QStringLiteral("\"transform_matrix\" is not finite"));
    // The small tolerance lets through matrices whose last row carries rounding from a
    // calculation, such as 1.0000001 in the corner.
    const double lastRow[4] = {0, 0, 0, 1};
    for (int c = 0; c < 4; ++c)
        if (std::abs(m[size_t(12 + c)] - lastRow[c]) > 1e-6)
            fail(index, QStringLiteral("\"transform_matrix\" does not end in the row 0 0 0 1"));
    return m;
}

// The frame's picture, resolved as the NeRF family's loaders do; empty without file_path.
QString referencePath(const QJsonObject& frame, const QDir& folder, int index) {
    const QJsonValue value = frame.value(QStringLiteral("file_path"));
    if (value.isUndefined() || value.isNull()) return QString();
    if (!value.isString() || value.toString().isEmpty())
        fail(index, QStringLiteral("\"file_path\" is not a file name"));
    // An absolute file_path is kept as it is; a relative one starts at the poses file's folder.
    const QString given = folder.absoluteFilePath(value.toString());
    if (QFileInfo(given).isFile()) return QDir::cleanPath(given);
    const QString png = given + QStringLiteral(".png");
    // The suffix is added only to a name without one: "test/r_0" may become "test/r_0.png", while
    // a missing "r_0.jpg" is reported without a second try.
    const bool noSuffix = QFileInfo(given).suffix().isEmpty();
    if (noSuffix && QFileInfo(png).isFile()) return QDir::cleanPath(png);
    fail(index, QStringLiteral("the picture %1 is not there%2")
                    .arg(QDir::toNativeSeparators(given),
                         noSuffix ? QStringLiteral(" (nor with .png)") : QString()));
}

int side(double value, const char* key, int index) {
    // The range is tested before the conversion to int, which would be undefined for a value too
    // large for it. 800.5 fails the floor test and 0 the lower limit.
    if (value != std::floor(value) || value < 1 || value > kMaxSide)
        fail(index, QStringLiteral("\"%1\" must be a whole number from 1 to %2, not %3")
                        .arg(QLatin1String(key))
                        .arg(kMaxSide)
                        .arg(value));
    return int(value);
}

double focalFromAngle(double angle, int pixels, const char* key, int index) {
    // Written as a negated test so that NaN would fail too. At 0 the tangent below would be 0 and
    // the focal length infinite.
    if (!(angle > 0 && angle < M_PI))
        fail(index, QStringLiteral("\"%1\" must be an angle in radians between 0 and pi, not %2")
                        .arg(QLatin1String(key))
                        .arg(angle));
    // Half the picture spans half the angle: 800 pixels at pi / 2 give 400 / tan(pi / 4) = 400
    // pixels.
    return 0.5 * pixels / std::tan(0.5 * angle);
}

// Eyes on the cameras' sphere (held-out capture cameras) and inside it are
// drawn as they are; an eye inside the object's ball sees nothing the light
// field holds, which most often means poses in other units without the record.
void checkOutsideObject(const PinholeCamera& camera, int index) {
    const auto& p = camera.position;
    // The distance is taken from the origin, so the position must already be in the light field's
    // units.
    const double distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (distance <= kObjectRadius)
        fail(index, QStringLiteral("the camera is inside the ball that holds the object (%1 from "
                                   "its centre, where the cameras are at 1); a light field shows "
                                   "what is seen from outside it (poses in other units need "
                                   "\"orbicon\": {\"scale\", \"center\"})")
                        .arg(distance, 0, 'g', 4));
}

} // namespace

std::vector<HeldOutView> readNerfFrames(const QString& path, std::optional<QSize> fallbackSize) {
    const QJsonDocument document = parseJsonDocument(
        readSmallRegularFile(path, kMaxFileBytes, QStringLiteral("a poses file")));
    if (!document.isObject()) fail(-1, QStringLiteral("not a JSON object"));
    const QJsonObject file = document.object();
    const QJsonValue framesValue = file.value(QStringLiteral("frames"));
    if (!framesValue.isArray()) fail(-1, QStringLiteral("no \"frames\" list"));
    const QJsonArray frames = framesValue.toArray();
    if (frames.isEmpty()) fail(-1, QStringLiteral("\"frames\" is empty"));
    if (frames.size() > kMaxFrames)
        fail(-1, QStringLiteral("%1 frames are more than the %2 one run evaluates")
                     .arg(frames.size())
                     .arg(kMaxFrames));
    std::optional<ExportUnits> units;
    try {
        units = ExportUnitsJson::read(file);
    } catch (const QException& e) {
        // Rethrown through fail without a frame index, since the units belong to the whole file.
        fail(-1, e.message());
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    std::vector<HeldOutView> views;
    views.reserve(size_t(frames.size()));
    for (int i = 0; i < int(frames.size()); ++i) {
        if (!frames.at(i).isObject()) fail(i, QStringLiteral("not a JSON object"));
        const QJsonObject frame = frames.at(i).toObject();
        HeldOutView view;
        const std::array<double, 16> matrix = transformMatrix(frame, i);
        view.reference = referencePath(frame, folder, i);
        view.name = view.reference.isEmpty() ? QStringLiteral("frame-%1").arg(i)
                                             : QFileInfo(view.reference).completeBaseName();

        const std::optional<double> w = number(frame, file, "w", i);
        const std::optional<double> h = number(frame, file, "h", i);
        // One length without the other cannot make a size, even if a picture could supply both.
        if (w.has_value() != h.has_value()) fail(i, QStringLiteral("\"w\" without \"h\" or back"));
        QSize size;
        if (w) size = QSize(side(*w, "w", i), side(*h, "h", i));
        // The picture's own size is read even when w and h are given, because a comparison pixel
        // by pixel needs the two to agree. A picture that cannot tell its size is refused here,
        // before any rendering.
        if (!view.reference.isEmpty()) {
            QImageReader reader(view.reference);
            const QSize pictureSize = reader.size();
            if (!pictureSize.isValid())
                fail(i, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(view.reference),
                                                     reader.errorString()));
            if (size.isValid() && pictureSize != size)
                fail(i, QStringLiteral("the picture %1 is %2x%3, the view %4x%5")
                            .arg(QDir::toNativeSeparators(view.reference))
                            .arg(pictureSize.width())
                            .arg(pictureSize.height())
                            .arg(size.width())
                            .arg(size.height()));
            if (pictureSize.width() > kMaxSide || pictureSize.height() > kMaxSide)
                fail(i, QStringLiteral("the picture %1 is larger than %2 a side")
                            .arg(QDir::toNativeSeparators(view.reference))
                            .arg(kMaxSide));
            size = pictureSize;
        }
        // The fallback serves only frames for which neither the keys nor a picture gave a size; it
        // does not override them.
        if (!size.isValid() && fallbackSize) size = *fallbackSize;
        if (!size.isValid())
            fail(i, QStringLiteral("no picture size: give \"w\" and \"h\", a \"file_path\" to a "
                                   "picture, or --size WxH"));

        double fx = 0, fy = 0;
        // A focal length in pixels goes before an angle. The angle needs the width, which is why
        // the size is settled first.
        if (const auto f = number(frame, file, "fl_x", i))
            fx = *f;
        else if (const auto a = number(frame, file, "camera_angle_x", i))
            fx = focalFromAngle(*a, size.width(), "camera_angle_x", i);
        else
            fail(i, QStringLiteral("no focal length: give \"fl_x\" or \"camera_angle_x\""));
        if (const auto f = number(frame, file, "fl_y", i))
            fy = *f;
        else if (const auto a = number(frame, file, "camera_angle_y", i))
            fy = focalFromAngle(*a, size.height(), "camera_angle_y", i);
        else
            fy = fx;
        if (!(fx > 0) || !(fy > 0)) fail(i, QStringLiteral("the focal length is not positive"));
        // The principal point defaults to the middle of the picture, measured from its corner: 400
        // for a width of 800.
        const double cx = number(frame, file, "cx", i).value_or(0.5 * size.width());
        const double cy = number(frame, file, "cy", i).value_or(0.5 * size.height());
        PinholeCamera pinhole;
        try {
            pinhole = pinholeOfNerfTransform(matrix, size.width(), size.height(), fx, fy, cx, cy);
        } catch (const QException& e) {
            fail(i, e.message());
        }
        // Only the position changes, since a uniform scale and a shift leave directions as they
        // are. With scale 2 and centre (1, 0, 0), an eye at (3, 0, 0) returns to (1, 0, 0). This
        // must come before the distance check, which compares in light field units.
        if (units) pinhole.position = units->toLightField(pinhole.position);
        checkOutsideObject(pinhole, i);
        view.camera = viewOfPinhole(pinhole);
        views.push_back(std::move(view));
    }
    return views;
}

ViewCamera viewerStartCamera() {
    return ViewerState::startCamera();
}

std::vector<HeldOutView> novelViews(int count, QSize size) {
    std::vector<HeldOutView> views;
    int k = 0;
    for (const OrbitAngles& angles : evenlySpreadViews(count)) {
        // Each pose starts from a fresh camera, so the angles are absolute and do not add up from
        // view to view.
        ViewCamera camera = viewerStartCamera();
        camera.orbit(angles.yaw, angles.pitch);
        // The number is padded to three digits, as in novel-007, so that names sort in order up to
        // 999; larger numbers just grow longer.
        views.push_back({QStringLiteral("novel-%1").arg(k++, 3, 10, QLatin1Char('0')),
                         camera.view(size.width(), size.height()), QString()});
    }
    return views;
}

QString safeFileName(const QString& name) {
    QString out = name;
    // Characters are replaced one for one, so the length stays: "a/b c" becomes "a_b_c". The limit
    // of 128 keeps letters and digits to ASCII, since isLetterOrNumber accepts those of other
    // scripts. Different names can end up the same.
    for (QChar& c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '_' && c != '.')
            c = '_';
    // A leading dot would make a hidden file on Unix, and this also turns "." and ".." into
    // ordinary names.
    if (out.startsWith('.')) out[0] = '_';
    return out.isEmpty() ? QStringLiteral("view") : out;
}

} // namespace HeldOutViews
