#pragma once

// How long the loaded sample regions stay: a holder of region pointers outside the engine (the sample
// editor's rows) reads them only inside `enter`/`leave` and only while the generation it was built on is the
// current one; whoever is about to free regions calls `retire` first, which moves the generation on and waits
// until no reader is inside. So a reader either sees the new generation and drops its pointers, or finishes
// before anything is freed.

#include <atomic>
#include <cstdint>
#include <thread>

class KQLibraryLifetime
{
public:
    std::uint64_t generation() const noexcept { return current.load(); }

    /** True, and counted in until `leave`, while `expected` is the current generation. Message thread; no
        allocation, no lock, never waits. */
    bool enter (std::uint64_t expected) noexcept
    {
        readers.fetch_add (1);
        if (current.load() == expected)
            return true;
        readers.fetch_sub (1);
        return false;
    }

    void leave() noexcept { readers.fetch_sub (1); }

    /** Before regions go: later `enter`s fail, and the readers already inside have left on return. Any
        thread but a reader inside; waits (yielding) for readers, who never wait. */
    void retire() noexcept
    {
        current.fetch_add (1);
        while (readers.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<std::uint64_t> current { 0 };
    std::atomic<int> readers { 0 };
};
