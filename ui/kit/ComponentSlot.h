#pragma once

// Children held by value inside their owner: a panel with dozens of controls is one allocation. The owner
// adds a held child to itself after building it; destroying the child removes it from the owner (JUCE's
// component destructor does so). Slots and arrays are plain members, used on the message thread only.

#include <cstddef>
#include <functional>
#include <new>
#include <utility>

/** At most one child of type T, built late, rebuilt or destroyed early. */
template <class T>
class ComponentSlot
{
public:
    ComponentSlot() noexcept = default;
    ~ComponentSlot() { reset(); }

    /** Destroys the held child first (so two never exist at once), then builds a new one from the arguments.
        If the constructor throws, the slot stays empty and the exception goes on. */
    template <class... Args>
    T* emplace (Args&&... args)
    {
        reset();
        object = ::new (static_cast<void*> (storage)) T (std::forward<Args> (args)...);
        engaged = true;
        return object;
    }

    /** Destroys the held child, if any, through its own (virtual) destructor. */
    void reset() noexcept
    {
        if (engaged)
        {
            engaged = false;
            auto* old = object;
            object = nullptr;
            old->~T();
        }
        object = nullptr;
    }

    T* get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }

private:
    alignas (T) std::byte storage[sizeof (T)];
    bool engaged = false;
    T* object = nullptr;

    ComponentSlot (const ComponentSlot&) = delete;
    ComponentSlot& operator= (const ComponentSlot&) = delete;
};

/** Up to N children of one type side by side, in index order in memory. */
template <class T, int N>
class ComponentArray
{
    static_assert (N > 0);

public:
    ComponentArray() noexcept = default;

    /** Destroys every engaged element, from index 0 upward. */
    ~ComponentArray()
    {
        for (int i = 0; i < N; ++i)
            reset (i);
    }

    /** Builds a new element at index `count` (the array is filled front to back); null when that place is
        outside the array or taken. */
    template <class... Args>
    T* add (Args&&... args)
    {
        return emplaceAt (count, std::forward<Args> (args)...);
    }

    /** Builds a new element at an index that is not engaged; null for an index outside 0 to N - 1 or an
        engaged one (the caller resets it first). If the constructor throws, the place stays empty. */
    template <class... Args>
    T* emplaceAt (int index, Args&&... args)
    {
        if (index < 0 || index >= N || engaged[index])
            return nullptr;
        auto* element = ::new (static_cast<void*> (address (index))) T (std::forward<Args> (args)...);
        engaged[index] = true;
        ++count;
        return element;
    }

    /** Destroys the element at `index` when it is engaged; otherwise does nothing. */
    void reset (int index) noexcept
    {
        if (index < 0 || index >= N || ! engaged[index])
            return;
        engaged[index] = false;
        --count;
        address (index)->~T();
    }

    T* operator[] (int index) const noexcept
    {
        return index >= 0 && index < N && engaged[index] ? address (index) : nullptr;
    }

    /** The index of the engaged element at that address, or -1; bisects by address. */
    int indexOf (const T* element) const noexcept
    {
        int lo = 0, hi = N - 1;
        while (lo <= hi)
        {
            const int mid = (lo + hi) / 2;
            const T* at = address (mid);
            if (at == element)
                return engaged[mid] ? mid : -1;
            if (std::less<const T*>() (element, at))
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        return -1;
    }

    int size() const noexcept { return count; }
    static constexpr int capacity() noexcept { return N; }

private:
    T* address (int index) const noexcept
    {
        return std::launder (reinterpret_cast<T*> (const_cast<std::byte*> (elements + (size_t) index * sizeof (T))));
    }

    alignas (T) std::byte elements[sizeof (T) * N];
    bool engaged[(size_t) N] = {};
    int count = 0;

    ComponentArray (const ComponentArray&) = delete;
    ComponentArray& operator= (const ComponentArray&) = delete;
};
