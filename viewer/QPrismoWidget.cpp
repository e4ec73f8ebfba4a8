#include "QPrismoWidget.h"

#include "QRenderObject.h"

#include <GL/glew.h>

QPrismoWidget::QPrismoWidget(QWidget* parent) : ZymGLFrame(parent, nullptr) {
    sceneRadius = 1.1;
    viewAll();
    zoom = 1.5;
}

QPrismoWidget::~QPrismoWidget() = default;

void QPrismoWidget::setScene(QDomElement scene) {
    if (renderObject) {
        makeCurrent();
        renderObject->release();
        doneCurrent();
        renderObject = nullptr;
    }
    readScene(scene);
}

void QPrismoWidget::paintGL() {
    ++frameCount;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool QPrismoWidget::eventHook(QEvent*) { return false; }

void QPrismoWidget::animationStep() {
    if (animations.isEmpty()) return;
    const AnimationRange& range = animations[currentAnimation];
    currentFrame += frameStep;
    if (currentFrame > range.endFrame) currentFrame = range.startFrame;
    if (currentFrame < range.startFrame) currentFrame = range.endFrame;
    if (!animationRunning) updateGL();
}

void QPrismoWidget::animationForward() { frameStep = +1; }

void QPrismoWidget::animationReverse() { frameStep = -1; }
