#include "QPrismoWidget.h"

#include "BlendWeights.h"
#include "CMatrix.h"
#include "ExceptionMessage.h"
#include "FullScreenQuad.h"
#include "GLContextGuard.h"
#include "LoadCameraView.h"
#include "NearestCamera.h"
#include "NearestCameraInset.h"
#include "QException.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "QPrismo.h"
#include "QRenderTarget.h"
#include "RefocusCamera.h"
#include "SceneDocument.h"
#include "ZymCg.h"

#include <GL/glew.h>

#include "QGLApplication.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

QPrismoWidget::QPrismoWidget(QWidget* parent) : ZymGLFrame(parent, nullptr) {
    // The viewer's pictures are made with 57.295 degrees to the radian.
    degreesPerRadian = 57.295;
    sceneRadius = 1.1;
    viewAll();
    zoom = 1.5;
}

QPrismoWidget::~QPrismoWidget() {
    GLContextGuard current(this);
    depthOfField.releaseGL();
}

QLightFieldRenderObject* QPrismoWidget::lightFieldObject() const {
    return dynamic_cast<QLightFieldRenderObject*>(renderObject);
}

int QPrismoWidget::imageSetCount() const {
    const QLightFieldRenderObject* object = lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    return lf ? int(lf->imageSets.size()) : 0;
}

void QPrismoWidget::selectImageSet(int index) {
    QLightFieldRenderObject* object = lightFieldObject();
    if (object && object->renderer) object->renderer->setImageSet(index);
}

CameraView QPrismoWidget::cameraView() const {
    const ViewCamera view = camera();
    CameraView out;
    out.projection = view.projection(width(), height());
    out.modelview = view.modelView();
    if (orientation) {
        const CMatrix turned = CMatrix::fromColumnMajor(out.modelview.data()) *
                               CMatrix::fromColumnMajor(orientation.get());
        turned.getColumnMajor(out.modelview.data());
    }
    out.width = pixelWidth();
    out.height = pixelHeight();
    // The pose restores the camera exactly, orientation or not.
    out.pose = view.pose();
    return out;
}

double QPrismoWidget::drawFrameMilliseconds() {
    GLContextGuard current(this);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    QElapsedTimer timer;
    timer.start();
    paintGL();
    glFinish();
    return double(timer.nsecsElapsed()) / 1e6;
}

void QPrismoWidget::setScene(QDomElement scene) {
    GLContextGuard current(this);
    if (renderObject) {
        renderObject->release();
        renderObject = nullptr;
    }
    // A scene's OpenGL section may define targets that replace the offscreen ones:
    // then they are fetched anew.
    if (!scene.firstChildElement(QStringLiteral("OpenGL"))
             .firstChildElement(QStringLiteral("FramebufferObject"))
             .isNull()) {
        for (QRenderTarget*& target : layerTargets) {
            if (target) target->release();
            target = nullptr;
        }
    }
    readScene(scene);
    m_typicalEdgesOf = nullptr; // a new light field may come at the old one's address
    allLayersDirty = true;
    depthOfField.restart();
    // Before the widget is first shown it has no GL context: the first paint fetches then.
    if (context()) fetchRenderObject();
}

void QPrismoWidget::fetchRenderObject() {
    if (renderObjectName.isNull()) return;
    if (!renderObject) {
        renderObject = QOpenGLDatabase::database()->getRenderObject(renderObjectName);
        if (!renderObject) return;
        renderObject->initialize();
    }
    if (const QLightFieldRenderObject* object = lightFieldObject()) {
        if (object->lightFieldData && object->lightFieldData->lightField()) {
            const auto& c = object->lightFieldData->lightField()->backgroundColor;
            glClearColor(c[0], c[1], c[2], c[3]);
        }
    }
    if (sceneMode == 2) {
        // Keep the animation ranges within the light field's image sets.
        const int m = imageSetCount();
        for (AnimationRange& range : animations)
            range = range.within(m);
        // The first picture shows a frame of the range the light field has.
        if (!animations.isEmpty())
            currentFrame = std::clamp(currentFrame, animations.first().startFrame,
                                      animations.first().endFrame);
    }
}

