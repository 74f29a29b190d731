#pragma once

// One worker thread that reads host states handed over by a host's call, so that the call only copies the
// bytes. States are read in the order they came; a state that comes while another waits replaces it (the
// last one wins, and nobody waits for one that would be overwritten at once).

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class BackgroundStateReader
{
public:
    /** `read` runs on the worker for each state taken; `becameBusy` on the submitting thread when the reader
        goes from idle to busy, `becameIdle` on the worker when it goes back, both under the reader's lock. */
    BackgroundStateReader (std::function<void (const juce::MemoryBlock&)> read, std::function<void()> becameBusy,
                           std::function<void()> becameIdle);
    /** Calls stop(). */
    ~BackgroundStateReader();

    /** Queues `state`, replacing a queued one that has not started; starts the worker on the first call. */
    void submit (juce::MemoryBlock state);

    /** A state queued or being read. Any thread; lock-free (the audio thread asks). */
    bool isBusy() const noexcept { return busy.load (std::memory_order_acquire); }

    /** Returns once nothing is queued or being read; at once on the worker itself. */
    void waitUntilIdle() const;

    /** True on the worker thread. */
    bool isWorkerThread() const noexcept;

    /** Drops a queued state, waits for the one being read and ends the worker. Idempotent. */
    void stop();

private:
    void loop();

    std::function<void (const juce::MemoryBlock&)> read;
    std::function<void()> becameBusy, becameIdle;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::optional<juce::MemoryBlock> queued;
    bool reading = false, stopping = false;
    std::atomic<bool> busy { false };
    std::thread worker;
    std::atomic<std::thread::id> workerId {};   // set under the lock before the worker can take it
};
