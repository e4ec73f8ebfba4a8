#pragma once

#include <QString>

#include <optional>

class QPrismoWidget;
struct ViewerState;

// Checks of a scene once the viewer has loaded it, for what would otherwise
// show an empty view without a word.
namespace LoadedSceneChecks {

// Why the view shows nothing: the light field is a part without levels of detail,
// or each triangle of the level drawn names a camera the file lacks, so all were
// set aside on reading.
std::optional<QString> nothingToDraw(const QPrismoWidget& viewer);

// Why `frame` shows nothing in an animation scene: it lies outside the
// animation range shown. Scenes of other modes take no frame and pass.
std::optional<QString> frameOutsideAnimation(const ViewerState& state, int frame);

} // namespace LoadedSceneChecks
