// The viewer widget's depth of field: the accumulated paint, the view it
// depends on, and focusing on the depth under the cursor.
#include "QPrismoWidget.h"

#include "GLContextGuard.h"
#include "QRenderObject.h"
#include "QRenderTarget.h"
#include "RefocusCamera.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

double QPrismoWidget::focusDistance() const {
    return depthOfField.focus > 0 ? depthOfField.focus : viewDistance;
}

std::vector<double> QPrismoWidget::refocusedView() const {
    const CameraView view = cameraView();
    std::vector<double> v(view.modelview.begin(), view.modelview.end());
    v.insert(v.end(), view.projection.begin(), view.projection.end());
    v.insert(v.end(), blendWeights.begin(), blendWeights.end());
    v.insert(v.end(), {double(view.width), double(view.height), double(sceneMode),
                       double(currentFrame), double(showOverlays), double(selectedSlider),
                       double(reinterpret_cast<std::uintptr_t>(renderObject)),
                       double(renderObject && renderObject->showProxy), double(layerIndices.size()),
                       depthOfField.aperture, focusDistance()});
    return v;
}

void QPrismoWidget::paintRefocused() {
    // Whatever a sample throws, the next frame is drawn from the plain eye.
    struct PlainEyeAfter {
        QPrismoWidget* widget;
        ~PlainEyeAfter() {
            widget->m_eyeShifted = false;
            widget->allLayersDirty = true;
        }
    } plainEyeAfter{this};
    // Every sample draws the whole frame, so layers are drawn anew for each eye.
    const bool more = depthOfField.paint(refocusedView(), pixelWidth(), pixelHeight(),
                                         [this](double dx, double dy) {
                                             m_eyeShift[0] = dx;
                                             m_eyeShift[1] = dy;
                                             m_eyeShifted = dx != 0 || dy != 0;
                                             allLayersDirty = true;
                                             paintScene();
                                         });
    if (more) QTimer::singleShot(0, this, [this] { update(); });
}

std::vector<double> QPrismoWidget::eyeDistances() {
    GLContextGuard current(this);
    const int w = pixelWidth(), h = pixelHeight();
    std::vector<double> distances(size_t(w) * size_t(h), std::numeric_limits<double>::quiet_NaN());
    if (!current.isCurrent()) return distances;
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    m_eyeShifted = false;
    allLayersDirty = true;
    paintScene();
    allLayersDirty = true;

    // The window's depth; a layered frame's composite writes none, its layers do.
    std::vector<GLuint> sources;
    if (sceneMode == 1) {
        for (size_t i = 0; i < size_t(layerIndices.size()) && i < layerTargets.size(); ++i)
            if (layerTargets[i] && blendWeights[i] > 0)
                sources.push_back(layerTargets[i]->framebuffer());
    } else {
        sources.push_back(defaultFramebufferObject());
    }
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
            const auto d =
                RefocusCamera::eyeDistance(projection, nearest[size_t((h - 1 - y) * w + x)]);
            if (d) distances[size_t(y * w + x)] = *d;
        }
    return distances;
}

bool QPrismoWidget::focusAt(QPoint pos) {
    const std::vector<double> distances = eyeDistances();
    const int x = int(std::floor(pos.x() * devicePixelRatioF()));
    const int y = int(std::floor(pos.y() * devicePixelRatioF()));
    update();
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return false;
    const double d = distances[size_t(y * pixelWidth() + x)];
    if (!std::isfinite(d)) return false;
    depthOfField.focus = d;
    return true;
}
