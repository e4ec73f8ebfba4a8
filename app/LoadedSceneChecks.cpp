#include "LoadedSceneChecks.h"

#include "LightField.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWidget.h"

namespace LoadedSceneChecks {

std::optional<QString> nothingToDraw(const QPrismoWidget& viewer) {
    const QLightFieldRenderObject* object = viewer.lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    const int drawn = viewer.levelDrawn();
    if (!lf || drawn >= int(lf->parameterization.lods.size()) ||
        !lf->parameterization.lods[size_t(drawn)])
        return std::nullopt;
    const LightFieldLOD& level = *lf->parameterization.lods[size_t(drawn)];
    const uint32_t triangles = level.indexCount / 3;
    if (triangles == 0 || !level.validTriangles.empty()) return std::nullopt;
    return QStringLiteral("Each of the %1 triangles of level %2 names a camera the file lacks "
                          "(it has %3 cameras), so none is drawn.")
        .arg(triangles)
        .arg(drawn)
        .arg(lf->parameterization.cameraCount);
}

std::optional<QString> frameOutsideAnimation(const QPrismoWidget& viewer, int frame) {
    if (viewer.sceneMode != 2) return std::nullopt;
    if (viewer.animations.isEmpty())
        return QStringLiteral("--frame %1: the scene has no animation range to show").arg(frame);
    const AnimationRange& range =
        viewer.animations.value(viewer.currentAnimation, viewer.animations.first());
    if (frame >= range.startFrame && frame <= range.endFrame) return std::nullopt;
    return QStringLiteral("--frame %1: the animation shows image sets %2 to %3")
        .arg(frame)
        .arg(range.startFrame)
        .arg(range.endFrame);
}

} // namespace LoadedSceneChecks
