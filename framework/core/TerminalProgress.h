#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

// A one-line progress bar on stderr, drawn only when stderr is a terminal, with
// the time left at the pace so far. Cleared when finished or destroyed, so
// messages after it start on a clean line. Counts bytes (shown in MiB) or
// things named by `unit` ("frames").
class TerminalProgress {
public:
    explicit TerminalProgress(QString label, bool enabled = true, QString unit = QString());
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void update(int64_t done, int64_t total);
    void finish();
    bool active() const { return m_active; }

    // "1:05" for 65 seconds, "2:03:20" past the hour.
    static QString clock(double seconds);

private:
    QString m_label, m_unit;
    bool m_active;
    bool m_drawn = false;
    int m_lastPercent = -1;
    int64_t m_lastSecond = -1;
    QElapsedTimer m_started;
};
