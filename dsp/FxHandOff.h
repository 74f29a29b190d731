#pragma once

// How the effect rack changes heavy state while audio runs.
//
// 1. Setters (any thread, the audio thread included when a host automates there) only store
//    atomics and ask the rack's worker to run a job; they never allocate, lock or wait.
// 2. The worker thread does the heavy part (tables, filters, delay lines, impulse responses) and
//    hands the result to the audio thread through a KQFxMailbox (latest wins) or a KQFxQueue
//    (ordered). Handed-over objects derive from KQFxDisposable.
// 3. The audio thread picks results up at the start of a block, swaps pointers and gives what it
//    replaced back through the worker's retire queue; the worker frees it. The audio thread never
//    frees, allocates, locks or waits.
// 4. Prepare (while audio does not run) runs the jobs at once and installs their results directly.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

/** Base of everything that crosses between the worker and the audio thread. */
class KQFxDisposable
{
public:
    virtual ~KQFxDisposable() = default;
};

/** Single-producer, single-consumer ring of movable values with fixed capacity. Neither side
    allocates or locks after construction. */
template <typename T, int Capacity>
class KQFxRing
{
public:
    /** Producer; false (and v untouched) when full. */
    bool push (T& v) noexcept
    {
        const int w = writeIndex.load (std::memory_order_relaxed);
        const int next = (w + 1) % Capacity;

        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        slots[(size_t) w] = std::move (v);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer; false when empty. `out` receives the value by move. */
    bool pop (T& out) noexcept
    {
        const int r = readIndex.load (std::memory_order_relaxed);

        if (r == writeIndex.load (std::memory_order_acquire))
            return false;

        out = std::move (slots[(size_t) r]);
        readIndex.store ((r + 1) % Capacity, std::memory_order_release);
        return true;
    }

    /** Either side. */
    int size() const noexcept
    {
        const int w = writeIndex.load (std::memory_order_acquire);
        const int r = readIndex.load (std::memory_order_acquire);
        return w >= r ? w - r : Capacity - (r - w);
    }

    int freeSpace() const noexcept { return Capacity - 1 - size(); }
    bool isEmpty() const noexcept  { return size() == 0; }

private:
    std::array<T, (size_t) Capacity> slots {};
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
};

/** One slot: the producer posts (replacing and freeing a result the consumer has not taken yet),
    the consumer takes. Any number of producers; one consumer. */
template <typename T>
class KQFxMailbox
{
public:
    KQFxMailbox() = default;
    ~KQFxMailbox() { delete slot.exchange (nullptr); }

    /** Producer (worker or prepare); frees an untaken predecessor. */
    void post (std::unique_ptr<T> item) { delete slot.exchange (item.release(), std::memory_order_acq_rel); }

    /** Consumer (audio thread); no allocation. Null when nothing was posted. */
    T* take() noexcept { return slot.exchange (nullptr, std::memory_order_acq_rel); }

    /** Either side. */
    bool hasItem() const noexcept { return slot.load (std::memory_order_acquire) != nullptr; }

    /** Producer, while the consumer does not run: frees a pending item. */
    void clear() { delete slot.exchange (nullptr); }

private:
    std::atomic<T*> slot { nullptr };

    JUCE_DECLARE_NON_COPYABLE (KQFxMailbox)
};

class KQFxWorker;

/** A coalescing unit of heavy work: any number of requests before it runs give one run. The work
    reads the latest settings itself. Registers with the worker for its whole life. */
class KQFxJob
{
public:
    /** Message thread; locks the worker briefly. */
    KQFxJob (KQFxWorker& worker, std::function<void()> work);
    /** Waits for a running pass to finish. */
    ~KQFxJob();

    /** Unregisters now (waiting for a running pass), so that an owner's destructor can tear down
        what the work touches. Message thread; locks. */
    void detach();

    /** Marks the job and wakes the worker. Any thread, the audio thread included; no allocation,
        no lock. */
    void requestRun() noexcept;

    bool isPending() const noexcept { return dirty.load (std::memory_order_acquire); }

    KQFxWorker& getWorker() const noexcept { return worker; }

private:
    friend class KQFxWorker;
    KQFxWorker& worker;
    std::function<void()> work;
    std::atomic<bool> dirty { false };
    bool attached = true;

    JUCE_DECLARE_NON_COPYABLE (KQFxJob)
};

/** The rack's background thread "Fx Worker": runs pending jobs and frees what the audio thread
    retired. Jobs run one at a time, under the worker's lock, also when a caller runs them itself. */
class KQFxWorker
{
public:
    enum Mode { threaded, manual };

    /** A manual worker has no thread: its jobs run only in runPendingWork (tests, offline use). */
    explicit KQFxWorker (Mode mode = threaded);
    ~KQFxWorker();

    /** Wakes the thread. Any thread; no allocation, no lock. */
    void wake() noexcept;

    /** Runs every pending job and frees retired objects on the calling thread, until nothing is
        pending (bounded). Not the audio thread: locks and allocates. */
    void runPendingWork();

    /** Hands an object back for freeing. Audio thread (the only producer); no allocation. False
        when the queue is full: the caller keeps the object and tries again later. */
    bool retire (KQFxDisposable* object) noexcept;

    /** Whether `n` more objects can be retired now. Audio thread. */
    bool canRetire (int n = 1) const noexcept { return retired.freeSpace() >= n; }

    /** The lock that serialises jobs; also taken by prepare code and by readers of worker-owned
        state (message thread). Never taken by the audio thread. */
    std::recursive_mutex& getLock() noexcept { return lock; }

    /** Frees everything retired so far. Caller holds the lock or the audio thread is not running. */
    void freeRetired();

    bool isThreaded() const noexcept { return thread.joinable(); }

private:
    friend class KQFxJob;
    void add (KQFxJob* job);
    void remove (KQFxJob* job);
    /** One pass over the jobs; true when some job is still pending. Caller holds the lock. */
    bool runPass();
    void threadLoop();

    std::recursive_mutex lock;
    std::vector<KQFxJob*> jobs;
    KQFxRing<KQFxDisposable*, 512> retired;
    std::counting_semaphore<1 << 20> signal { 0 };
    std::atomic<bool> signalled { false };
    std::atomic<bool> exiting { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (KQFxWorker)
};

/** Holds a value handed over through a mailbox together with the settings it was built from. */
template <typename T>
struct KQFxPayload : KQFxDisposable
{
    T value;
};
