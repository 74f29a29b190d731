/*
 * Turns an engine event into a raw MIDI note message. makeMidiOutCopy decides and computes without
 * a buffer, and addMidiOutCopy appends its bytes only when they are valid.
 */
#include "core/base/InstrumentEvent.h"

#include <algorithm>

KQMidiOutBytes makeMidiOutCopy (const KQInstrumentEvent& event, bool perStringChannels,
                                std::span<const int> stringChannels) noexcept
{
    if (! event.stringNote && ! event.harmonicNote)
        return {};

    const bool on = event.type == KQEventType::noteOn;
    if (! on && event.type != KQEventType::noteOff && event.type != KQEventType::groupedRelease)
        return {};

    // A data byte never carries the top bit: anything outside 0..127 is sent at full velocity.
    const int wanted = event.outVelocity >= 0 ? event.outVelocity : event.velocity;
    // With both velocities unset, -1 also ends up as 127.
    const auto velocity = (std::uint8_t) (wanted >= 0 && wanted <= 127 ? wanted : 127);

    int channel = 0;
    // The sign is tested before the cast, which would turn -1 into a huge index. The clamp keeps
    // the channel inside the status byte's low four bits.
    if (perStringChannels && event.voiceString >= 0 && (size_t) event.voiceString < stringChannels.size())
        channel = std::clamp (stringChannels[(size_t) event.voiceString], 0, 15);

    KQMidiOutBytes bytes;
    bytes.valid = true;
    // On channel 2 a note on gives 0x92; a note off or grouped release gives 0x82.
    bytes.status = (std::uint8_t) ((on ? 0x90 : 0x80) | channel);
    // The mask wraps instead of limiting: note 126 with offset 4 is sent as 2.
    bytes.data1 = (std::uint8_t) ((event.note + event.pitchOffset) & 0x7f);
    bytes.data2 = velocity;
    return bytes;
}

bool addMidiOutCopy (const KQInstrumentEvent& event, bool perStringChannels, std::span<const int> stringChannels,
                     juce::MidiBuffer& out, int samplePosition)
{
    const auto bytes = makeMidiOutCopy (event, perStringChannels, stringChannels);
    if (! bytes.valid)
        return false;

    const std::uint8_t raw[3] { bytes.status, bytes.data1, bytes.data2 };
    return out.addEvent (raw, 3, samplePosition);
}
