#pragma once

// The processor's keyboard state: JUCE's record of pressed keys for the on-screen keyboard, plus a colour
// class for every key from 24 to 107 that tells the keyboard which keys are key switches, FX keys, playable
// or harmonic notes, or capo-force positions in the current playing state.
//
// The colours are written on the thread that changes the mode or the range width (the parameter dispatcher
// or the editor's timer) and read by the editor; they are atomics, as is the dirty flag the editor clears.
//
// JUCE's base keeps its pressed keys under a lock, so the audio thread never calls into it: keys played on
// screen reach the audio thread through a lock-free queue (this state listens to itself), and the notes the
// host plays come back to the pressed keys through another, which the message thread applies.

#include "platform/BoundedFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class KQMidiKeyboardState : public juce::MidiKeyboardState, private juce::MidiKeyboardState::Listener
{
public:
    static constexpr int kQueuedKeyEvents = 256;
    static constexpr int kQueuedHostNotes = 1024;

    /** Colouring modes. */
    enum Mode
    {
        modeNormal = 0,
        modeAlternative = 1,
        modeHarmonics = 2,
        modeCapoForce = 3
    };

    static constexpr int kFirstKey = 24;
    static constexpr int kLastKey = 107;
    static constexpr int kNumKeys = kLastKey - kFirstKey + 1;

    /** Colours every key for mode 0. Message thread. */
    KQMidiKeyboardState();
    ~KQMidiKeyboardState() override;

    /** Adds the keys played on screen since the last call to `buffer` at sample 0, while the buffer holds
        fewer than `capacityBytes` bytes (the rest wait for the next block). Audio thread; no allocation,
        no lock. */
    void takeScreenKeys (juce::MidiBuffer& buffer, int capacityBytes) noexcept;

    /** Notes a host message for the pressed keys (note on, note off, all notes off); the message thread
        applies it in applyHostNotes. A full queue drops it and counts it. Audio thread; no allocation,
        no lock. */
    void noteHostMessage (const std::uint8_t* data, int numBytes) noexcept;

    /** Brings the pressed keys up to date with the host's notes. Message thread (the controller's timer). */
    void applyHostNotes();

    /** Host notes and screen keys dropped because their queue was full. Any thread. */
    std::uint32_t getDroppedEvents() const noexcept { return dropped.load (std::memory_order_relaxed); }

    /** The stored class of a key: 0 key switch, 1 playable or harmonic note, 2 capo-force position, 3 FX key,
        5 none (also for keys outside 24..107). Any thread; no allocation. */
    int keyColour (int key) const noexcept;

    /** The class a key has in the current mode, worked out from the zone table. Any thread. */
    int colourClassOf (int key) const noexcept;

    /** Recomputes every key's class. Thread that changes the mode. */
    void updateKeyColours() noexcept;

    /** Changes the mode (or refreshes when a zone is selected): the colours are recomputed and marked dirty. */
    void setMode (int mode) noexcept;

    /** The mode the playing state asks for: 3 while the capo force is armed, else 2 in the harmonic play mode
        (63), else 0. Message thread (the controller's update codes 16 and 19). */
    void syncMode (bool capoForceArmed, int playMode) noexcept;

    /** Width of the capo-force range (18 with the capo logic switch on, else 0); recolours in mode 3. */
    void setRangeWidth (int width) noexcept;

    /** The key lies in the capo-force range: from the first key of that zone (40) to it + the range width. */
    bool inCapoRange (int key) const noexcept;

    /** The key-switch id of a key in the current mode; empty when it has none. Any thread. */
    const juce::String& keySwitchId (int key) const noexcept;

    /** The entry of the harmonic zone list tested first in mode 2; a nonzero value also forces the next mode
        change to recolour. */
    void setSelectedZone (int zone) noexcept { selectedZone.store (zone); }

    int getMode() const noexcept { return mode.load(); }
    int getRangeWidth() const noexcept { return rangeWidth.load(); }

    /** True when the colours changed since the last call; clears the flag. Editor (message thread). */
    bool takeDirty() noexcept { return dirty.exchange (false); }
    bool isDirty() const noexcept { return dirty.load(); }

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void queueScreenKey (std::uint32_t packed) noexcept;

    KQBoundedFifo<std::uint32_t> screenKeys { (size_t) kQueuedKeyEvents };
    KQBoundedFifo<std::uint32_t> hostNotes { (size_t) kQueuedHostNotes };
    std::atomic<std::uint32_t> dropped { 0 };
    bool applyingHostNotes = false;   // message thread

    std::atomic<int> mode { modeNormal };
    std::atomic<int> rangeWidth { 0 };
    std::atomic<int> selectedZone { 0 };
    std::atomic<bool> dirty { true };
    std::array<std::atomic<int>, kNumKeys> colours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQMidiKeyboardState)
};
