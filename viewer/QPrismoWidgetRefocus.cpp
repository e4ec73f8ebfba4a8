// The viewer widget's depth of field and anti-aliasing: the accumulated
// paint, the view it depends on, and focusing on the depth under the cursor.
#include "QPrismoWidget.h"

#include "AccumulationPlan.h"
#include "GLContextGuard.h"
#include "QLightFieldRenderObject.h"
#include "QPRM_SphereHemisphere_Raycast.h"
#include "QPrismo.h"
#include "QRenderObject.h"
#include "QRenderTarget.h"
#include "RefocusCamera.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Accumulates slightly shifted views into one picture over several paints, refines edge pixels in
// a plain view, and reads depth back to set the focus. The accumulating and edge-refining paths
// both end in drawScene(), where setupCamera() applies m_sample, the offsets of the current
// sample; it must be empty whenever the plain view is wanted. The vector built here is handed to
// the accumulator with each paint. A Shift-click while refocusing reaches focusAt(), which takes
// its distance from eyeDistances().
std::vector<double> QPrismoWidget::refocusedView() const {
    const CameraView view = cameraView();
    std::vector<double> v(view.modelview.begin(), view.modelview.end());
    v.insert(v.end(), view.projection.begin(), view.projection.end());
    const ViewerState& s = m_state;
    v.insert(v.end(), s.layers.weights.begin(), s.layers.weights.end());
    v.insert(v.end(),
             {double(view.width), double(view.height), double(s.scene), double(s.animation.frame),
              double(s.overlays.shown), double(s.layers.selectedSlider),
              double(reinterpret_cast<std::uintptr_t>(m_renderObject)), double(proxyShown()),
              double(s.layers.count()), s.refocus.aperture, s.focusDistance(),
              double(s.refocusing()), double(AccumulationPlan::perSide(s)), double(s.stereo)});
    return v;
}

int QPrismoWidget::refocusSamplesDone() const {
    // At edges only, every paint is the whole picture.
    return AccumulationPlan::edgesOnly(m_state) ? AccumulationPlan::count(m_state)
                                                : m_depthOfField.samplesDone();
}

bool QPrismoWidget::refocusConverged() const {
    // With edges only, paintGL() restarts the accumulator on each paint, so its sample count says
    // nothing about the picture.
    if (AccumulationPlan::edgesOnly(m_state)) return true;
    return m_depthOfField.converged(AccumulationPlan::count(m_state));
}

void QPrismoWidget::paintAccumulated() {
    // Whatever a sample throws, the next frame is drawn from the plain view.
    struct PlainViewAfter {
        QPrismoWidget* widget;
        // Runs on return and on unwinding alike. A sample left set would shift the next plain
        // paint, and the layers would still hold that sample's view.
        ~PlainViewAfter() {
            widget->m_sample.reset();
            widget->m_layers.setAllDirty(true);
        }
    } plainViewAfter{this};
    // Every sample draws the whole frame, so layers are drawn anew for each one.
    const bool more = m_depthOfField.paint(
        AccumulationPlan::plan(m_state), AccumulationPlan::samplesPerPaint(m_state),
        refocusedView(), pixelWidth(), pixelHeight(), [this](const ViewSample& sample) {
            m_sample = sample;
            m_layers.setAllDirty(true);
            paintScene();
        });
    // The next batch of samples waits for the event loop, so input is handled between paints while
    // the picture improves.
    if (more) QTimer::singleShot(0, this, [this] { update(); });
}

void QPrismoWidget::refineEdges() {
    GLint bound = 0;
    // The plain view just drawn lies in whichever framebuffer is bound, so the binding is queried,
    // not assumed.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // Must match the set paintScene() drew; layered scenes do not come here.
    const int set = m_state.scene == SceneKind::Single ? 0 : m_state.animation.frame;
    m_edgeSamples.refine(
        GLuint(bound), pixelWidth(), pixelHeight(), AccumulationPlan::perSide(m_state),
        cameraView().projection, [this, set](GLuint mask) {
            QLightFieldRenderObject* object = lightFieldObject();
            if (object && object->renderer) object->renderer->setImageSet(set);
            // The ray caster marches the edge pixels' fragments only,
            // and draws as before also when the draw throws.
            auto* raycaster =
                object ? dynamic_cast<QPRM_SphereHemisphere_Raycast*>(object->renderer) : nullptr;
            // The ray caster outlives this draw, so a mask left on it would also restrict later
            // frames.
            const struct MaskSet {
                QPRM_SphereHemisphere_Raycast* raycaster;
                ~MaskSet() {
                    if (raycaster) raycaster->edgeMask = {};
                }
            } maskSet{raycaster};
            if (raycaster) raycaster->edgeMask = {mask, AccumulationPlan::perSide(m_state)};
            drawScene();
        });
}

std::vector<double> QPrismoWidget::eyeDistances() {
    GLContextGuard current(this);
    const int w = pixelWidth(), h = pixelHeight();
    // NaN everywhere first: the early return and pixels without a distance then need no further
    // handling.
    std::vector<double> distances(size_t(w) * size_t(h), std::numeric_limits<double>::quiet_NaN());
    if (!current.isCurrent()) return distances;
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    m_sample.reset();
    m_layers.setAllDirty(true);
    // Called directly, not through paintGL(), so a failure reaches the caller.
    paintScene();
    m_layers.setAllDirty(true);

    // The window's depth; a layered frame's composite writes none, its layers do.
    const std::vector<GLuint> sources = m_state.scene == SceneKind::Layered
                                            ? m_layers.drawnFramebuffers(m_state.layers)
                                            : std::vector<GLuint>{defaultFramebufferObject()};
    // Starts at the far end of the depth range, so the minimum keeps the front surface: layer
    // depths 0.8 and 0.6 give 0.6.
    std::vector<float> depth(distances.size()), nearest(distances.size(), 1.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLuint source : sources) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        for (size_t i = 0; i < depth.size(); ++i)
            nearest[i] = std::min(nearest[i], depth[i]);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    const std::array<double, 16> projection = cameraView().projection;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // GL rows run bottom to top, the result top to bottom: in a 4 × 3 view, x = 1, y = 0
            // reads index 9 and writes index 1.
            const auto d =
                RefocusCamera::eyeDistance(projection, nearest[size_t((h - 1 - y) * w + x)]);
            if (d) distances[size_t(y * w + x)] = *d;
        }
    return distances;
}

bool QPrismoWidget::focusAt(QPoint pos) {
    const std::vector<double> distances = eyeDistances();
    // Widget coordinates become device pixels: 10 at a ratio of 1.5 is column 15. The row is not
    // flipped, as the distances start at the top.
    const int x = int(std::floor(pos.x() * devicePixelRatioF()));
    const int y = int(std::floor(pos.y() * devicePixelRatioF()));
    // Measuring painted the plain view over the picture, so a repaint is asked for even when no
    // focus is found.
    update();
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return false;
    const double d = distances[size_t(y * pixelWidth() + x)];
    if (!std::isfinite(d)) return false;
    m_state.refocus.focus = d;
    return true;
}
