#pragma once

#include "CameraView.h"
#include "LevelOfDetail.h"
#include "LightFieldStream.h"

#include <QImage>
#include <QString>

#include <memory>

class LightField;

// A light field file drawn as the viewer draws it, without a window: the same
// render object and ray caster, the light field's background as the clear
// colour, an RGBA8 picture with a 24-bit depth buffer like the widget's
// framebuffer, read back as a saved picture is. The view's matrices are used
// exactly as given (no pose, no arcball), so a camera from another tool keeps
// its field of view and principal point. A GL context must be current for the
// object's whole life (OffscreenGLContext); the shader registry is filled as
// the application fills it at start-up.
class OffscreenLightFieldView {
public:
    // Loads the file into textures; throws QException naming the cause.
    explicit OffscreenLightFieldView(const QString& lightFieldFile,
                                     LightFieldStream::Progress progress = {});
    ~OffscreenLightFieldView();
    OffscreenLightFieldView(const OffscreenLightFieldView&) = delete;
    OffscreenLightFieldView& operator=(const OffscreenLightFieldView&) = delete;

    const LightField& lightField() const;
    // How many levels of detail the viewer can draw of the file (0 without any).
    int drawableLevels() const;
    // The level the viewer draws of `view` under `choice` (its levelDrawn()).
    int levelFor(const CameraView& view, const LevelOfDetail& choice) const;
    // Image set `imageSet` seen from `view` at `level`: a view.width ×
    // view.height picture, RGB32, top row first, as `orbicon --render` saves
    // it. Throws QException for a set the file lacks or a size beyond the GL's.
    QImage render(const CameraView& view, int imageSet, int level);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
