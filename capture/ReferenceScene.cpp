/*
 * Loads or generates a model, scales it, fingerprints it and passes it to the tracer.
 */
#include "ReferenceScene.h"

#include "CaptureModel.h"
#include "DemoScene.h"

ReferenceScene::ReferenceScene(const QString& modelPath, double radius) {
    CaptureModel model = modelPath.isEmpty() ? DemoScene::make() : CaptureModel::load(modelPath);
    m_warnings = model.warnings;
    model.fitToRadius(radius);
    m_geometry = CaptureModel::fingerprint({&model});
    // Moves the model away, so its warnings and fingerprint have to be taken first.
    m_tracer = std::make_unique<RayTracer>(std::move(model));
}
