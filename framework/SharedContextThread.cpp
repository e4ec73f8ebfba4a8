/*
 * Runs jobs one at a time, in posting order, on a thread whose GL context shares objects with the
 * caller's. start() sets up surface, context and thread; post() queues a job and returns a ticket,
 * run() executes it on the worker, and wait() blocks until that ticket is done and rethrows what
 * the job threw. m_mutex guards the queue, the ticket counters, the failures and the stop flag;
 * m_posted wakes the worker and m_done the waiters.
 */
#include "SharedContextThread.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <stdexcept>

std::unique_ptr<SharedContextThread> SharedContextThread::start() {
    QCoreApplication* app = QCoreApplication::instance();
    QOpenGLContext* current = app ? QOpenGLContext::currentContext() : nullptr;
    // Qt wants offscreen surfaces created on the GUI thread, and the new context needs a current
    // one to share with.
    if (!current || QThread::currentThread() != app->thread()) return nullptr;
    std::unique_ptr<SharedContextThread> thread(new SharedContextThread);
    thread->m_surface = std::make_unique<QOffscreenSurface>(current->screen());
    thread->m_surface->setFormat(current->format());
    thread->m_surface->create();
    thread->m_context = std::make_unique<QOpenGLContext>();
    thread->m_context->setFormat(current->format());
    thread->m_context->setScreen(current->screen());
    thread->m_context->setShareContext(current);
    // Qt may create a context without the requested sharing; shareContext() is then null.
    if (!thread->m_surface->isValid() || !thread->m_context->create() ||
        !thread->m_context->shareContext())
        return nullptr;
    thread->m_thread.reset(QThread::create([t = thread.get()] { t->run(); }));
    // A context can be made current only on the thread it belongs to, so it moves before the
    // worker starts.
    thread->m_context->moveToThread(thread->m_thread.get());
    thread->m_thread->start();
    return thread;
}

SharedContextThread::~SharedContextThread() {
    if (!m_thread) return;
    std::deque<std::pair<Ticket, Job>> unrun;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Jobs not yet started are dropped, while one in progress is finished; wait for needed
        // results before destroying the object.
        unrun.swap(m_jobs);
    }
    m_posted.notify_all();
    m_thread->wait();
    // What the unrun jobs held goes here, outside the lock.
}

SharedContextThread::Ticket SharedContextThread::post(Job job) {
    Ticket ticket;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Numbering and queueing under one lock keep tickets in queue order, on which wait()
        // relies.
        ticket = ++m_lastPosted;
        m_jobs.emplace_back(ticket, std::move(job));
    }
    m_posted.notify_one();
    return ticket;
}

void SharedContextThread::wait(Ticket ticket) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Tickets finish in order, so comparing with the last finished one is enough: at 3, wait(2)
    // returns at once and wait(4) blocks.
    m_done.wait(lock, [&] { return m_lastDone >= ticket; });
    for (auto failed = m_failed.begin(); failed != m_failed.end(); ++failed)
        if (failed->first == ticket) {
            const std::exception_ptr error = failed->second;
            // A failure is delivered once; a second wait() for the same ticket returns normally.
            // The exception is copied out first because erasing destroys the entry.
            m_failed.erase(failed);
            std::rethrow_exception(error);
        }
}

void SharedContextThread::run() {
    const bool current = m_context->makeCurrent(m_surface.get());
    for (;;) {
        std::pair<Ticket, Job> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_posted.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::exception_ptr error;
        try {
            // Without a context each job fails with this error, so its waiter gets an exception
            // instead of blocking.
            if (!current) throw std::runtime_error("no GL context on the storage thread");
            job.second();
        } catch (...) {
            error = std::current_exception();
        }
        // What the job held goes here, with this thread's context current,
        // before anyone waiting for it goes on.
        job.second = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (error) m_failed.emplace_back(job.first, error);
            m_lastDone = job.first;
        }
        m_done.notify_all();
    }
    // The context goes back to the thread that deletes it.
    if (current) m_context->doneCurrent();
    m_context->moveToThread(QCoreApplication::instance()->thread());
}
