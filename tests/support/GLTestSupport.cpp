/*
 * Gives GL tests a window with a current context, set-up and read-back of what they draw, and a
 * way to run other programs. A static initialiser hooks the error check into frame creation before
 * main runs, so GL errors turn into test failures. A test typically constructs a GLWindow, calls
 * startDrawing, draws, then reads the pixels back. The drawing and read-back functions act on the
 * current context and leave some of its state changed.
 */
#include "GLTestSupport.h"

#include <GL/glew.h>

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace gltest {

namespace {

// A failed compile is reported too, but it is no GL error: the registry throws it
// with the driver's log.
void GLAPIENTRY failOnGLError(GLenum source, GLenum type, GLuint, GLenum, GLsizei,
                              const GLchar* message, const void*) {
    if (type == GL_DEBUG_TYPE_ERROR && source != GL_DEBUG_SOURCE_SHADER_COMPILER)
        ADD_FAILURE() << "GL error: " << message;
}

// Installed before any test runs, so that the first frame's context has it too.
const bool kErrorCheckForEveryFrame = (ZymGLFrame::initializeHook() = installGLErrorCheck, true);

} // namespace

void installGLErrorCheck() {
    // The flag is filled in by GLEW's initialisation, so GLEW must be ready before this call.
    if (!GLEW_KHR_debug) {
        qWarning("installGLErrorCheck: the driver has no KHR_debug; GL errors go unnoticed");
        return;
    }
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the GL call that caused the error, so the
    // failure lands in the test that is running.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(failOnGLError, nullptr);
}

GLWindow::GLWindow(int width, int height)
    : m_frame(std::make_unique<ZymGLFrame>(nullptr, nullptr)) {
    m_frame->resize(width, height);
    m_frame->show();
    // Exposure makes Qt create the context and call initializeGL (GLEW).
    if (!QTest::qWaitForWindowExposed(m_frame.get()))
        qWarning("GLWindow: the test window was not exposed");
    m_frame->grabFramebuffer();
    // Comes last so that the context is current on return, whatever showing and grabbing did to
    // it.
    makeCurrent();
}

GLWindow::~GLWindow() = default;

void GLWindow::makeCurrent() {
    m_frame->makeCurrent();
}

void startDrawing(int width, int height, const std::array<float, 4>& clear, bool depthTest) {
    glViewport(0, 0, width, height);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::vector<float> readPixelsRGBA(int width, int height) {
    std::vector<float> pixels(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

std::vector<float> readTextureRGBA(unsigned texture, int width, int height) {
    // The size must be that of level 0: glGetTexImage writes the whole level, whatever the vector
    // holds.
    std::vector<float> pixels(size_t(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

std::vector<float> readDepthTexture(unsigned texture, int width, int height) {
    std::vector<float> depth(size_t(width) * height);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Keeps rows tightly packed: with an alignment of 8, a row of 3 depth floats (12 bytes) would
    // be padded to 16 and overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return depth;
}

bool runTool(const QString& program, const QStringList& arguments, const QString& workingDir) {
    QProcess process;
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    // Waits up to five minutes; a program that cannot start also gives false here.
    const bool finished = process.waitForFinished(300000);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program),
                 qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
    return false;
}

} // namespace gltest
