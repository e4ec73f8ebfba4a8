#pragma once

#include "ZymGLFrame.h" // brings GLEW in before any GL header

#include "BlendSliders.h"
#include "DepthOfField.h"
#include "EdgeSamples.h"
#include "LayerCompositor.h"
#include "NearestCameraCaption.h"
#include "PixelProbe.h"
#include "ViewerState.h"

#include <QPoint>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class ConfidenceLegend;
class QLightFieldRenderObject;
class QRenderObject;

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

    // The scene of a scene document's root, its light field loaded at once (a
    // failure reaches the caller); or none: the view shows nothing.
    void setScene(QDomElement scene);
    void clearScene();

    // What the viewer shows; a new state shows from the next paint on (asked
    // for), every layer drawn anew. changeState() applies `change(ViewerState&)`.
    const ViewerState& state() const { return m_state; }
    void setState(const ViewerState& state);
    void changeState(const std::function<void(ViewerState&)>& change);

    CameraView cameraView() const;         // the mono view's, with the scene's orientation
    double drawFrameMilliseconds();        // paints one frame into the framebuffer and waits
    QImage grabPicture(bool withOverlays); // as saved: sliders and inset only when asked

    // The render object drawn (the OpenGL database's) and its proxy wireframe;
    // null until the scene's is fetched.
    QRenderObject* renderObject() const { return m_renderObject; }
    QLightFieldRenderObject* lightFieldObject() const;
    bool proxyShown() const;
    void setProxyShown(bool shown);
    int levelDrawn() const; // the state's choice for this view; 0 without a light field

    // The captured camera nearest the viewing direction (−1 for none), looking
    // from it (zoom and pan kept), its inset; a picture over the view (the ground
    // truth) hides the inset's caption.
    int nearestCamera() const;
    bool lookFromNearestCamera();
    void setNearestCameraShown(bool shown);
    void setViewCovered(bool covered);

    // The probe (QPrismoWidgetConfidence.cpp): what the ray caster's probe build
    // reads at the pixel under `pos` (widget coordinates) in the view as drawn;
    // nothing where no ray is cast (outside the ball, no light field).
    std::optional<PixelProbe> probePixel(QPoint pos);

    // Depth of field and anti-aliasing (QPrismoWidgetRefocus.cpp): samples in
    // the picture so far, whether it holds all it will; each pixel's eye
    // distance in the plain view, top row first (NaN for none).
    int refocusSamplesDone() const;
    bool refocusConverged() const;
    std::vector<double> eyeDistances();

public slots:
    void animationStep(); // one step through the range, wrapping at either end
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
    void paintAccumulated(); // the average of the AccumulationPlan's frames
    void refineEdges(); // the plain view just drawn gets its edge pixels' samples (EdgeSamples)
    std::vector<double> refocusedView() const; // what the accumulated picture depends on
    bool focusAt(QPoint pos); // false, the focus kept, where the view shows the background
    void drawScene();
    void renderObjectOnce();
    void fetchRenderObject();
    // The light field's records are read or a level of it became drawable.
    void levelArrived();
    void sceneArrived(); // the clear colour and the animation range from the light field
    void reportPaintFailure(const QString& message);
    BlendSliderLayout sliderLayout() const;
    void updateSliderLabels();
    void drawNearestCamera();
    void updateNearestCaption();
    void selectOutput(bool probe); // the ray caster's output for the state (confidence, probe)
    void updateConfidenceLegend();

    ViewerState m_state;
    QRenderObject* m_renderObject = nullptr;
    LayerCompositor m_layers;
    BlendSliders m_sliders;
    DepthOfField m_depthOfField;
    EdgeSamples m_edgeSamples;
    std::optional<ViewSample> m_sample; // the eye and sub-pixel offsets of the frame drawn
    int m_insetCamera = -1;             // the camera the inset last showed
    NearestCameraCaption m_caption;
    mutable std::vector<double> m_typicalEdges;     // each level's, for levelDrawn()
    mutable const void* m_typicalEdgesOf = nullptr; // the light field they are of
    QString m_lastPaintFailure;
    ConfidenceLegend* m_confidenceLegend = nullptr; // made when first shown
};
