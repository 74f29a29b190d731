#pragma once

// The instrument's raw input: one MIDI message of a block with its sample position, as host MIDI, the riff
// player and the user interface deliver it. The control module turns it into a KQInstrumentEvent while the
// instrument renders the sample it is due at. The user interface builds it for the plug-in controller's queue.

#include <cstdint>
#include <type_traits>

struct UiMidiMessage
{
    /** Bytes of the MIDI message: 3 for note messages, 2 for two-byte messages. */
    std::int32_t byteCount = 1;
    /** The status byte with the channel bits cleared: 0x80, 0x90, 0xB0, 0xD0, 0xE0. */
    std::uint8_t status = 0;
    /** Status byte AND 0x0F (0 is channel 1). */
    std::uint8_t channel = 0;
    /** Note or controller number, and velocity or value. */
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    /** Sample offset within the block; the instrument moves it back by each rendered slice. */
    std::int32_t samplePosition = 0;
    /** Set in the records that the processor's block merge and the riff player build. */
    std::uint8_t merged = 0;
    std::uint8_t followUp = 0;
    std::int32_t reserved1 = -1;
    std::int32_t reserved2 = -1;
    /** 0 host MIDI and the user interface, 1 riff MIDI. */
    std::uint8_t source = 0;

    /** A three-byte message from its status byte (channel bits included). Any thread. */
    static UiMidiMessage fromBytes (std::uint8_t statusByte, std::uint8_t d1, std::uint8_t d2, int position,
                                    std::uint8_t sourceId = 0) noexcept
    {
        UiMidiMessage m;
        m.byteCount = 3;
        m.status = (std::uint8_t) (statusByte & 0xF0);
        m.channel = (std::uint8_t) (statusByte & 0x0F);
        m.data1 = d1;
        m.data2 = d2;
        m.samplePosition = position;
        m.source = sourceId;
        return m;
    }
};

static_assert (std::is_trivially_copyable_v<UiMidiMessage>);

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
