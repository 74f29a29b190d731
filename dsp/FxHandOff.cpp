/*
 * Runs heavy effect work away from the audio thread and frees the objects that thread gives back.
 * A request sets the job's dirty flag and then wakes the worker, whose loop takes the lock, runs
 * the marked jobs and empties the retire queue. A caller can drive the same passes on its own
 * thread through runPendingWork. Jobs register on construction and unregister on destruction, so
 * the worker has to outlive them.
 */
#include "dsp/FxHandOff.h"

#include <algorithm>
#include <chrono>

KQFxJob::KQFxJob (KQFxWorker& w, std::function<void()> f) : worker (w), work (std::move (f))
{
    worker.add (this);
}

KQFxJob::~KQFxJob()
{
    detach();
}

void KQFxJob::detach()
{
    if (attached)
    {
        worker.remove (this);
        attached = false;
    }
}

void KQFxJob::requestRun() noexcept
{
    dirty.store (true, std::memory_order_release);
    worker.wake();
}

//==============================================================================
KQFxWorker::KQFxWorker (Mode mode)
{
    jobs.reserve (16);

    if (mode == threaded)
        thread = std::thread ([this] { threadLoop(); });
}

KQFxWorker::~KQFxWorker()
{
    exiting.store (true);

    if (thread.joinable())
    {
        signal.release();
        thread.join();
    }

    // The thread has been joined, so this is the queue's only consumer.
    freeRetired();
}

void KQFxWorker::wake() noexcept
{
    // Only the first request since the loop last cleared the flag releases the semaphore, so 100
    // quick requests add one count, not 100.
    if (! signalled.exchange (true, std::memory_order_acq_rel))
        signal.release();
}

void KQFxWorker::add (KQFxJob* job)
{
    const std::lock_guard<std::recursive_mutex> g (lock);
    jobs.push_back (job);
}

void KQFxWorker::remove (KQFxJob* job)
{
    const std::lock_guard<std::recursive_mutex> g (lock);
    jobs.erase (std::remove (jobs.begin(), jobs.end(), job), jobs.end());
}

bool KQFxWorker::retire (KQFxDisposable* object) noexcept
{
    if (object == nullptr)
        return true;

    return retired.push (object);
}

void KQFxWorker::freeRetired()
{
    KQFxDisposable* p = nullptr;

    while (retired.pop (p))
    {
        delete p;
        p = nullptr;
    }
}

bool KQFxWorker::runPass()
{
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto* job = jobs[i];

        // The mark is cleared before the work runs: a request that arrives during the work sets it
        // again and gets another run instead of being lost.
        if (job->dirty.exchange (false, std::memory_order_acq_rel))
            job->work();
    }

    freeRetired();

    return std::any_of (jobs.begin(), jobs.end(), [] (const KQFxJob* j) { return j->isPending(); });
}

void KQFxWorker::runPendingWork()
{
    const std::lock_guard<std::recursive_mutex> g (lock);

    // A job that could not hand its result over (a full queue) stays pending; a few passes give
    // the audio thread time to make room.
    for (int pass = 0; pass < 50 && runPass(); ++pass)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void KQFxWorker::threadLoop()
{
    juce::Thread::setCurrentThreadName ("Fx Worker");
    bool again = false;

    while (! exiting.load())
    {
        // Wakes at least every 50 ms to free what the audio thread retired; a retry waits briefly.
        (void) signal.try_acquire_for (std::chrono::milliseconds (again ? 2 : 50));
        signalled.store (false, std::memory_order_release);

        if (exiting.load())
            break;

        const std::lock_guard<std::recursive_mutex> g (lock);
        again = runPass();
    }
}
