#pragma once

#include "LfkitFiles.h"

#include <QIODevice>

// A write-only device that passes every write on to `target` and shows the
// bytes written so far against `expectedBytes` on a terminal progress bar.
class ProgressDevice : public QIODevice {
public:
    ProgressDevice(QIODevice& target, int64_t expectedBytes, const QString& label);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& m_target;
    int64_t m_expected;
    int64_t m_written = 0;
    TerminalProgress m_bar;
};
