#pragma once

#include <atomic>
#include <thread>
#include <vector>

/** A small list that the message thread changes and any thread reads.

    Readers (host automation, the audio thread) walk an immutable snapshot without taking a lock or
    allocating; they only announce themselves in a counter. A change builds a new snapshot, swaps it in and
    then waits until no reader is inside, so that once `remove` returns no thread can still be touching the
    removed item. Changes are rare (editors opening and closing) and reader sections are a handful of
    stores, so the wait is short.

    Only the message thread may change the list or call `copy`; a reader callback must never change it. */
template <typename Item>
class KQAutomationControlList
{
public:
    KQAutomationControlList() = default;
    ~KQAutomationControlList() { delete snapshot.load(); }

    /** Appends an item. Message thread; allocates; waits for readers. */
    void append (const Item& item)
    {
        auto* next = new std::vector<Item> (current());
        next->push_back (item);
        publish (next);
    }

    /** Removes the first item for which `matches` is true; false when there is none. Message thread;
        allocates; waits for readers. */
    template <typename Predicate>
    bool removeFirst (Predicate&& matches)
    {
        const auto& items = current();
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (matches (items[i]))
            {
                auto* next = new std::vector<Item> (items);
                next->erase (next->begin() + (std::ptrdiff_t) i);
                publish (next);
                return true;
            }
        }
        return false;
    }

    /** Empties the list. Message thread; waits for readers. */
    void clear() { publish (nullptr); }

    /** Calls `fn` for every item, in order. Any thread; no allocation, no lock. `fn` must not change the list. */
    template <typename Fn>
    void forEach (Fn&& fn) const noexcept
    {
        readers.fetch_add (1, std::memory_order_seq_cst);
        if (const auto* items = snapshot.load (std::memory_order_seq_cst))
            for (const auto& item : *items)
                fn (item);
        readers.fetch_sub (1, std::memory_order_release);
    }

    /** A copy of the items, for walks that call out and may change the list. Message thread; allocates. */
    std::vector<Item> copy() const { return current(); }

    /** Message thread. */
    template <typename Predicate>
    bool containsMatch (Predicate&& matches) const
    {
        for (const auto& item : current())
            if (matches (item))
                return true;
        return false;
    }

    /** Message thread. */
    size_t size() const noexcept { return current().size(); }

    KQAutomationControlList (const KQAutomationControlList&) = delete;
    KQAutomationControlList& operator= (const KQAutomationControlList&) = delete;

private:
    const std::vector<Item>& current() const noexcept
    {
        static const std::vector<Item> empty;
        const auto* items = snapshot.load (std::memory_order_acquire);
        return items != nullptr ? *items : empty;
    }

    void publish (std::vector<Item>* next)
    {
        auto* old = snapshot.exchange (next, std::memory_order_seq_cst);
        while (readers.load (std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
        delete old;
    }

    std::atomic<std::vector<Item>*> snapshot { nullptr };
    mutable std::atomic<int> readers { 0 };
};
