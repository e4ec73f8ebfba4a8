#pragma once

#include <QString>
#include <QStringList>

// The scene document that lfkit writes beside a light field OUT.lfs: OUT.xml,
// which opens it as a single light field, an animation over all image sets, or
// one layer per image set. Failures become lfkitFail(xmlPath, reason).
QString sceneDocumentPath(const QString& lfsPath);
void writeSceneDocument(const QString& xmlPath, const QString& lfsPath, int sets, bool layered,
                        const QStringList& layerNames);