void QPrismoWidget::readScene(QDomElement scene) {
    const SceneDocument document = SceneDocument::read(scene);
    for (const QString& warning : document.warnings)
        qWarning("%s", qPrintable(warning));
    sceneMode = document.sceneMode;
    if (document.normalizeWeights) normalizeWeights = *document.normalizeWeights;
    if (document.orientation) {
        if (!orientation) orientation.reset(new double[16]);
        std::copy(document.orientation->begin(), document.orientation->end(), orientation.get());
    }
    if (document.lightFieldName) renderObjectName = *document.lightFieldName;
    layerNames = document.layerNames;
    QTimer::singleShot(0, this, &QPrismoWidget::updateSliderLabels);
    layerIndices = document.layerIndices;
    animations = document.animations;
    if (document.currentAnimation) currentAnimation = *document.currentAnimation;

    if (sceneMode == 1) {
        const int n = int(layerIndices.size());
        // Layers beyond this scene's keep nothing of an earlier one.
        blendWeights = BlendWeights::equalShares(n);
        if (compositeFragmentParameters.size() == 9 && layerTargets[0]) {
            for (int i = n; i < 4; ++i) {
                compositeFragmentParameters.at(2 * i)->texture =
                    layerTargets[0]->getColorTexture(0);
                compositeFragmentParameters.at(2 * i + 1)->texture =
                    layerTargets[0]->getDepthTexture();
            }
        }
    }
    // The first picture of an animation scene shows its first frame.
    if (sceneMode == 2 && !animations.isEmpty()) currentFrame = animations.first().startFrame;

    QOpenGLDatabase::database()->init(document.openGL);
}

void QPrismoWidget::resizeGL(int w, int h) {
    ZymGLFrame::resizeGL(w, h);
    for (QRenderTarget*& target : layerTargets) {
        if (target) target->release();
        target = nullptr;
    }
    allLayersDirty = true;
    try {
        setupCompositing();
    } catch (const QException& e) {
        reportPaintFailure(e.message());
    }
}

void QPrismoWidget::setupCompositing() {
    if (sceneMode == 1) {
        for (int i = 0; i < 4; ++i) {
            if (layerTargets[size_t(i)]) continue;
            QRenderTarget* target =
                QOpenGLDatabase::database()->getRenderTarget(QStringLiteral("offscreen%1").arg(i));
            if (!target) continue;
            target->targetWidth = pixelWidth();
            target->targetHeight = pixelHeight();
            target->initialize();
            layerTargets[size_t(i)] = target;
        }
    }
    ZymCg* registry = Zym::s_pCg;
    try {
        if (!compositeFragmentProgram) {
            compositeFragmentProgram = registry->getFP(QStringLiteral("fp_composite"));
            compositeFragmentParameters.clear();
            for (const ZymShaderParameter* p : compositeFragmentProgram->parameters)
                compositeFragmentParameters.append(new ZymShaderParameter(p));
        }
        if (!compositeVertexProgram) {
            compositeVertexProgram = registry->getVP(QStringLiteral("vp_composite"));
            compositeVertexParameters.clear();
            for (const ZymShaderParameter* p : compositeVertexProgram->parameters)
                compositeVertexParameters.append(new ZymShaderParameter(p));
        }
    } catch (const QException& e) {
        // Without the compositing programs only layered scenes suffer; say so once.
        if (!m_compositingWarned)
            qWarning("layered rendering is not available: %s", qPrintable(e.message()));
        m_compositingWarned = true;
    }
}

void QPrismoWidget::reportPaintFailure(const QString& message) {
    // Qt's paint code cannot carry an exception: report it after the paint, once
    // for each new message, and show the clear colour meanwhile.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (message == m_lastPaintFailure) return;
    m_lastPaintFailure = message;
    qWarning("%s", qPrintable(message));
    QTimer::singleShot(0, this, [message] {
        if (QGLApplication::s_pApp) QGLApplication::s_pApp->reportException(message);
    });
}

void QPrismoWidget::paintGL() {
    if (const auto failure =
            failureMessage([this] { refocusing() ? paintRefocused() : paintScene(); }))
        reportPaintFailure(*failure);
}

void QPrismoWidget::paintScene() {
    if (!compositeFragmentProgram || (sceneMode == 1 && !layerTargets[0])) setupCompositing();
    ++frameCount;
    if (!renderObject) fetchRenderObject();
    if (!renderObject) {
        // A widget's framebuffer holds nothing meaningful after a resize: show the clear colour.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    switch (sceneMode) {
    case 0:
        paintSingle();
        break;
    case 1:
        paintLayered();
        break;
    case 2:
        paintAnimation();
        break;
    default:
        break;
    }
    if (m_nearestCameraShown && showOverlays) drawNearestCamera();
}

