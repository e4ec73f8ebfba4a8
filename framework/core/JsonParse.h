#pragma once

#include <QByteArray>
#include <QJsonDocument>

// The document in `json`; throws QException("not valid JSON: ... at offset N").
QJsonDocument parseJsonDocument(const QByteArray& json);
