/*
 * Reads a timed list of camera poses from JSON and samples it at arbitrary times or at a fixed
 * frame rate. fromJson admits only a non-empty list with finite, strictly increasing times, and
 * the sampling methods rely on this. frameTimes supplies times that can be passed to at(), which
 * interpolates between the neighbouring keys.
 */
#include "CameraPath.h"

#include "JsonParse.h"
#include "QException.h"
#include "ViewCamera.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

CameraPath CameraPath::fromJson(const QByteArray& json, const ViewCamera& camera) {
    const QJsonDocument document = parseJsonDocument(json);
    if (!document.isArray() || document.array().isEmpty())
        throw QException(QStringLiteral("a camera path must be a list of poses with times"));
    CameraPath path;
    const QJsonArray entries = document.array();
    for (int i = 0; i < entries.size(); ++i) {
        const auto wrong = [i](const QString& what) {
            return QException(QStringLiteral("entry %1: %2").arg(i).arg(what));
        };
        // For an entry that is not an object this yields an empty one, so the lookups are harmless
        // and the check below reports the entry.
        const QJsonObject entry = entries[i].toObject();
        const QJsonValue time = entry.value(QLatin1String("time"));
        const QJsonValue cameraValue = entry.value(QLatin1String("camera"));
        if (!entries[i].isObject() || !time.isDouble() || !cameraValue.isObject())
            throw wrong(QStringLiteral("needs \"time\" (seconds) and \"camera\" (an object)"));
        Key key;
        key.time = time.toDouble();
        if (!std::isfinite(key.time)) throw wrong(QStringLiteral("the time must be finite"));
        // Strict order keeps the binary search in at() valid and its division by the key distance
        // away from zero.
        if (!path.m_keys.empty() && key.time <= path.m_keys.back().time)
            throw wrong(QStringLiteral("times must increase"));
        const QJsonObject object = cameraValue.toObject();
        try {
            // A "modelview" member marks a view given as matrices, which the passed camera
            // converts to a pose; other objects are read as poses directly.
            key.pose = object.contains(QLatin1String("modelview"))
                           ? camera.poseOf(CameraView::fromJsonObject(object))
                           : CameraPose::fromJson(object);
        } catch (const QException& e) {
            // Rethrown so that the message names the entry's index.
            throw wrong(e.message());
        }
        path.m_keys.push_back(key);
    }
    return path;
}

// Times outside the path hold the first or last pose, so a path with one key returns that pose for
// ordinary times.
CameraPose CameraPath::at(double time) const {
    if (time <= startTime()) return m_keys.front().pose;
    if (time >= endTime()) return m_keys.back().pose;
    // Finds the first key after the time. The early returns ensure that it exists and has a
    // predecessor: with keys at 0, 2 and 6, time 3 blends the last two with weight 0.25.
    const auto next = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                                       [](double t, const Key& k) { return t < k.time; });
    const Key& b = *next;
    const Key& a = *(next - 1);
    return interpolate(a.pose, b.pose, (time - a.time) / (b.time - a.time));
}

std::vector<double> CameraPath::frameTimes(double framesPerSecond) const {
    // Counted, not summed, so that no rounding drops the last frame.
    const double duration = endTime() - startTime();
    // Both ends count: 2 s at 30 per second gives 61 frames. The small addend rescues products
    // that rounding left just below a whole number.
    const double count = std::floor(duration * framesPerSecond + 1e-6) + 1;
    // Tested while still a double, because a huge count might not fit into a long.
    if (count > kMaxFrames)
        throw QException(QStringLiteral("the path lasts %1 s: %2 frames at %3 per second, more "
                                        "than %4")
                             .arg(duration)
                             .arg(count, 0, 'f', 0)
                             .arg(framesPerSecond)
                             .arg(kMaxFrames));
    const long frames = long(count);
    std::vector<double> times;
    // The cap stops rounding from pushing the last frame beyond the path's end.
    for (long k = 0; k < frames; ++k)
        times.push_back(std::min(endTime(), startTime() + double(k) / framesPerSecond));
    return times;
}
