#pragma once

// The instrument's input-message record as the user interface builds it for the plug-in controller's queue.
// The record itself belongs to the engine (engine/KQInstrumentInput.h), which is where host MIDI, the riff
// player and the queue all meet it.

#include "engine/KQInstrumentInput.h"

#include <cstdint>

/** Where a user-interface note message comes from; only the sample position differs. */
enum class UiMidiSource
{
    /** Articulation buttons and the riff maps' note previews: position -1. */
    panelButton,
    /** The riff editor's piano keys: position 0. */
    pianoKey
};

/** A note on (velocity above 0) or note off as the user interface queues it: three bytes, the status nibble
    without channel bits, the second flag 0, both reserved fields -1, source 0; the channel and the first flag
    stay at their defaults. Any thread; no allocation. */
inline UiMidiMessage makeUiNoteMessage (bool noteOn, int note, int velocity, UiMidiSource from) noexcept
{
    UiMidiMessage m;
    m.byteCount = 3;
    m.status = noteOn ? 0x90 : 0x80;
    m.data1 = (std::uint8_t) (note & 0x7f);
    m.data2 = (std::uint8_t) (velocity & 0x7f);
    m.samplePosition = from == UiMidiSource::pianoKey ? 0 : -1;
    m.followUp = 0;
    m.reserved1 = -1;
    m.reserved2 = -1;
    m.source = 0;
    return m;
}
