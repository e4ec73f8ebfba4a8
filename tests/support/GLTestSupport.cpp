#include "GLTestSupport.h"

#include <GL/glew.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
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
    if (!GLEW_KHR_debug) {
        qWarning("installGLErrorCheck: the driver has no KHR_debug; GL errors go unnoticed");
        return;
    }
    glEnable(GL_DEBUG_OUTPUT);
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
    makeCurrent();
}

GLWindow::~GLWindow() = default;

void GLWindow::makeCurrent() {
    m_frame->makeCurrent();
}

void drawFullScreenQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}

std::vector<float> readPixelsRGBA(int width, int height) {
    std::vector<float> pixels(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

std::vector<float> readTextureRGBA(unsigned texture, int width, int height) {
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
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return depth;
}

bool runTool(const QString& program, const QStringList& arguments, const QString& workingDir) {
    QProcess process;
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(300000);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program),
                 qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
    return false;
}

QString saveForInspection(const QImage& image, const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("failed"));
    const QString path = dir.filePath(QStringLiteral("failed/%1.png").arg(name));
    image.save(path);
    return path;
}

double psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) return 0.0;
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    if (mse == 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

ObjectFigures objectFigures(const QImage& rendered, const QImage& reference, QRgb background) {
    double sum = 0;
    long object = 0, agree = 0;
    const int w = std::min(rendered.width(), reference.width()),
              h = std::min(rendered.height(), reference.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = rendered.pixel(x, y), b = reference.pixel(x, y);
            const bool objectA = (a & 0xFFFFFF) != (background & 0xFFFFFF);
            const bool objectB = (b & 0xFFFFFF) != (background & 0xFFFFFF);
            agree += objectA == objectB;
            if (!objectA && !objectB) continue;
            ++object;
            for (int shift : {16, 8, 0}) {
                const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    const double mse = object ? sum / (3.0 * double(object)) : 0;
    const double pixels = double(w) * h;
    return {mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0,
            pixels > 0 ? double(agree) / pixels : 0.0};
}

} // namespace gltest
