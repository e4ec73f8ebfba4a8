#pragma once

#include "AnimationRange.h"
#include "CameraView.h"
#include "LevelOfDetail.h"
#include "SceneKind.h"
#include "ViewCamera.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

struct SceneDocument;

// Playing an animation scene: its ranges, the range and frame shown, the
// direction and whether it runs (the window's AnimationClock paces it).
struct AnimationState {
    QList<AnimationRange> ranges;
    int range = 0; // the range played
    int frame = 0; // the image set shown
    int step = +1; // +1 forward, −1 in reverse
    bool running = false;

    // One step through the range played, wrapping at either end; false without ranges.
    bool advance();
    // The ranges kept within a light field of `imageSetCount` image sets, the
    // frame within the first range.
    void keepWithin(int imageSetCount);
    // Why `frame` is outside every range, as --frame reports it; nothing when it is inside.
    std::optional<QString> frameOutside(int frame) const;
};

// The layers of a layered scene and their blend sliders.
struct LayerState {
    QList<QString> names;
    QList<unsigned int> indices; // image sets, one a layer
    std::array<double, 4> weights{1.0, 0.0, 0.0, 0.0};
    bool normalizeWeights = false;
    int selectedSlider = -1; // the slider being dragged

    int count() const { return int(indices.size()); }
    // Slider `slider` set to `weight`, the others normalised when the scene asks so.
    void setWeight(int slider, double weight);
    // What slider i's label says: the layer's name (or "layer N") and its weight.
    QString label(int i) const;
};

// Depth of field: while enabled (and not in stereo) the view is averaged over
// eye positions on a lens of `aperture` radius, sharp at `focus`.
struct RefocusSettings {
    bool enabled = false;
    double aperture = 0.1; // lens radius, in scene units
    double focus = 0.0;    // distance of the sharp plane from the eye; below or at 0: not set
    int sampleCount = 32;  // eye positions averaged in the converged picture
    int samplesPerPaint = 2;
};

// Anti-aliasing: while enabled the view is averaged over perSide × perSide
// sub-pixel positions of the projection (AccumulationPlan), accumulated as the
// depth of field's eye positions are, in mono and in stereo.
struct AntiAliasSettings {
    bool enabled = false;
    int perSide = 3;         // 1: the plain view
    int samplesPerPaint = 1; // new sub-pixel positions a paint adds
    // Only at silhouettes and depth edges (EdgeMask): there perSide × perSide
    // positions, elsewhere the plain view's one, in one paint.
    bool edgesOnly = false;
};

// What is drawn over the picture.
struct OverlayState {
    bool shown = true;          // sliders and nearest camera inset; saved pictures leave them out
    bool nearestCamera = false; // the nearest captured camera's inset
    bool viewCovered =
        false; // a picture over the view (the ground truth) hides the inset's caption
};

// Everything the viewer shows, as one value without GL or widgets: the widget
// draws it, the window, the command line and the view sequences read and
// change it.
struct ViewerState {
    // The viewer's pictures are made with this many degrees to the radian (not
    // 180/π); changing it moves every pixel.
    static constexpr double kDegreesPerRadian = 57.295;
    static constexpr double kSceneRadius = 1.1;
    static constexpr double kStartZoom = 1.5;

    ViewCamera camera = startCamera();
    SceneKind scene = SceneKind::Animation;
    StereoMode stereo = StereoMode::Mono;
    QString lightFieldName; // the render object drawn; null for none
    // The scene document's orientation, applied after the camera (column-major).
    std::optional<std::array<double, 16>> orientation;
    AnimationState animation;
    LayerState layers;
    LevelOfDetail levelOfDetail; // the finest by default
    RefocusSettings refocus;
    AntiAliasSettings antiAlias;
    OverlayState overlays;
    // View → Confidence (--confidence): the doubt of each pixel, how far the
    // triangle's cameras disagree at its hit, as a colour ramp with a legend.
    bool confidence = false;

    // The viewer's camera before any scene: the scene sphere in view, zoomed in.
    static ViewCamera startCamera();

    // Takes what a scene document asks for; what it does not say stays.
    void applyScene(const SceneDocument& document);
    // The image set shown: the animation's frame, else the first.
    int imageSetShown() const;
    bool refocusing() const { return refocus.enabled && stereo == StereoMode::Mono; }
    bool antiAliasing() const { return antiAlias.enabled && antiAlias.perSide > 1; }
    // Whether a picture is an average of frames (AccumulationPlan) rather than one frame.
    bool accumulating() const { return refocusing() || antiAliasing(); }
    // The sharp plane's distance from the eye: the one set, else the scene centre's.
    double focusDistance() const;
    // The camera's matrices (the orientation applied) for a widget of width ×
    // height, with the picture's size in pixels.
    CameraView cameraView(int width, int height, int pixelWidth, int pixelHeight) const;
};
