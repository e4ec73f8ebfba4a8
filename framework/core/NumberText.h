#pragma once

#include <QChar>
#include <QString>

#include <optional>
#include <vector>

// Numbers typed by a person (command line options, colour lists): a value is
// accepted only when it parses completely, is finite and lies in [low, high].
// NaN and the infinities, which toDouble() accepts, are refused.
namespace NumberText {

std::optional<double> finite(const QString& text, double low, double high);
std::optional<int> whole(const QString& text, int low, int high);
// Exactly `count` numbers split by `separator`, each trimmed and in [low, high].
std::optional<std::vector<double>> list(const QString& text, QChar separator, int count, double low,
                                        double high);
// The range as an error message shows it: "from 0 to 1".
QString range(double low, double high);

} // namespace NumberText
