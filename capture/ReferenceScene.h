#pragma once

#include "RayTracer.h"

#include <QString>
#include <QStringList>

#include <memory>

// A model (or the demo scene) ready to be traced for reference pictures:
// loaded, placed as `lfkit make` places it (centred, scaled to the radius), and
// built into a tracer.
class ReferenceScene {
public:
    // An empty model path takes the demo scene. Throws QException with the
    // loader's message when the model cannot be read.
    ReferenceScene(const QString& modelPath, double radius);

    const RayTracer& tracer() const { return *m_tracer; }
    // CaptureModel::fingerprint of the placed model, as lfkit make records it.
    const QString& geometryFingerprint() const { return m_geometry; }
    // What loading left out (missing textures …).
    const QStringList& warnings() const { return m_warnings; }

private:
    QStringList m_warnings;
    QString m_geometry;
    std::unique_ptr<RayTracer> m_tracer;
};
