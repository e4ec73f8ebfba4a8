/*
 * Shows one camera's colour image and, where the set has one, its depth image as two small squares
 * over the finished view. The places are worked out separately from the drawing, so other code can
 * lay itself out against them. Drawing uses the fixed-function pipeline with one unit per pixel,
 * and reads the light field's own textures through a temporary sampler, so their filter settings
 * need no change.
 */
#include "NearestCameraInset.h"

#include "GLSampler.h"
#include "QLightFieldData.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

NearestCameraInset::Rects NearestCameraInset::rects(QSize size, double scale) {
    const int margin = 8;
    // A quarter of the shorter side, but at least 16: a view of 800 × 600 gives 150, with the
    // depth panel at (642, 8) and the colour panel at (488, 8).
    const int side = std::max(16, std::min(size.width(), size.height()) / 4);
    const QRect depth(size.width() - margin - side, margin, side, side);
    const QRect color = depth.translated(-side - margin / 2, 0);
    // Position and size are rounded separately, which keeps both panels equally large: at scale
    // 1.5 the 150 pixel side becomes 225 for each.
    const auto scaled = [scale](const QRect& r) {
        return QRect(int(std::lround(r.x() * scale)), int(std::lround(r.y() * scale)),
                     int(std::lround(r.width() * scale)), int(std::lround(r.height() * scale)));
    };
    return {scaled(color), scaled(depth)};
}

namespace {

void drawPanel(const QRect& r) {
    const double x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(x0, y0);
    glTexCoord2d(1, 0);
    glVertex2d(x1, y0);
    glTexCoord2d(1, 1);
    glVertex2d(x1, y1);
    glTexCoord2d(0, 1);
    glVertex2d(x0, y1);
    glEnd();
}

} // namespace

void NearestCameraInset::draw(QLightFieldData& data, int set, int camera, const Rects& rects,
                              QSize pixels) {
    const LightField* lf = data.lightField();
    // Anything that names no image set or camera draws nothing and leaves the GL state alone.
    if (!lf || set < 0 || set >= lf->imageSets.size() || camera < 0) return;
    const bool hasDepth = bool(lf->imageSets[set]->depthTextures);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glUseProgram(0);
    glViewport(0, 0, pixels.width(), pixels.height());
    glMatrixMode(GL_PROJECTION);
    // glPushAttrib saves the matrix mode but not the matrices, so both stacks are pushed by hand
    // and popped before the attributes return.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, pixels.width(), 0, pixels.height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    // Fixed-function texturing combines all enabled units, so a 2D texture left on in units 1 to 3
    // could tint the panels.
    for (GLenum unit = GL_TEXTURE1; unit <= GL_TEXTURE3; ++unit) {
        glActiveTexture(unit);
        glDisable(GL_TEXTURE_2D);
    }
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The panels show the images themselves: a sampler of their own reads the
    // full-size image, where the depth textures' own filter would reach into their
    // nearest-depth chains, and a float depth map (one red channel) shows grey.
    const GLSampler sampler;
    glSamplerParameteri(sampler.id(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindSampler(0, sampler.id());
    data.bindColorTexture(unsigned(camera), set);
    drawPanel(rects.color);
    if (hasDepth) {
        data.bindDepthTexture(unsigned(camera), set);
        GLint format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        const bool red = format == GL_R32F || format == GL_RG32F;
        GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        if (red) {
            // The camera's channel (red, or green where two cameras share a layer) as grey.
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
            // If the first component reads green, all three colours read green; alpha is fixed at
            // one.
            const GLint grey[4] = {swizzle[0], swizzle[0], swizzle[0], GL_ONE};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, grey);
        }
        drawPanel(rects.depth);
        // The swizzle belongs to the shared texture, not to the sampler, so it must be put back or
        // later readers of this depth map would get the grey version.
        if (red) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    // A bound sampler overrides the settings of whatever texture the unit holds, so it is taken
    // off before later drawing uses unit 0.
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
