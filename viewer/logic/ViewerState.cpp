/*
 * Turns scene documents and user settings into what the viewer draws: the image set, the layer
 * weights and the camera matrices. applyScene fills the shared state from a document, and the
 * animation and layer methods then change it in place. The const methods at the end work out
 * drawing values from that state on each call and store nothing.
 */
#include "ViewerState.h"

#include "BlendWeights.h"
#include "CMatrix.h"
#include "SceneDocument.h"

#include <algorithm>

bool AnimationState::advance() {
    // The fallback ranges.first() is evaluated even when the index is valid, so an empty list must
    // leave here first.
    if (ranges.isEmpty()) return false;
    frame = ranges.value(range, ranges.first()).nextFrame(frame, step);
    return true;
}

void AnimationState::keepWithin(int imageSetCount) {
    for (AnimationRange& r : ranges)
        r = r.within(imageSetCount);
    // The first picture shows a frame of the range the light field has.
    if (!ranges.isEmpty())
        frame = std::clamp(frame, ranges.first().startFrame, ranges.first().endFrame);
}

std::optional<QString> AnimationState::frameOutside(int asked) const {
    if (ranges.isEmpty())
        return QStringLiteral("--frame %1: the scene has no animation range to show").arg(asked);
    const AnimationRange& r = ranges.value(range, ranges.first());
    // Both ends count as inside: for a range of 3 to 7, 7 passes and 8 gets the message.
    if (asked >= r.startFrame && asked <= r.endFrame) return std::nullopt;
    return QStringLiteral("--frame %1: the animation shows image sets %2 to %3")
        .arg(asked)
        .arg(r.startFrame)
        .arg(r.endFrame);
}

void LayerState::setWeight(int slider, double weight) {
    // The new weight is stored first because normalizeOthers works on the whole array. The slider
    // index is unchecked and must be 0 to 3.
    weights[size_t(slider)] = weight;
    if (normalizeWeights) BlendWeights::normalizeOthers(weights, count(), slider);
}

QString LayerState::label(int i) const {
    const QString name = i < names.size() ? names[i] : QString();
    // Both texts go into one arg call, so a "%2" inside a layer name stays literal. An unnamed
    // layer 0 at weight 0.5 reads "layer 1  0.50".
    return QStringLiteral("%1  %2").arg(name.isEmpty() ? QStringLiteral("layer %1").arg(i + 1)
                                                       : name,
                                        QString::number(weights[size_t(i)], 'f', 2));
}

ViewCamera ViewerState::startCamera() {
    ViewCamera camera;
    camera.degreesPerRadian = kDegreesPerRadian;
    camera.sceneRadius = kSceneRadius;
    camera.viewAll();
    // Set after viewAll so that the start zoom holds whatever that call does.
    camera.zoom = kStartZoom;
    return camera;
}

void ViewerState::applyScene(const SceneDocument& document) {
    scene = document.sceneMode;
    if (document.normalizeWeights) layers.normalizeWeights = *document.normalizeWeights;
    if (document.orientation) orientation = document.orientation;
    if (document.lightFieldName) lightFieldName = *document.lightFieldName;
    // Unlike the optional fields, these lists are replaced even when empty. The indices must be in
    // place before equalShares, since count() reads their size.
    layers.names = document.layerNames;
    layers.indices = document.layerIndices;
    animation.ranges = document.animations;
    if (document.currentAnimation) animation.range = *document.currentAnimation;
    // Layers beyond this scene's keep nothing of an earlier one.
    if (scene == SceneKind::Layered) layers.weights = BlendWeights::equalShares(layers.count());
    // The first picture of an animation scene shows its first frame.
    if (scene == SceneKind::Animation && !animation.ranges.isEmpty())
        animation.frame = animation.ranges.first().startFrame;
}

int ViewerState::imageSetShown() const {
    return scene == SceneKind::Animation ? animation.frame : 0;
}

double ViewerState::focusDistance() const {
    // Without a set focus the distance follows the camera.
    return refocus.focus > 0 ? refocus.focus : camera.viewDistance;
}

CameraView ViewerState::cameraView(int width, int height, int pixelWidth, int pixelHeight) const {
    CameraView out;
    out.projection = camera.projection(width, height);
    out.modelview = camera.modelView();
    if (orientation) {
        // The order of the factors matters, as matrix products do not commute.
        const CMatrix turned = CMatrix::fromColumnMajor(out.modelview.data()) *
                               CMatrix::fromColumnMajor(orientation->data());
        turned.getColumnMajor(out.modelview.data());
    }
    out.width = pixelWidth;
    out.height = pixelHeight;
    // The pose restores the camera exactly, orientation or not.
    out.pose = camera.pose();
    return out;
}
