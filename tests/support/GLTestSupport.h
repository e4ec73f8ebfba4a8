#pragma once

// Helpers for tests that draw: a shown GL frame whose context can be made
// current, read-back of pixels and textures. (Picture checks: PictureCheck.h.)

#include "ZymGLFrame.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace gltest {

// A small visible ZymGLFrame, exposed and initialised (GLEW ready), with its
// context current after construction.
class GLWindow {
public:
    explicit GLWindow(int width = 64, int height = 64);
    ~GLWindow();
    ZymGLFrame* frame() const { return m_frame.get(); }
    void makeCurrent();

private:
    std::unique_ptr<ZymGLFrame> m_frame;
};

// Makes every GL error of the current context fail the running test, with the
// driver's message (KHR_debug, synchronous). Every ZymGLFrame that a test makes
// (GLWindow, the viewer widgets) gets it in its initializeGL(); contexts made
// by hand call it once current.
void installGLErrorCheck();

// Starts fixed-function drawing into the bound framebuffer: a width × height
// viewport, colour cleared to `clear` and depth cleared, depth testing on or off,
// identity projection and modelview matrices, the modelview matrix current.
void startDrawing(int width, int height, const std::array<float, 4>& clear, bool depthTest);

// Reads back the RGBA pixels of the bound framebuffer (bottom row first, as GL
// stores them) as floats.
std::vector<float> readPixelsRGBA(int width, int height);
// Reads back a texture's level 0 as floats: RGBA, or the first channel of a depth texture.
std::vector<float> readTextureRGBA(unsigned texture, int width, int height);
std::vector<float> readDepthTexture(unsigned texture, int width, int height);

// Runs a program of the project (lfkit, orbicon) to its end; on failure prints
// the command and its error output and returns false.
bool runTool(const QString& program, const QStringList& arguments,
             const QString& workingDir = QString());

} // namespace gltest
