/*
 * Reads a pose from JSON, checks it, writes it back and blends two poses. fromJson() takes
 * rotation and pan through readNumbers(), which settles their count and finiteness, brings the
 * rotation to unit length, and leaves the limits on zoom and pan to checkRanges() as its last
 * step. toJson() and interpolate() check nothing: they pass on what the poses hold.
 */
#include "CameraPose.h"

#include "QException.h"
#include "ViewRanges.h"

#include <QJsonArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
std::vector<double> readNumbers(const QJsonObject& object, const char* key, int count) {
    const QJsonValue value = object.value(QLatin1String(key));
    const QJsonArray array = value.toArray();
    const QException wrong(QStringLiteral("the pose's \"%1\" must be an array of %2 numbers")
                               .arg(QLatin1String(key))
                               .arg(count));
    if (!value.isArray() || array.size() != count) throw wrong;
    std::vector<double> numbers;
    for (const QJsonValue& v : array) {
        if (!v.isDouble() || !std::isfinite(v.toDouble())) throw wrong;
        numbers.push_back(v.toDouble());
    }
    return numbers;
}
// Seventeen significant digits tell any two doubles apart. With the default six, a zoom of
// 50.0000001 would be refused with the words "not 50".
QString number(double v) {
    return QString::number(v, 'g', 17);
}
} // namespace

void CameraPose::checkRanges(const QString& what) const {
    // Written as a negated in-range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(zoom >= ViewRanges::kMinZoom && zoom <= ViewRanges::kMaxZoom))
        throw QException(
            QStringLiteral("%1\"zoom\" must be a positive number from %2 to %3, not %4")
                .arg(what)
                .arg(ViewRanges::kMinZoom)
                .arg(ViewRanges::kMaxZoom)
                .arg(number(zoom)));
    for (const double pan : {panX, panY})
        if (!(std::abs(pan) <= ViewRanges::kMaxPan))
            throw QException(QStringLiteral("%1\"pan\" must be two numbers from %2 to %3, not "
                                            "%4,%5")
                                 .arg(what)
                                 .arg(-ViewRanges::kMaxPan)
                                 .arg(ViewRanges::kMaxPan)
                                 .arg(number(panX), number(panY)));
}

QJsonObject CameraPose::toJson() const {
    QJsonObject object;
    object[QStringLiteral("rotation")] = QJsonArray{rotation.w, rotation.x, rotation.y, rotation.z};
    object[QStringLiteral("zoom")] = zoom;
    object[QStringLiteral("pan")] = QJsonArray{panX, panY};
    return object;
}

CameraPose CameraPose::fromJson(const QJsonObject& object) {
    CameraPose pose;
    const std::vector<double> q = readNumbers(object, "rotation", 4);
    // Scaled by its largest part first, so that neither 1e300 nor 1e-300
    // overflows or vanishes when squared.
    const double largest =
        std::max({std::abs(q[0]), std::abs(q[1]), std::abs(q[2]), std::abs(q[3])});
    // Four zeros name no rotation, and the division below would turn them into NaN.
    if (largest == 0) throw QException(QStringLiteral("the pose's \"rotation\" must not be zero"));
    // For example [3e300, 0, 0, 4e300] becomes {0.75, 0, 0, 1}, whose length is 1.25, and ends as
    // {0.6, 0, 0, 0.8}.
    pose.rotation =
        Quaternion{q[0] / largest, q[1] / largest, q[2] / largest, q[3] / largest}.normalized();
    const QJsonValue zoom = object.value(QLatin1String("zoom"));
    // A missing zoom is refused here too, since an undefined value is no double; it does not fall
    // back to the default of 1.
    if (!zoom.isDouble() || !std::isfinite(zoom.toDouble()))
        throw QException(
            QStringLiteral("the pose's \"zoom\" must be a positive number from %1 to %2")
                .arg(ViewRanges::kMinZoom)
                .arg(ViewRanges::kMaxZoom));
    pose.zoom = zoom.toDouble();
    const std::vector<double> pan = readNumbers(object, "pan", 2);
    pose.panX = pan[0];
    pose.panY = pan[1];
    pose.checkRanges(QStringLiteral("the pose's "));
    return pose;
}

CameraPose interpolate(const CameraPose& a, const CameraPose& b, double t) {
    CameraPose pose;
    pose.rotation = slerp(a.rotation, b.rotation, t);
    // t is not clamped: from zoom 1 to zoom 3, t = 0.25 gives 1.5, but t = 2 would run on to 5.
    pose.zoom = a.zoom + (b.zoom - a.zoom) * t;
    pose.panX = a.panX + (b.panX - a.panX) * t;
    pose.panY = a.panY + (b.panY - a.panY) * t;
    return pose;
}
