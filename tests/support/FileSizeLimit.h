#pragma once

// A disk that fills up, for tests of writers: writes past a size fail with
// EFBIG (RLIMIT_FSIZE) instead of the process being killed (SIGXFSZ ignored).

#include <QProcess>

#include <csignal>
#include <sys/resource.h>

namespace fixtures {

// In this process: files can grow to `bytes` at most. Returns the limit before,
// for restoreFileSizeLimit. SIGXFSZ stays ignored.
inline rlimit limitFileSize(qint64 bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
    return previous;
}

inline void restoreFileSizeLimit(const rlimit& previous) {
    setrlimit(RLIMIT_FSIZE, &previous);
}

// The same for the process `process` starts.
inline void limitFileSize(QProcess& process, qint64 bytes) {
    process.setChildProcessModifier([bytes] { limitFileSize(bytes); });
}

} // namespace fixtures
