/*
 * Measures one frame at a time in the order start(), stop(), take(), by GL timestamps or, without
 * timer queries, by a CPU clock.
 */
#include "GLFrameClock.h"

namespace {
bool haveTimerQueries() {
    return GLEW_ARB_timer_query && glGetInteger64v && glQueryCounter;
}
} // namespace

void GLFrameClock::start() {
    m_started = true;
    m_clock.start();
    if (haveTimerQueries()) glGetInteger64v(GL_TIMESTAMP, &m_startNanoseconds);
}

void GLFrameClock::stop() {
    if (!m_started) return;
    m_started = false;
    m_pending = true;
    if (haveTimerQueries()) {
        // Made on first use, when a context is current, and reused for later frames.
        if (!m_end) m_end = GLQuery();
        glQueryCounter(m_end.id(), GL_TIMESTAMP);
        // Sends the queued commands off, so the query can complete without further GL calls.
        glFlush();
        return;
    }
    glFinish();
    m_waitedMilliseconds = double(m_clock.nsecsElapsed()) / 1e6;
}

double GLFrameClock::take() {
    m_pending = false;
    // No query object means stop() took the glFinish path and already stored the time.
    if (!m_end) return m_waitedMilliseconds;
    GLuint64 end = 0;
    glGetQueryObjectui64v(m_end.id(), GL_QUERY_RESULT, &end);
    return double(GLint64(end) - m_startNanoseconds) / 1e6;
}
