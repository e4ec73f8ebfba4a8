#pragma once

// Shared set-up for the rendering tests: the shader programs registered as the
// program registers them (or only some of them), camera matrices on the unit sphere, light fields
// written to a temporary file, and a float target to draw into.

#include "CMatrix.h"
#include "LightField.h"
#include "LightFieldFixtures.h"
#include "QRenderTarget.h"
#include "ShaderSources.h"
#include "ZymCg.h"

#include <GL/glew.h>

#include <QDomDocument>
#include <QFile>
#include <QString>

#include <cmath>
#include <initializer_list>
#include <memory>

namespace renderfixtures {

inline void registerPrograms() {
    ShaderSources::reloadRegistry(Zym::s_pCg);
}

// Adds the code of the named programs to the registry, as it stands in ShaderSources.
inline void registerProgramCode(std::initializer_list<const char*> names) {
    for (const char* name : names)
        Zym::s_pCg->registerShaderCode(QLatin1String(name),
                                       ShaderSources::programText(QLatin1String(name)));
}

// A registry that holds the named programs and no others.
inline void registerOnlyPrograms(std::initializer_list<const char*> names) {
    Zym::s_pCg->reset();
    registerProgramCode(names);
    Zym::s_pCg->readShaderInit(ShaderSources::shaderInitXml());
}

// A camera at the direction of p on the unit sphere, as the capture rig makes it.
inline CameraMatrix cameraAt(const CVector& p) {
    return fixtures::cameraMatrixAt(p);
}

inline std::unique_ptr<QRenderTarget> floatTarget(int width, int height) {
    QDomDocument doc;
    doc.setContent(
        QStringLiteral("<FramebufferObject name=\"test\" components=\"RGBA\" float=\"32\" "
                       "depthtarget=\"texture\" width=\"%1\" height=\"%2\"/>")
            .arg(width)
            .arg(height));
    auto target = std::make_unique<QRenderTarget>(doc.documentElement());
    target->initialize();
    return target;
}

inline bool writeLightField(const LightField& lf, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    lf.write(file);
    return true;
}

} // namespace renderfixtures
