/*
 * Supersamples a finished picture only where its mask finds edges. The picture's colour and depth
 * are read back and turned into a mask with rectangles; the scene is drawn again, perSide times
 * larger each way, inside those rectangles; the samples are averaged into the picture in memory,
 * which then goes back to the caller's framebuffer. The target, mask and pixel buffers are members
 * and are reused from one refinement to the next. The averaging relies on the mask and the fine
 * pixels coming from the same run.
 */
#include "EdgeSamples.h"

#include "QException.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void EdgeSamples::makeTarget(int width, int height) {
    // The target is kept only while both its context and its exact size match; a smaller view gets
    // a new one too, because refine uses the target's width as the row length of the fine picture.
    if (m_framebuffer && CurrentGLContext::isCurrent(m_madeIn) && width == m_targetWidth &&
        height == m_targetHeight)
        return;
    if (m_framebuffer && !CurrentGLContext::isCurrent(m_madeIn)) {
        // Made in another context (a widget moved to another window): out of reach.
        m_framebuffer.release();
        m_colour.release();
        m_depth.release();
        m_maskTexture.release();
    }
    // The limit applies to the enlarged size: a 5000 pixel wide view at 4 samples a side asks for
    // 20000. Testing before the objects are replaced leaves a target of this context untouched
    // when the request is refused.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width > largest || height > largest)
        throw QException(
            QStringLiteral("anti-aliasing at edges needs a %1x%2 target, beyond the GL's %3")
                .arg(width)
                .arg(height)
                .arg(largest));
    m_madeIn = CurrentGLContext::lifetime(CurrentGLContext::Scope::Context);
    m_framebuffer = GLFramebuffer();
    m_colour = GLRenderbuffer();
    m_depth = GLRenderbuffer();
    m_maskTexture = GLTexture();
    const GLenum status = attachColourAndDepth(m_framebuffer, m_colour, m_depth, width, height);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw QException(QStringLiteral("anti-aliasing at edges cannot draw a %1x%2 target "
                                        "(framebuffer status 0x%3)")
                             .arg(width)
                             .arg(height)
                             .arg(status, 0, 16));
    m_targetWidth = width;
    m_targetHeight = height;
}

