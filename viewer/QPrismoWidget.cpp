#include "QPrismoWidget.h"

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

// The frame drives the state's camera; the state starts with the viewer's camera.
QPrismoWidget::QPrismoWidget(QWidget* parent) : ZymGLFrame(parent, nullptr, &m_state.camera) {}

QPrismoWidget::~QPrismoWidget() {
    GLContextGuard current(this);
    m_depthOfField.releaseGL();
}

void QPrismoWidget::setState(const ViewerState& state) {
    const bool samplesChanged = state.refocus.sampleCount != m_state.refocus.sampleCount;
    const bool nearestChanged = state.overlays.nearestCamera != m_state.overlays.nearestCamera ||
                                state.overlays.viewCovered != m_state.overlays.viewCovered;
    m_state = state;
    m_allLayersDirty = true;
    if (samplesChanged) m_depthOfField.restart();
    if (nearestChanged) updateNearestCaption();
    update();
}

QImage QPrismoWidget::grabPicture(bool withOverlays) {
    // The sliders are controls, not part of the scene: saved pictures leave them out.
    const bool shown = m_state.overlays.shown;
    m_state.overlays.shown = withOverlays;
    const QImage image = grabFrameBuffer(false);
    m_state.overlays.shown = shown;
    return image;
}

bool QPrismoWidget::proxyShown() const {
    return m_renderObject && m_renderObject->showProxy;
}

void QPrismoWidget::setProxyShown(bool shown) {
    if (m_renderObject) m_renderObject->showProxy = shown;
}

QLightFieldRenderObject* QPrismoWidget::lightFieldObject() const {
    return dynamic_cast<QLightFieldRenderObject*>(m_renderObject);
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
    return m_state.cameraView(width(), height(), pixelWidth(), pixelHeight());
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
    if (m_renderObject) {
        m_renderObject->release();
        m_renderObject = nullptr;
    }
    // A scene's OpenGL section may define targets that replace the offscreen ones:
    // then they are fetched anew.
    if (!scene.firstChildElement(QStringLiteral("OpenGL"))
             .firstChildElement(QStringLiteral("FramebufferObject"))
             .isNull()) {
        for (QRenderTarget*& target : m_layerTargets) {
            if (target) target->release();
            target = nullptr;
        }
    }
    readScene(scene);
    m_typicalEdgesOf = nullptr; // a new light field may come at the old one's address
    m_allLayersDirty = true;
    m_depthOfField.restart();
    // Before the widget is first shown it has no GL context: the first paint fetches then.
    if (context()) fetchRenderObject();
}

void QPrismoWidget::clearScene() {
    GLContextGuard current(this);
    if (m_renderObject) m_renderObject->release();
    m_renderObject = nullptr;
    m_state.lightFieldName.clear();
}

void QPrismoWidget::fetchRenderObject() {
    if (m_state.lightFieldName.isNull()) return;
    if (!m_renderObject) {
        m_renderObject = QOpenGLDatabase::database()->getRenderObject(m_state.lightFieldName);
        if (!m_renderObject) return;
        m_renderObject->initialize();
    }
    if (const QLightFieldRenderObject* object = lightFieldObject()) {
        if (object->lightFieldData && object->lightFieldData->lightField()) {
            const auto& c = object->lightFieldData->lightField()->backgroundColor;
            glClearColor(c[0], c[1], c[2], c[3]);
        }
    }
    // Keep the animation ranges within the light field's image sets.
    if (m_state.scene == SceneKind::Animation) m_state.animation.keepWithin(imageSetCount());
}

void QPrismoWidget::readScene(QDomElement scene) {
    const SceneDocument document = SceneDocument::read(scene);
    for (const QString& warning : document.warnings)
        qWarning("%s", qPrintable(warning));
    m_state.applyScene(document);
    QTimer::singleShot(0, this, &QPrismoWidget::updateSliderLabels);
    if (m_state.scene == SceneKind::Layered && m_compositeFragmentParameters.size() == 9 &&
        m_layerTargets[0]) {
        for (int i = m_state.layers.count(); i < 4; ++i) {
            m_compositeFragmentParameters.at(2 * i)->texture =
                m_layerTargets[0]->getColorTexture(0);
            m_compositeFragmentParameters.at(2 * i + 1)->texture =
                m_layerTargets[0]->getDepthTexture();
        }
    }
    QOpenGLDatabase::database()->init(document.openGL);
}

