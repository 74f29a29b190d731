/*
 * Wraps POSIX process and thread calls and the steady clock. Apart from one flag taken from the
 * environment no state is kept, and the thread functions act on the calling thread alone.
 */
#include "platform/System.h"

#include <chrono>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace zev::platform
{
bool diagnosticsEnabled() noexcept
{
#ifdef NDEBUG
    // Read once, at the first call; later changes to the environment have no effect.
    static const bool enabled = std::getenv ("ZEV_LOG") != nullptr;
    return enabled;
#else
    return true;
#endif
}

long raiseOpenFileLimit (long wanted)
{
    rlimit limit {};
    if (getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return -1;
    rlim_t target = (rlim_t) (wanted < 0 ? 0 : wanted);
    // With 8192 wanted and a hard limit of 4096 the target is 4096, since a soft limit above the
    // hard one is refused.
    if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max)
        target = limit.rlim_max;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= target)
        return limit.rlim_cur == RLIM_INFINITY ? wanted : (long) limit.rlim_cur;
    limit.rlim_cur = target;
    // After a refusal `limit` still holds the target, so the value in force is read back.
    if (setrlimit (RLIMIT_NOFILE, &limit) != 0)
        getrlimit (RLIMIT_NOFILE, &limit);
    return (long) limit.rlim_cur;
}

void setCurrentThreadName (const char* name) noexcept
{
    // The last byte stays zero and ends a cut name.
    char shortName[16] {};
    for (int i = 0; name != nullptr && name[i] != 0 && i < 15; ++i)
        shortName[i] = name[i];
    pthread_setname_np (pthread_self(), shortName);
}

std::int64_t monotonicNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t monotonicMilliseconds() noexcept
{
    return monotonicNanoseconds() / 1000000;
}

bool requestCurrentThreadPriority (ThreadPriority p) noexcept
{
    if (p == ThreadPriority::normal)
    {
        sched_param param {};
        return pthread_setschedparam (pthread_self(), SCHED_OTHER, &param) == 0;
    }
    sched_param param {};
    const int policy = SCHED_FIFO;
    const int lo = sched_get_priority_min (policy), hi = sched_get_priority_max (policy);
    // Linux gives SCHED_FIFO 1 to 99: realtimeAudio asks for 98, high for 1 + 98 / 2 = 50.
    param.sched_priority = p == ThreadPriority::realtimeAudio ? hi - 1 : lo + (hi - lo) / 2;
    return pthread_setschedparam (pthread_self(), policy, &param) == 0;
}
} // namespace zev::platform
