/*
 * Passes host states from submitting threads to one worker, which is started on first use and
 * reads them one at a time with the lock released. One mutex guards the queued slot, the stop flag
 * and both callbacks. One condition variable serves both directions: it wakes the worker for new
 * work or a stop, and wakes callers of waitUntilIdle() once busy has been lowered.
 */
#include "core/BackgroundStateReader.h"

BackgroundStateReader::BackgroundStateReader (std::function<void (const juce::MemoryBlock&)> r,
                                              std::function<void()> b, std::function<void()> i)
    : read (std::move (r)), becameBusy (std::move (b)), becameIdle (std::move (i))
{
}

BackgroundStateReader::~BackgroundStateReader() { stop(); }

void BackgroundStateReader::submit (juce::MemoryBlock state)
{
    std::unique_lock<std::mutex> held (lock);
    if (stopping)
        return;
    if (! busy.load())
    {
        busy.store (true, std::memory_order_release);
        if (becameBusy)
            becameBusy();
    }
    queued = std::move (state);
    if (! worker.joinable())
    {
        worker = std::thread ([this] { loop(); });
        workerId.store (worker.get_id());
    }
    changed.notify_all();
}

bool BackgroundStateReader::isWorkerThread() const noexcept
{
    return std::this_thread::get_id() == workerId.load();
}

void BackgroundStateReader::waitUntilIdle() const
{
    // The worker is the thread that lowers busy, so waiting for it here would block forever.
    if (isWorkerThread())
        return;
    std::unique_lock<std::mutex> held (lock);
    changed.wait (held, [this] { return ! busy.load(); });
}

void BackgroundStateReader::stop()
{
    {
        std::unique_lock<std::mutex> held (lock);
        stopping = true;
        queued.reset();
        changed.notify_all();
    }
    if (worker.joinable() && ! isWorkerThread())
        worker.join();
}

void BackgroundStateReader::loop()
{
    std::unique_lock<std::mutex> held (lock);
    for (;;)
    {
        changed.wait (held, [this] { return stopping || queued.has_value(); });
        if (queued.has_value() && ! stopping)
        {
            const auto state = std::move (*queued);
            queued.reset();
            reading = true;
            held.unlock();
            read (state);
            held.lock();
            reading = false;
        }
        // A state submitted during read() keeps busy set and is taken on the next round, with no
        // idle callback in between. After stop() the slot is empty, so waiting threads are still
        // released before the loop ends.
        if (! queued.has_value() && busy.load())
        {
            if (becameIdle)
                becameIdle();
            busy.store (false, std::memory_order_release);
            changed.notify_all();
        }
        if (stopping)
            return;
    }
}
