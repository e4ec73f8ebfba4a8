#pragma once

#include <QString>

// One `animation` element of a scene: image sets startFrame … endFrame, both inclusive.
struct AnimationRange {
    int startFrame = 0;
    int endFrame = 0;
    QString name;

    // The frame after `frame` when moving by `step`, wrapping around: a frame above
    // the range goes to its start, one below to its end.
    int nextFrame(int frame, int step) const;
    // The range brought into a light field of `imageSetCount` image sets: the end
    // at most the last image set, the start at most the end.
    AnimationRange within(int imageSetCount) const;
};
