/*
 * Reads numeric option values from a QCommandLineParser through NumberText, which yields no value
 * for text it does not accept. Each function then either returns the number or ends in refuse(),
 * which throws, so the dereference after the test is never reached without a value.
 */
#include "OptionNumbers.h"

#include "NumberText.h"

namespace {

[[noreturn]] void refuse(const QCommandLineParser& parser, const QCommandLineOption& option,
                         const QString& expected) {
    // The last of the option's names is quoted, so one declared as "z", "zoom" appears as --zoom.
    // All three texts go in with one call, which leaves a "%1" typed by the user alone.
    throw OptionError{QStringLiteral("--%1 needs %2, not %3")
                          .arg(option.names().last(), expected, parser.value(option))};
}

} // namespace

double numberOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                    const QString& what, double low, double high) {
    const auto value = NumberText::finite(parser.value(option), low, high);
    if (!value) refuse(parser, option, what + QLatin1Char(' ') + NumberText::range(low, high));
    return *value;
}

int wholeOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                const QString& what, int low, int high) {
    const auto value = NumberText::whole(parser.value(option), low, high);
    if (!value) refuse(parser, option, what + QLatin1Char(' ') + NumberText::range(low, high));
    return *value;
}

std::vector<double> numberListOption(const QCommandLineParser& parser,
                                     const QCommandLineOption& option, int count,
                                     const QString& what, double low, double high) {
    const auto values = NumberText::list(parser.value(option), QLatin1Char(','), count, low, high);
    if (!values)
        refuse(parser, option, what + QStringLiteral(" each ") + NumberText::range(low, high));
    return *values;
}
