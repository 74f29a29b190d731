#pragma once

// Fixed-slot pools for riff elements. Editing, undo, loading, the MIDI import and the generator make and drop
// elements in large numbers on the message thread and the MIDI generator thread, so elements are not taken
// from the heap one by one: a pool hands out slots of 64-slot blocks and reuses freed slots first (a block
// with a freed slot goes to the front of the queue that serves allocations). A free finds its block through
// an index of block addresses, so dropping the elements of a large import costs O(log blocks) each. Every
// operation holds the pool's spin lock for its whole, short duration; nothing else is locked while it is held.

#include "platform/SpinLock.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <utility>

template <typename T>
class ElementPool
{
public:
    static constexpr int kSlotsPerBlock = 64;

    ElementPool() { open.push_back (newBlock()); }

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
            // When the heap refuses the next block or a list node, the pool stays as it was.
            Block* next = nullptr;
            try
            {
                if (open.size() == 1)
                {
                    next = newBlock();
                    open.push_back (next);
                }
                b->fullAt = full.insert (full.end(), b);
            }
            catch (...)
            {
                if (next != nullptr)
                {
                    if (open.back() == next)
                        open.pop_back();
                    index.erase (reinterpret_cast<std::uintptr_t> (next->storage));
                    delete next;
                }
                b->mark (slot, false);
                throw;
            }
            b->inFull = true;
            open.pop_front();
        }
        return b->slotAddress (slot);
    }

    /** Gives the slot of `element` back, destroying the element in place. A slot that is not in use (a double
        free) is left alone, and an address outside the pool is ignored. Any thread; the pool's lock. */
    void free (T* element) noexcept
    {
        const KQSpinLock::ScopedLock sl (lock);
        auto* b = blockOf (element);
        if (b == nullptr)
            return;
        release (b, b->slotOf (element));
        reopen (b);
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
        if (const auto* b = blockOf (element))
            return { b->serial, b->slotOf (element) };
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
        bool inFull = false;
        typename std::list<Block*>::iterator fullAt {};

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
        auto* b = blockOf (storage);
        if (b == nullptr)
            return;
        b->mark (b->slotOf (storage), false);
        reopen (b);
    }

    /** A block registered in the address index; the heap's refusal leaves the pool as it was. */
    Block* newBlock()
    {
        auto made = std::make_unique<Block> (blocksMade);
        index.emplace (reinterpret_cast<std::uintptr_t> (made->storage), made.get());
        ++blocksMade;
        return made.release();
    }

    /** The block whose slots hold `address`, or null. */
    Block* blockOf (const void* address) const noexcept
    {
        auto it = index.upper_bound (reinterpret_cast<std::uintptr_t> (address));
        if (it == index.begin())
            return nullptr;
        --it;
        return it->second->slotOf (address) >= 0 ? it->second : nullptr;
    }

    /** A full block that has a free slot again goes to the front of the open queue. */
    void reopen (Block* b) noexcept
    {
        if (! b->inFull || b->isFull())
            return;
        full.erase (b->fullAt);
        b->inFull = false;
        open.push_front (b);
    }

    std::list<Block*> full;
    std::deque<Block*> open;
    std::map<std::uintptr_t, Block*> index;   // by the address of each block's storage
    int blocksMade = 0;
    mutable KQSpinLock lock;

    JUCE_DECLARE_NON_COPYABLE (ElementPool)
};
