#pragma once

// The plug-in controller carries work between the host's audio thread and the message thread of one
// instance: editor update codes (any thread to the message thread), control events and user-interface MIDI
// (to the audio thread, taken at the end of every block) and note-display events (audio thread to the
// message thread).
//
// Each queue is a lock-free ring of fixed size. A thread that may allocate never loses a post: past a full
// ring its posts wait in an overflow list under a lock that only such threads wait for. A thread that must
// not (the audio thread, marked with RealtimeScope, and every poster of note-display events) only ever
// tries the ring: a post to a full ring is dropped and counted. Posts from the audio thread wake nobody:
// the controller's timer picks them up.

#include "core/base/InstrumentEvent.h"
#include "core/base/ParameterIds.h"
#include "core/base/UiMidiMessage.h"
#include "platform/BoundedFifo.h"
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

class KQEditorUpdateSink;

/** A first-in-first-out queue of copies: a lock-free ring, and behind it an overflow list that only threads
    that may allocate fill. The order of one poster's elements is kept. */
template <typename T>
class KQPostFifo
{
public:
    /** Message thread; allocates. */
    explicit KQPostFifo (int ringCapacity) : ring ((size_t) std::max (2, ringCapacity)) {}

    /** Appends a copy, into the overflow list when the ring is full (or the list holds older elements).
        A thread that may allocate; waits for other such posters. */
    void push (const T& item)
    {
        const KQSpinLock::ScopedLock l (overflowLock);
        moveOverflowToRingLocked();
        if (overflowCount.load (std::memory_order_relaxed) == 0 && ring.tryPush (item))
            return;
        overflow.push_back (item);
        overflowCount.fetch_add (1, std::memory_order_release);
    }

    /** Appends a copy to the ring; false (nothing stored) when it is full. Any thread; no allocation, no lock. */
    bool tryPush (const T& item) noexcept { return ring.tryPush (item); }

    /** Takes the front element; false when there is none. Takes from the overflow list only when its lock is
        free at once, else that waits for the next call. Any thread; no allocation, never waits. */
    bool pop (T& out) noexcept
    {
        if (ring.pop (out))
            return true;
        if (overflowCount.load (std::memory_order_acquire) == 0 || ! overflowLock.tryEnter())
            return false;

        // A poster may have moved elements into the ring before this took the lock: they come first.
        bool taken = ring.pop (out);
        if (! taken && overflowRead < overflow.size())
        {
            out = overflow[overflowRead++];
            overflowCount.fetch_sub (1, std::memory_order_release);
            taken = true;
            if (overflowRead == overflow.size())
            {
                overflow.clear();   // keeps its storage: nothing is freed here
                overflowRead = 0;
            }
        }
        overflowLock.exit();
        return taken;
    }

    /** Drops every element. A thread that may allocate; not while another thread pops. */
    void clear()
    {
        T item {};
        while (ring.pop (item))
        {
        }
        const KQSpinLock::ScopedLock l (overflowLock);
        overflow.clear();
        overflowRead = 0;
        overflowCount.store (0);
    }

    /** Elements waiting. Any thread; a snapshot. */
    size_t size() const noexcept { return ring.size() + overflowCount.load (std::memory_order_acquire); }

    /** The ring's fixed room. */
    size_t capacity() const noexcept { return ring.capacity(); }

private:
    void moveOverflowToRingLocked() noexcept
    {
        while (overflowRead < overflow.size() && ring.tryPush (overflow[overflowRead]))
        {
            ++overflowRead;
            overflowCount.fetch_sub (1, std::memory_order_release);
        }
        if (overflowRead == overflow.size())
        {
            overflow.clear();
            overflowRead = 0;
        }
    }

    KQBoundedFifo<T> ring;
    KQSpinLock overflowLock;
    std::vector<T> overflow;
    size_t overflowRead = 0;
    std::atomic<size_t> overflowCount { 0 };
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

    /** Empty queues. The derived controller starts the 100 ms timer (kTimerPeriodMs) at the end of its own
        constructor, so no tick reaches a half-built object. `processor` is not owned and may be null.
        Message thread; allocates the queues' reserved storage. */
    explicit KQPluginController (juce::AudioProcessor* processor);

    /** Stops the timer and drops whatever is still queued. Message thread. */
    ~KQPluginController() override;

    //==============================================================================
    /** Queues an editor update code while an editor is attached, else drops it. Off realtime threads it
        triggers the delivery; a realtime post waits for the timer. Any thread; allocates only off realtime
        threads when the queue is full. */
    void postUpdate (EditorUpdateCode code);

    /** Queues a control event for the end of the next audio block. Any thread; allocates only off
        realtime threads when the queue is full. */
    void postControlMessage (const KQInstrumentEvent& event);

    /** Queues a user-interface MIDI message for the end of the next audio block. Any thread; allocates
        only off realtime threads when the queue is full. */
    void postUiMidiMessage (const UiMidiMessage& message);

    /** Queues a note-display event for the timer's delivery (off realtime threads the delivery is also
        triggered). Audio thread (the control module) or an offline render; never allocates, never locks:
        a post to a full queue is dropped and counted. */
    void postNoteDisplayEvent (const KQInstrumentEvent& event);

    //==============================================================================
    /** The editor that update codes reach, or null when none is open. The processor attaches its editor
        when it creates one and detaches it when the editor goes. Message thread. */
    void attachEditor (KQEditorUpdateSink* editor) noexcept { editorTarget.store (editor, std::memory_order_release); }
    /** Any thread. */
    bool hasEditor() const noexcept { return editorTarget.load (std::memory_order_acquire) != nullptr; }
    KQEditorUpdateSink* getEditor() const noexcept { return editorTarget.load (std::memory_order_acquire); }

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

    /** The timer: timerWork, then the delivery of whatever the audio thread posted since (its posts wake
        nobody). Message thread. */
    void timerCallback() final;
    void handleAsyncUpdate() override {}

protected:
    template <typename T>
    static bool post (KQPostFifo<T>& queue, const T& item, bool mayGrow, std::atomic<std::uint32_t>& drops)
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

    KQPostFifo<int> updateCodes { kReservedUpdateCodes };
    KQPostFifo<KQInstrumentEvent> controlEvents { kReservedControlEvents };
    KQPostFifo<UiMidiMessage> uiMidiMessages { kReservedUiMidiMessages };
    KQPostFifo<KQInstrumentEvent> displayEvents { kReservedDisplayEvents };

    /** The notes lit on the instrument view, in insertion order. Message thread only. */
    std::vector<KQInstrumentEvent> activeNotes;

private:
    std::atomic<KQEditorUpdateSink*> editorTarget { nullptr };
    std::atomic<std::uint32_t> droppedUpdateCodes { 0 }, droppedControlEvents { 0 }, droppedUiMidi { 0 },
        droppedDisplayEvents { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPluginController)
};
