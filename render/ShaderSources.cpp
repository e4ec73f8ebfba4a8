#include "ShaderSources.h"

#include "QException.h"

#include <QFile>

namespace {
QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QException(QStringLiteral("built-in resource %1 is missing!").arg(path));
    return QString::fromUtf8(file.readAll());
}
} // namespace

QString ShaderSources::programText(const QString& name) {
    return resourceText(QStringLiteral(":/shaders/%1.glsl").arg(name));
}

QString ShaderSources::shaderInitXml() {
    return resourceText(QStringLiteral(":/shaders/shader_init.xml"));
}
