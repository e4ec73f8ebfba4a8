#include "QPrismoWidget.h"

#include "ConfidenceLegend.h"

#include "AccumulationPlan.h"

#include "ExceptionMessage.h"
#include "FullScreenQuad.h"
#include "GLContextGuard.h"
#include "LoadCameraView.h"
#include "LoadTimeline.h"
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
    m_edgeSamples.releaseGL();
}

void QPrismoWidget::setState(const ViewerState& state) {
    const bool samplesChanged = state.refocus.sampleCount != m_state.refocus.sampleCount ||
                                state.antiAlias.perSide != m_state.antiAlias.perSide;
    const bool nearestChanged = state.overlays.nearestCamera != m_state.overlays.nearestCamera ||
                                state.overlays.viewCovered != m_state.overlays.viewCovered;
    m_state = state;
    m_layers.setAllDirty(true);
    if (samplesChanged) m_depthOfField.restart();
    if (nearestChanged) updateNearestCaption();
    updateConfidenceLegend();
    update();
}

void QPrismoWidget::changeState(const std::function<void(ViewerState&)>& change) {
    ViewerState changed = m_state;
    change(changed);
    setState(changed);
}

QImage QPrismoWidget::grabPicture(bool withOverlays) {
    // The sliders are controls, not part of the scene: saved pictures leave them out.
    const bool shown = m_state.overlays.shown;
    m_state.overlays.shown = withOverlays;
    QImage image = grabFrameBuffer(false);
    m_state.overlays.shown = shown;
    if (m_state.confidence) ConfidenceLegend::drawOnto(image); // the key to the picture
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

namespace {

// The light field a render object draws, if any.
const LightField* lightFieldOf(const QLightFieldRenderObject* object) {
    return object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
}

int imageSetCount(const QLightFieldRenderObject* object) {
    const LightField* lf = lightFieldOf(object);
    return lf ? int(lf->imageSets.size()) : 0;
}

// Selects the image set on the render object's renderer, when it has one.
void selectImageSet(QLightFieldRenderObject* object, int index) {
    if (object && object->renderer) object->renderer->setImageSet(index);
}

} // namespace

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
             .isNull())
        m_layers.releaseTargets();
    readScene(scene);
    m_typicalEdgesOf = nullptr; // a new light field may come at the old one's address
    m_layers.setAllDirty(true);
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
        // A light field shows its coarse levels while the rest loads: paints
        // that the load lets through draw them.
        if (QLightFieldRenderObject* object = lightFieldObject())
            object->levelArrived = [this] { levelArrived(); };
        m_renderObject->initialize();
    }
    sceneArrived();
}

void QPrismoWidget::levelArrived() {
    sceneArrived();
    m_layers.setAllDirty(true);
    m_depthOfField.restart();
    update();
}

void QPrismoWidget::sceneArrived() {
    if (const QLightFieldRenderObject* object = lightFieldObject()) {
        if (object->lightFieldData && object->lightFieldData->lightField()) {
            const auto& c = object->lightFieldData->lightField()->backgroundColor;
            glClearColor(c[0], c[1], c[2], c[3]);
        }
    }
    // Keep the animation ranges within the light field's image sets.
    if (m_state.scene == SceneKind::Animation)
        m_state.animation.keepWithin(imageSetCount(lightFieldObject()));
}

void QPrismoWidget::readScene(QDomElement scene) {
    const SceneDocument document = SceneDocument::read(scene);
    for (const QString& warning : document.warnings)
        qWarning("%s", qPrintable(warning));
    m_state.applyScene(document);
    QTimer::singleShot(0, this, &QPrismoWidget::updateSliderLabels);
    if (m_state.scene == SceneKind::Layered) m_layers.fillUnused(m_state.layers.count());
    QOpenGLDatabase::database()->init(document.openGL);
}

