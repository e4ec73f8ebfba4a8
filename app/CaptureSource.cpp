#include "CaptureSource.h"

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
    const QString besides = info.dir().filePath(info.completeBaseName() + QStringLiteral(".xml"));
    if (!QFileInfo(besides).isFile()) return std::nullopt;
    SceneFile document(besides);
    QString ignored;
    if (!document.read(&ignored)) return std::nullopt;
    const QString drawn = info.canonicalFilePath();
    bool drawsShown = false;
    for (const QString& path : document.lightFieldPaths())
        drawsShown = drawsShown || QFileInfo(path).canonicalFilePath() == drawn;
    const auto record = CaptureRecord::read(document.document().documentElement());
    if (!drawsShown || !record) return std::nullopt;
    return CaptureSource{*record, info.absolutePath()};
}

std::unique_ptr<ReferenceScene> CaptureSource::loadScene() const {
    const QString path = record.modelPath(documentFolder);
    if (!record.demo && !QFileInfo(path).isFile())
        throw QException(
            QStringLiteral("the model %1 that the light field was made from is not there")
                .arg(QDir::toNativeSeparators(path)));
    return std::make_unique<ReferenceScene>(record.demo ? QString() : path, record.radius);
}

QImage CaptureSource::trace(const ReferenceScene& scene, const CameraView& camera, int imageSet,
                            ReferenceRenderer::Progress* progress) const {
    return ReferenceRenderer(scene.tracer())
        .render(camera, record.background, record.turnDegrees(imageSet), record.samples, progress);
}

QRgb CaptureSource::background() const {
    const auto level = [this](int k) {
        return int(std::lround(record.background[size_t(k)] * 255.0f));
    };
    return qRgb(level(0), level(1), level(2));
}
