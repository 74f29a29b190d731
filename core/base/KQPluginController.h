#pragma once

// The plug-in controller carries work between the host's audio thread and the message thread of one
// instance: editor update codes (any thread to the message thread), control events and user-interface MIDI
// (to the audio thread, taken at the end of every block) and note-display events (audio thread to the
// message thread). Each queue has a spin lock of its own, and a holder only copies one element in or out.
//
// Queues keep the storage they have grown to. A thread that may allocate grows a full queue; a thread that
// must not (the audio thread, marked with RealtimeScope, and every poster of note-display events) never
// grows one: a post to a full queue is dropped and counted. The storage reserved at construction covers far
// more than a block's worth of posts.

#include "core/base/InstrumentEvent.h"
#include "core/base/UiMidiMessage.h"
#include "platform/SpinLock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace juce
{
class AudioProcessor;
}

class KQEditorUpdateTarget;

/** A first-in-first-out queue of copies under a spin lock, on a ring that keeps its storage. */
template <typename T>
class KQSpinLockedFifo
{
public:
    /** Message thread; allocates. */
    explicit KQSpinLockedFifo (int initialCapacity) : storage ((size_t) std::max (1, initialCapacity)) {}

    /** Appends a copy, growing the ring when it is full (outside the lock, so a waiting consumer only ever
        spins over a copy). A thread that may allocate. */
    void push (const T& item)
    {
        for (;;)
        {
            size_t seen = 0;
            {
                const KQSpinLock::ScopedLock l (lock);
                if (appendLocked (item))
                    return;
                seen = storage.size();
            }

            std::vector<T> bigger (seen * 2);
            {
                const KQSpinLock::ScopedLock l (lock);
                if (appendLocked (item))
                    return;
                if (storage.size() < bigger.size())
                {
                    for (size_t i = 0; i < count; ++i)
                        bigger[i] = storage[(head + i) % storage.size()];
                    head = 0;
                    storage.swap (bigger);
                    appendLocked (item);
                    return;
                }
            }
            // Another poster grew the ring meanwhile and it is full again: try once more.
        }
    }

    /** Appends a copy when there is room; false (nothing stored) when the ring is full.
        Any thread; no allocation. */
    bool tryPush (const T& item) noexcept
    {
        const KQSpinLock::ScopedLock l (lock);
        return appendLocked (item);
    }

    /** Takes the front element; false when the queue is empty. Any thread; no allocation. */
    bool pop (T& out) noexcept
    {
        const KQSpinLock::ScopedLock l (lock);
        if (count == 0)
            return false;
        out = storage[head];
        head = (head + 1) % storage.size();
        --count;
        return true;
    }

    /** Drops every element, keeping the storage. Any thread; no allocation. */
    void clear() noexcept
    {
        const KQSpinLock::ScopedLock l (lock);
        head = 0;
        count = 0;
    }

    /** Any thread; no allocation. */
    size_t size() const noexcept
    {
        const KQSpinLock::ScopedLock l (lock);
        return count;
    }

    size_t capacity() const noexcept
    {
        const KQSpinLock::ScopedLock l (lock);
        return storage.size();
    }

private:
    bool appendLocked (const T& item) noexcept
    {
        if (count == storage.size())
            return false;
        storage[(head + count) % storage.size()] = item;
        ++count;
        return true;
    }

    mutable KQSpinLock lock;
    std::vector<T> storage;
    size_t head = 0, count = 0;
};

class KQPluginController : public juce::Timer, public juce::AsyncUpdater
{
public:
    static constexpr int kReservedUpdateCodes = 1024;
    static constexpr int kReservedControlEvents = 1024;
    static constexpr int kReservedUiMidiMessages = 256;
    static constexpr int kReservedDisplayEvents = 1024;
    static constexpr int kTimerPeriodMs = 100;

    /** Marks the calling thread as one that must not allocate (the audio thread inside processBlock) for the
        scope's life; scopes nest. Posts from such a thread never grow a queue. Any thread; no allocation. */
    class RealtimeScope
    {
    public:
        RealtimeScope() noexcept;
        ~RealtimeScope();
        RealtimeScope (const RealtimeScope&) = delete;
        RealtimeScope& operator= (const RealtimeScope&) = delete;
    };

