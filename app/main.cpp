#include "QGLApplication.h"
#include "ShaderSources.h"
#include "Startup.h"

int main(int argc, char** argv) {
    return QGLApplication::execute(argc, argv, createMainWindow, nullptr, registerShaderPrograms,
                                   appConfigXml, ShaderSources::shaderInitXml(), nullptr);
}
