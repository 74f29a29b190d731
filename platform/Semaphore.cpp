/*
 * Pairs a POSIX semaphore, which does the blocking, with an atomic count that enforces the
 * maximum. release() raises the count before it posts and wait() lowers it after taking a post, so
 * the posts pending never exceed the count, nor the count the maximum.
 */
#include "platform/Semaphore.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

KQSemaphore::KQSemaphore (int initialCount, int maximumCount)
    : maximum (std::max (1, maximumCount))
{
    const int initial = std::clamp (initialCount, 0, maximum);
    sem_init (&sem, 0, (unsigned) initial);
    count.store (initial);
}

KQSemaphore::~KQSemaphore()
{
    sem_destroy (&sem);
}

bool KQSemaphore::release (int n) noexcept
{
    bool any = false;
    for (int i = 0; i < n; ++i)
    {
        int c = count.load (std::memory_order_relaxed);
        do
        {
            // A failed exchange reloads `c`, so the maximum is tested again on each retry. Units
            // added before the limit was met stay added.
            if (c >= maximum)
                return any;
        } while (! count.compare_exchange_weak (c, c + 1, std::memory_order_acq_rel));
        sem_post (&sem);
        any = true;
    }
    return any;
}

bool KQSemaphore::wait (int timeoutMs) noexcept
{
    int r;
    if (timeoutMs == 0)
    {
        // No deadline to compute or wait for: the count alone says.
        do
            r = sem_trywait (&sem);
        while (r != 0 && errno == EINTR);
    }
    else if (timeoutMs < 0)
    {
        do
            r = sem_wait (&sem);
        while (r != 0 && errno == EINTR);
    }
    else
    {
        timespec deadline {};
        clock_gettime (CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;
        // 1500 ms from 700000000 ns gives 1200000000 ns, carried as one second and 200000000. The
        // deadline is absolute, so a retry after a signal does not lengthen the wait.
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        do
            r = sem_clockwait (&sem, CLOCK_MONOTONIC, &deadline);
        while (r != 0 && errno == EINTR);
    }
    if (r != 0)
        return false;
    count.fetch_sub (1, std::memory_order_acq_rel);
    return true;
}
