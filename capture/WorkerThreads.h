#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// Starts up to `count` threads running `worker`, which takes its jobs from a
// shared counter, so fewer threads than asked (the system may refuse more) only
// take longer; when none can start, the calling thread does the work. The
// caller joins the threads returned.
inline std::vector<std::thread> startWorkers(int count, const std::function<void()>& worker) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads.empty()) worker();
    return threads;
}
