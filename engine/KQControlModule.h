#pragma once

// The product-neutral part of a control module: the sample clock that time stamps notes, the note-on and
// note-off times of the timed notes, the road by which finished events reach the instrument, and the
// listener through which editor codes, displayed notes and sent events leave the engine.
//
// Everything here runs on the thread that renders the instrument unless a comment says otherwise; nothing
// allocates or locks.

#include "engine/KQControlModuleBase.h"

#include <array>
#include <cstdint>

class KQInstrument;

/** A fixed-capacity list of note bodies, in insertion order. Adding to a full list drops the note: the audio
    thread never grows a container. */
template <int Capacity>
class KQNoteList
{
public:
    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    bool isFull() const noexcept { return count >= Capacity; }
    static constexpr int capacity() noexcept { return Capacity; }

    KQInstrumentEvent& operator[] (int i) noexcept { return items[(size_t) i]; }
    const KQInstrumentEvent& operator[] (int i) const noexcept { return items[(size_t) i]; }
    KQInstrumentEvent& back() noexcept { return items[(size_t) (count - 1)]; }
    const KQInstrumentEvent& back() const noexcept { return items[(size_t) (count - 1)]; }

    KQInstrumentEvent* begin() noexcept { return items.data(); }
    KQInstrumentEvent* end() noexcept { return items.data() + count; }
    const KQInstrumentEvent* begin() const noexcept { return items.data(); }
    const KQInstrumentEvent* end() const noexcept { return items.data() + count; }

    /** False (nothing stored) when the list is full. */
    bool add (const KQInstrumentEvent& e) noexcept
    {
        if (count >= Capacity)
            return false;
        items[(size_t) count++] = e;
        return true;
    }

    /** Removes entry i, keeping the order of the others. */
    void removeAt (int i) noexcept
    {
        if (i < 0 || i >= count)
            return;
        for (int k = i + 1; k < count; ++k)
            items[(size_t) (k - 1)] = items[(size_t) k];
        --count;
    }

    void clear() noexcept { count = 0; }

private:
    std::array<KQInstrumentEvent, (size_t) Capacity> items {};
    int count = 0;
};

class KQControlModule : public KQControlModuleBase
{
public:
    /** Where the module's output goes besides the instrument: the plug-in controller (editor codes, notes
        shown on the on-screen keyboard and instrument view) and tests. Called on the rendering thread; an
        implementation must not block. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** An editor update code for the plug-in controller's postUpdate. */
        virtual void editorUpdate (EditorUpdateCode code) { juce::ignoreUnused (code); }
        /** A note started (type 0) or released (1, 3), or everything released (4, 5), for the note display. */
        virtual void noteDisplayed (const KQInstrumentEvent& event) { juce::ignoreUnused (event); }
        /** An event on its way to the audio module, with the engine sample it plays at. */
        virtual void eventSent (const KQInstrumentEvent& event, std::int64_t sampleTime)
        {
            juce::ignoreUnused (event, sampleTime);
        }
    };

    static constexpr int kFirstTimedNote = 38;
    static constexpr int kLastTimedNote = 77;
    static constexpr int kNumTimedNotes = kLastTimedNote - kFirstTimedNote + 1;

    /** Registers nothing with the instrument; the product module does. Message thread. */
    explicit KQControlModule (KQInstrument& instrument);
    ~KQControlModule() override = default;

    /** The engine rate, as the instrument renders at it. Any thread. */
    double getSampleRate() const noexcept;

    /** Moves the sample clock on; when it would pass the int32 maximum every time stamp is re-based first
        so that differences stay right. Rendering thread. */
    void advanceSampleClock (int numSamples) noexcept override;

    /** Samples since the clock started (or since its last re-base). Rendering thread. */
    int getClock() const noexcept { return clock; }

    /** clock + the instrument's sample in the current slice: "now" for time stamps. Rendering thread. */
    int now() const noexcept;

    /** (int) (ms x 0.001 x engine rate): how the module turns a delay into samples. Any thread. */
    int msToSamples (double ms) const noexcept;

    /** Note-on and note-off times of notes 38 to 77; other notes are not timed. Rendering thread. */
    void stampNoteOn (int note, int time) noexcept;
    void stampNoteOff (int note, int time) noexcept;
    /** False when the note is not timed or was never stamped. */
    bool getNoteOnTime (int note, int& time) const noexcept;
    bool getNoteOffTime (int note, int& time) const noexcept;

    /** Plays a finished event: a ready one is reported to the listener and goes straight to MIDI out and the
        audio module; any other is prepared by translateEvent (which reports it) first. Rendering thread. */
    void deliver (KQInstrumentEvent& event) noexcept;

    /** Tells the listener (the plug-in controller) an editor update code. Rendering thread, or the thread
        that changes a parameter. */
    void notifyEditor (EditorUpdateCode code) noexcept override;

    /** Shows a note on the keyboard and instrument view (through the listener). Rendering thread. */
    virtual void showNote (const KQInstrumentEvent& event) noexcept;

    /** Null for none. Message thread while nothing renders. */
    void setListener (Listener* l) noexcept { listener = l; }
    Listener* getListener() const noexcept { return listener; }

    KQInstrument& getInstrument() noexcept { return instrument; }

protected:
    /** Reports an event that the instrument is about to play (the translated input or a prepared event). */
    void reportEvent (const KQInstrumentEvent& event) noexcept;

    KQInstrument& instrument;

private:
    struct Stamp
    {
        int time = 0;
        bool valid = false;
    };

    std::array<Stamp, kNumTimedNotes> noteOnTimes {};
    std::array<Stamp, kNumTimedNotes> noteOffTimes {};
    int clock = 0;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQControlModule)
};
