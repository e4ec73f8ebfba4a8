#pragma once

#include "GLQuery.h"

#include <QElapsedTimer>

// Times a frame from the start of its drawing to the moment the GL has finished
// it, without making the drawing wait: the GL's clock is read at the start and a
// timestamp query marks the end, read once the frame is done anyway. Without
// timer queries stop() waits for the GL (glFinish) instead.
class GLFrameClock {
public:
    // Both with the context current: before the frame's first command, after its last.
    void start();
    void stop();
    // A stopped frame whose time has not been taken.
    bool pending() const { return m_pending; }
    // The pending frame's time in milliseconds, context current; waits only for a
    // frame the GL is still drawing.
    double take();

private:
    GLQuery m_end{NoCreate};
    QElapsedTimer m_clock; // without timer queries
    GLint64 m_startNanoseconds = 0;
    double m_waitedMilliseconds = 0.0;
    bool m_started = false, m_pending = false;
};
