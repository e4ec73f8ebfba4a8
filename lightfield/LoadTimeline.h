#pragma once

// Moments of opening a light field, written as lines to the file that the
// environment variable ORBICON_LOAD_REPORT names (for the load benchmark, which
// gives a pipe; nothing is written without it):
//   EVENT DETAIL monotonic-ns N cpu-ns N rss N hwm N
// with the monotonic clock, the process's CPU time and its resident and peak
// resident bytes at that moment. A process keeps its CPU time across exec, so
// the figures count from the program's start even after it re-executes itself.
namespace LoadTimeline {
// Whether a report was asked for.
bool enabled();
void note(const char* event, long long detail = 0);
} // namespace LoadTimeline
