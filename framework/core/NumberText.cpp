/*
 * Turns typed text into bounded numbers and answers nothing, rather than throwing, when the text
 * does not fit. list() sends its parts through finite(), so both follow the same rules.
 */
#include "NumberText.h"

#include <QStringList>

#include <cmath>

namespace NumberText {

std::optional<double> finite(const QString& text, double low, double high) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // NaN is neither below low nor above high, so the two comparisons alone would accept it.
    if (!ok || !std::isfinite(value) || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<int> whole(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<std::vector<double>> list(const QString& text, QChar separator, int count, double low,
                                        double high) {
    // Empty parts are kept: "1,,3" has three parts and fails at the middle one, and a trailing
    // separator adds a part to the count.
    const QStringList parts = text.split(separator);
    if (parts.size() != count) return std::nullopt;
    std::vector<double> values;
    for (const QString& part : parts) {
        const std::optional<double> value = finite(part, low, high);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

QString range(double low, double high) {
    return QStringLiteral("from %1 to %2").arg(low, 0, 'g', 12).arg(high, 0, 'g', 12);
}

} // namespace NumberText
