#pragma once

#include <array>
#include <cstddef>

// The drawing times of the most recent frames. The frame rate is worked out
// from the time spent drawing alone, so that time between frames (an idle
// window, a paused drag) never lowers it.
class FrameTimes {
public:
    static constexpr std::size_t kWindow = 32; // frames the rate is averaged over

    void add(double milliseconds);
    void clear();
    bool empty() const { return m_count == 0; }
    // The last frame's drawing time; 0 before the first.
    double lastMilliseconds() const { return m_last; }
    // Frames per second of drawing over the recent frames; 0 before the first.
    double framesPerSecond() const;

private:
    std::array<double, kWindow> m_times{};
    std::size_t m_next = 0, m_count = 0;
    double m_last = 0.0;
};
