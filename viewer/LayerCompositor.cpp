/*
 * Draws the layers of a scene into separate offscreen targets and blends them in one full-screen
 * pass. Setup borrows the targets and shader programs from their registries, while painting
 * redraws the layers that are out of date and weighted above zero, then hands textures, weights
 * and background to the composite program. The dirty flags carry over between frames, so an
 * unchanged layer costs only its share of the composite. Setup has to succeed before painting can
 * composite; until then painting returns false.
 */
#include "LayerCompositor.h"

#include "FullScreenQuad.h"
#include "QException.h"
#include "QOpenGLDatabase.h"
#include "QPrismo.h"
#include "QRenderTarget.h"
#include "ZymCg.h"

#include <QString>

// Clearing the pointers is what makes setup fetch and initialize the targets again, at the size
// then given.
void LayerCompositor::releaseTargets() {
    for (QRenderTarget*& target : m_targets) {
        if (target) target->release();
        target = nullptr;
    }
}

bool LayerCompositor::needsSetup(bool layered) const {
    return !m_fragmentProgram || (layered && !m_targets[0]);
}

void LayerCompositor::setup(bool layered, int pixelWidth, int pixelHeight) {
    if (layered) {
        for (int i = 0; i < kLayers; ++i) {
            // A target already held keeps its size, so a resize has to go through releaseTargets
            // first.
            if (m_targets[size_t(i)]) continue;
            QRenderTarget* target =
                QOpenGLDatabase::database()->getRenderTarget(QStringLiteral("offscreen%1").arg(i));
            if (!target) continue;
            // The size is set before initialize, and is the same for every layer fetched in this
            // call.
            target->targetWidth = pixelWidth;
            target->targetHeight = pixelHeight;
            target->initialize();
            m_targets[size_t(i)] = target;
        }
    }
    ZymCg* registry = Zym::s_pCg;
    try {
        if (!m_fragmentProgram) {
            m_fragmentProgram = registry->getFP(QStringLiteral("fp_composite"));
            m_fragmentParameters.clear();
            // The compositor fills a parameter list of its own, in the program's order; the fixed
            // indexes used below depend on that order.
            for (const ZymShaderParameter* p : m_fragmentProgram->parameters)
                m_fragmentParameters.append(new ZymShaderParameter(p));
        }
        if (!m_vertexProgram) {
            m_vertexProgram = registry->getVP(QStringLiteral("vp_composite"));
            m_vertexParameters.clear();
            for (const ZymShaderParameter* p : m_vertexProgram->parameters)
                m_vertexParameters.append(new ZymShaderParameter(p));
        }
    } catch (const QException& e) {
        // Without the compositing programs only layered scenes suffer; say so once.
        if (!m_warned) qWarning("layered rendering is not available: %s", qPrintable(e.message()));
        // The flag is shared with paint, so one warning is given between the two.
        m_warned = true;
    }
}

void LayerCompositor::fillUnused(int count) {
    // Ten parameters are expected: a colour and depth texture for each of the four layers at 0 to
    // 7, the weights at 8 and the background at 9. With two layers in use, this fills 4 to 7.
    if (m_fragmentParameters.size() != 10 || !m_targets[0]) return;
    for (int i = count; i < kLayers; ++i) {
        m_fragmentParameters.at(2 * i)->texture = m_targets[0]->getColorTexture(0);
        m_fragmentParameters.at(2 * i + 1)->texture = m_targets[0]->getDepthTexture();
    }
}

void LayerCompositor::bindLayerTextures(int count) {
    for (int i = 0; i < count; ++i) {
        if (!m_targets[size_t(i)]) continue;
        m_fragmentParameters.at(2 * i)->texture = m_targets[size_t(i)]->getColorTexture(0);
        m_fragmentParameters.at(2 * i + 1)->texture = m_targets[size_t(i)]->getDepthTexture();
    }
    // Unused layers read layer 0's target, at zero weight; every frame, since a
    // resize replaces the targets' textures and the old names may be reused.
    fillUnused(count);
}

