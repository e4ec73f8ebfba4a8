/*
 * Draws progress on stderr by overwriting a single line in place. The constructor settles whether
 * to draw at all and starts the clock; update() redraws when the visible figures change. finish(),
 * which the destructor also runs, erases the line and turns later updates into no-ops.
 */
#include "TerminalProgress.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

TerminalProgress::TerminalProgress(QString label, bool enabled, QString unit)
    : m_label(std::move(label)), m_unit(std::move(unit)), m_active(enabled && isatty(2)) {
    m_started.start();
}

TerminalProgress::~TerminalProgress() {
    finish();
}

QString TerminalProgress::clock(double seconds) {
    // Rounds to the nearest second, with negative input taken as 0: 59.6 becomes 60 and prints as
    // "1:00".
    const int64_t s = int64_t(std::max(0.0, seconds) + 0.5);
    const auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600) return QStringLiteral("%1:%2").arg(s / 60).arg(two(s % 60));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(two(s / 60 % 60), two(s % 60));
}

void TerminalProgress::update(int64_t done, int64_t total) {
    if (!m_active || total <= 0) return;
    const int percent = int(std::clamp<int64_t>(done * 100 / total, 0, 100));
    // Redrawn when the share or, for the time left, the second changes.
    const int64_t second = m_started.elapsed() / 1000;
    // Both fields start at -1, which no real value equals, so the first call gets through.
    if (percent == m_lastPercent && second == m_lastSecond) return;
    m_lastPercent = percent;
    m_lastSecond = second;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    const QString counts = m_unit.isEmpty()
                               ? QStringLiteral("%1/%2 MiB").arg(done >> 20).arg(total >> 20)
                               : QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(m_unit);
    const double seconds = double(m_started.nsecsElapsed()) / 1e9;
    // With 25 of 100 done after 10 seconds, 10 x 75 / 25 gives "0:30 left". A done of 0 would
    // divide by zero, so it shows no estimate.
    const QString left =
        done > 0 && done < total
            ? QStringLiteral(", %1 left").arg(clock(seconds * double(total - done) / double(done)))
            : QString();
    // The closing escape erases to the end of the line, or the tail of a longer earlier text would
    // stay visible.
    std::fprintf(stderr, "\r%s [%s%s] %3d%%  %s%s\033[K", qPrintable(m_label),
                 QByteArray(filled, '#').constData(), QByteArray(kWidth - filled, ' ').constData(),
                 percent, qPrintable(counts), qPrintable(left));
    std::fflush(stderr);
    m_drawn = true;
}

void TerminalProgress::finish() {
    if (m_drawn) {
        std::fprintf(stderr, "\r\033[K"); // back to column 0, line cleared
        std::fflush(stderr);
    }
    m_drawn = false;
    m_active = false;
}
