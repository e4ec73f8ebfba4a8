#include "ShaderSources.h"

#include "QException.h"
#include "ZymCg.h"

#include <QFile>

namespace {
QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QException(QStringLiteral("built-in resource %1 is missing!").arg(path));
    return QString::fromUtf8(file.readAll());
}
} // namespace

const QStringList& ShaderSources::programNames() {
    static const QStringList names{QStringLiteral("fp_composite"),
                                   QStringLiteral("vp_composite"),
                                   QStringLiteral("vp_prm_raycast"),
                                   QStringLiteral("fp_prm_raycaster"),
                                   QStringLiteral("vp_prm_raycast") + kSingleDrawSuffix,
                                   QStringLiteral("fp_prm_raycaster") + kSingleDrawSuffix};
    return names;
}

QString ShaderSources::programText(const QString& name) {
    if (!name.endsWith(kSingleDrawSuffix))
        return resourceText(QStringLiteral(":/shaders/%1.glsl").arg(name));
    // The single-draw build of a program: its text with SINGLE_DRAW defined
    // right after the #version line.
    QString text = programText(name.chopped(int(kSingleDrawSuffix.size())));
    const int lineEnd = int(text.indexOf(QLatin1Char('\n')));
    text.insert(lineEnd + 1, QStringLiteral("#define SINGLE_DRAW\n"));
    return text;
}

QString ShaderSources::shaderInitXml() {
    return resourceText(QStringLiteral(":/shaders/shader_init.xml"));
}

void ShaderSources::registerPrograms(ZymCg* registry) {
    for (const QString& name : programNames())
        registry->registerShaderCode(name, programText(name));
}

void ShaderSources::reloadRegistry(ZymCg* registry) {
    registry->reset();
    registerPrograms(registry);
    registry->readShaderInit(shaderInitXml());
}
