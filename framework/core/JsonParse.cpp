/*
 * Parses JSON with Qt and turns a syntax error into a QException, so that callers receive a
 * document only from text that parsed.
 */
#include "JsonParse.h"

#include "QException.h"

#include <QJsonParseError>
#include <QString>

QJsonDocument parseJsonDocument(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw QException(QStringLiteral("not valid JSON: %1 at offset %2")
                             .arg(error.errorString())
                             .arg(error.offset));
    return document;
}
