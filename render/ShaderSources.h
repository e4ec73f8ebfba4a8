#pragma once

#include <QString>

// The texts compiled into the program as resources: the GLSL programs by name
// and the shader-init document that declares their parameters.
namespace ShaderSources {
// The program text of that name; throws QException when there is none.
QString programText(const QString& name);
QString shaderInitXml();
} // namespace ShaderSources
