#pragma once

// The audio-thread audit of `zevhost_audit`: the program replaces the allocation functions and (in builds
// without a sanitizer) the lock, yield, wait and I/O calls a plug-in reaches through the C library, and
// counts those made on a thread while it is marked. The plain `zevhost` links an empty stand-in.

#include <cstdint>

namespace zevhost::audit
{
struct Counts
{
    std::int64_t allocations = 0, locks = 0, yields = 0, waits = 0, io = 0;
    std::int64_t total() const noexcept { return allocations + locks + yields + waits + io; }
};

/** Whether this program audits at all, and whether it sees the C library's calls (not under a sanitizer,
    which intercepts them itself: then only operator new is counted). */
bool isAvailable() noexcept;
bool seesCLibraryCalls() noexcept;

/** Marks the calling thread: its calls count until unmark. */
void markThisThread() noexcept;
void unmarkThisThread() noexcept;

/** Calls counted on every marked thread so far. */
Counts counts() noexcept;

/** Writes the call stacks of the first counted calls to standard error. */
void printFirstStacks();
} // namespace zevhost::audit
