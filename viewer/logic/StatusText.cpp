/*
 * Builds the status line from small functions that each word one aspect of the view and return an
 * empty string when it does not apply. statusText joins the scene's part with the timing part, and
 * sceneText gathers the rest in display order. Callers test for empty parts before adding them,
 * because join would otherwise put a separator around nothing. One sample count serves both depth
 * of field and anti-aliasing.
 */
#include "StatusText.h"

#include "AccumulationPlan.h"

#include <QStringList>

namespace StatusText {

QString levelText(const ViewerState& state, int lodCount, int levelDrawn) {
    if (lodCount <= 0) return QString();
    // Levels count from 0, so the finest of five reads "level 4/4". The finest mode adds no
    // suffix.
    QString text = QStringLiteral("level %1/%2").arg(levelDrawn).arg(lodCount - 1);
    if (state.levelOfDetail.mode == LevelOfDetail::Mode::Automatic)
        text += QStringLiteral(" (auto)");
    else if (state.levelOfDetail.mode == LevelOfDetail::Mode::Fixed)
        text += QStringLiteral(" (chosen)");
    return text;
}

QString refocusText(const ViewerState& state, int samplesDone) {
    const RefocusSettings& dof = state.refocus;
    if (!dof.enabled) return QString();
    // Stereo is tested before any focus or sample text, so an enabled depth of field is reported
    // as off rather than left out.
    if (state.stereo != StereoMode::Mono) return QStringLiteral("Depth of Field is off in stereo");
    QString text = QStringLiteral("focus %1").arg(state.focusDistance(), 0, 'f', 3);
    const int count = AccumulationPlan::count(state);
    // The progress disappears once all samples are in: with a count of 16, 5 done adds ", 5/16
    // samples" and 16 done adds nothing.
    if (samplesDone < count) text += QStringLiteral(", %1/%2 samples").arg(samplesDone).arg(count);
    return text;
}

QString antiAliasText(const ViewerState& state, int samplesDone) {
    if (!state.antiAliasing()) return QString();
    const int n = AccumulationPlan::perSide(state);
    // One arg call fills both %1 markers, so 3 gives "AA 3×3".
    QString text = QStringLiteral("AA %1×%1").arg(n);
    // With depth of field its part counts the samples of both.
    const int count = AccumulationPlan::count(state);
    if (!state.refocusing() && samplesDone < count)
        text += QStringLiteral(", %1/%2 samples").arg(samplesDone).arg(count);
    return text;
}

QString confidenceText() {
    return QStringLiteral("confidence: green trusted, red cameras disagree");
}

QString sceneText(const ViewerState& state, const std::optional<ShownLightField>& shown,
                  int refocusSamplesDone) {
    QStringList parts;
    if (shown) {
        parts << shown->fileName << QStringLiteral("%1 cameras").arg(shown->cameraCount);
        if (shown->imageSize)
            parts << QStringLiteral("%1 × %2 px")
                         .arg(shown->imageSize->width())
                         .arg(shown->imageSize->height());
        // levelText is empty without levels, so the count is checked here to keep an empty part
        // out of the list.
        if (shown->lodCount > 0) parts << levelText(state, shown->lodCount, shown->levelDrawn);
        if (!shown->drawPath.isEmpty()) parts << shown->drawPath;
    } else {
        parts << QStringLiteral("No light field");
    }
    if (state.scene == SceneKind::Animation && !state.animation.ranges.isEmpty()) {
        // A range index outside the list falls back on the first range. The fallback is evaluated
        // even when unused, so first() relies on the emptiness test above.
        const AnimationRange& r =
            state.animation.ranges.value(state.animation.range, state.animation.ranges.first());
        parts << QStringLiteral("set %1/%2").arg(state.animation.frame).arg(r.endFrame);
    }
    if (const QString refocus = refocusText(state, refocusSamplesDone); !refocus.isEmpty())
        parts << refocus;
    if (state.confidence) parts << confidenceText();
    if (const QString aa = antiAliasText(state, refocusSamplesDone); !aa.isEmpty()) parts << aa;
    return parts.join(QStringLiteral(" · "));
}

QString timingText(const FrameTiming& timing) {
    QStringList parts;
    // A time of 0 means no frame has been timed yet and is left out. The frame rate depends on its
    // own switch, not on this time.
    if (timing.lastMilliseconds > 0)
        parts << QStringLiteral("%1 ms").arg(timing.lastMilliseconds, 0, 'f', 1);
    if (timing.rateShown) parts << QStringLiteral("%1 fps").arg(timing.framesPerSecond, 0, 'f', 1);
    return parts.join(QStringLiteral(" · "));
}

QString statusText(const ViewerState& state, const std::optional<ShownLightField>& shown,
                   const FrameTiming& timing, int refocusSamplesDone) {
    // The scene's part is never empty, as it holds at least the camera count or "No light field",
    // so it goes in unchecked, unlike the times.
    QStringList parts{sceneText(state, shown, refocusSamplesDone)};
    if (const QString times = timingText(timing); !times.isEmpty()) parts << times;
    return parts.join(QStringLiteral(" · "));
}

} // namespace StatusText
