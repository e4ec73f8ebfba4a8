#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

// A file the user opens, turned into a scene document. The file decides how it
// is read: a scene document when it ends in ".xml" or starts with "<" (after
// white space), otherwise a light field, for which a one-light-field document
// is built. `_path` (the file's folder) is set on the root and its OpenGL section.
class SceneFile {
public:
    explicit SceneFile(const QString& fileName);

    bool isSceneDocument() const { return m_sceneDocument; }
    // Reads or builds the document; false with `error` set when a scene document
    // cannot be read or does not parse.
    bool read(QString* error);
    QDomDocument document() const { return m_document; }

    // The full paths of the light fields the document names, resolved as the
    // render objects resolve them.
    QStringList lightFieldPaths() const;

    static bool startsLikeXml(const QString& fileName);

private:
    QString m_fileName;
    bool m_sceneDocument;
    QDomDocument m_document;
};
