/*
 * Hands the application runner its configuration text, the shader programs and the main window,
 * and during static initialisation registers the factory that turns LightField elements into
 * render objects. The window factory also carries out the command line: a run that yields an exit
 * code still returns a window, but keeps it hidden and leaves through the event loop.
 */
#include "Startup.h"

#include "CommandLine.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "QPrismoWindow.h"
#include "ShaderSources.h"
#include "ZymCg.h"

#include <QCoreApplication>
#include <QTimer>

// Scene documents create a light field render object for each LightField element.
static const int lightFieldRegistered = QOpenGLDatabase::database()->registerRenderable(
    QStringLiteral("LightField"), createLightFieldRenderObject);

namespace {
QString framebufferObject(int index) {
    return QStringLiteral(
               "    <FramebufferObject name=\"offscreen%1\" components=\"RGBA\" float=\"16\" "
               "targets=\"1\" texture=\"texture2D\" depthtarget=\"texture\" width=\"512\" "
               "height=\"512\" depth=\"0\"/>\n")
        .arg(index);
}
} // namespace

const QString appConfigXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                            "<QGLApplication>\n"
                                            "  <Window width=\"512\" height=\"512\"/>\n"
                                            "  <OpenGL>\n") +
                             framebufferObject(0) + framebufferObject(1) + framebufferObject(2) +
                             framebufferObject(3) +
                             QStringLiteral("  </OpenGL>\n"
                                            "</QGLApplication>\n");

void registerShaderPrograms() {
    ShaderSources::registerPrograms(Zym::s_pCg);
}

QWidget* createMainWindow(QWidget* parent, QDomElement*) {
    auto* window = new QPrismoWindow(parent);
    // The command line: a file to open, or a picture or benchmark to make and leave.
    OrbiconOptions options;
    std::optional<int> exitCode = parseCommandLine(QCoreApplication::arguments(), &options);
    // Comes before runCommandLine so that what the command line asks for is applied over the
    // restored state; headless runs skip it and start from the defaults.
    if (!exitCode && !options.headless()) window->restoreRememberedState();
    if (!exitCode) exitCode = runCommandLine(window, options);
    if (exitCode) {
        // The caller still receives a window and may show it; this attribute keeps it off the
        // screen.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        const int code = *exitCode;
        // QCoreApplication::exit() has no effect until the event loop runs, so a zero timer makes
        // the call on the loop's first pass.
        QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
    }
    return window;
}
