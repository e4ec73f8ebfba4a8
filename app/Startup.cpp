#include "Startup.h"

#include "QPrismoWindow.h"
#include "ShaderSources.h"
#include "ZymCg.h"

namespace {
QString framebufferObject(int index) {
    return QStringLiteral("    <FramebufferObject name=\"offscreen%1\" components=\"RGBA\" float=\"16\" "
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
    // The ray-casting pair joins this list with the renderer.
    for (const char* name : {"fp_composite", "vp_composite"}) {
        const QString program = QString::fromLatin1(name);
        Zym::s_pCg->registerShaderCode(program, ShaderSources::programText(program));
    }
}

QWidget* createMainWindow(QWidget* parent, QDomElement*) { return new QPrismoWindow(parent); }
