#pragma once

#include "CameraView.h"
#include "CaptureRecord.h"
#include "ReferenceRenderer.h"
#include "ReferenceScene.h"

#include <QDomDocument>
#include <QImage>
#include <QRgb>
#include <QString>

#include <memory>
#include <optional>

// Where the ground truth of the shown light field comes from: the capture record
// of its scene document and the folder that the record's model path is relative to.
struct CaptureSource {
    CaptureRecord record;
    QString documentFolder;

    // The shown document's record; for a light field opened by itself, the record
    // of the scene document that lfkit wrote beside it (OUT.xml for OUT.lfs) when
    // that document draws the same file. None when neither has one.
    static std::optional<CaptureSource> find(const QDomDocument& shown, const QString& shownFile);

    // The model (or the demo scene), opened only as a model to trace. Throws
    // QException naming the file when the record cannot be used, or the file is
    // missing, no regular file with a model suffix, not of the recorded size or
    // geometry (when the record has them), or cannot be read.
    std::unique_ptr<ReferenceScene> loadScene() const;
    // The traced picture of a view of image set `imageSet` with the light field's
    // background and the set's turntable angle, at ReferenceRenderer::kTruthSamples.
    QImage trace(const ReferenceScene& scene, const CameraView& camera, int imageSet,
                 ReferenceRenderer::Progress* progress = nullptr) const;
    // The light field's background, which tells object pixels from the rest.
    QRgb background() const;
};
