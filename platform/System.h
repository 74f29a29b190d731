#pragma once

#include <cstdint>

namespace zev::platform
{
/** Raises the soft limit of open files towards `wanted`, never above the hard limit. Returns the soft limit in
    force afterwards. Message or loader thread. */
long raiseOpenFileLimit (long wanted = 8192);

/** Milliseconds of a monotonic clock, for ordering and time-outs (never CPU time). Any thread; never allocates. */
std::int64_t monotonicMilliseconds() noexcept;

/** Nanoseconds of the same monotonic clock. Any thread; never allocates. */
std::int64_t monotonicNanoseconds() noexcept;

/** Whether diagnostic lines are printed: in Debug builds always, else only when the environment variable
    ZEV_LOG is set (to anything). Any thread; never allocates. */
bool diagnosticsEnabled() noexcept;

enum class ThreadPriority { normal, high, realtimeAudio };

/** Asks for a priority for the calling thread; returns false, and changes nothing, where the system refuses
    (an unprivileged user cannot raise a thread's priority on Linux). Any worker thread. */
bool requestCurrentThreadPriority (ThreadPriority) noexcept;

/** Names the calling thread as the system's tools show it (at most 15 bytes are kept). Any thread. */
void setCurrentThreadName (const char* name) noexcept;
} // namespace zev::platform
