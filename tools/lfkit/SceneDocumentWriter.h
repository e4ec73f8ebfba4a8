#pragma once

#include <QString>
#include <QStringList>

struct CaptureRecord;

// The scene document that lfkit writes beside a light field OUT.lfs: OUT.xml,
// which opens it as a single light field, an animation over all image sets, or
// one layer per image set. With a capture record it also says how the light field
// was traced. Failures become lfkitFail(xmlPath, reason).
QString sceneDocumentPath(const QString& lfsPath);
void writeSceneDocument(const QString& xmlPath, const QString& lfsPath, int sets, bool layered,
                        const QStringList& layerNames, const CaptureRecord* capture = nullptr);
