#include "CameraPose.h"

#include "QException.h"

#include <QJsonArray>
#include <QString>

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
} // namespace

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
    if (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0)
        throw QException(QStringLiteral("the pose's \"rotation\" must not be zero"));
    pose.rotation = Quaternion{q[0], q[1], q[2], q[3]}.normalized();
    const QJsonValue zoom = object.value(QLatin1String("zoom"));
    if (!zoom.isDouble() || !std::isfinite(zoom.toDouble()) || zoom.toDouble() <= 0)
        throw QException(QStringLiteral("the pose's \"zoom\" must be a positive number"));
    pose.zoom = zoom.toDouble();
    const std::vector<double> pan = readNumbers(object, "pan", 2);
    pose.panX = pan[0];
    pose.panY = pan[1];
    return pose;
}

CameraPose interpolate(const CameraPose& a, const CameraPose& b, double t) {
    CameraPose pose;
    pose.rotation = slerp(a.rotation, b.rotation, t);
    pose.zoom = a.zoom + (b.zoom - a.zoom) * t;
    pose.panX = a.panX + (b.panX - a.panX) * t;
    pose.panY = a.panY + (b.panY - a.panY) * t;
    return pose;
}
