/*
 * Converts a camera to and from JSON. Both readers of raw bytes insist on an object at the root;
 * fromJson() then hands it to fromJsonObject(), which needs both matrices, while
 * fromCameraOrPoseJson() decides by the keys present between a full camera, a bare pose and a
 * wrapped pose. Matrices and sizes are checked by the helpers here, poses by
 * CameraPose::fromJson(), and the first bad entry ends the reading with a QException.
 */
#include "CameraView.h"

#include "JsonParse.h"
#include "QException.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cmath>
#include <limits>

namespace {
QJsonArray toArray(const std::array<double, 16>& m) {
    QJsonArray array;
    for (double v : m)
        array.append(v);
    return array;
}

std::array<double, 16> readMatrix(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    const QJsonArray array = value.toArray();
    const QException wrong(
        QStringLiteral("\"%1\" must be an array of 16 numbers").arg(QLatin1String(key)));
    if (!value.isArray() || array.size() != 16) throw wrong;
    std::array<double, 16> m{};
    for (int i = 0; i < 16; ++i) {
        if (!array[i].isDouble() || !std::isfinite(array[i].toDouble())) throw wrong;
        m[size_t(i)] = array[i].toDouble();
    }
    return m;
}

int readSize(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    // Only an absent key means 0; an explicit null goes on to the check below and is refused.
    if (value.isUndefined()) return 0;
    const double v = value.toDouble(-1.0);
    // The upper bound must hold before the cast, as converting a double beyond int's range is
    // undefined. So 640 passes, 640.5 differs from its floor, and 3e9 exceeds 2147483647.
    if (!value.isDouble() || v < 0 || v != std::floor(v) || v > std::numeric_limits<int>::max())
        throw QException(
            QStringLiteral("\"%1\" must be a whole number of pixels").arg(QLatin1String(key)));
    return int(v);
}
} // namespace

QByteArray CameraView::toJson() const {
    QJsonObject camera;
    camera[QStringLiteral("modelview")] = toArray(modelview);
    camera[QStringLiteral("projection")] = toArray(projection);
    camera[QStringLiteral("width")] = width;
    camera[QStringLiteral("height")] = height;
    // Without a pose the key is left out altogether, which fromJsonObject() reads back as none; a
    // null there would be refused.
    if (pose) camera[QStringLiteral("pose")] = pose->toJson();
    return QJsonDocument(camera).toJson();
}

CameraView CameraView::fromJson(const QByteArray& json) {
    const QJsonDocument document = parseJsonDocument(json);
    if (!document.isObject()) throw QException(QStringLiteral("the camera must be a JSON object"));
    return fromJsonObject(document.object());
}

CameraView CameraView::fromJsonObject(const QJsonObject& object) {
    CameraView view;
    view.modelview = readMatrix(object, "modelview");
    view.projection = readMatrix(object, "projection");
    view.width = readSize(object, "width");
    view.height = readSize(object, "height");
    const QJsonValue pose = object.value(QLatin1String("pose"));
    if (!pose.isUndefined()) {
        if (!pose.isObject()) throw QException(QStringLiteral("\"pose\" must be an object"));
        view.pose = CameraPose::fromJson(pose.toObject());
    }
    return view;
}

CameraView CameraView::fromCameraOrPoseJson(const QByteArray& json) {
    const QJsonDocument document = parseJsonDocument(json);
    if (!document.isObject()) throw QException(QStringLiteral("the camera must be a JSON object"));
    const QJsonObject object = document.object();
    const auto has = [&](const char* key) { return object.contains(QLatin1String(key)); };
    // One matrix is enough to choose this form, so a file with "modelview" but no "projection"
    // fails over the missing matrix, even if it also holds a usable pose.
    if (has("modelview") || has("projection")) return fromJsonObject(object);
    CameraView view;
    if (has("rotation")) {
        // A bare pose leaves width and height at 0.
        view.pose = CameraPose::fromJson(object);
        return view;
    }
    const QJsonValue pose = object.value(QLatin1String("pose"));
    if (pose.isUndefined())
        throw QException(
            QStringLiteral("a camera needs \"modelview\" and \"projection\", or a \"pose\" with "
                           "\"rotation\", \"zoom\" and \"pan\""));
    if (!pose.isObject()) throw QException(QStringLiteral("\"pose\" must be an object"));
    view.pose = CameraPose::fromJson(pose.toObject());
    view.width = readSize(object, "width");
    view.height = readSize(object, "height");
    return view;
}
