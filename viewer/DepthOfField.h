#pragma once

#include "ApertureSamples.h"
#include "GLFramebuffer.h"
#include "GLProgram.h"
#include "GLTexture.h"
#include "ViewerState.h"

#include <functional>
#include <vector>

// Depth of field by accumulation: whole frames drawn from eye positions spread
// over a lens are summed in a floating-point target and shown divided by their
// count. The frames are drawn by the caller (see paint()); this class chooses
// the eye positions, keeps the sum and starts over when the view changes.
class DepthOfField {
public:
    static constexpr int kMaximumSamples = 1024;

    // Eye offset across the view direction, in eye space.
    using DrawSample = std::function<void(double dx, double dy)>;

    // Draws into the bound framebuffer (width x height pixels from its origin)
    // the average of the samples so far, after drawing up to `settings`' samplesPerPaint new
    // ones with `draw` (which draws a whole frame into that framebuffer). A
    // `view` unlike the last one (any numbers that describe what is drawn)
    // starts the sum over; its first sample is the plain view. Returns whether
    // more samples are to come.
    bool paint(const RefocusSettings& settings, const std::vector<double>& view, int width,
               int height, const DrawSample& draw);
    // Starts over at the next paint.
    void restart() { m_done = 0; }
    int samplesDone() const { return m_done; }
    bool converged(const RefocusSettings& settings) const { return m_done >= settings.sampleCount; }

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
    std::vector<ApertureSamples::Point> m_points;
};
