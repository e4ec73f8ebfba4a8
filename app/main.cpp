#include "CommandLine.h"
#include "HugePageStart.h"
#include "QGLApplication.h"
#include "ShaderSources.h"
#include "Startup.h"

int main(int argc, char** argv) {
    HugePageStart::reexecIfUseful(argv);
    if (const auto exitCode = answerWithoutWindow(argc, argv)) return *exitCode;
    keepHeadlessPicturesUnscaled(argc, argv);
    return QGLApplication::execute(argc, argv, createMainWindow, nullptr, registerShaderPrograms,
                                   appConfigXml, ShaderSources::shaderInitXml(), nullptr);
}
