#pragma once

#include <atomic>
#include <semaphore.h>

/** A counting semaphore with an initial count and a maximum; releases beyond the maximum are refused, as a
    system semaphore refuses them. The disk thread waits on one; the audio thread releases it.
    release: any thread, lock-free, never allocates. wait: worker threads only. */
class KQSemaphore
{
public:
    KQSemaphore (int initialCount, int maximumCount);
    ~KQSemaphore();

    /** Adds up to n to the count without passing the maximum; returns false when nothing could be added. */
    bool release (int n = 1) noexcept;

    /** Waits until the count is positive, then takes one. A negative timeout waits without limit.
        Returns false on time-out. */
    bool wait (int timeoutMs = -1) noexcept;

    int getCount() const noexcept { return count.load (std::memory_order_acquire); }
    int getMaximum() const noexcept { return maximum; }

    KQSemaphore (const KQSemaphore&) = delete;
    KQSemaphore& operator= (const KQSemaphore&) = delete;

private:
    sem_t sem;
    std::atomic<int> count;
    const int maximum;
};