void QPrismoWidget::resizeGL(int w, int h) {
    ZymGLFrame::resizeGL(w, h);
    for (QRenderTarget*& target : m_layerTargets) {
        if (target) target->release();
        target = nullptr;
    }
    m_allLayersDirty = true;
    try {
        setupCompositing();
    } catch (const QException& e) {
        reportPaintFailure(e.message());
    }
}

void QPrismoWidget::setupCompositing() {
    if (m_state.scene == SceneKind::Layered) {
        for (int i = 0; i < 4; ++i) {
            if (m_layerTargets[size_t(i)]) continue;
            QRenderTarget* target =
                QOpenGLDatabase::database()->getRenderTarget(QStringLiteral("offscreen%1").arg(i));
            if (!target) continue;
            target->targetWidth = pixelWidth();
            target->targetHeight = pixelHeight();
            target->initialize();
            m_layerTargets[size_t(i)] = target;
        }
    }
    ZymCg* registry = Zym::s_pCg;
    try {
        if (!m_compositeFragmentProgram) {
            m_compositeFragmentProgram = registry->getFP(QStringLiteral("fp_composite"));
            m_compositeFragmentParameters.clear();
            for (const ZymShaderParameter* p : m_compositeFragmentProgram->parameters)
                m_compositeFragmentParameters.append(new ZymShaderParameter(p));
        }
        if (!m_compositeVertexProgram) {
            m_compositeVertexProgram = registry->getVP(QStringLiteral("vp_composite"));
            m_compositeVertexParameters.clear();
            for (const ZymShaderParameter* p : m_compositeVertexProgram->parameters)
                m_compositeVertexParameters.append(new ZymShaderParameter(p));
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
            failureMessage([this] { m_state.refocusing() ? paintRefocused() : paintScene(); }))
        reportPaintFailure(*failure);
}

void QPrismoWidget::paintScene() {
    if (!m_compositeFragmentProgram || (m_state.scene == SceneKind::Layered && !m_layerTargets[0]))
        setupCompositing();
    ++m_frameCount;
    if (!m_renderObject) fetchRenderObject();
    if (!m_renderObject) {
        // A widget's framebuffer holds nothing meaningful after a resize: show the clear colour.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    switch (m_state.scene) {
    case SceneKind::Single:
        paintSingle();
        break;
    case SceneKind::Layered:
        paintLayered();
        break;
    case SceneKind::Animation:
        paintAnimation();
        break;
    }
    if (m_state.overlays.nearestCamera && m_state.overlays.shown) drawNearestCamera();
}

void QPrismoWidget::paintSingle() {
    if (!m_renderObject) return;
    glViewport(0, 0, pixelWidth(), pixelHeight());
    selectImageSet(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    drawScene();
}

void QPrismoWidget::paintAnimation() {
    if (m_state.animation.ranges.isEmpty()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    glViewport(0, 0, pixelWidth(), pixelHeight());
    selectImageSet(m_state.animation.frame);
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
    return m_state.levelOfDetail.levelFor(m_typicalEdges, cameraView());
}

void QPrismoWidget::renderObjectOnce() {
    if (QLightFieldRenderObject* object = lightFieldObject()) {
        object->render(levelDrawn());
    } else if (m_renderObject) {
        m_renderObject->render();
    }
}

void QPrismoWidget::drawScene() {
    setupCamera();
    if (m_state.stereo != StereoMode::Anaglyph) {
        if (m_state.orientation) {
            glMatrixMode(GL_MODELVIEW);
            glMultMatrixd(m_state.orientation->data());
        }
        renderObjectOnce();
        return;
    }
    // Anaglyph: the red view turned by +3° and the cyan view by −3° about the
    // vertical axis through the scene centre.
    const ViewCamera& view = camera();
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
        if (m_state.orientation) glMultMatrixd(m_state.orientation->data());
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
                                              m_eyeShift[1], m_state.focusDistance()));
}

void QPrismoWidget::paintLayered() {
    const int n = m_state.layers.count();
    if (n == 0) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    if (!m_layerTargets[0] || !m_compositeFragmentProgram || !m_compositeVertexProgram) {
        if (!m_compositingWarned)
            qWarning("layered rendering needs the offscreen targets and the compositing programs");
        m_compositingWarned = true;
        return;
    }
    // A stereo or proxy switch changes every layer's picture.
    const QLightFieldRenderObject* object = lightFieldObject();
    const bool showProxy = object && object->showProxy;
    if (m_state.stereo != m_lastStereo || showProxy != m_lastShowProxy) m_allLayersDirty = true;
    m_lastStereo = m_state.stereo;
    m_lastShowProxy = showProxy;

    glViewport(0, 0, m_layerTargets[0]->getWidth(), m_layerTargets[0]->getHeight());
    const int sets = imageSetCount();
    for (int i = 0; i < n; ++i) {
        QRenderTarget* target = m_layerTargets[size_t(i)];
        if (!target) continue;
        if (!m_allLayersDirty && !m_layerDirty[size_t(i)]) continue;
        if (!(m_state.layers.weights[size_t(i)] > 0)) {
            m_layerDirty[size_t(i)] = true;
            continue;
        }
        target->bind();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // A layer beyond the light field's image sets stays empty at far depth.
        if (i < sets) {
            selectImageSet(i);
            drawScene();
            ++m_layerPasses;
        }
        m_layerDirty[size_t(i)] = false;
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
    m_compositeVertexProgram->activateProgram();
    m_compositeFragmentProgram->activateProgram();
    for (int i = 0; i < n; ++i) {
        if (!m_layerTargets[size_t(i)]) continue;
        m_compositeFragmentParameters.at(2 * i)->texture =
            m_layerTargets[size_t(i)]->getColorTexture(0);
        m_compositeFragmentParameters.at(2 * i + 1)->texture =
            m_layerTargets[size_t(i)]->getDepthTexture();
    }
    for (int i = n; i < 4; ++i) {
        // Unused layers read layer 0's target, at zero weight; every frame, since a
        // resize replaces the targets' textures and the old names may be reused.
        m_compositeFragmentParameters.at(2 * i)->texture = m_layerTargets[0]->getColorTexture(0);
        m_compositeFragmentParameters.at(2 * i + 1)->texture = m_layerTargets[0]->getDepthTexture();
    }
    ZymShaderParameter* blends = m_compositeFragmentParameters.at(8);
    for (int i = 0; i < 4; ++i)
        blends->values[i] = m_state.layers.weights[size_t(i)];
    m_compositeFragmentProgram->setParameter(&m_compositeFragmentParameters);
    m_compositeVertexProgram->setParameter(&m_compositeVertexParameters);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    drawFullScreenQuad();
    m_compositeVertexProgram->deactivateProgram();
    m_compositeFragmentProgram->deactivateProgram();
    if (m_state.overlays.shown) drawBlendSliders();
    glPopAttrib();
    // Widgets are not changed while GL draws: the labels follow after this paint,
    // when it shows them other than they are.
    if (sliderLabelsState() != m_sliderLabelsShown)
        QTimer::singleShot(0, this, &QPrismoWidget::updateSliderLabels);
}

QPrismoWidget::SliderLabelsState QPrismoWidget::sliderLabelsState() const {
    return {m_state.scene == SceneKind::Layered && m_state.overlays.shown ? m_state.layers.count()
                                                                          : 0,
            m_state.layers.weights, size()};
}

void QPrismoWidget::drawBlendSliders() {
    const int n = m_state.layers.count();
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
        const double xs = layout.split(m_state.layers.weights[size_t(i)]);
        glColor3f(0.5f, 0.5f, 0.5f);
        glVertex2d(left, top);
        glVertex2d(xs, top);
        glVertex2d(xs, bottom);
        glVertex2d(left, bottom);
        const float m = i == m_state.layers.selectedSlider ? 0.8f : 0.5f;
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
        label->setText(m_state.layers.label(i));
        // Over the bar, from its left end, centred on its row.
        const int barTop = int(height() - layout.top(i));
        label->setGeometry(int(layout.left()) + 3, barTop - 3,
                           std::max(0, int(layout.right() - layout.left()) - 3), 14);
        label->show();
    }
}

bool QPrismoWidget::mouseButtonHook(QMouseEvent* event) {
    if (m_state.refocusing() && event->type() == QEvent::MouseButtonPress &&
        event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        focusAt(event->position().toPoint());
        return true;
    }
    const int y = int(event->position().y());
    const BlendSliderLayout layout = sliderLayout();
    if (layout.belowSliders(y) && event->type() != QEvent::MouseButtonRelease) {
        m_allLayersDirty = true;
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A release ends a slider's grab wherever it happens.
        m_allLayersDirty = true;
        const bool grabbed = m_state.layers.selectedSlider != -1;
        m_state.layers.selectedSlider = -1;
        if (grabbed) update(); // the bar loses its highlight
        return grabbed;
    }
    const int slider = layout.sliderAtRow(y);
    if (slider >= 0) {
        m_state.layers.selectedSlider = slider;
        m_allLayersDirty = false;
        return true;
    }
    m_allLayersDirty = true;
    return false;
}

bool QPrismoWidget::mouseMoveHook(int x, int) {
    if (m_state.layers.selectedSlider == -1) {
        m_allLayersDirty = true;
        return false;
    }
    m_state.layers.setWeight(m_state.layers.selectedSlider, sliderLayout().weightAt(x));
    m_allLayersDirty = false;
    updateGL();
    return true;
}

BlendSliderLayout QPrismoWidget::sliderLayout() const {
    return BlendSliderLayout(width(), height(), m_state.layers.count(), kSliderLeft,
                             kSliderRightMargin);
}

bool QPrismoWidget::eventHook(QEvent* event) {
    // A camera change from the keyboard changes every layer's picture.
    if (event->type() == QEvent::KeyPress) m_allLayersDirty = true;
    return false;
}

void QPrismoWidget::animationStep() {
    if (!m_state.animation.advance()) return;
    if (!m_state.animation.running) updateGL();
}

void QPrismoWidget::animationForward() {
    m_state.animation.step = +1;
}

void QPrismoWidget::animationReverse() {
    m_state.animation.step = -1;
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
    m_state.camera.arcBall = NearestCamera::lookingFrom(
        lightFieldObject()->lightFieldData->lightField()->parameterization.cameras[size_t(index)],
        m_state.orientation ? m_state.orientation->data() : nullptr);
    m_allLayersDirty = true;
    update();
    return true;
}

void QPrismoWidget::setNearestCameraShown(bool shown) {
    m_state.overlays.nearestCamera = shown;
    m_allLayersDirty = true;
    update();
    updateNearestCaption();
}

void QPrismoWidget::drawNearestCamera() {
    QLightFieldRenderObject* object = lightFieldObject();
    m_insetCamera = object && object->lightFieldData ? nearestCamera() : -1;
    if (m_insetCamera >= 0)
        NearestCameraInset::draw(*object->lightFieldData, m_state.imageSetShown(), m_insetCamera,
                                 NearestCameraInset::rects(size(), devicePixelRatio()),
                                 QSize(pixelWidth(), pixelHeight()));
    // Widgets are not changed while GL draws: the caption follows after this paint,
    // when it shows another camera or the widget changed size.
    const bool captionShown = m_nearestCaption && m_nearestCaption->isVisible();
    if (!captionShown || m_insetCamera != m_captionCamera || size() != m_captionSize)
        QTimer::singleShot(0, this, &QPrismoWidget::updateNearestCaption);
}

void QPrismoWidget::setViewCovered(bool covered) {
    m_state.overlays.viewCovered = covered;
    updateNearestCaption();
}

void QPrismoWidget::updateNearestCaption() {
    const bool shown = m_state.overlays.nearestCamera && m_state.overlays.shown &&
                       m_insetCamera >= 0 && m_renderObject && !m_state.overlays.viewCovered;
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
