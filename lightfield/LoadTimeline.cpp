/*
 * Appends one line of clock and memory figures per event to a report file that is opened on first
 * use and stays open. Without the file, note() returns before it samples anything.
 */
#include "LoadTimeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

long long nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// VmRSS and VmHWM of /proc/self/status, in bytes.
void residentBytes(long long* rss, long long* hwm) {
    *rss = *hwm = -1;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        long long kib = 0;
        // A line that doesn't match leaves the figure alone, so one that is not found stays -1.
        if (std::sscanf(line, "VmRSS: %lld kB", &kib) == 1) *rss = kib * 1024;
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) *hwm = kib * 1024;
    }
    std::fclose(status);
}

std::FILE* reportFile() {
    static std::FILE* const file = [] {
        const char* path = std::getenv("ORBICON_LOAD_REPORT");
        // Appending keeps the lines written before a re-exec, and "e" closes the descriptor on
        // exec.
        return path && *path ? std::fopen(path, "ae") : nullptr;
    }();
    return file;
}

} // namespace

bool LoadTimeline::enabled() {
    return reportFile() != nullptr;
}

void LoadTimeline::note(const char* event, long long detail) {
    std::FILE* file = reportFile();
    if (!file) return;
    static std::mutex mutex;
    // Held while sampling too, so lines stand in the order of their clock values.
    const std::lock_guard<std::mutex> lock(mutex);
    long long rss = 0, hwm = 0;
    residentBytes(&rss, &hwm);
    std::fprintf(file, "%s %lld monotonic-ns %lld cpu-ns %lld rss %lld hwm %lld\n", event, detail,
                 nanoseconds(CLOCK_MONOTONIC), nanoseconds(CLOCK_PROCESS_CPUTIME_ID), rss, hwm);
    // A reader on a pipe gets each line at once.
    std::fflush(file);
}
