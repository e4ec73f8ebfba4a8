#pragma once

#include "CameraPose.h"

#include <QByteArray>

#include <vector>

class ViewCamera;

// Poses at times, the view in between interpolated (see interpolate()). Its
// JSON form is a list of {"time": seconds, "camera": C}, times increasing, where
// C is what `orbicon --camera-out` writes or just its "pose" object.
class CameraPath {
public:
    struct Key {
        double time = 0;
        CameraPose pose;
    };

    // A camera given by its matrices alone is turned into a pose for `camera`'s
    // scene (ViewCamera::poseOf). Throws QException naming the entry and what
    // is wrong with it.
    static CameraPath fromJson(const QByteArray& json, const ViewCamera& camera);

    const std::vector<Key>& keys() const { return m_keys; }
    double startTime() const { return m_keys.front().time; }
    double endTime() const { return m_keys.back().time; }
    // The pose at `time`; before the first key the first pose, after the last the last.
    CameraPose at(double time) const;
    static constexpr long kMaxFrames = 1000000;
    // The times of a sequence at `framesPerSecond`, from the first key on, up
    // to the last; throws QException for more than kMaxFrames.
    std::vector<double> frameTimes(double framesPerSecond) const;

private:
    std::vector<Key> m_keys; // at least one
};
