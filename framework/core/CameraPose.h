#pragma once

#include "Quaternion.h"

#include <QJsonObject>
#include <QString>

// What the user chooses of a view, apart from the scene: the object's rotation,
// the zoom and the pan (in units of the scene radius / zoom). Its JSON form:
// {"rotation": [w, x, y, z], "zoom": Z, "pan": [X, Y]}.
struct CameraPose {
    Quaternion rotation;
    double zoom = 1.0;
    double panX = 0.0, panY = 0.0;

    QJsonObject toJson() const;
    // Throws QException naming what is missing or wrong, or a zoom or pan
    // outside ViewRanges.
    static CameraPose fromJson(const QJsonObject& object);
    // Throws QException when zoom or pan is outside ViewRanges (or not finite),
    // "<what>\"zoom\" must be a positive number from 0.05 to 50, not 1e+308".
    void checkRanges(const QString& what) const;
};

// From a (t = 0) to b (t = 1): the rotation by slerp, zoom and pan linearly.
CameraPose interpolate(const CameraPose& a, const CameraPose& b, double t);
