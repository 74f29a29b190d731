#pragma once

// Fixed-slot pools for riff elements. Editing, undo, loading, the MIDI import and the generator make and drop
// elements in large numbers on the message thread and the MIDI generator thread, so elements are not taken
// from the heap one by one: a pool hands out slots of 64-slot blocks and reuses freed slots first (a block
// with a freed slot goes to the front of the queue that serves allocations). Every operation holds the
// pool's spin lock for its whole, short duration; nothing else is locked while it is held.

#include "platform/SpinLock.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <new>
#include <utility>

template <typename T>
class ElementPool
{
public:
    static constexpr int kSlotsPerBlock = 64;

    ElementPool() { open.push_back (new Block (blocksMade++)); }

    /** Destroys every element still in use exactly once and frees the blocks. No shared pointer of the
        pool's elements may outlive it. */
    ~ElementPool()
    {
        for (auto* b : full)
            destroyBlock (b);
        for (auto* b : open)
            destroyBlock (b);
    }

    /** Storage for one T; the caller constructs the element in it. Any thread; the pool's lock; takes a new
        block from the heap only when the last open block fills. */
    void* allocate()
    {
        const KQSpinLock::ScopedLock sl (lock);
        auto* b = open.front();
        int slot = 0;
        for (int byte = 0; byte < 8; ++byte)
        {
            if (b->map[byte] == 0xFF)
                continue;
            int bit = 0;
            while ((b->map[byte] & (0x80u >> bit)) != 0)
                ++bit;
            slot = byte * 8 + bit;
            break;
        }
        b->mark (slot, true);

        if (b->isFull())
        {
            full.push_back (b);
            open.pop_front();
            if (open.empty())
                open.push_back (new Block (blocksMade++));
        }
        return b->slotAddress (slot);
    }

    /** Gives the slot of `element` back, destroying the element in place. A slot that is not in use (a double
        free) is left alone, and an address outside the pool is ignored. Any thread; the pool's lock. */
    void free (T* element) noexcept
    {
        const KQSpinLock::ScopedLock sl (lock);
        for (auto it = full.begin(); it != full.end(); ++it)
        {
            const int slot = (*it)->slotOf (element);
            if (slot < 0)
                continue;
            auto* b = *it;
            release (b, slot);
            full.erase (it);
            open.push_front (b);
            return;
        }
        for (auto* b : open)
        {
            const int slot = b->slotOf (element);
            if (slot >= 0)
            {
                release (b, slot);
                return;
            }
        }
    }

    /** A new element built from `args`, owned by a shared pointer whose deleter gives it back to this pool.
        Any thread; allocates the shared pointer's control block. */
    template <typename... Args>
    std::shared_ptr<T> make (Args&&... args)
    {
        void* storage = allocate();
        T* element = nullptr;
        try
        {
            element = new (storage) T (std::forward<Args> (args)...);
            return std::shared_ptr<T> (element, Deleter { this });
        }
        catch (...)
        {
            // The control block could not be made: the deleter already ran when the element existed.
            if (element == nullptr)
                unmark (storage);
            throw;
        }
    }

    //==============================================================================
    // For tests and benchmarks. Any thread; the pool's lock.

    int getBlockCount() const noexcept { const KQSpinLock::ScopedLock sl (lock); return (int) (full.size() + open.size()); }
    int getFullBlockCount() const noexcept { const KQSpinLock::ScopedLock sl (lock); return (int) full.size(); }
    int getUsedSlotCount() const noexcept
    {
        const KQSpinLock::ScopedLock sl (lock);
        int n = 0;
        for (auto* b : full)
            n += b->usedCount();
        for (auto* b : open)
            n += b->usedCount();
        return n;
    }
    /** The block (0 = the first one made) and slot of an element's address, or (-1, -1). */
    std::pair<int, int> locate (const T* element) const noexcept
    {
        const KQSpinLock::ScopedLock sl (lock);
        for (auto* b : full)
            if (const int s = b->slotOf (element); s >= 0)
                return { b->serial, s };
        for (auto* b : open)
            if (const int s = b->slotOf (element); s >= 0)
                return { b->serial, s };
        return { -1, -1 };
    }

private:
    struct Deleter
    {
        ElementPool* pool;
        void operator() (T* element) const noexcept { pool->free (element); }
    };

    struct Block
    {
        explicit Block (int n) : serial (n) {}

        alignas (T) std::byte storage[sizeof (T) * kSlotsPerBlock];
        std::uint8_t map[8] {};
        int serial;

        void* slotAddress (int slot) noexcept { return storage + (std::size_t) slot * sizeof (T); }
        T* element (int slot) noexcept { return std::launder (reinterpret_cast<T*> (slotAddress (slot))); }

        int slotOf (const void* address) const noexcept
        {
            const auto a = reinterpret_cast<std::uintptr_t> (address);
            const auto s = reinterpret_cast<std::uintptr_t> (storage);
            if (a < s)
                return -1;
            const auto index = (a - s) / sizeof (T);
            return index < (std::uintptr_t) kSlotsPerBlock ? (int) index : -1;
        }

        bool isMarked (int slot) const noexcept { return (map[slot / 8] & (0x80u >> (slot % 8))) != 0; }
        void mark (int slot, bool used) noexcept
        {
            const auto bit = (std::uint8_t) (0x80u >> (slot % 8));
            map[slot / 8] = (std::uint8_t) (used ? (map[slot / 8] | bit) : (map[slot / 8] & ~bit));
        }
        bool isFull() const noexcept
        {
            for (auto m : map)
                if (m != 0xFF)
                    return false;
            return true;
        }
        int usedCount() const noexcept
        {
            int n = 0;
            for (int i = 0; i < kSlotsPerBlock; ++i)
                n += isMarked (i) ? 1 : 0;
            return n;
        }
    };

    static void release (Block* b, int slot) noexcept
    {
        if (! b->isMarked (slot))
            return;
        b->mark (slot, false);
        b->element (slot)->~T();
    }

    static void destroyBlock (Block* b) noexcept
    {
        for (int i = 0; i < kSlotsPerBlock; ++i)
            release (b, i);
        delete b;
    }

    /** Takes back a slot whose element was never built. */
    void unmark (void* storage) noexcept
    {
        const KQSpinLock::ScopedLock sl (lock);
        for (auto it = full.begin(); it != full.end(); ++it)
            if (const int s = (*it)->slotOf (storage); s >= 0)
            {
                auto* b = *it;
                b->mark (s, false);
                full.erase (it);
                open.push_front (b);
                return;
            }
        for (auto* b : open)
            if (const int s = b->slotOf (storage); s >= 0)
            {
                b->mark (s, false);
                return;
            }
    }

    std::list<Block*> full;
    std::deque<Block*> open;
    int blocksMade = 0;
    mutable KQSpinLock lock;

    JUCE_DECLARE_NON_COPYABLE (ElementPool)
};
