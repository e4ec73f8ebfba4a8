#include "CommandLine.h"
#include "MemoryLimit.h"
#include "QGLApplication.h"
#include "ShaderSources.h"
#include "Startup.h"

int main(int argc, char** argv) {
    MemoryLimit::adaptToLimit();
    if (const auto exitCode = answerWithoutWindow(argc, argv)) return *exitCode;
    return QGLApplication::execute(argc, argv, createMainWindow, nullptr, registerShaderPrograms,
                                   appConfigXml, ShaderSources::shaderInitXml(), nullptr);
}
