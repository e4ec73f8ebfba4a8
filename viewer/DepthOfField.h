#pragma once

#include "AccumulationPlan.h"
#include "GLFramebuffer.h"
#include "GLProgram.h"
#include "GLTexture.h"
#include "ViewerState.h"

#include <algorithm>
#include <functional>
#include <vector>

// Depth of field and anti-aliasing by accumulation: whole frames drawn from
// eye positions spread over a lens and at sub-pixel positions of the
// projection (an AccumulationPlan) are summed in a floating-point target and
// shown divided by their count. The frames are drawn by the caller (see
// paint()); this class keeps the sum and starts over when the view changes.
class DepthOfField {
public:
    static constexpr int kMaximumSamples = 1024;

    // Draws one frame from the sample's eye and sub-pixel position.
    using DrawSample = std::function<void(const ViewSample& sample)>;

    // Draws into the bound framebuffer (width x height pixels from its origin)
    // the average of the samples so far, after drawing up to `perPaint` new
    // ones of `plan` (at most kMaximumSamples are used) with `draw` (which draws
    // a whole frame into that framebuffer). A `view` unlike the last one (any
    // numbers that describe what is drawn) or a plan of another length starts
    // the sum over. Returns whether more samples are to come.
    bool paint(const std::vector<ViewSample>& plan, int perPaint, const std::vector<double>& view,
               int width, int height, const DrawSample& draw);
    // Starts over at the next paint.
    void restart() { m_done = 0; }
    int samplesDone() const { return m_done; }
    bool converged(int planned) const { return m_done >= std::min(planned, kMaximumSamples); }

    // Frees the GL objects; the context that made them must be current.
    void releaseGL();

private:
    void makeTargets(int width, int height);
    void accumulate(GLuint drawnFramebuffer);
    void present(GLuint framebuffer) const;

    struct GLObjects {
        GLProgram program{NoCreate}; // scales a texture's values
        GLTexture frame{NoCreate};   // the last sample, copied out of the drawn framebuffer
        GLTexture sum{NoCreate};     // RGBA32F
        GLFramebuffer sumBuffer{NoCreate};
    } m_gl;
    CurrentGLContext::Lifetime m_madeIn; // the context m_gl belongs to
    int m_width = 0, m_height = 0;
    int m_done = 0;
    std::vector<double> m_view;
    int m_planned = 0; // the length of the plan the sum follows
};
