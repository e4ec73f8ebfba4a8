/*
 * Works out why a loaded scene would show nothing and returns the reason as text, or std::nullopt
 * when there is none to give. One check goes from the whole light field down to the level being
 * drawn; the other passes an animation frame number on to the viewer state. Both only read what
 * they are given.
 */
#include "LoadedSceneChecks.h"

#include "LevelOfDetail.h"
#include "LightField.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismoWidget.h"

namespace LoadedSceneChecks {

std::optional<QString> nothingToDraw(const QPrismoWidget& viewer) {
    const QLightFieldRenderObject* object = viewer.lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    // lfkit make --cameras writes the cameras of a range without the mesh that
    // joins them: merging the parts makes the levels of detail.
    if (lf && LevelOfDetail::drawableCount(lf->parameterization.lodCount) == 0)
        return QStringLiteral("%1 is a part of a light field: it holds %2 cameras but no levels "
                              "of detail to draw them with. Join the parts with lfkit merge.")
            .arg(object->fileName)
            .arg(lf->parameterization.cameraCount);
    const int drawn = viewer.levelDrawn();
    // The null test comes first because the other two read through lf. A level past the list or an
    // empty slot gives no reason.
    if (!lf || drawn >= int(lf->parameterization.lods.size()) ||
        !lf->parameterization.lods[size_t(drawn)])
        return std::nullopt;
    const LightFieldLOD& level = *lf->parameterization.lods[size_t(drawn)];
    // Three indices make a triangle, so an indexCount of 36 gives 12.
    const uint32_t triangles = level.indexCount / 3;
    // One valid triangle is enough to pass, and so is a level with no triangles at all.
    if (triangles == 0 || !level.validTriangles.empty()) return std::nullopt;
    return QStringLiteral("Each of the %1 triangles of level %2 names a camera the file lacks "
                          "(it has %3 cameras), so none is drawn.")
        .arg(triangles)
        .arg(drawn)
        .arg(lf->parameterization.cameraCount);
}

std::optional<QString> frameOutsideAnimation(const ViewerState& state, int frame) {
    if (state.scene != SceneKind::Animation) return std::nullopt;
    return state.animation.frameOutside(frame);
}

} // namespace LoadedSceneChecks
