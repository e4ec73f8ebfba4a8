#pragma once

#include "AnimationRange.h"
#include "ZymGLFrame.h"
#include "ZymParameterList.h"

#include <QDomElement>
#include <QList>
#include <QString>

#include <array>
#include <memory>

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

    // Drops the current scene and builds the one described by a scene document's root.
    void setScene(QDomElement scene);

    QString renderObjectName;
    std::array<QRenderTarget*, 4> layerTargets{}; // not owned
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

public slots:
    // One step through the current animation range, wrapping at either end.
    void animationStep();
    void animationForward();
    void animationReverse();

protected:
    void paintGL() override;
    bool eventHook(QEvent* event) override;
};
