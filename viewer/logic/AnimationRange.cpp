/*
 * Steps through an inclusive frame range and trims it; an overshoot lands on the opposite end,
 * however large the step was.
 */
#include "AnimationRange.h"

int AnimationRange::nextFrame(int frame, int step) const {
    frame += step;
    if (frame > endFrame) frame = startFrame;
    if (frame < startFrame) frame = endFrame;
    return frame;
}

AnimationRange AnimationRange::within(int imageSetCount) const {
    AnimationRange range = *this;
    if (range.endFrame >= imageSetCount) range.endFrame = imageSetCount - 1;
    // Needs the end already trimmed above.
    if (range.startFrame >= range.endFrame) range.startFrame = range.endFrame;
    return range;
}
