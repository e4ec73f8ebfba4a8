// Runs QGLApplication::execute in a process of its own, as main() does, in the
// way the first argument names; the application runner test checks its exit
// code and output.
#include "QException.h"
#include "QGLApplication.h"
#include "QOpenGLDatabase.h"
#include "QRenderTarget.h"
#include "ZymCg.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The first argument, set at the top of main before execute runs; init and createWindow take no
// mode of their own and read it here.
const char* g_mode = "";
// Raised by init and printed by createWindow, so the output shows both how often init ran and that
// it ran before the window was made.
int g_initCalls = 0;

const char* kConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<QGLApplication>
  <Window width="300" height="200"/>
  <OpenGL>
    <FramebufferObject name="offscreen0" components="RGBA" float="16" targets="1" texture="texture2D"
                       depthtarget="texture" width="512" height="512" depth="0"/>
  </OpenGL>
</QGLApplication>)";

const char* kShaderInit = R"(<ZymShaderInit version="0.1 ">
  <ZymShader type="fragment" name="probe_fp"><Parameter name="a" type="float"/><Parameter name="b" type="float4"/></ZymShader>
</ZymShaderInit>)";

// Reports exceptions from event handlers on stdout instead of a box.
class ProbeApplication : public QGLApplication {
public:
    using QGLApplication::QGLApplication;
    // Flushed at once so that the line is already in the pipe if the process ends abnormally
    // afterwards.
    void reportException(const QString& message) override {
        std::printf("reported: %s\n", qPrintable(message));
        std::fflush(stdout);
    }
};

// argc is passed on by reference because Qt keeps using the caller's variable; it must live as
// long as the application, as main's does.
QGLApplication* createApplication(int& argc, char** argv) {
    return new ProbeApplication(argc, argv);
}

void init() {
    ++g_initCalls;
    // Thrown after the count is raised but before the shader code is registered, so this mode
    // never gets to the window.
    if (std::strcmp(g_mode, "throw-init") == 0) throw QException(QStringLiteral("init failed!"));
    Zym::s_pCg->registerShaderCode(QStringLiteral("probe_fp"), QStringLiteral("void main() {}"));
}

QWidget* createWindow(QWidget* parent, QDomElement* config) {
    auto* window = new QWidget(parent);
    // The lookup finds the target only if the configuration has already been read into the
    // database; otherwise the line below prints "none 0" instead of "offscreen0 512".
    const QRenderTarget* target =
        QOpenGLDatabase::database()->getRenderTarget(QStringLiteral("offscreen0"));
    std::printf("init calls before window: %d\n", g_initCalls);
    std::printf("window element: %s %s\n", qPrintable(config->tagName()),
                qPrintable(config->attribute(QStringLiteral("width"))));
    std::printf("target: %s %d\n", target ? "offscreen0" : "none",
                target ? target->targetWidth : 0);
    std::printf("working dir: %s\n",
                qPrintable(QGLApplication::s_pApp->workingDir().absolutePath()));
    std::fflush(stdout);
    if (std::strcmp(g_mode, "throw-in-handler") == 0) {
        // Zero timers fire from the event loop, so these exceptions leave event handlers and not
        // createWindow. Each has a different type: QException, a standard exception and a plain
        // string.
        QTimer::singleShot(0, [] { throw QException(QStringLiteral("handler failed!")); });
        QTimer::singleShot(0, [] { throw std::runtime_error("std failure"); });
        QTimer::singleShot(0, [] { throw "plain text failure"; });
        // Exit code 0 is reached only if the loop is still running after the three throws.
        QTimer::singleShot(10, [] { QCoreApplication::exit(0); });
    } else {
        // Measured from the event loop, after createWindow has returned, when the configured
        // 300x200 has been applied. The exit code 7 differs from both success and the failure code
        // 1.
        QTimer::singleShot(0, [window] {
            std::printf("window size: %dx%d\n", window->width(), window->height());
            std::fflush(stdout);
            QCoreApplication::exit(7);
        });
    }
    return window;
}

} // namespace

int main(int argc, char** argv) {
    g_mode = argc > 1 ? argv[1] : "run";
    // This mode passes a document that stops inside a start tag, so XML parsing must fail.
    const bool badConfig = std::strcmp(g_mode, "bad-config") == 0;
    return QGLApplication::execute(
        argc, argv, createWindow, createApplication, init,
        QString::fromLatin1(badConfig ? "<QGLApplication><Window" : kConfig),
        QString::fromLatin1(kShaderInit), nullptr);
}