void QPrismoWidget::resizeGL(int w, int h) {
    ZymGLFrame::resizeGL(w, h);
    updateConfidenceLegend();
    m_layers.releaseTargets();
    m_layers.setAllDirty(true);
    try {
        m_layers.setup(m_state.scene == SceneKind::Layered, pixelWidth(), pixelHeight());
    } catch (const QException& e) {
        reportPaintFailure(e.message());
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
    // A sum left from before a plain stretch may be of another view: it starts over.
    const bool accumulated = m_state.accumulating() && !AccumulationPlan::edgesOnly(m_state);
    if (!accumulated) m_depthOfField.restart();
    if (const auto failure = failureMessage(
            [this, accumulated] { accumulated ? paintAccumulated() : paintScene(); }))
        reportPaintFailure(*failure);
}

void QPrismoWidget::paintScene() {
    const bool layered = m_state.scene == SceneKind::Layered;
    if (m_layers.needsSetup(layered)) m_layers.setup(layered, pixelWidth(), pixelHeight());
    ++m_frameCount;
    if (!m_renderObject) fetchRenderObject();
    if (!m_renderObject) {
        // A widget's framebuffer holds nothing meaningful after a resize: show the clear colour.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    if (layered) {
        const QLightFieldRenderObject* object = lightFieldObject();
        const bool composited = m_layers.paint(
            m_state, object && object->showProxy, imageSetCount(object), pixelWidth(),
            pixelHeight(),
            [this](int set) {
                selectImageSet(lightFieldObject(), set);
                drawScene();
            },
            [this] {
                if (m_state.overlays.shown)
                    BlendSliders::draw(m_state.layers, sliderLayout(), size());
            });
        // Widgets are not changed while GL draws: the labels follow after this paint,
        // when it shows them other than they are.
        if (composited && m_sliders.labelsStale(m_state, size()))
            QTimer::singleShot(0, this, &QPrismoWidget::updateSliderLabels);
    } else if (m_state.scene == SceneKind::Animation && m_state.animation.ranges.isEmpty()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // A single scene shows image set 0, an animation its frame.
        glViewport(0, 0, pixelWidth(), pixelHeight());
        selectImageSet(lightFieldObject(),
                       m_state.scene == SceneKind::Single ? 0 : m_state.animation.frame);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        drawScene();
        if (AccumulationPlan::edgesOnly(m_state) && !m_sample) refineEdges();
    }
    if (m_state.overlays.nearestCamera && m_state.overlays.shown) drawNearestCamera();
}

int QPrismoWidget::levelDrawn() const {
    const LightField* lf = lightFieldOf(lightFieldObject());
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
        selectOutput(false);
        object->render(levelDrawn());
        if (LoadTimeline::enabled() && object->levelDrawn() >= 0 && object->lightFieldData) {
            glFinish(); // the moment the picture is there, for the load benchmark
            LoadTimeline::note(object->lightFieldData->loading() ? "picture-partial" : "picture",
                               object->levelDrawn());
        }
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
    if (!m_sample) return;
    if (m_sample->eyeX != 0 || m_sample->eyeY != 0)
        loadCameraView(RefocusCamera::shifted(camera().view(width(), height()), m_sample->eyeX,
                                              m_sample->eyeY, m_state.focusDistance()));
    if (m_sample->pixelX != 0 || m_sample->pixelY != 0) {
        // The picture moved by a fraction of a pixel: a translation in clip
        // space before the projection.
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glTranslated(2.0 * m_sample->pixelX / std::max(pixelWidth(), 1),
                     2.0 * m_sample->pixelY / std::max(pixelHeight(), 1), 0.0);
        glMultMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
    }
}

void QPrismoWidget::updateSliderLabels() {
    m_sliders.updateLabels(this, m_state, sliderLayout());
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
        m_layers.setAllDirty(true);
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A release ends a slider's grab wherever it happens.
        m_layers.setAllDirty(true);
        const bool grabbed = m_state.layers.selectedSlider != -1;
        m_state.layers.selectedSlider = -1;
        m_sliders.hideDragWeight();
        if (grabbed) update(); // the bar loses its highlight
        return grabbed;
    }
    const int slider = layout.sliderAtRow(y);
    if (slider >= 0) {
        m_state.layers.selectedSlider = slider;
        m_sliders.showDragWeight(this, layout, slider, event->position().toPoint(),
                                 m_state.layers.weights[size_t(slider)]);
        m_layers.setAllDirty(false);
        return true;
    }
    m_layers.setAllDirty(true);
    return false;
}

bool QPrismoWidget::mouseMoveHook(int x, int y) {
    const int slider = m_state.layers.selectedSlider;
    if (slider == -1) {
        m_layers.setAllDirty(true);
        return false;
    }
    const BlendSliderLayout layout = sliderLayout();
    m_state.layers.setWeight(slider, layout.weightAt(x));
    m_sliders.showDragWeight(this, layout, slider, {x, y}, m_state.layers.weights[size_t(slider)]);
    m_layers.setAllDirty(false);
    updateGL();
    return true;
}

BlendSliderLayout QPrismoWidget::sliderLayout() const {
    return BlendSliderLayout(width(), height(), m_state.layers.count(), kSliderLeft,
                             kSliderRightMargin);
}

bool QPrismoWidget::eventHook(QEvent* event) {
    // A camera change from the keyboard changes every layer's picture.
    if (event->type() == QEvent::KeyPress) m_layers.setAllDirty(true);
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
    const LightField* lf = lightFieldOf(lightFieldObject());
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
    m_layers.setAllDirty(true);
    update();
    return true;
}

void QPrismoWidget::setNearestCameraShown(bool shown) {
    m_state.overlays.nearestCamera = shown;
    m_layers.setAllDirty(true);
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
    if (m_caption.stale(m_insetCamera, size()))
        QTimer::singleShot(0, this, &QPrismoWidget::updateNearestCaption);
}

void QPrismoWidget::setViewCovered(bool covered) {
    m_state.overlays.viewCovered = covered;
    updateNearestCaption();
}

void QPrismoWidget::updateNearestCaption() {
    m_caption.update(this, m_insetCamera,
                     m_state.overlays.nearestCamera && m_state.overlays.shown &&
                         m_insetCamera >= 0 && m_renderObject && !m_state.overlays.viewCovered);
}
