#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

/** The cross-thread queues' lock: a 32-bit word, 0 free and 1 held. A holder only copies one element in or out,
    so waiting first spins a little, then yields between tries. Any thread; never allocates. */
class KQSpinLock
{
public:
    static constexpr int kTightTries = 20;

    void enter() noexcept
    {
        if (tryEnter())
            return;
        for (int i = 0; i < kTightTries; ++i)
            if (tryEnter())
                return;
        while (! tryEnter())
            std::this_thread::yield();
    }

    bool tryEnter() noexcept
    {
        std::uint32_t expected = 0;
        return word.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void exit() noexcept { word.exchange (0, std::memory_order_release); }

    bool isHeld() const noexcept { return word.load (std::memory_order_relaxed) != 0; }

    class ScopedLock
    {
    public:
        explicit ScopedLock (KQSpinLock& l) noexcept : lock (l) { lock.enter(); }
        ~ScopedLock() { lock.exit(); }
        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        KQSpinLock& lock;
    };

private:
    std::atomic<std::uint32_t> word { 0 };
};
