#pragma once

// The audio-thread audit of `zevhost_audit`: the program observes the allocations through its allocation
// hook (tools/allochook), replaces (in builds without a sanitizer) the lock, yield, wait and I/O calls a
// plug-in reaches through the C library, and counts those made on a thread while it is marked. The plain
// `zevhost` links an empty stand-in.

#include <cstdint>

namespace zevhost::audit
{
struct Counts
{
    std::int64_t allocations = 0, locks = 0, yields = 0, waits = 0, io = 0;
    /** Locks JUCE's wrappers take while they apply a host's parameter change (setValueNotifyingHost takes
        the parameter's listener lock); not in total. */
    std::int64_t wrapperLocks = 0;
    std::int64_t total() const noexcept { return allocations + locks + yields + waits + io; }
};

/** Whether this program audits at all, and whether it sees the C library's calls (not under a sanitizer,
    which intercepts them itself: then only operator new is counted). */
bool isAvailable() noexcept;
bool seesCLibraryCalls() noexcept;

/** Marks the calling thread: its calls count until unmark. */
void markThisThread() noexcept;
void unmarkThisThread() noexcept;

/** Counts only calls made from inside the library at `path` (once loaded): the host's own calls on the
    audio thread are the host's business. */
void auditOnlyLibrary (const char* path) noexcept;

/** A mutex the audit does not count (JUCE's wrappers take the processor's callback lock around every
    block). Up to 64. */
void exemptLock (const void* mutex) noexcept;

/** Brackets the host's parameter changes on a marked thread. */
void beginHostAutomation() noexcept;
void endHostAutomation() noexcept;

/** Calls counted on every marked thread so far. */
Counts counts() noexcept;

/** Writes the call stacks of the first counted calls to standard error. */
void printFirstStacks();
} // namespace zevhost::audit
