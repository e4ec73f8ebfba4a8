#include "FrameTimes.h"

#include <algorithm>
#include <numeric>

void FrameTimes::add(double milliseconds) {
    m_last = std::max(0.0, milliseconds);
    m_times[m_next] = m_last;
    m_next = (m_next + 1) % kWindow;
    m_count = std::min(m_count + 1, kWindow);
}

void FrameTimes::clear() {
    *this = FrameTimes();
}

double FrameTimes::framesPerSecond() const {
    if (m_count == 0) return 0.0;
    const double total = std::accumulate(m_times.begin(), m_times.begin() + m_count, 0.0);
    // A frame drawn in less than the clock can tell counts as a microsecond.
    return 1000.0 * double(m_count) / std::max(total, 1e-3 * double(m_count));
}
