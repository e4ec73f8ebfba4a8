/*
 * Derives the steps due from the total time since the start rather than from tick to tick, so
 * rounding errors do not add up.
 */
#include "AnimationClock.h"

#include <algorithm>
#include <cmath>

AnimationClock::AnimationClock(double setsPerSecond)
    : m_rate(std::clamp(setsPerSecond, minimumRate, maximumRate)) {}

void AnimationClock::start(int64_t nowMs) {
    m_startMs = nowMs;
    m_stepsTaken = 0;
}

void AnimationClock::setRate(double setsPerSecond, int64_t nowMs) {
    // Counting restarts at the new rate.
    m_rate = std::clamp(setsPerSecond, minimumRate, maximumRate);
    start(nowMs);
}

int AnimationClock::stepsDue(int64_t nowMs) {
    const double elapsed = double(std::max<int64_t>(0, nowMs - m_startMs));
    // The small addend keeps a product that lands just under a whole number from losing its step:
    // 125 ms at 24 sets per second is 3 steps.
    const auto due = int64_t(std::floor(elapsed * m_rate / 1000.0 + 1e-9));
    const int64_t steps = std::max<int64_t>(0, due - m_stepsTaken);
    m_stepsTaken += steps;
    return int(steps);
}

int AnimationClock::intervalMs() const {
    return std::max(1, int(std::lround(1000.0 / m_rate)));
}
