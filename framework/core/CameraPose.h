#pragma once

#include "Quaternion.h"

#include <QJsonObject>

// What the user chooses of a view, apart from the scene: the object's rotation,
// the zoom and the pan (in units of the scene radius / zoom). Its JSON form:
// {"rotation": [w, x, y, z], "zoom": Z, "pan": [X, Y]}.
struct CameraPose {
    Quaternion rotation;
    double zoom = 1.0;
    double panX = 0.0, panY = 0.0;

    QJsonObject toJson() const;
    // Throws QException naming what is missing or wrong.
    static CameraPose fromJson(const QJsonObject& object);
};

// From a (t = 0) to b (t = 1): the rotation by slerp, zoom and pan linearly.
CameraPose interpolate(const CameraPose& a, const CameraPose& b, double t);