void QPrismoWidget::paintSingle() {
    if (!renderObject) return;
    glViewport(0, 0, pixelWidth(), pixelHeight());
    selectImageSet(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    drawScene();
}

void QPrismoWidget::paintAnimation() {
    if (animations.isEmpty()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    glViewport(0, 0, pixelWidth(), pixelHeight());
    selectImageSet(currentFrame);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    drawScene();
}

int QPrismoWidget::levelDrawn() const {
    const QLightFieldRenderObject* object = lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    if (!lf) return 0;
    // A light field's levels stay as loaded: their edges are worked out once.
    if (m_typicalEdgesOf != lf) {
        m_typicalEdges = LevelOfDetail::typicalEdges(lf->parameterization);
        m_typicalEdgesOf = lf;
    }
    return levelOfDetail.levelFor(m_typicalEdges, cameraView());
}

void QPrismoWidget::renderObjectOnce() {
    if (QLightFieldRenderObject* object = lightFieldObject()) {
        object->render(levelDrawn());
    } else if (renderObject) {
        renderObject->render();
    }
}

void QPrismoWidget::drawScene() {
    setupCamera();
    if (stereoMode != 1) {
        if (orientation) {
            glMatrixMode(GL_MODELVIEW);
            glMultMatrixd(orientation.get());
        }
        renderObjectOnce();
        return;
    }
    // Anaglyph: the red view turned by +3° and the cyan view by −3° about the
    // vertical axis through the scene centre.
    const ViewCamera view = camera();
    glMatrixMode(GL_MODELVIEW);
    const struct {
        double angle;
        GLboolean r, g, b;
        bool clearDepth;
    } passes[] = {{3.0, GL_TRUE, GL_FALSE, GL_FALSE, false},
                  {-3.0, GL_FALSE, GL_TRUE, GL_TRUE, true}};
    for (const auto& pass : passes) {
        glPushMatrix();
        glLoadMatrixd(view.modelView(pass.angle).data());
        if (orientation) glMultMatrixd(orientation.get());
        if (pass.clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
        glColorMask(pass.r, pass.g, pass.b, GL_FALSE);
        renderObjectOnce();
        glPopMatrix();
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void QPrismoWidget::setupCamera() {
    applyCamera();
    if (m_eyeShifted)
        loadCameraView(RefocusCamera::shifted(camera().view(width(), height()), m_eyeShift[0],
                                              m_eyeShift[1], focusDistance()));
    const std::array<double, 16> rotation = camera().rotation();
    std::copy(rotation.begin(), rotation.end(), rotationMatrix);
}

void QPrismoWidget::paintLayered() {
    const int n = int(layerIndices.size());
    if (n == 0) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    if (!layerTargets[0] || !compositeFragmentProgram || !compositeVertexProgram) {
        if (!m_compositingWarned)
            qWarning("layered rendering needs the offscreen targets and the compositing programs");
        m_compositingWarned = true;
        return;
    }
    // A stereo or proxy switch changes every layer's picture.
    const QLightFieldRenderObject* object = lightFieldObject();
    const bool showProxy = object && object->showProxy;
    if (stereoMode != m_lastStereoMode || showProxy != m_lastShowProxy) allLayersDirty = true;
    m_lastStereoMode = stereoMode;
    m_lastShowProxy = showProxy;

    glViewport(0, 0, layerTargets[0]->getWidth(), layerTargets[0]->getHeight());
    const int sets = imageSetCount();
    for (int i = 0; i < n; ++i) {
        QRenderTarget* target = layerTargets[size_t(i)];
        if (!target) continue;
        if (!allLayersDirty && !layerDirty[size_t(i)]) continue;
        if (!(blendWeights[size_t(i)] > 0)) {
            layerDirty[size_t(i)] = true;
            continue;
        }
        target->bind();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // A layer beyond the light field's image sets stays empty at far depth.
        if (i < sets) {
            selectImageSet(i);
            drawScene();
            ++layerPassCount;
        }
        layerDirty[size_t(i)] = false;
        target->unbind();
    }

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, pixelWidth(), pixelHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    compositeVertexProgram->activateProgram();
    compositeFragmentProgram->activateProgram();
    for (int i = 0; i < n; ++i) {
        if (!layerTargets[size_t(i)]) continue;
        compositeFragmentParameters.at(2 * i)->texture =
            layerTargets[size_t(i)]->getColorTexture(0);
        compositeFragmentParameters.at(2 * i + 1)->texture =
            layerTargets[size_t(i)]->getDepthTexture();
    }
    for (int i = n; i < 4; ++i) {
        // Unused layers read layer 0's target, at zero weight; every frame, since a
        // resize replaces the targets' textures and the old names may be reused.
        compositeFragmentParameters.at(2 * i)->texture = layerTargets[0]->getColorTexture(0);
        compositeFragmentParameters.at(2 * i + 1)->texture = layerTargets[0]->getDepthTexture();
    }
    ZymShaderParameter* blends = compositeFragmentParameters.at(8);
    for (int i = 0; i < 4; ++i)
        blends->values[i] = blendWeights[size_t(i)];
    compositeFragmentProgram->setParameter(&compositeFragmentParameters);
    compositeVertexProgram->setParameter(&compositeVertexParameters);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    drawFullScreenQuad();
    compositeVertexProgram->deactivateProgram();
    compositeFragmentProgram->deactivateProgram();
    if (showOverlays) drawBlendSliders();
    glPopAttrib();
    // Widgets are not changed while GL draws: the labels follow after this paint,
    // when it shows them other than they are.
    if (sliderLabelsState() != m_sliderLabelsShown)
        QTimer::singleShot(0, this, &QPrismoWidget::updateSliderLabels);
}

QPrismoWidget::SliderLabelsState QPrismoWidget::sliderLabelsState() const {
    return {sceneMode == 1 && showOverlays ? int(layerIndices.size()) : 0, blendWeights, size()};
}

void QPrismoWidget::drawBlendSliders() {
    const int n = int(layerIndices.size());
    if (n < 2) return;
    const double w = width(), h = height();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    const BlendSliderLayout layout = sliderLayout();
    const double left = layout.left(), right = layout.right();
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
        const double top = layout.top(i), bottom = layout.bottom(i);
        const double xs = layout.split(blendWeights[size_t(i)]);
        glColor3f(0.5f, 0.5f, 0.5f);
        glVertex2d(left, top);
        glVertex2d(xs, top);
        glVertex2d(xs, bottom);
        glVertex2d(left, bottom);
        const float m = i == selectedSlider ? 0.8f : 0.5f;
        glColor3f(1.0f, m, m);
        glVertex2d(xs, top);
        glVertex2d(right, top);
        glVertex2d(right, bottom);
        glVertex2d(xs, bottom);
    }
    glEnd();
}

void QPrismoWidget::updateSliderLabels() {
    // The labels are child widgets over the view, not GL drawing: they stay out
    // of every grabbed picture and leave the sliders' pixels as drawn.
    m_sliderLabelsShown = sliderLabelsState();
    const int n = m_sliderLabelsShown.count;
    const BlendSliderLayout layout = sliderLayout();
    for (int i = 0; i < 4; ++i) {
        QLabel*& label = m_sliderLabels[size_t(i)];
        if (i >= n || n < 2) {
            if (label) label->hide();
            continue;
        }
        if (!label) {
            label = new QLabel(this);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setObjectName(QStringLiteral("sliderLabel%1").arg(i));
            QFont font = label->font();
            font.setPixelSize(10);
            font.setBold(true);
            label->setFont(font);
            label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        }
        const QString name = i < layerNames.size() ? layerNames[i] : QString();
        label->setText(QStringLiteral("%1  %2").arg(
            name.isEmpty() ? QStringLiteral("layer %1").arg(i + 1) : name,
            QString::number(blendWeights[size_t(i)], 'f', 2)));
        // Over the bar, from its left end, centred on its row.
        const int barTop = int(height() - layout.top(i));
        label->setGeometry(int(layout.left()) + 3, barTop - 3,
                           std::max(0, int(layout.right() - layout.left()) - 3), 14);
        label->show();
    }
}

bool QPrismoWidget::mouseButtonHook(QMouseEvent* event) {
    if (refocusing() && event->type() == QEvent::MouseButtonPress &&
        event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        focusAt(event->position().toPoint());
        return true;
    }
    const int y = int(event->position().y());
    const BlendSliderLayout layout = sliderLayout();
    if (layout.belowSliders(y) && event->type() != QEvent::MouseButtonRelease) {
        allLayersDirty = true;
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A release ends a slider's grab wherever it happens.
        allLayersDirty = true;
        const bool grabbed = selectedSlider != -1;
        selectedSlider = -1;
        if (grabbed) update(); // the bar loses its highlight
        return grabbed;
    }
    const int slider = layout.sliderAtRow(y);
    if (slider >= 0) {
        selectedSlider = static_cast<signed char>(slider);
        allLayersDirty = false;
        return true;
    }
    allLayersDirty = true;
    return false;
}

bool QPrismoWidget::mouseMoveHook(int x, int) {
    if (selectedSlider == -1) {
        allLayersDirty = true;
        return false;
    }
    blendWeights[size_t(selectedSlider)] = sliderLayout().weightAt(x);
    if (normalizeWeights)
        BlendWeights::normalizeOthers(blendWeights, int(layerIndices.size()), selectedSlider);
    allLayersDirty = false;
    updateGL();
    return true;
}

BlendSliderLayout QPrismoWidget::sliderLayout() const {
    return BlendSliderLayout(width(), height(), int(layerIndices.size()), sliderLeft,
                             sliderRightMargin);
}

bool QPrismoWidget::eventHook(QEvent* event) {
    // A camera change from the keyboard changes every layer's picture.
    if (event->type() == QEvent::KeyPress) allLayersDirty = true;
    return false;
}

void QPrismoWidget::animationStep() {
    if (animations.isEmpty()) return;
    currentFrame = animations[currentAnimation].nextFrame(currentFrame, frameStep);
    if (!animationRunning) updateGL();
}

void QPrismoWidget::animationForward() {
    frameStep = +1;
}

void QPrismoWidget::animationReverse() {
    frameStep = -1;
}

int QPrismoWidget::currentImageSet() const {
    return sceneMode == 2 ? currentFrame : 0;
}

int QPrismoWidget::nearestCamera() const {
    const QLightFieldRenderObject* object = lightFieldObject();
    const LightField* lf =
        object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    if (!lf) return -1;
    return NearestCamera::nearest(lf->parameterization.cameras,
                                  NearestCamera::eyeDirection(cameraView().modelview));
}

bool QPrismoWidget::lookFromNearestCamera() {
    const int index = nearestCamera();
    if (index < 0) return false;
    ViewCamera view = camera();
    view.arcBall = NearestCamera::lookingFrom(
        lightFieldObject()->lightFieldData->lightField()->parameterization.cameras[size_t(index)],
        orientation.get());
    setCamera(view);
    allLayersDirty = true;
    update();
    return true;
}

void QPrismoWidget::setNearestCameraShown(bool shown) {
    m_nearestCameraShown = shown;
    allLayersDirty = true;
    update();
    updateNearestCaption();
}

void QPrismoWidget::drawNearestCamera() {
    QLightFieldRenderObject* object = lightFieldObject();
    m_insetCamera = object && object->lightFieldData ? nearestCamera() : -1;
    if (m_insetCamera >= 0)
        NearestCameraInset::draw(*object->lightFieldData, currentImageSet(), m_insetCamera,
                                 NearestCameraInset::rects(size(), devicePixelRatio()),
                                 QSize(pixelWidth(), pixelHeight()));
    // Widgets are not changed while GL draws: the caption follows after this paint,
    // when it shows another camera or the widget changed size.
    const bool captionShown = m_nearestCaption && m_nearestCaption->isVisible();
    if (!captionShown || m_insetCamera != m_captionCamera || size() != m_captionSize)
        QTimer::singleShot(0, this, &QPrismoWidget::updateNearestCaption);
}

void QPrismoWidget::setViewCovered(bool covered) {
    m_viewCovered = covered;
    updateNearestCaption();
}

void QPrismoWidget::updateNearestCaption() {
    const bool shown = m_nearestCameraShown && showOverlays && m_insetCamera >= 0 && renderObject &&
                       !m_viewCovered;
    if (!shown) {
        if (m_nearestCaption) m_nearestCaption->hide();
        return;
    }
    if (!m_nearestCaption) {
        m_nearestCaption = new QLabel(this);
        m_nearestCaption->setObjectName(QStringLiteral("nearestCameraCaption"));
        m_nearestCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_nearestCaption->setStyleSheet(
            QStringLiteral("color: white; background: rgba(0, 0, 0, 150); padding: 1px 4px;"));
    }
    m_captionCamera = m_insetCamera;
    m_captionSize = size();
    m_nearestCaption->setText(QStringLiteral("camera %1").arg(m_insetCamera));
    m_nearestCaption->adjustSize();
    const QRect colour = NearestCameraInset::rects(size(), 1.0).color;
    // Above the inset, flush with its left edge; widget rows count from the top.
    m_nearestCaption->move(colour.left(),
                           height() - colour.bottom() - 1 - m_nearestCaption->height());
    m_nearestCaption->show();
}
