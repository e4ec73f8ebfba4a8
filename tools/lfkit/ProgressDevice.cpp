#include "ProgressDevice.h"

#include <algorithm>

ProgressDevice::ProgressDevice(QIODevice& target, int64_t expectedBytes, const QString& label)
    : m_target(target), m_expected(std::max<int64_t>(1, expectedBytes)), m_bar(label) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 ProgressDevice::writeData(const char* data, qint64 size) {
    const qint64 written = m_target.write(data, size);
    if (written > 0) m_written += written;
    // The expected size is an estimate: the bar stops short of full until the end.
    m_bar.update(std::min(m_written, m_expected - 1), m_expected);
    return written;
}
