/*
 * Turns bytes or a file into a DOM, refusing input that is too large or too deeply nested before
 * the DOM is built. readFile checks the file and passes its bytes to parse; both clear the
 * caller's document first, so a failure leaves it empty.
 */
#include "SceneDocumentParse.h"

#include "RegularFileOpen.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {
QString tooLarge() {
    return QStringLiteral("the scene document is larger than %1 MiB")
        .arg(SceneDocumentParse::kMaxBytes >> 20);
}
} // namespace

SceneDocumentParse SceneDocumentParse::parse(const QByteArray& bytes, QDomDocument* document) {
    *document = QDomDocument();
    if (bytes.size() > kMaxBytes) return {tooLarge()};

    // Only the nesting is looked at here; errors of any other kind are left to
    // the DOM parser, which reports them as it always has.
    QXmlStreamReader scan(bytes);
    int depth = 0;
    // Malformed input also ends this loop, since the reader is at its end after an error. Depth 64
    // passes, and the 65th open element is refused with its position.
    while (!scan.atEnd()) {
        const QXmlStreamReader::TokenType token = scan.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxDepth)
            return {QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth),
                    int(scan.lineNumber()), int(scan.columnNumber())};
        if (token == QXmlStreamReader::EndElement) --depth;
    }

    SceneDocumentParse result;
    if (document->setContent(bytes, false, &result.message, &result.line, &result.column))
        return result;
    *document = QDomDocument(); // nothing half-built is handed on
    // failed() looks at the message alone, so a failure without text must be given one.
    if (result.message.isEmpty()) result.message = QStringLiteral("the document does not parse");
    return result;
}

SceneDocumentParse SceneDocumentParse::readFile(const QString& path, QDomDocument* document) {
    *document = QDomDocument();
    QFile file;
    if (const auto refused = openRegularFile(file, path)) return {refused->text};
    if (file.size() > kMaxBytes) return {tooLarge()};
    // Reading one byte past the limit lets parse refuse a file that grew after the size check.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) return {file.errorString()};
    return parse(bytes, document);
}
