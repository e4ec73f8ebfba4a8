#pragma once

#include "BlendSliderLayout.h"
#include "DepthOfField.h"
#include "ViewerState.h"
#include "ZymGLFrame.h"
#include "ZymParameterList.h"

#include <QDomElement>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

class QLabel;
class QLightFieldRenderObject;
class QRenderObject;
class QRenderTarget;
class ZymShaderProgram;

// The OpenGL view of the application: draws a ViewerState (the scene read from a
// scene document in single, layered or animation mode, mono or anaglyph, with
// its overlays) and turns mouse input on it into changes of that state.
class QPrismoWidget : public ZymGLFrame {
    Q_OBJECT
public:
    // Where the blend sliders sit, in pixels from the widget's left and right edges.
    static constexpr int kSliderLeft = 30, kSliderRightMargin = 10;

    explicit QPrismoWidget(QWidget* parent);
    ~QPrismoWidget() override;

    // Drops the current scene and builds the one described by a scene document's
    // root; the light field it names is loaded at once. A failure to load leaves
    // the scene without a picture and reaches the caller.
    void setScene(QDomElement scene);
    // Drops the scene's render object and its name: the view shows nothing.
    void clearScene();

    // What the viewer shows.
    const ViewerState& state() const { return m_state; }
    // Shows `state` from the next paint on, which is asked for; every layer is
    // drawn anew.
    void setState(const ViewerState& state);
    // The state changed by `change(ViewerState&)`, shown as setState() shows it.
    template <typename Change> void changeState(Change change) {
        ViewerState changed = m_state;
        change(changed);
        setState(changed);
    }

    // The model-view (with the scene's orientation) and projection matrices under
    // which the light field is drawn in mono, with the picture's size in pixels.
    CameraView cameraView() const;
    // Paints one frame into the widget's framebuffer and waits for it; milliseconds.
    double drawFrameMilliseconds();
    // The picture in the framebuffer as saved: the overlays (sliders, inset) only
    // when asked for.
    QImage grabPicture(bool withOverlays);

    // The render object drawn (the OpenGL database's), and the light field one
    // when it is one; null until the scene's is fetched.
    QRenderObject* renderObject() const { return m_renderObject; }
    QLightFieldRenderObject* lightFieldObject() const;
    // The proxy wireframe of the render object drawn; off without one.
    bool proxyShown() const;
    void setProxyShown(bool shown);
    // The level of detail the state's choice gives for the current view, within
    // what the renderer draws (levels 0 to 4); 0 without a light field.
    int levelDrawn() const;

    // The captured camera nearest to the viewing direction; −1 without cameras.
    int nearestCamera() const;
    // Turns the view to look from the nearest camera, keeping zoom and pan;
    // false without cameras.
    bool lookFromNearestCamera();
    // Shows the nearest camera's colour image and depth plane in a corner of the
    // view, captioned with its index; left out of saved pictures with the sliders.
    void setNearestCameraShown(bool shown);
    // A picture laid over the view (the ground truth) covers what GL draws, the
    // inset among it: the inset's caption, a widget of its own, hides with it.
    void setViewCovered(bool covered);

    // Depth of field (QPrismoWidgetRefocus.cpp): while the state's refocusing(),
    // each paint adds eye positions over the lens to the picture until it has
    // them all; Shift and a left click focus on the point under the cursor.
    int refocusSamplesDone() const { return m_depthOfField.samplesDone(); }
    bool refocusConverged() const { return m_depthOfField.converged(m_state.refocus); }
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

private:
    friend struct QPrismoWidgetProbe; // tests look at the layer passes and GL objects

    void paintScene();
    void paintSingle();
    void paintLayered();
    void paintAnimation();
    void drawScene();
    void drawBlendSliders();
    void setupCompositing();
    void fetchRenderObject();
    // Selects the image set on the render object's renderer, when it has one.
    void selectImageSet(int index);
    void reportPaintFailure(const QString& message);
    void paintRefocused();
    // What the accumulated picture depends on: a change starts it over.
    std::vector<double> refocusedView() const;
    int imageSetCount() const;
    BlendSliderLayout sliderLayout() const;
    void renderObjectOnce();
    // Shows each slider's layer name and weight over its bar (a slider scene only).
    void updateSliderLabels();
    void drawNearestCamera();
    void updateNearestCaption();

    ViewerState m_state;

    // Observers of objects kept elsewhere: the render object and the layers'
    // targets by the OpenGL database, the compositing programs by the shader registry.
    QRenderObject* m_renderObject = nullptr;
    std::array<QRenderTarget*, 4> m_layerTargets{};
    ZymShaderProgram* m_compositeFragmentProgram = nullptr;
    ZymShaderProgram* m_compositeVertexProgram = nullptr;
    ZymParameterList m_compositeVertexParameters;
    ZymParameterList m_compositeFragmentParameters;

    // Which layers' pictures are out of date (all, or each), and the layer
    // passes run since construction (a layer ray-cast into its target).
    bool m_allLayersDirty = true;
    std::array<bool, 4> m_layerDirty{};
    int m_layerPasses = 0;
    StereoMode m_lastStereo = StereoMode::Mono;
    bool m_lastShowProxy = false;

    DepthOfField m_depthOfField;
    double m_eyeShift[2] = {0.0, 0.0}; // the eye's offset in this sample, eye space
    bool m_eyeShifted = false;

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

    int m_insetCamera = -1;             // the camera the inset last showed
    QLabel* m_nearestCaption = nullptr; // child of the widget
    // The camera and widget size the caption was last laid out for.
    int m_captionCamera = -1;
    QSize m_captionSize;

    // Each level's typical edge (levelDrawn), for the light field they were worked out for.
    mutable std::vector<double> m_typicalEdges;
    mutable const void* m_typicalEdgesOf = nullptr;

    bool m_compositingWarned = false;
    QString m_lastPaintFailure;
};
