#pragma once

#include <cstdint>

// Paces an animation at a fixed number of image sets per second, whatever the
// drawing speed: given the time since the animation started it says how many
// steps are due, so a slow frame is made up by several steps at the next tick
// rather than slowing the animation down.
class AnimationClock {
public:
    static constexpr double defaultRate = 24.0;
    static constexpr double minimumRate = 0.1;
    static constexpr double maximumRate = 240.0;

    explicit AnimationClock(double setsPerSecond = defaultRate);

    double rate() const { return m_rate; }
    // Changes the rate and counts from `nowMs` on.
    void setRate(double setsPerSecond, int64_t nowMs);
    // Starts counting at `nowMs`.
    void start(int64_t nowMs);
    // The steps that fall due up to `nowMs` and were not handed out before.
    int stepsDue(int64_t nowMs);
    // The time between two steps, rounded to whole milliseconds, at least 1.
    int intervalMs() const;

private:
    double m_rate;
    int64_t m_startMs = 0;
    int64_t m_stepsTaken = 0;
};
