#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QOffscreenSurface;
class QOpenGLContext;
class QThread;

// GL work on a thread of its own, with a context that shares its objects with
// the context current where the thread was started: the loading thread hands
// it work that needs GL but not the loading context (making texture storage,
// which the software driver clears) and goes on with its own. Jobs run one at
// a time in the order posted. What a job makes is complete for the other
// context once wait() for it returns, as the job ends with glFinish(); the
// other context binds the objects afresh to see them, as GL asks.
//
// A job holds what it uses (by value, or by shared ownership): it runs while
// the poster goes on, and the poster may give up on it. A job is destroyed on
// this thread once it has run, before wait() for it returns, or unrun when
// the thread stops.
class SharedContextThread {
public:
    using Job = std::function<void()>;
    using Ticket = uint64_t;

    // Null when no such thread can be made: no context current, not on the
    // application's GUI thread (where Qt makes surfaces), or no shared context.
    static std::unique_ptr<SharedContextThread> start();
    // Runs no further jobs; waits for the one in hand.
    ~SharedContextThread();
    SharedContextThread(const SharedContextThread&) = delete;
    SharedContextThread& operator=(const SharedContextThread&) = delete;

    Ticket post(Job job);
    // Until the job has run; rethrows what it threw.
    void wait(Ticket ticket);

private:
    SharedContextThread() = default;
    void run();

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QThread> m_thread;

    std::mutex m_mutex;
    std::condition_variable m_posted, m_done;
    std::deque<std::pair<Ticket, Job>> m_jobs;
    std::deque<std::pair<Ticket, std::exception_ptr>> m_failed;
    Ticket m_lastPosted = 0, m_lastDone = 0;
    bool m_stopping = false;
};
