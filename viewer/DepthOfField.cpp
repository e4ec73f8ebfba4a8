/*
 * Averages whole frames drawn by the caller. paint() decides whether the sum starts over, makes
 * the targets when needed, has a few samples drawn and added, and then shows the sum divided by
 * their number. Each frame is copied from the caller's framebuffer into an 8-bit texture and added
 * by blending into a floating-point one. m_done links the steps: it is the index of the next
 * sample, tells the first sample from later ones, and is the divisor.
 */
#include "DepthOfField.h"

#include "FullScreenQuad.h"
#include "GLShader.h"
#include "QException.h"

#include <algorithm>

namespace {

// Scales a texture's values on the way out; with the fixed-function vertex stage.
const char* const kScaleFragmentShader = R"(#version 120
uniform sampler2D picture;
uniform float scale;
void main() {
    gl_FragColor = texture2D(picture, gl_TexCoord[0].xy) * scale;
}
)";

GLProgram makeScaleProgram() {
    GLShader shader(GL_FRAGMENT_SHADER);
    const char* source = kScaleFragmentShader;
    glShaderSource(shader.id(), 1, &source, nullptr);
    glCompileShader(shader.id());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    GLProgram program;
    // Linking is tried only after a successful compile, and ok then takes over the link status, so
    // the one test below covers both steps.
    if (ok == GL_TRUE) {
        glAttachShader(program.id(), shader.id());
        glLinkProgram(program.id());
        glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
    }
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader.id(), sizeof log, nullptr, log);
        throw QException(QStringLiteral("the depth of field's averaging program does not build: %1")
                             .arg(QString::fromUtf8(log).trimmed()));
    }
    return program;
}

// Draws a texture over the whole viewport, texel for pixel, times `scale`, with
// nothing but the colour written. Values are not clamped on a float target.
void drawTexture(GLuint program, GLuint texture, float scale) {
    // The attribute stack holds neither the current program nor the matrices, so those are saved
    // separately. Blending is deliberately not set here: accumulate() and present() choose it
    // before they call.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glUniform1f(glGetUniformLocation(program, "scale"), scale);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (GLenum matrix : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(matrix);
        glPushMatrix();
        glLoadIdentity();
    }
    drawFullScreenQuad();
    // The texture matrix stack belongs to the active texture unit, so it must be popped while unit
    // 0 is still active, before glPopAttrib brings back the caller's unit.
    for (GLenum matrix : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(matrix);
        glPopMatrix();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(GLuint(previousProgram));
    glPopAttrib();
}

// Allocates storage without data, so the contents are undefined until something is drawn or copied
// in. The filter has to be set because the default one expects mipmaps, and without them the
// texture would be incomplete.
void defineTexture(GLuint texture, GLint format, GLenum type, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

bool DepthOfField::paint(const std::vector<ViewSample>& plan, int perPaint,
                         const std::vector<double>& view, int width, int height,
                         const DrawSample& draw) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // A plan of 2000 samples counts as 1024, and paint() returns false once those are done.
    const int count = std::min(int(plan.size()), kMaximumSamples);
    if (view != m_view || width != m_width || height != m_height || !m_gl.sumBuffer ||
        count != m_planned) {
        // The new size is not stored here, because the test before makeTargets() still needs the
        // old one.
        m_view = view;
        m_planned = count;
        m_done = 0;
    }
    // A widget moved to another window paints in a new context: the objects
    // of the old one are out of reach there, and are made anew.
    if (m_gl.sumBuffer && !CurrentGLContext::isCurrent(m_madeIn)) releaseGL();
    // releaseGL() also zeroes the size and m_done, so after a change of context everything is
    // rebuilt here and the sum begins again at the first sample.
    if (width != m_width || height != m_height || !m_gl.sumBuffer) makeTargets(width, height);

    GLint bound = 0;
    // Asked for, not assumed to be 0, since a widget may be painting into a framebuffer object of
    // its own.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const GLuint framebuffer = GLuint(bound);
    // At least one sample is drawn per call, so the sum always advances. With perPaint 8 and 20
    // samples planned, three calls draw 8, 8 and 4, and the third returns false.
    for (int i = 0; i < std::max(perPaint, 1) && m_done < count; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        draw(plan[size_t(m_done)]);
        // Must run before m_done is raised, because it takes m_done == 0 as the sign of the first
        // sample.
        accumulate(framebuffer);
        ++m_done;
    }
    // Runs even when no sample was added, so a repaint after the last one still fills the
    // framebuffer.
    present(framebuffer);
    return m_done < count;
}

void DepthOfField::makeTargets(int width, int height) {
    m_madeIn = CurrentGLContext::lifetime(CurrentGLContext::Scope::Context);
    m_width = width;
    m_height = height;
    // Program and textures survive a resize; only the texture storage is defined anew. If building
    // the program throws on first use, sumBuffer is still empty, so the next paint() tries again.
    if (!m_gl.program) m_gl.program = makeScaleProgram();
    if (!m_gl.frame) m_gl.frame = GLTexture();
    if (!m_gl.sum) m_gl.sum = GLTexture();
    defineTexture(m_gl.frame.id(), GL_RGBA8, GL_UNSIGNED_BYTE, width, height);
    // Floating point because the sum goes far beyond 1: 1024 white samples add up to 1024.
    defineTexture(m_gl.sum.id(), GL_RGBA32F, GL_FLOAT, width, height);
    m_gl.sumBuffer = GLFramebuffer();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, m_gl.sumBuffer.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_gl.sum.id(), 0);
    // paint() reads the current binding right after this call, and would take the sum's
    // framebuffer for the caller's if it stayed bound.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
}

void DepthOfField::accumulate(GLuint drawnFramebuffer) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawnFramebuffer);
    glBindTexture(GL_TEXTURE_2D, m_gl.frame.id());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, m_width, m_height);
    glBindTexture(GL_TEXTURE_2D, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, m_gl.sumBuffer.id());
    glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, m_width, m_height);
    // The first sample replaces what the sum held; the others add to it.
    if (m_done == 0) {
        // Replacing saves a clear, and it also covers freshly allocated storage whose contents are
        // undefined.
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    drawTexture(m_gl.program.id(), m_gl.frame.id(), 1.0f);
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, drawnFramebuffer);
}

void DepthOfField::present(GLuint framebuffer) const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, m_width, m_height);
    glDisable(GL_BLEND);
    // After 4 samples the sum is scaled by 0.25, so the picture has its final brightness from the
    // first sample on. The max avoids a division by zero for an empty plan.
    drawTexture(m_gl.program.id(), m_gl.sum.id(), 1.0f / float(std::max(m_done, 1)));
    glPopAttrib();
}

void DepthOfField::releaseGL() {
    m_gl = GLObjects();
    // paint() never works with a size below 1, so a stored 0 makes it rebuild the targets.
    m_width = m_height = 0;
    m_done = 0;
}
