#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <optional>

// Parsing a scene document within limits. A document's size and the depth of
// its nesting are checked by a streaming pass before any DOM is built: building
// and walking a deeply nested DOM takes time far beyond its size. Entities stay
// as the XML reader keeps them: external ones are never opened and expansion
// is limited.
struct SceneDocumentParse {
    static constexpr qint64 kMaxBytes = qint64(4) << 20;
    static constexpr int kMaxDepth = 64;

    QString message; // empty when the document parsed
    int line = 0;
    int column = 0;

    bool failed() const { return !message.isEmpty(); }

    static SceneDocumentParse parse(const QByteArray& bytes, QDomDocument* document);
    // Reads the file (a regular file only) and parses it.
    static SceneDocumentParse readFile(const QString& path, QDomDocument* document);
};
