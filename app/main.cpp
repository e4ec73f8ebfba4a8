#include "CommandLine.h"
#include "HugePageStart.h"
#include "LoadTimeline.h"
#include "QGLApplication.h"
#include "ShaderSources.h"
#include "Startup.h"

int main(int argc, char** argv) {
    LoadTimeline::note("start");
    HugePageStart::reexecIfUseful(argv);
    if (const auto exitCode = answerWithoutWindow(argc, argv)) return *exitCode;
    return QGLApplication::execute(argc, argv, createMainWindow, nullptr, registerShaderPrograms,
                                   appConfigXml, ShaderSources::shaderInitXml(), nullptr);
}
