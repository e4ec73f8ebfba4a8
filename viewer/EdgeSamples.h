#pragma once

#include "CurrentGLContext.h"
#include "EdgeMask.h"
#include "GLFramebuffer.h"
#include "GLRenderbuffer.h"
#include "GLTexture.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Anti-aliasing where it pays: a plain view's edge pixels (EdgeMask) are
// drawn again n × n times as many, in draws of the view at n times its size
// scissored to the mask's rectangles (the ray caster marching only the edge
// pixels' fragments in them: its edge-mask build), whose pixel (n·x + i, n·y + j) is the
// sample of pixel (x, y) at sub-pixel position ((i + ½)/n − ½, (j + ½)/n − ½),
// the grid AccumulationPlan spreads. Each edge pixel becomes the mean of its
// samples; every other pixel keeps the plain view's value, bit for bit.
class EdgeSamples {
public:
    // Draws the scene into the bound framebuffer over the viewport as set
    // (the plain view's camera and projection), clearing nothing. Only the
    // fragments of edge pixels are needed: `mask` is an R8 texture of the
    // plain view's size, not 0 at those (the ray caster's edge mask input).
    using Draw = std::function<void(GLuint mask)>;

    // Refines the plain view that `framebuffer` holds (width × height pixels
    // from its origin, colour and depth, drawn with `projection`) with
    // `perSide` × `perSide` samples at its edges. Leaves `framebuffer` bound
    // and the viewport on it. Throws QException where the GL cannot draw
    // the larger view.
    void refine(GLuint framebuffer, int width, int height, int perSide,
                const std::array<double, 16>& projection, const Draw& draw);
    const EdgeMask& lastMask() const { return m_mask; }

    // Frees the GL objects; the context that made them must be current.
    void releaseGL();

private:
    void makeTarget(int width, int height);
    void compose(int perSide);

    GLFramebuffer m_framebuffer{NoCreate}; // the view at perSide times its size
    GLRenderbuffer m_colour{NoCreate}, m_depth{NoCreate};
    GLTexture m_maskTexture{NoCreate};
    CurrentGLContext::Lifetime m_madeIn;
    int m_targetWidth = 0, m_targetHeight = 0;
    EdgeMask m_mask;
    std::vector<std::uint8_t> m_picture, m_fine; // RGBA8, bottom row first
    std::vector<float> m_depthValues;
};
