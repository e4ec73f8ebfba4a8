#pragma once

#include <cstddef>

// Software OpenGL (llvmpipe) makes each array texture's storage with one
// aligned allocation, which it clears on the thread that makes it: for a large
// light field that is gigabytes whose pages the kernel zeroes one fault at a
// time, on one core, and it takes longer than reading and uploading the whole
// file. Once enabled, an aligned allocation (posix_memalign) of at least
// kThreshold bytes is mapped here instead, aligned to huge pages and advised to
// use them, and its pages are faulted in by several threads at once before it
// is returned; free() and realloc() of such a block unmap it (glibc's
// malloc_usable_size() does not know it: nothing asks that of the driver's
// storage). Smaller blocks, and everything before enable(), go to glibc.
//
// Faulting in a block makes all of it resident at once, so only blocks that
// their caller fills whole belong here: the driver's texture storage is cleared
// right after it is allocated. The viewer enables it where OpenGL will be
// software, first thing in main().
namespace LargeBlockPrefault {

constexpr size_t kThreshold = size_t(64) << 20;

// From now on, large aligned blocks are faulted in by `threads` threads (the
// caller's among them); 0 turns it off again for later allocations.
void enable(unsigned threads);

// The threads that enable() was given (0 when off).
unsigned threads();

// False in sanitizer builds, whose runtime owns the allocator's entry points:
// enable() changes nothing there.
bool available();

} // namespace LargeBlockPrefault
