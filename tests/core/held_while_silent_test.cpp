// The player's keys and controllers while the instrument cannot sound: what is still held comes back once, in
// the order it went down, after the controllers; what was let go, and what did not fit, does not.
#include "core/HeldWhileSilent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::vector<int>> messagesOf (const juce::MidiBuffer& midi)
{
    std::vector<std::vector<int>> out;
    for (const auto m : midi)
    {
        EXPECT_EQ (m.samplePosition, 0);
        out.push_back (std::vector<int> (m.data, m.data + m.numBytes));
    }
    return out;
}
} // namespace

TEST (HeldWhileSilent, GivesTheControllersThenTheKeysStillDownInTheirOrderOnce)
{
    HeldWhileSilent held;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 30), 4);   // the last value counts
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 5);
    midi.addEvent (juce::MidiMessage::noteOn (2, 45, (juce::uint8) 80), 6);
    midi.addEvent (juce::MidiMessage::noteOff (2, 45), 7);               // let go: forgotten
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 8);               // never pressed here: nothing
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 70), 9); // struck again: last, new velocity
    midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 0), 10); // a note-off in disguise
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 11);              // channel modes are not replayed
    held.take (midi);
    ASSERT_FALSE (held.isEmpty());

    juce::MidiBuffer out;
    out.ensureSize (1024);
    EXPECT_EQ (held.replayInto (out, 1024), 5);
    const std::vector<std::vector<int>> expected { { 0xB0, 1, 30 }, { 0xB0, 64, 127 }, { 0xE1, 9000 & 0x7F, 9000 >> 7 },
                                                   { 0x90, 40, 100 }, { 0x90, 50, 70 } };
    EXPECT_EQ (messagesOf (out), expected);

    EXPECT_TRUE (held.isEmpty());
    out.clear();
    EXPECT_EQ (held.replayInto (out, 1024), 0);
}

TEST (HeldWhileSilent, KeysBeyondTheTableAndMessagesBeyondTheRoomAreLeftOut)
{
    HeldWhileSilent held;
    juce::MidiBuffer midi;
    for (int i = 0; i < HeldWhileSilent::kMaxHeldNotes + 3; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i / 100, 20 + i % 100, (juce::uint8) 100), i);
    held.take (midi);
    EXPECT_EQ (held.getDroppedNotes(), 3);

    // Room for ten messages of three bytes and their six-byte headers.
    juce::MidiBuffer out;
    out.ensureSize (1024);
    EXPECT_EQ (held.replayInto (out, 90), 10);
    EXPECT_EQ (messagesOf (out).front(), (std::vector<int> { 0x90, 20, 100 }));
}
