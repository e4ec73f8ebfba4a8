/*
 * Spreads numbered jobs over worker threads that draw the next index from one shared atomic
 * counter, while the calling thread polls a second counter to report progress. The first exception
 * is kept under a mutex and thrown again once the workers are joined.
 */
#include "ParallelFrames.h"

#include "WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

void forEachFrame(int64_t count, const ExportSettings& settings, const QString& stage,
                  const std::function<void(int64_t)>& work) {
    std::atomic<int64_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto worker = [&]() {
        for (int64_t i; !failed && (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
            ++done;
        }
    };
    // hardware_concurrency may return 0, which the clamp raises to 1. With 8 cores and 3 items it
    // gives 3, so 2 workers start beside the calling thread.
    const int threads = int(
        std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, std::max<int64_t>(1, count)));
    settings.report(stage, 0, count);
    std::vector<std::thread> workers = startWorkers(std::max(1, threads - 1), worker);
    // The calling thread reports while the workers run (startWorkers ran the
    // work itself when no thread could start).
    while (done < count && !failed && !workers.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        settings.report(stage, std::min<int64_t>(done, count), count);
    }
    // Joining comes before the rethrow because the workers use this function's locals by
    // reference.
    for (std::thread& t : workers)
        t.join();
    if (failure) std::rethrow_exception(failure);
    settings.report(stage, count, count);
}
