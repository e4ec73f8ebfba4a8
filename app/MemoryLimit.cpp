#include "MemoryLimit.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Made once at start, so that the crash handler only writes it.
char s_message[160] = "not enough memory";
QtMessageHandler s_previousHandler = nullptr;

void writeMessage() {
    const char prefix[] = "orbicon: ";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    n = write(STDERR_FILENO, s_message, std::strlen(s_message));
    n = write(STDERR_FILENO, "\n", 1);
}

// Under the limit, a crash in the driver or the toolkit is an allocation that
// failed unchecked: said as such, exit 1.
void onCrash(int) {
    writeMessage();
    _exit(1);
}

// Qt carries on after a thread failed to start, and whoever waits for that
// thread's work (the raster engine's pool, the D-Bus connection) waits for ever.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
        std::fprintf(stderr, "orbicon: %s (a thread could not be started: %s)\n", s_message,
                     qPrintable(text.section(QLatin1String("error"), 1).trimmed()));
        std::fflush(stderr);
        _exit(1);
    }
    if (s_previousHandler) s_previousHandler(type, context, text);
}

} // namespace

namespace MemoryLimit {

std::optional<uint64_t> addressSpaceLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return uint64_t(limit.rlim_cur);
}

int driverThreadsFor(uint64_t limitBytes, int cores) {
    constexpr uint64_t MiB = uint64_t(1) << 20;
    if (limitBytes <= 640 * MiB) return 0;
    return int(std::clamp<uint64_t>((limitBytes - 512 * MiB) / (128 * MiB), 0,
                                    uint64_t(std::max(cores, 0))));
}

void adaptToLimit() {
    s_previousHandler = qInstallMessageHandler(onQtMessage);
    const std::optional<uint64_t> limit = addressSpaceLimit();
    if (!limit) return;
    std::snprintf(s_message, sizeof(s_message),
                  "not enough memory: the address space is limited to %.1f GiB (ulimit -v)",
                  double(*limit) / double(uint64_t(1) << 30));
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS",
                QByteArray::number(driverThreadsFor(*limit, QThread::idealThreadCount())));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT})
        sigaction(signal, &action, nullptr);
}

const char* notEnoughMemoryMessage() {
    return s_message;
}

} // namespace MemoryLimit
