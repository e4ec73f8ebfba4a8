/*
 * Assembles the XML scene document in memory and hands the finished bytes to writeOutputFile in a
 * single write, so the output is not opened while elements are still being put together. The
 * layered flag is tested before the number of sets, so a layered document is never marked as an
 * animation.
 */
#include "SceneDocumentWriter.h"

#include "CaptureRecord.h"
#include "LfkitFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

QString sceneDocumentPath(const QString& lfsPath) {
    const QFileInfo info(lfsPath);
    return info.dir().filePath((info.suffix().compare("lfs", Qt::CaseInsensitive) == 0
                                    ? info.completeBaseName()
                                    : info.fileName()) +
                               ".xml");
}

void writeSceneDocument(const QString& xmlPath, const QString& lfsPath, int sets, bool layered,
                        const QStringList& layerNames, const CaptureRecord* capture) {
    // baseName() ends at the first dot, so b.c.lfs is named b. Both LightField elements carry this
    // same name.
    const QString name = QFileInfo(lfsPath).baseName();
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("MultiLightField"));
    if (layered)
        xml.writeAttribute(QStringLiteral("mode"), QStringLiteral("layered"));
    else if (sets > 1)
        xml.writeAttribute(QStringLiteral("mode"), QStringLiteral("animation"));
    xml.writeEmptyElement(QStringLiteral("LightField"));
    xml.writeAttribute(QStringLiteral("name"), name);
    if (layered) {
        for (int k = 0; k < sets; ++k) {
            xml.writeEmptyElement(QStringLiteral("layer"));
            // value() yields an empty string past the end of the list, so a layerNames shorter
            // than sets gives unnamed layers, not an invalid access.
            xml.writeAttribute(QStringLiteral("name"), layerNames.value(k));
            xml.writeAttribute(QStringLiteral("index"), QString::number(k));
        }
    } else if (sets > 1) {
        xml.writeEmptyElement(QStringLiteral("animation"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("turntable"));
        xml.writeAttribute(QStringLiteral("startFrame"), QStringLiteral("0"));
        // The end frame is inclusive: 36 sets run from 0 to 35.
        xml.writeAttribute(QStringLiteral("endFrame"), QString::number(sets - 1));
    }
    // The elements before this were written as empty ones and leave nothing open, so what the
    // record writes becomes a child of MultiLightField.
    if (capture) capture->write(xml);
    xml.writeStartElement(QStringLiteral("OpenGL"));
    xml.writeEmptyElement(QStringLiteral("LightField"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("file"), QFileInfo(lfsPath).fileName());
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    writeOutputFile(xmlPath, [&document](QIODevice& file) { file.write(document); });
}
