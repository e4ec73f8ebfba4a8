#pragma once

#include <cstdint>
#include <optional>

// Running under an address-space limit (ulimit -v, prlimit --as). Software GL
// and the toolkit reserve address space per thread: glibc a malloc arena of
// 64 MiB for each thread that allocates, Mesa's llvmpipe a rendering thread per
// core. Under a few GiB that exhausts the limit before a light field loads, and
// what fails then (a thread that does not start, an allocation Mesa does not
// check) hangs or crashes instead of saying so.
namespace MemoryLimit {

// The soft RLIMIT_AS in bytes; none when unlimited.
std::optional<uint64_t> addressSpaceLimit();

// llvmpipe rendering threads that fit `limitBytes` on `cores` cores: none
// (drawing on the calling thread) up to 640 MiB, one more per 128 MiB above 512 MiB.
int driverThreadsFor(uint64_t limitBytes, int cores);

// Call in main() before the application object, GL or any thread. Under
// an address-space limit: at most two malloc arenas, LP_NUM_THREADS from
// driverThreadsFor() unless the caller set it, and the menus kept in the
// window (no D-Bus global menu, whose connection thread waits for ever when it
// cannot start). Always: a thread that cannot be started, and under a limit a
// crash, end the program with a "not enough memory" message and exit 1
// instead of a hang or a signal.
void adaptToLimit();

// The message for running out of memory under the limit, for the checks
// after context creation: "not enough memory: the address space is limited to
// 1.0 GiB (ulimit -v)" or, without a limit, "not enough memory".
const char* notEnoughMemoryMessage();

} // namespace MemoryLimit
