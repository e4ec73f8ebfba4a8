#pragma once

#include <GL/glew.h>

#include "ViewerState.h"
#include "ZymParameterList.h"

#include <array>
#include <functional>
#include <vector>

class QRenderTarget;
class ZymShaderProgram;

// A layered scene's compositing: each layer ray-cast into an offscreen target of
// its own, drawn again only when its picture is out of date, and the targets
// combined by depth with the blend weights in a full-screen pass.
class LayerCompositor {
public:
    static constexpr int kLayers = 4;

    // Drops the targets (after a resize, or before a scene brings its own).
    void releaseTargets();
    // Fetches what is missing: the targets for a layered scene, at `pixels`
    // size, and the compositing programs (a failure to get them is warned about once).
    void setup(bool layered, int pixelWidth, int pixelHeight);
    bool needsSetup(bool layered) const;
    // Points the layers a scene of `count` layers leaves unused at layer 0's target.
    void fillUnused(int count);

    // Marks every layer's picture out of date, or (false) takes that back.
    void setAllDirty(bool dirty) { m_allDirty = dirty; }

    // Draws `state`'s layers into their targets where out of date (`drawLayer`
    // draws image set i into the bound target) and composites them into the
    // bound framebuffer of `pixels` size; `overlays` draws over the composite.
    // Returns whether it composited (there are layers, targets and programs).
    bool paint(const ViewerState& state, bool proxyShown, int imageSets, int pixelWidth,
               int pixelHeight, const std::function<void(int)>& drawLayer,
               const std::function<void()>& overlays);
    // The framebuffers of the layers drawn (weight above 0), whose depth the
    // picture shows.
    std::vector<GLuint> drawnFramebuffers(const LayerState& layers) const;

private:
    friend struct QPrismoWidgetProbe; // tests look at the layer passes and GL objects

    void bindLayerTextures(int count);

    // Observers of objects kept elsewhere: the targets by the OpenGL database,
    // the programs by the shader registry.
    std::array<QRenderTarget*, kLayers> m_targets{};
    ZymShaderProgram* m_fragmentProgram = nullptr;
    ZymShaderProgram* m_vertexProgram = nullptr;
    ZymParameterList m_vertexParameters;
    ZymParameterList m_fragmentParameters;

    // Which layers' pictures are out of date (all, or each), and the layer
    // passes run since construction (a layer ray-cast into its target).
    bool m_allDirty = true;
    std::array<bool, kLayers> m_dirty{};
    int m_passes = 0;
    StereoMode m_lastStereo = StereoMode::Mono;
    bool m_lastProxyShown = false;
    bool m_warned = false;
};
