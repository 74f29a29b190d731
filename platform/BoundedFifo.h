#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

/** A first-in-first-out queue of copies on a fixed ring, without a lock: any number of threads may push and
    pop at once, and no call waits for another thread (a pusher stopped half-way only delays the elements
    behind it). The ring is sized at construction to the next power of two; a push to a full ring fails.

    Construction and destruction: a thread that may allocate. Everything else: any thread; no allocation,
    no lock. */
template <typename T>
class KQBoundedFifo
{
public:
    explicit KQBoundedFifo (size_t minimumCapacity)
    {
        size_t n = 2;
        while (n < minimumCapacity)
            n *= 2;
        cells = std::make_unique<Cell[]> (n);
        mask = n - 1;
        for (size_t i = 0; i < n; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Appends a copy; false (nothing stored) when the ring is full. */
    bool tryPush (const T& item) noexcept
    {
        size_t position = writePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[position & mask];
            const size_t sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::intptr_t) sequence - (std::intptr_t) position;
            if (difference == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.item = item;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    /** Takes the front element; false when there is none ready. */
    bool pop (T& out) noexcept
    {
        size_t position = readPosition.load (std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[position & mask];
            const size_t sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::intptr_t) sequence - (std::intptr_t) (position + 1);
            if (difference == 0)
            {
                if (readPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    out = cell.item;
                    cell.sequence.store (position + mask + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = readPosition.load (std::memory_order_relaxed);
            }
        }
    }

    /** Elements stored; a snapshot that may be out of date as soon as it is read. */
    size_t size() const noexcept
    {
        const size_t written = writePosition.load (std::memory_order_acquire);
        const size_t read = readPosition.load (std::memory_order_acquire);
        return written > read ? written - read : 0;
    }

    size_t capacity() const noexcept { return mask + 1; }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        T item {};
    };

    std::unique_ptr<Cell[]> cells;
    size_t mask = 0;
    alignas (64) std::atomic<size_t> writePosition { 0 };
    alignas (64) std::atomic<size_t> readPosition { 0 };
};