bool LayerCompositor::paint(const ViewerState& state, bool proxyShown, int imageSets,
                            int pixelWidth, int pixelHeight,
                            const std::function<void(int)>& drawLayer,
                            const std::function<void()>& overlays) {
    const int n = state.layers.count();
    if (n == 0) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return false;
    }
    if (!m_targets[0] || !m_fragmentProgram || !m_vertexProgram) {
        if (!m_warned)
            qWarning("layered rendering needs the offscreen targets and the compositing programs");
        m_warned = true;
        return false;
    }
    // A stereo or proxy switch changes every layer's picture.
    if (state.stereo != m_lastStereo || proxyShown != m_lastProxyShown) m_allDirty = true;
    // Remembered only after the early returns, so a switch made while nothing could be drawn is
    // still noticed at the next full paint.
    m_lastStereo = state.stereo;
    m_lastProxyShown = proxyShown;

    // The light field's background (the clear colour): layers are cleared to it
    // with alpha 0, covering nothing, and the composite takes it off their colour.
    GLfloat background[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, background);
    glClearColor(background[0], background[1], background[2], 0.0f);
    // One viewport serves all layers, as setup gives the targets a common size.
    glViewport(0, 0, m_targets[0]->getWidth(), m_targets[0]->getHeight());
    for (int i = 0; i < n; ++i) {
        QRenderTarget* target = m_targets[size_t(i)];
        if (!target) continue;
        // m_allDirty is not cleared here: until setAllDirty(false) is called, each paint redraws
        // the layers that carry weight.
        if (!m_allDirty && !m_dirty[size_t(i)]) continue;
        // A layer without weight is not drawn but stays marked, so it is redrawn once its weight
        // rises, even if m_allDirty has been taken back by then. The negated test also skips a
        // weight that is not a number.
        if (!(state.layers.weights[size_t(i)] > 0)) {
            m_dirty[size_t(i)] = true;
            continue;
        }
        target->bind();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // A layer beyond the light field's image sets stays empty at far depth.
        if (i < imageSets) {
            drawLayer(i);
            ++m_passes;
        }
        m_dirty[size_t(i)] = false;
        target->unbind();
    }

    // The caller's clear colour returns before the attributes are pushed, so the pop at the end
    // restores it and not the alpha 0 variant.
    glClearColor(background[0], background[1], background[2], background[3]);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, pixelWidth, pixelHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_vertexProgram->activateProgram();
    m_fragmentProgram->activateProgram();
    bindLayerTextures(n);
    ZymShaderParameter* blends = m_fragmentParameters.at(8);
    for (int i = 0; i < kLayers; ++i)
        blends->values[i] = state.layers.weights[size_t(i)];
    ZymShaderParameter* under = m_fragmentParameters.at(9);
    for (int i = 0; i < 4; ++i)
        under->values[i] = background[i];
    m_fragmentProgram->setParameter(&m_fragmentParameters);
    m_vertexProgram->setParameter(&m_vertexParameters);
    // The quad has to replace every pixel: blending the layers is the program's work, not the
    // GL's.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    drawFullScreenQuad();
    m_vertexProgram->deactivateProgram();
    m_fragmentProgram->deactivateProgram();
    // Called after the programs are deactivated but before the pop, so attribute changes made by
    // the overlays are undone as well.
    overlays();
    glPopAttrib();
    return true;
}

// Uses the same weight test as paint: with three layers weighted 0.5, 0 and 0.5 it lists the
// targets of layers 0 and 2, in that order.
std::vector<GLuint> LayerCompositor::drawnFramebuffers(const LayerState& layers) const {
    std::vector<GLuint> framebuffers;
    for (size_t i = 0; i < size_t(layers.count()) && i < m_targets.size(); ++i)
        if (m_targets[i] && layers.weights[i] > 0)
            framebuffers.push_back(m_targets[i]->framebuffer());
    return framebuffers;
}