    /** True inside a RealtimeScope on this thread. Any thread. */
    static bool isRealtimeThread() noexcept;

    /** Empty queues, then starts the 100 ms timer. `processor` is not owned and may be null.
        Message thread; allocates the queues' reserved storage. */
    explicit KQPluginController (juce::AudioProcessor* processor);

    /** Stops the timer and drops whatever is still queued. Message thread. */
    ~KQPluginController() override;

    //==============================================================================
    /** Queues an editor update code while an editor is attached, else drops it; triggers the delivery.
        Any thread; allocates only off realtime threads when the queue is full. */
    void postUpdate (int code);

    /** Queues a control event for the end of the next audio block. Any thread; allocates only off
        realtime threads when the queue is full. */
    void postControlMessage (const KQInstrumentEvent& event);

    /** Queues a user-interface MIDI message for the end of the next audio block. Any thread; allocates
        only off realtime threads when the queue is full. */
    void postUiMidiMessage (const UiMidiMessage& message);

    /** Queues a note-display event and triggers the delivery. Audio thread (the control module); never
        allocates: a post to a full queue is dropped and counted. */
    void postNoteDisplayEvent (const KQInstrumentEvent& event);

    //==============================================================================
    /** The editor that update codes reach, or null when none is open. The processor attaches its editor
        when it creates one and detaches it when the editor goes. Message thread. */
    void attachEditor (KQEditorUpdateTarget* editor) noexcept { editorTarget.store (editor, std::memory_order_release); }
    /** Any thread. */
    bool hasEditor() const noexcept { return editorTarget.load (std::memory_order_acquire) != nullptr; }
    KQEditorUpdateTarget* getEditor() const noexcept { return editorTarget.load (std::memory_order_acquire); }

    juce::AudioProcessor* getProcessor() const noexcept { return processor; }

    //==============================================================================
    /** The block-end drain. Audio thread; the base does nothing. */
    virtual void processBlockEnd() {}

    /** The 100 ms refresh. Message thread; the base does nothing. */
    virtual void timerWork() {}

    /** Posts that found their queue full and were dropped, per queue. Any thread. */
    struct DropCounts
    {
        std::uint32_t updateCodes = 0, controlEvents = 0, uiMidiMessages = 0, displayEvents = 0;
    };
    DropCounts getDropCounts() const noexcept;

    /** Elements waiting, per queue. Any thread (tests and diagnostics). */
    size_t getNumPendingUpdateCodes() const noexcept { return updateCodes.size(); }
    size_t getNumPendingControlEvents() const noexcept { return controlEvents.size(); }
    size_t getNumPendingUiMidiMessages() const noexcept { return uiMidiMessages.size(); }
    size_t getNumPendingDisplayEvents() const noexcept { return displayEvents.size(); }

    void timerCallback() final { timerWork(); }
    void handleAsyncUpdate() override {}

protected:
    template <typename T>
    static bool post (KQSpinLockedFifo<T>& queue, const T& item, bool mayGrow, std::atomic<std::uint32_t>& drops)
    {
        if (mayGrow)
        {
            queue.push (item);
            return true;
        }
        if (queue.tryPush (item))
            return true;
        drops.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    juce::AudioProcessor* const processor;

    KQSpinLockedFifo<int> updateCodes { kReservedUpdateCodes };
    KQSpinLockedFifo<KQInstrumentEvent> controlEvents { kReservedControlEvents };
    KQSpinLockedFifo<UiMidiMessage> uiMidiMessages { kReservedUiMidiMessages };
    KQSpinLockedFifo<KQInstrumentEvent> displayEvents { kReservedDisplayEvents };

    /** The notes lit on the instrument view, in insertion order. Message thread only. */
    std::vector<KQInstrumentEvent> activeNotes;

private:
    std::atomic<KQEditorUpdateTarget*> editorTarget { nullptr };
    std::atomic<std::uint32_t> droppedUpdateCodes { 0 }, droppedControlEvents { 0 }, droppedUiMidi { 0 },
        droppedDisplayEvents { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPluginController)
};
