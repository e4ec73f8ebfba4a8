// The viewer widget's confidence view and probe: which output the ray caster
// writes, the legend over the view, and reading the probe's numbers at a pixel.
#include "QPrismoWidget.h"

#include "ConfidenceLegend.h"
#include "GLContextGuard.h"
#include "QLightFieldRenderObject.h"
#include "QPRM_SphereHemisphere_Raycast.h"
#include "QRenderTarget.h"

#include <GL/glew.h>

#include <QDomDocument>

#include <cmath>

namespace {
QPRM_SphereHemisphere_Raycast* raycasterOf(QLightFieldRenderObject* object) {
    return object ? dynamic_cast<QPRM_SphereHemisphere_Raycast*>(object->renderer) : nullptr;
}

// A 1 × 1 target of 32-bit float colour with depth, for the probe's numbers.
std::unique_ptr<QRenderTarget> probeTarget() {
    QDomDocument doc;
    doc.setContent(
        QStringLiteral("<FramebufferObject name=\"probe\" components=\"RGBA\" "
                       "float=\"32\" depthtarget=\"texture\" width=\"1\" height=\"1\"/>"));
    auto target = std::make_unique<QRenderTarget>(doc.documentElement());
    target->initialize();
    return target;
}

// Left-multiplied onto a projection, maps pixel (x, y) of a width × height view
// (y from the bottom) onto the whole viewport: a 1 × 1 viewport then shades
// that pixel's centre, as the full view does.
void loadPixelProjection(int x, int y, int width, int height) {
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const double pick[16] = {double(width),
                             0,
                             0,
                             0,
                             0,
                             double(height),
                             0,
                             0,
                             0,
                             0,
                             1,
                             0,
                             double(width - 1 - 2 * x),
                             double(height - 1 - 2 * y),
                             0,
                             1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(pick);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
}
} // namespace

void QPrismoWidget::selectOutput(bool probe) {
    if (QPRM_SphereHemisphere_Raycast* raycaster = raycasterOf(lightFieldObject()))
        raycaster->output = probe                ? QPRM_SphereHemisphere_Raycast::Output::Probe
                            : m_state.confidence ? QPRM_SphereHemisphere_Raycast::Output::Confidence
                                                 : QPRM_SphereHemisphere_Raycast::Output::Colour;
}

void QPrismoWidget::updateConfidenceLegend() {
    if (!m_state.confidence && !m_confidenceLegend) return;
    if (!m_confidenceLegend) m_confidenceLegend = new ConfidenceLegend(this);
    m_confidenceLegend->place();
    m_confidenceLegend->setVisible(m_state.confidence && m_state.overlays.shown);
}

std::optional<PixelProbe> QPrismoWidget::probePixel(QPoint pos) {
    QLightFieldRenderObject* object = lightFieldObject();
    QPRM_SphereHemisphere_Raycast* raycaster = raycasterOf(object);
    GLContextGuard current(this);
    if (!raycaster || !current.isCurrent()) return std::nullopt;
    const int w = pixelWidth(), h = pixelHeight();
    const int x = int(std::floor(pos.x() * devicePixelRatioF()));
    const int y = h - 1 - int(std::floor(pos.y() * devicePixelRatioF()));
    if (x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;

    // The image set drawn: a single scene's first, the animation's frame, a
    // layered scene's first layer of some weight.
    int set = m_state.scene == SceneKind::Animation ? m_state.animation.frame : 0;
    if (m_state.scene == SceneKind::Layered)
        for (int i = m_state.layers.count() - 1; i >= 0; --i)
            if (m_state.layers.weights[size_t(i)] > 0) set = int(m_state.layers.indices[i]);
    raycaster->setImageSet(set);

    // The probe reads the plain view, not the lens or sub-pixel position of
    // whichever accumulated sample was drawn last.
    const auto sample = m_sample;
    m_sample.reset();

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const bool proxy = object->showProxy;
    object->showProxy = false;
    std::array<std::array<float, 4>, 4> parts{};
    {
        const std::unique_ptr<QRenderTarget> target = probeTarget();
        target->bind();
        glViewport(0, 0, 1, 1);
        glClearColor(-1, -1, -1, -1);
        glEnable(GL_DEPTH_TEST);
        for (int part = 0; part < 4; ++part) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            setupCamera();
            loadPixelProjection(x, y, w, h);
            if (m_state.orientation) glMultMatrixd(m_state.orientation->data());
            raycaster->output = QPRM_SphereHemisphere_Raycast::Output::Probe;
            raycaster->probePart = part;
            object->render(levelDrawn());
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, parts[size_t(part)].data());
        }
        target->unbind();
    }
    object->showProxy = proxy;
    selectOutput(false);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glViewport(0, 0, w, h);
    m_sample = sample;
    return PixelProbe::decode(parts);
}
