/*
 * Finds the model that a light field was traced from and traces it again as ground truth. find()
 * yields the capture record and its folder, or nothing; loadScene() checks the recorded model and
 * throws when it does not fit; trace() then renders that scene with the record's background and
 * turntable angle.
 */
#include "CaptureSource.h"

#include "CaptureModel.h"
#include "QException.h"
#include "SceneFile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

std::optional<CaptureSource> CaptureSource::find(const QDomDocument& shown,
                                                 const QString& shownFile) {
    const QDomElement root = shown.documentElement();
    if (auto record = CaptureRecord::read(root))
        return CaptureSource{*record, root.attribute(QStringLiteral("_path"))};
    const QFileInfo info(shownFile);
    if (shownFile.isEmpty() || SceneFile(shownFile).isSceneDocument()) return std::nullopt;
    // Only the last suffix is replaced: "a.b.lfs" leads to "a.b.xml".
    const QString besides = info.dir().filePath(info.completeBaseName() + QStringLiteral(".xml"));
    if (!QFileInfo(besides).isFile()) return std::nullopt;
    SceneFile document(besides);
    QString ignored;
    if (!document.read(&ignored)) return std::nullopt;
    // Canonical paths resolve links and relative parts, so two spellings of one file compare
    // equal.
    const QString drawn = info.canonicalFilePath();
    bool drawsShown = false;
    for (const QString& path : document.lightFieldPaths())
        drawsShown = drawsShown || QFileInfo(path).canonicalFilePath() == drawn;
    const auto record = CaptureRecord::read(document.document().documentElement());
    if (!drawsShown || !record) return std::nullopt;
    return CaptureSource{*record, info.absolutePath()};
}

std::unique_ptr<ReferenceScene> CaptureSource::loadScene() const {
    if (!record.problem.isEmpty()) throw QException(record.problem);
    if (record.demo) return std::make_unique<ReferenceScene>(QString(), record.radius);
    // The path comes from a document, which anyone may have written: only a
    // model file, and the one the light field was made from, is handed to the
    // model reader.
    const QString path = record.modelPath(documentFolder);
    const QString shown = QDir::toNativeSeparators(path);
    // Throws every time, so each check below can count on the ones before it having passed.
    const auto refuse = [&](const QString& why) {
        throw QException(
            QStringLiteral("the model %1 that the light field was made from %2; nothing is traced")
                .arg(shown, why));
    };
    const QFileInfo info(path);
    if (!info.exists()) refuse(QStringLiteral("is not there"));
    if (info.isDir()) refuse(QStringLiteral("is a folder, not a model"));
    if (!info.isFile()) refuse(QStringLiteral("is not a regular file"));
    // The name and the file it resolves to both need a model suffix; a link named like a model
    // that leads to another kind of file is refused.
    if (!CaptureModel::isModelSuffix(path) ||
        !CaptureModel::isModelSuffix(info.canonicalFilePath()))
        refuse(QStringLiteral("has no suffix of a model format"));
    // A negative size means that none was recorded. This cheap check comes before the model is
    // read.
    if (record.modelBytes >= 0 && info.size() != record.modelBytes)
        refuse(QStringLiteral("is %1 bytes, not the %2 it had")
                   .arg(info.size())
                   .arg(record.modelBytes));
    auto scene = std::make_unique<ReferenceScene>(path, record.radius);
    // The fingerprint is computed from the loaded scene, so this check can only follow the
    // reading.
    if (!record.modelGeometry.isEmpty() && scene->geometryFingerprint() != record.modelGeometry)
        refuse(QStringLiteral("has changed: its geometry is not what was traced"));
    return scene;
}

QImage CaptureSource::trace(const ReferenceScene& scene, const CameraView& camera, int imageSet,
                            ReferenceRenderer::Progress* progress) const {
    return ReferenceRenderer(scene.tracer())
        .render(camera, record.background, record.turnDegrees(imageSet),
                ReferenceRenderer::kTruthSamples, progress);
}

QRgb CaptureSource::background() const {
    const auto level = [this](int k) {
        // Rounds to the nearest level, halves upwards: 0.5 gives 127.5 and so 128.
        return int(std::lround(record.background[size_t(k)] * 255.0f));
    };
    return qRgb(level(0), level(1), level(2));
}