void EdgeSamples::refine(GLuint framebuffer, int width, int height, int perSide,
                         const std::array<double, 16>& projection, const Draw& draw) {
    // One sample a side would only repeat the plain view, so anything below 2 returns before GL
    // state is touched.
    if (width < 1 || height < 1 || perSide < 2) return;
    const size_t pixels = size_t(width) * size_t(height);
    m_picture.resize(4 * pixels);
    m_depthValues.resize(pixels);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Pixel storage is client state, which glPushAttrib leaves alone: the
    // alignments are put back as found (rows of RGBA8 need none), also when
    // a draw throws.
    const struct PixelStoreKept {
        PixelStoreKept() { glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT); }
        ~PixelStoreKept() { glPopClientAttrib(); }
    } pixelStoreKept;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_picture.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, m_depthValues.data());
    // The mask needs the plain view's depth as well as its colour, so both are read before
    // anything is drawn.
    m_mask.update(m_picture.data(), m_depthValues.data(), width, height, projection);
    // Without edges no large target is made; `framebuffer` is already bound, as callers expect.
    if (m_mask.rects().empty()) return;

    const int fineWidth = width * perSide, fineHeight = height * perSide;
    makeTarget(fineWidth, fineHeight);
    m_fine.resize(4 * size_t(fineWidth) * size_t(fineHeight));
    // The state as found and `framebuffer` bound afterwards, also when a draw throws.
    const struct StateKept {
        GLuint framebuffer;
        explicit StateKept(GLuint f) : framebuffer(f) {
            // These groups cover neither the texture binding nor the current program, which is why
            // both are saved by hand further down.
            glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT |
                         GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
        }
        ~StateKept() {
            glPopAttrib();
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        }
    } stateKept(framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.id());
    glViewport(0, 0, fineWidth, fineHeight);
    // glClear obeys the scissor and the write masks, so these are opened first; otherwise colour
    // or depth of an earlier refinement could survive in the target.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // The mask, one texel a pixel of the plain view: within the rectangles the
    // ray caster marches the edge pixels' samples only. Fragments outside the
    // scissor are never shaded; those the mask ends still cost a little, so the
    // rectangles stay (one draw over their bounds costs about twice as much).
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glBindTexture(GL_TEXTURE_2D, m_maskTexture.id());
    // Mask rows are one byte a pixel and tightly packed. With the default alignment of 4, a 101
    // pixel row would be read as 104 bytes and each row would slip further.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 m_mask.pixels());
    // Nearest filtering keeps a texel's value from blending with its neighbours, and there is only
    // level 0 to read.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    glEnable(GL_SCISSOR_TEST);
    for (const EdgeMask::Rect& r : m_mask.rects()) {
        // Rectangles are in plain pixels: at 4 samples a side, one at (10, 5) of 3 × 2 becomes
        // (40, 20) of 12 × 8.
        glScissor(r.x * perSide, r.y * perSide, r.width * perSide, r.height * perSide);
        draw(m_maskTexture.id());
    }
    // The row length makes each rectangle land at its own place in the full-size fine picture.
    // What lies outside the rectangles is left from before, and compose does not read it.
    glPixelStorei(GL_PACK_ROW_LENGTH, fineWidth);
    for (const EdgeMask::Rect& r : m_mask.rects()) {
        // For a 100 pixel wide view at 2 a side, a rectangle at (10, 5) starts at byte 4 * (10 *
        // 200 + 20) = 8080.
        const size_t at = 4 * (size_t(r.y * perSide) * size_t(fineWidth) + size_t(r.x * perSide));
        glReadPixels(r.x * perSide, r.y * perSide, r.width * perSide, r.height * perSide, GL_RGBA,
                     GL_UNSIGNED_BYTE, m_fine.data() + at);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    compose(perSide);

    // The refined rectangles back into the plain view, colour only.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    // glDrawPixels makes fragments that pass through the usual tests and blending, so these are
    // off to let the bytes replace what is there, with depth writes off to keep the plain view's
    // depth.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_FALSE);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glPixelZoom(1.0f, 1.0f);
    // One draw of the rectangles' bounds: the pixels between them are the
    // plain view's as read, so they are written back unchanged.
    int left = width, bottom = height, right = 0, top = 0;
    for (const EdgeMask::Rect& r : m_mask.rects()) {
        left = std::min(left, r.x);
        bottom = std::min(bottom, r.y);
        right = std::max(right, r.x + r.width);
        top = std::max(top, r.y + r.height);
    }
    // The position is set in window coordinates, so the matrices the scene draws left behind do
    // not matter. The source pointer starts inside the full picture, hence the row length of
    // `width`.
    glWindowPos2i(left, bottom);
    glDrawPixels(right - left, top - bottom, GL_RGBA, GL_UNSIGNED_BYTE,
                 m_picture.data() + 4 * (size_t(bottom) * size_t(width) + size_t(left)));
    glUseProgram(GLuint(program));
}

// Reads m_fine and writes m_picture, so the order of the pixels does not affect the result; pixels
// in a rectangle that are not edges keep their bytes.
void EdgeSamples::compose(int perSide) {
    const int width = m_mask.width(), fineWidth = width * perSide;
    const unsigned samples = unsigned(perSide * perSide);
    for (const EdgeMask::Rect& r : m_mask.rects())
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (!m_mask.isEdge(x, y)) continue;
                unsigned sum[4] = {0, 0, 0, 0};
                for (int j = 0; j < perSide; ++j) {
                    const std::uint8_t* row =
                        m_fine.data() +
                        4 * (size_t(y * perSide + j) * size_t(fineWidth) + size_t(x * perSide));
                    for (int k = 0; k < 4 * perSide; ++k)
                        sum[k % 4] += row[k];
                }
                // Adding half the divisor rounds to nearest: four samples summing to 510 give 512
                // / 4 = 128, and the largest sum, 1020, still gives 255.
                for (int c = 0; c < 4; ++c)
                    m_picture[4 * i + size_t(c)] = std::uint8_t((sum[c] + samples / 2) / samples);
            }
}

// The buffers in memory and the last mask stay; the next refinement that finds edges makes a new
// target.
void EdgeSamples::releaseGL() {
    m_framebuffer = GLFramebuffer(NoCreate);
    m_colour = GLRenderbuffer(NoCreate);
    m_depth = GLRenderbuffer(NoCreate);
    m_maskTexture = GLTexture(NoCreate);
    m_targetWidth = m_targetHeight = 0;
}
