#include "LargeBlockPrefault.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/mman.h>

// AddressSanitizer replaces the allocator itself; there the entry points stay its own.
#if defined(ORBICON_SANITIZED) || defined(__SANITIZE_ADDRESS__)
#define LARGE_BLOCK_PREFAULT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_BLOCK_PREFAULT 0
#endif
#endif
#ifndef LARGE_BLOCK_PREFAULT
#define LARGE_BLOCK_PREFAULT 1
#endif

namespace {
std::atomic<unsigned> g_threads{0};
} // namespace

void LargeBlockPrefault::enable(unsigned threads) {
    g_threads.store(LARGE_BLOCK_PREFAULT ? threads : 0, std::memory_order_relaxed);
}

bool LargeBlockPrefault::available() {
    return LARGE_BLOCK_PREFAULT;
}

unsigned LargeBlockPrefault::threads() {
    return g_threads.load(std::memory_order_relaxed);
}

#if LARGE_BLOCK_PREFAULT

// glibc's own allocator, under the names it exports for those who replace the
// public ones.
extern "C" {
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;
// Below this a thread's share of the faults costs less than starting it.
constexpr size_t kPerThread = size_t(16) << 20;
constexpr unsigned kSlots = 64;

// The mapped blocks: a slot is taken (its length set, then its start) and
// given back under the mutex; free() looks a block up without it, among the
// slots used so far. All constant-initialised, so that a free() before the
// program's static initialisers finds them ready.
struct Block {
    std::atomic<void*> start{nullptr};
    std::atomic<size_t> length{0};
};
Block g_blocks[kSlots];
std::atomic<unsigned> g_slotsUsed{0};
std::mutex g_slotMutex;

size_t roundUp(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

Block* find(const void* start) {
    const unsigned used = g_slotsUsed.load(std::memory_order_acquire);
    for (unsigned i = 0; i < used; ++i)
        if (g_blocks[i].start.load(std::memory_order_acquire) == start) return &g_blocks[i];
    return nullptr;
}

bool record(void* start, size_t length) {
    const std::lock_guard<std::mutex> lock(g_slotMutex);
    for (unsigned i = 0; i < kSlots; ++i) {
        if (g_blocks[i].start.load(std::memory_order_relaxed)) continue;
        g_blocks[i].length.store(length, std::memory_order_relaxed);
        g_blocks[i].start.store(start, std::memory_order_release);
        if (g_slotsUsed.load(std::memory_order_relaxed) <= i)
            g_slotsUsed.store(i + 1, std::memory_order_release);
        return true;
    }
    return false;
}

void release(Block* block) {
    void* start = nullptr;
    size_t length = 0;
    {
        const std::lock_guard<std::mutex> lock(g_slotMutex);
        start = block->start.load(std::memory_order_relaxed);
        length = block->length.load(std::memory_order_relaxed);
        block->start.store(nullptr, std::memory_order_release);
    }
    munmap(start, length);
}

// Writes a byte into every page of [start, start + length): the first write
// to a page is what makes the kernel give and zero it.
void touch(char* start, size_t length) {
    for (size_t at = 0; at < length; at += kPage)
        reinterpret_cast<volatile char*>(start)[at] = 0;
}

// Faults the block in with up to `threads` threads, each taking whole huge
// pages; the calling thread takes the last share.
void faultIn(char* start, size_t length, unsigned threads) {
    threads = unsigned(std::clamp<size_t>(length / kPerThread, 1, threads));
    const size_t share = roundUp(roundUp(length, threads) / threads, kHugePage);
    std::vector<std::thread> helpers;
    size_t from = 0;
    try {
        for (unsigned t = 1; t < threads && from + share < length; ++t, from += share)
            helpers.emplace_back(touch, start + from, share);
    } catch (...) {
        // No more threads to be had: this one does the rest.
    }
    touch(start + from, length - from);
    for (std::thread& helper : helpers)
        helper.join();
}

// A block of `size` bytes aligned to huge pages, faulted in; null when the
// address space has no room (glibc then tries as it would have).
void* mapFaultedIn(size_t size, unsigned threads) {
    const size_t length = roundUp(size, kPage);
    const size_t mapped = length + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    char* const rawStart = static_cast<char*>(raw);
    char* const start =
        reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(rawStart), kHugePage));
    if (start > rawStart) munmap(rawStart, size_t(start - rawStart));
    const size_t tail = size_t(rawStart + mapped - (start + length));
    if (tail) munmap(start + length, tail);
    if (!record(start, length)) {
        munmap(start, length);
        return nullptr;
    }
    madvise(start, length, MADV_HUGEPAGE);
    faultIn(start, length, threads);
    return start;
}

} // namespace

// The allocator's entry points the driver's storage goes through, in place of
// glibc's: the program exports them (app/CMakeLists.txt), so that they serve
// the libraries it loads too.
extern "C" int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
    // glibc's own checks: a power of two, a multiple of a pointer's size.
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    const unsigned threads = g_threads.load(std::memory_order_relaxed);
    if (threads && size >= LargeBlockPrefault::kThreshold && alignment <= kHugePage) {
        if (void* mapped = mapFaultedIn(size, threads)) {
            *block = mapped;
            return 0;
        }
    }
    void* allocated = __libc_memalign(alignment, size);
    if (!allocated) return ENOMEM;
    *block = allocated;
    return 0;
}

extern "C" void free(void* block) noexcept {
    if (!block) return;
    if (Block* mapped = find(block)) return release(mapped);
    __libc_free(block);
}

extern "C" void* realloc(void* block, size_t size) noexcept {
    Block* mapped = block ? find(block) : nullptr;
    if (!mapped) return __libc_realloc(block, size);
    const size_t length = mapped->length.load(std::memory_order_acquire);
    if (size == 0) {
        release(mapped);
        return nullptr;
    }
    if (size <= length) return block;
    void* moved = __libc_malloc(size);
    if (!moved) return nullptr; // the block stays, as realloc leaves it
    std::memcpy(moved, block, length);
    release(mapped);
    return moved;
}

#endif // LARGE_BLOCK_PREFAULT
