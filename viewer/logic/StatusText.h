#pragma once

#include "ViewerState.h"

#include <QSize>
#include <QString>

#include <optional>

// The status bar's account of the view, as functions of the viewer's state and
// of what the light field shown and the last frames give.
namespace StatusText {

// The facts of the light field shown that the status bar names.
struct ShownLightField {
    QString fileName;
    int cameraCount = 0;
    std::optional<QSize> imageSize; // of the first image set, when it has one
    int lodCount = 0;               // levels in the file
    int levelDrawn = 0;             // the level the renderer was last given, or the view asks for
    QString drawPath;               // how the renderer draws that level; may be empty
};

// The drawing times of the recent frames.
struct FrameTiming {
    double lastMilliseconds = 0.0; // 0 before the first timed frame
    double framesPerSecond = 0.0;
    bool rateShown = false; // F switches it
};

// "level D/L", with " (auto)" for the automatic choice and " (chosen)" for a
// level the user chose; empty without levels.
QString levelText(const ViewerState& state, int lodCount, int levelDrawn);
// The depth of field's part: the focus distance, with the samples while they
// accumulate; empty while it is off.
QString refocusText(const ViewerState& state, int samplesDone);
// The confidence view's part: what its colours mean.
QString confidenceText();
// Anti-aliasing's part: "AA 3×3", with the samples while they accumulate
// (unless the depth of field's part counts them); empty while it is off.
QString antiAliasText(const ViewerState& state, int samplesDone);
// File, cameras, image size, level and draw path ("No light field" without
// one), the image set shown of an animation ("set F/L", L the range's last),
// the depth of field, anti-aliasing and the confidence view.
QString sceneText(const ViewerState& state, const std::optional<ShownLightField>& shown,
                  int refocusSamplesDone);
// The last frame's time and the frame rate when shown; empty before the first frame.
QString timingText(const FrameTiming& timing);
// sceneText and timingText, in one line.
QString statusText(const ViewerState& state, const std::optional<ShownLightField>& shown,
                   const FrameTiming& timing, int refocusSamplesDone);

} // namespace StatusText
