#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** What a player does while the instrument cannot sound (its samples are loading, a state is being read): the
    keys still held, in the order they went down, and the latest controller values and pitch bend of every
    channel, so that the instrument starts where the player is once it can. A key pressed and let go meanwhile
    is forgotten, and so is a note-off for a key that went down before (the load silenced every voice).

    Audio thread only; no allocation, no lock. */
class HeldWhileSilent
{
public:
    static constexpr int kMaxHeldNotes = 64;

    HeldWhileSilent() noexcept { clear(); }

    /** Takes the notes, controllers (0 to 119) and pitch bends of `midi`; everything else is dropped. A key
        beyond kMaxHeldNotes held at once is dropped and counted. */
    void take (const juce::MidiBuffer& midi) noexcept;

    bool isEmpty() const noexcept { return numNotes == 0 && ! anyController; }

    /** Adds to `out` at position 0 the controllers and bends (by channel), then the held notes in the order they
        went down, as long as they fit in `maxBytes` of its storage; then forgets everything. Returns the number
        of messages added. */
    int replayInto (juce::MidiBuffer& out, int maxBytes) noexcept;

    void clear() noexcept;

    /** Keys that found the table full, since construction. Any thread. */
    int getDroppedNotes() const noexcept { return droppedNotes.load (std::memory_order_relaxed); }

private:
    struct Note
    {
        std::uint8_t channel = 0, key = 0, velocity = 0;
    };

    static constexpr int kChannels = 16, kControllers = 120;

    void release (int channel, int key) noexcept;

    std::array<Note, kMaxHeldNotes> notes {};
    int numNotes = 0;
    std::array<std::int8_t, kChannels * kControllers> controllers {};   // -1: not moved
    std::array<std::int16_t, kChannels> bends {};                        // -1: not moved
    bool anyController = false;
    std::atomic<int> droppedNotes { 0 };
};
