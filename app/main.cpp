#include "CommandLine.h"
#include "HugePageStart.h"
#include "LargeBlockPrefault.h"
#include "LoadTimeline.h"
#include "MemoryLimit.h"
#include "PrivateRuntimeFolder.h"
#include "QGLApplication.h"
#include "ShaderSources.h"
#include "Startup.h"
#include "UsableCores.h"

#include <algorithm>

int main(int argc, char** argv) {
    LoadTimeline::note("start");
    HugePageStart::reexecIfUseful(argv);
    // After the new start, if there was one: it is that process that runs.
    // Software GL's texture storage is faulted in by several cores.
    if (HugePageStart::softwareGLLikely()) LargeBlockPrefault::enable(std::min(usableCores(), 8u));
    MemoryLimit::adaptToLimit();
    if (const auto exitCode = answerWithoutWindow(argc, argv)) return *exitCode;
    keepHeadlessPicturesUnscaled(argc, argv);
    const PrivateRuntimeFolder runtimeFolder; // when XDG_RUNTIME_DIR is unset
    return QGLApplication::execute(argc, argv, createMainWindow, nullptr, registerShaderPrograms,
                                   appConfigXml, ShaderSources::shaderInitXml(), nullptr);
}
