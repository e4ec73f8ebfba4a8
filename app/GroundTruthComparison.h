#pragma once

#include <QImage>
#include <QString>

class GroundTruthView;
struct CameraView;

// The headless `--render OUT.png --compare`: writes the view (OUT.png), the
// picture traced from the model for the same pose (OUT-reference.png) and the
// difference heat map (OUT-heat.png), and prints PSNR and silhouette figures on
// stdout; `camera` is the view's. Returns the exit code; a light field without
// a capture record fails with a message on stderr naming `file` before
// anything is written.
int writeGroundTruthComparison(const GroundTruthView& truth, const CameraView& camera,
                               const QString& file, const QImage& view, const QString& out);

// OUT.png with "-kind" before the suffix: OUT-reference.png.
QString comparisonPicturePath(const QString& out, const QString& kind);
