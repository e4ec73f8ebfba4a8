// Large aligned blocks faulted in by several threads, as the software driver's
// texture storage is: resident and aligned when returned, usable, resized and
// freed like glibc's; small blocks, and all blocks while it is off, glibc's.
#include "LargeBlockPrefault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The share of the block's pages that are resident.
double residentShare(const void* block, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) / page * page;
    const size_t length = reinterpret_cast<uintptr_t>(block) + bytes - start;
    std::vector<unsigned char> pages((length + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), length, pages.data()) != 0) return -1;
    size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1;
    return double(resident) / double(pages.size());
}

// Turns the faulting on for one test and off after it.
struct Enabled {
    static bool skipped() { return !LargeBlockPrefault::available(); }
    explicit Enabled(unsigned threads) { LargeBlockPrefault::enable(threads); }
    ~Enabled() { LargeBlockPrefault::enable(0); }
};

} // namespace

TEST(LargeBlockPrefault, LargeBlocksComeResidentAlignedAndWork) {
    if (Enabled::skipped()) GTEST_SKIP() << "a sanitizer owns the allocator";
    struct Case {
        const char* what;
        unsigned threads;
        size_t bytes, alignment;
    } cases[] = {
        {"one thread", 1, LargeBlockPrefault::kThreshold, 64},
        {"several threads, an odd size", 4, LargeBlockPrefault::kThreshold + 12345, 4096},
        {"more threads than the block has shares", 64, LargeBlockPrefault::kThreshold + 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Enabled on(c.threads);
        void* block = nullptr;
        ASSERT_EQ(posix_memalign(&block, c.alignment, c.bytes), 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
        EXPECT_EQ(residentShare(block, c.bytes), 1.0);
        // Zeroed as fresh memory is, and all of it writable.
        auto* bytes = static_cast<unsigned char*>(block);
        EXPECT_EQ(bytes[0] | bytes[c.bytes / 2] | bytes[c.bytes - 1], 0);
        std::memset(block, 0x5a, c.bytes);
        // Grown, it keeps its bytes; then it goes back.
        void* grown = realloc(block, c.bytes + 4096);
        ASSERT_NE(grown, nullptr);
        const auto* kept = static_cast<const unsigned char*>(grown);
        EXPECT_EQ(kept[0], 0x5a);
        EXPECT_EQ(kept[c.bytes - 1], 0x5a);
        free(grown);
    }
}

TEST(LargeBlockPrefault, OtherBlocksAreGlibcs) {
    if (Enabled::skipped()) GTEST_SKIP() << "a sanitizer owns the allocator";
    struct Case {
        const char* what;
        unsigned threads;
        size_t bytes;
    } cases[] = {
        {"a small block while on", 4, 1 << 20},
        {"a large block while off", 0, LargeBlockPrefault::kThreshold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Enabled on(c.threads);
        void* block = nullptr;
        ASSERT_EQ(posix_memalign(&block, 64, c.bytes), 0);
        // glibc gives memory as it is touched: a fresh large block is not all resident.
        if (c.bytes >= LargeBlockPrefault::kThreshold) {
            EXPECT_LT(residentShare(block, c.bytes), 0.5);
        }
        std::memset(block, 1, c.bytes);
        block = realloc(block, 2 * c.bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(static_cast<unsigned char*>(block)[c.bytes - 1], 1);
        free(block);
    }
}

TEST(LargeBlockPrefault, RefusesWhatGlibcRefuses) {
    if (Enabled::skipped()) GTEST_SKIP() << "a sanitizer owns the allocator";
    const Enabled on(4);
    struct Case {
        const char* what;
        size_t alignment, bytes;
        int error;
    } cases[] = {
        {"an alignment not a power of two", 48, LargeBlockPrefault::kThreshold, EINVAL},
        {"an alignment under a pointer's size", 2, 64, EINVAL},
        {"a size no address space holds", 64, SIZE_MAX / 2, ENOMEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* block = reinterpret_cast<void*>(1);
        EXPECT_EQ(posix_memalign(&block, c.alignment, c.bytes), c.error);
        EXPECT_EQ(block, reinterpret_cast<void*>(1)); // untouched on failure
    }
}
