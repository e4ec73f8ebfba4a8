#pragma once

#include <QString>

// One `animation` element of a scene: image sets startFrame … endFrame, both inclusive.
struct AnimationRange {
    int startFrame = 0;
    int endFrame = 0;
    QString name;
};
