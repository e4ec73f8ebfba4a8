#pragma once

// What the viewer keeps to itself, for tests that check how it draws: its state
// changed in place (no repaint, no layer marked, as a paint would find it), the
// render object it observes, the layers' targets and passes, the compositing
// programs.

#include "QPrismoWidget.h"

struct QPrismoWidgetProbe {
    static ViewerState& state(QPrismoWidget& v) { return v.m_state; }
    static DepthOfField& depthOfField(QPrismoWidget& v) { return v.m_depthOfField; }
    static QRenderObject*& renderObject(QPrismoWidget& v) { return v.m_renderObject; }
    static int layerPasses(const QPrismoWidget& v) { return v.m_layers.m_passes; }
    static const std::array<bool, 4>& layerDirty(const QPrismoWidget& v) {
        return v.m_layers.m_dirty;
    }
    static bool& allLayersDirty(QPrismoWidget& v) { return v.m_layers.m_allDirty; }
    static const std::array<QRenderTarget*, 4>& layerTargets(const QPrismoWidget& v) {
        return v.m_layers.m_targets;
    }
    static ZymShaderProgram* compositeFragmentProgram(const QPrismoWidget& v) {
        return v.m_layers.m_fragmentProgram;
    }
    static ZymShaderProgram* compositeVertexProgram(const QPrismoWidget& v) {
        return v.m_layers.m_vertexProgram;
    }
    static ZymParameterList& compositeFragmentParameters(QPrismoWidget& v) {
        return v.m_layers.m_fragmentParameters;
    }
};
