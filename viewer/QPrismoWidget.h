#pragma once

#include "AnimationRange.h"
#include "BlendSliderLayout.h"
#include "DepthOfField.h"
#include "LevelOfDetail.h"
#include "ZymGLFrame.h"
#include "ZymParameterList.h"

#include <QDomElement>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QLightFieldRenderObject;
class QRenderObject;
class QRenderTarget;
class ZymShaderProgram;

// The OpenGL view of the application: holds the scene read from a scene document
// and paints it in single, layered or animation mode, mono or anaglyph.
class QPrismoWidget : public ZymGLFrame {
    Q_OBJECT
public:
    explicit QPrismoWidget(QWidget* parent);
    ~QPrismoWidget() override;

    // Drops the current scene and builds the one described by a scene document's
    // root; the light field it names is loaded at once. A failure to load leaves
    // the scene without a picture and reaches the caller.
    void setScene(QDomElement scene);

    // The model-view (with the scene's orientation) and projection matrices under
    // which the light field is drawn in mono, with the picture's size in pixels.
    CameraView cameraView() const;
    // Paints one frame into the widget's framebuffer and waits for it; milliseconds.
    double drawFrameMilliseconds();

    // The light field render object drawn, when the current one is one.
    QLightFieldRenderObject* lightFieldObject() const;
    // The level of detail `levelOfDetail` gives for the current view, within
    // what the renderer draws (levels 0 to 4); 0 without a light field.
    int levelDrawn() const;
    LevelOfDetail levelOfDetail; // the finest by default

    // The captured camera nearest to the viewing direction; −1 without cameras.
    int nearestCamera() const;
    // Turns the view to look from the nearest camera, keeping zoom and pan;
    // false without cameras.
    bool lookFromNearestCamera();
    // Shows the nearest camera's colour image and depth plane in a corner of the
    // view, captioned with its index; left out of saved pictures with the sliders.
    void setNearestCameraShown(bool shown);
    bool nearestCameraShown() const { return m_nearestCameraShown; }
    // A picture laid over the view (the ground truth) covers what GL draws, the
    // inset among it: the inset's caption, a widget of its own, hides with it.
    void setViewCovered(bool covered);
    // The image set shown: the animation's frame, else the first.
    int currentImageSet() const;

    QString renderObjectName;
    std::array<QRenderTarget*, 4> layerTargets{};         // not owned
    ZymShaderProgram* compositeFragmentProgram = nullptr; // owned by the shader registry
    ZymShaderProgram* compositeVertexProgram = nullptr;
    ZymParameterList compositeVertexParameters;
    ZymParameterList compositeFragmentParameters;
    QRenderObject* renderObject = nullptr; // owned by the OpenGL database
    int sceneMode = 2;                     // 0 single, 1 layered, 2 animation
    int stereoMode = 0;                    // 0 mono, 1 anaglyph
    int sliderLeft = 30;
    int sliderRightMargin = 10;
    std::unique_ptr<double[]> orientation; // 16 values, column-major; null until read
    bool animationRunning = false;
    int currentFrame = 0;
    int frameStep = +1;
    int currentAnimation = 0;
    QList<AnimationRange> animations;
    QList<QString> layerNames;
    QList<unsigned int> layerIndices;
    std::array<double, 4> blendWeights{1.0, 0.0, 0.0, 0.0};
    signed char selectedSlider = -1;
    bool allLayersDirty = true;
    std::array<bool, 4> layerDirty{};
    bool normalizeWeights = false;
    double rotationMatrix[16]; // inverse arcball rotation, column-major; set per frame
    // Whether the blend sliders and their labels show over the picture; saved
    // pictures leave them out.
    bool showOverlays = true;

    // Layer passes run since construction (a layer ray-cast into its target).
    int layerPassCount = 0;

    // Depth of field (QPrismoWidgetRefocus.cpp): while enabled, and not in
    // stereo, each paint adds eye positions over the lens to the picture until
    // it has them all; Shift and a left click focus on the point under the cursor.
    DepthOfField depthOfField;
    bool refocusing() const { return depthOfField.enabled && stereoMode == 0; }
    // The sharp plane's distance from the eye: the one set, else the scene centre's.
    double focusDistance() const;
    // Draws the plain view into the widget's framebuffer and returns, for each
    // pixel from the top row down, the eye distance of what it shows (NaN where
    // nothing is drawn). Layered scenes take the nearest layer drawn.
    std::vector<double> eyeDistances();
    // Sets the focus on what the view shows at `pos` (widget coordinates);
    // false, leaving the focus, where it shows the background.
    bool focusAt(QPoint pos);

public slots:
    // One step through the current animation range, wrapping at either end.
    void animationStep();
    void animationForward();
    void animationReverse();

protected:
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void setupCamera() override;
    bool mouseButtonHook(QMouseEvent* event) override;
    bool mouseMoveHook(int x, int y) override;
    bool eventHook(QEvent* event) override;
    void readScene(QDomElement scene) override;

    void paintSingle();
    void paintLayered();
    void paintAnimation();
    void drawScene();
    void drawBlendSliders();
    void setupCompositing();
    void fetchRenderObject();

private:
    // Selects the image set on the render object's renderer, when it has one.
    void selectImageSet(int index);
    void paintScene();
    void reportPaintFailure(const QString& message);
    void paintRefocused();
    // What the accumulated picture depends on: a change starts it over.
    std::vector<double> refocusedView() const;
    double m_eyeShift[2] = {0.0, 0.0}; // the eye's offset in this sample, eye space
    bool m_eyeShifted = false;
    int imageSetCount() const;
    BlendSliderLayout sliderLayout() const;
    void renderObjectOnce();
    // Shows each slider's layer name and weight over its bar (a slider scene only).
    void updateSliderLabels();
    std::array<QLabel*, 4> m_sliderLabels{}; // children of the widget
    // What the labels show: a paint that would show the same leaves them alone.
    struct SliderLabelsState {
        int count = 0; // labelled sliders
        std::array<double, 4> weights{};
        QSize size;
        bool operator!=(const SliderLabelsState& o) const {
            return count != o.count || weights != o.weights || size != o.size;
        }
    };
    SliderLabelsState sliderLabelsState() const;
    SliderLabelsState m_sliderLabelsShown;
    void drawNearestCamera();
    void updateNearestCaption();
    bool m_nearestCameraShown = false;
    bool m_viewCovered = false;
    int m_insetCamera = -1;             // the camera the inset last showed
    QLabel* m_nearestCaption = nullptr; // child of the widget
    // The camera and widget size the caption was last laid out for.
    int m_captionCamera = -1;
    QSize m_captionSize;

    // Each level's typical edge (levelDrawn), for the light field they were worked out for.
    mutable std::vector<double> m_typicalEdges;
    mutable const void* m_typicalEdgesOf = nullptr;

    bool m_compositingWarned = false;
    int m_lastStereoMode = 0;
    bool m_lastShowProxy = false;
    QString m_lastPaintFailure;
};
