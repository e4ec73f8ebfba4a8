#pragma once

#include "CameraView.h"
#include "CaptureRecord.h"
#include "ReferenceRenderer.h"
#include "ReferenceScene.h"

#include <QImage>
#include <QRgb>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The truth of a light field made by `lfkit make`, at any view: the model (or
// the demo scene) traced straight with the light field's shading, as the
// capture record in the scene document beside the file tells (OUT.xml for
// OUT.lfs, when it draws that file). No GL.
class GroundTruthSource {
public:
    // The record for a light field file (or a scene document holding one), with
    // the folder its model path is relative to; none when there is no record.
    struct Found {
        CaptureRecord record;
        QString documentFolder;
    };
    static std::optional<Found> findRecord(const QString& lightFieldPath);

    // Finds the record and loads its model. Throws QException with one line
    // naming the file and the cause when the light field has no record ("not
    // made by lfkit make") or the model is gone or cannot be read.
    explicit GroundTruthSource(const QString& lightFieldPath);
    ~GroundTruthSource();
    GroundTruthSource(const GroundTruthSource&) = delete;
    GroundTruthSource& operator=(const GroundTruthSource&) = delete;

    const CaptureRecord& record() const { return m_found.record; }
    // The light field's background, which tells object pixels from the rest.
    QRgb background() const;

    // The traced picture (RGB888, top row first) of a view of image set
    // `imageSet` with the light field's background and the set's turntable angle,
    // at ReferenceRenderer::kTruthSamples rays a pixel side. Throws QException for a set the light
    // field does not have and for views ReferenceRenderer refuses.
    // With `over`, the model is traced over that colour instead of the light
    // field's background: the model's own picture over it, silhouette included.
    QImage trace(const CameraView& view, int imageSet = 0,
                 ReferenceRenderer::Progress* progress = nullptr,
                 std::optional<QRgb> over = std::nullopt) const;
    // Distance from the view's eye to the surface along each pixel's centre ray
    // (width × height, top row first), in the light field's units; 0 where the
    // ray meets nothing. Needs a perspective view.
    std::vector<float> traceRange(const CameraView& view, int imageSet = 0) const;

private:
    void checkSet(int imageSet) const;

    Found m_found;
    QString m_path;
    std::unique_ptr<ReferenceScene> m_scene;
};
