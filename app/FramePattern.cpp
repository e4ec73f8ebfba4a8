/*
 * Splits a pattern once into the text before the number, the text after it and the number's width
 * and fill, so that naming a frame is a plain concatenation. parse() never throws but records what
 * is wrong; problem() hands that text out and the constructor turns it into an exception, so both
 * accept the same patterns.
 */
#include "FramePattern.h"

#include "QException.h"

namespace {

struct Parsed {
    QString before, after;
    int width = 0;
    bool zeros = false;
    int conversions = 0;
    QString problem;
};

// For 'a%%b%03d.png' this gives before "a%b", width 3, zeros true and after ".png".
Parsed parse(const QString& pattern) {
    Parsed p;
    for (int i = 0; i < pattern.size(); ++i) {
        // A second conversion also leaves its text in `after`, but the count then rejects the
        // pattern at the end.
        QString& text = p.conversions == 0 ? p.before : p.after;
        if (pattern[i] != QLatin1Char('%')) {
            text += pattern[i];
            continue;
        }
        int j = i + 1;
        if (j < pattern.size() && pattern[j] == QLatin1Char('%')) {
            text += QLatin1Char('%');
            i = j;
            continue;
        }
        const bool zeros = j < pattern.size() && pattern[j] == QLatin1Char('0');
        if (zeros) ++j;
        int width = 0, digits = 0;
        // Up to two digits are read although one is allowed, so that %12d is recognised and
        // refused by the test on `digits`. The 0 of %03d was taken before and does not count.
        for (; j < pattern.size() && pattern[j].isDigit() && digits < 2; ++j, ++digits)
            width = width * 10 + pattern[j].digitValue();
        if (j >= pattern.size() || pattern[j] != QLatin1Char('d') || digits > 1) {
            p.problem = QStringLiteral("only %d, %Nd or %0Nd (N up to 9) and %% may follow a %");
            return p;
        }
        ++p.conversions;
        p.width = width;
        p.zeros = zeros;
        i = j;
    }
    if (p.problem.isEmpty() && p.conversions != 1)
        p.problem = QStringLiteral("it needs exactly one frame number such as %03d, not ") +
                    QString::number(p.conversions);
    return p;
}

} // namespace

std::optional<QString> FramePattern::problem(const QString& pattern) {
    const Parsed p = parse(pattern);
    if (p.problem.isEmpty()) return std::nullopt;
    return p.problem;
}

FramePattern::FramePattern(const QString& pattern) {
    const Parsed p = parse(pattern);
    if (!p.problem.isEmpty())
        throw QException(QStringLiteral("%1 is no frame pattern: %2").arg(pattern, p.problem));
    m_before = p.before;
    m_after = p.after;
    m_width = p.width;
    m_zeros = p.zeros;
}

// The width is a minimum: %03d gives 007 for 7 and 1000 for 1000. The number is formatted apart
// from the surrounding text, so a literal "%1" in the name is not taken for a placeholder.
QString FramePattern::fileName(long frame) const {
    return m_before +
           QStringLiteral("%1").arg(frame, m_width, 10,
                                    m_zeros ? QLatin1Char('0') : QLatin1Char(' ')) +
           m_after;
}
