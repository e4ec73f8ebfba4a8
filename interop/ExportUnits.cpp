/*
 * Reads the scale and centre recorded in a poses file's top-level object and checks them, so that
 * toLightField has a positive, finite scale to divide by.
 */
#include "ExportUnits.h"

#include "QException.h"

#include <QJsonArray>

#include <cmath>

namespace ExportUnitsJson {

std::optional<ExportUnits> read(const QJsonObject& top) {
    const QJsonValue block = top.value(QStringLiteral("orbicon"));
    if (!block.isObject()) return std::nullopt;
    const QJsonObject units = block.toObject();
    const QJsonValue scale = units.value(QStringLiteral("scale"));
    const QJsonValue center = units.value(QStringLiteral("center"));
    if (scale.isUndefined() && center.isUndefined()) return std::nullopt;
    ExportUnits out;
    if (!scale.isUndefined()) {
        out.scale = scale.toDouble();
        if (!scale.isDouble() || !std::isfinite(out.scale) || !(out.scale > 0))
            throw QException(
                QStringLiteral("\"orbicon\": \"scale\" is not a positive finite number"));
    }
    if (!center.isUndefined()) {
        const QJsonArray c = center.toArray();
        bool valid = center.isArray() && c.size() == 3;
        // The flag ends the loop at the first bad entry, and a value that is not a list of three
        // never enters it.
        for (int k = 0; valid && k < 3; ++k) {
            out.center[size_t(k)] = c.at(k).toDouble();
            valid = c.at(k).isDouble() && std::isfinite(out.center[size_t(k)]);
        }
        if (!valid)
            throw QException(QStringLiteral("\"orbicon\": \"center\" is not three finite numbers"));
    }
    return out;
}

} // namespace ExportUnitsJson
