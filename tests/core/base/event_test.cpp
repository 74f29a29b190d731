/*
 * Checks the values an instrument event holds after construction and reset, the articulations
 * exempt from hold, and the conversion of an event into MIDI bytes. The conversion tests start
 * from baseNote(), change a field or two and compare the result of makeMidiOutCopy. The last test
 * sends the same kind of event through addMidiOutCopy and reads it back from a JUCE buffer.
 */
#include "core/base/InstrumentEvent.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>

namespace
{
// Shared by the construction and reset tests, so both are held to the same list of defaults. The
// checks are non-fatal, so one run reports each field that differs.
void expectResetValues (const KQInstrumentEvent& e)
{
    EXPECT_EQ (e.type, 30);
    EXPECT_EQ (e.articulation, -1);
    EXPECT_EQ (e.note, -1);
    EXPECT_EQ (e.key, -1);
    EXPECT_EQ (e.velocity, -1);
    EXPECT_EQ (e.voiceVelocity, -1);
    EXPECT_EQ (e.outVelocity, -1);
    // The offset is added to the note number, so its neutral value is 0 and not the -1 that marks
    // an unset note.
    EXPECT_EQ (e.pitchOffset, 0);
    EXPECT_EQ (e.string, -1);
    EXPECT_EQ (e.fret, -1);
    EXPECT_EQ (e.voiceString, -1);
    EXPECT_EQ (e.voiceFret, -1);
    EXPECT_FALSE (e.stringNote);
    EXPECT_FALSE (e.harmonicNote);
    EXPECT_FALSE (e.holdA);
    EXPECT_FALSE (e.holdB);
    EXPECT_EQ (e.extraAttack, 0.0f);
    EXPECT_EQ (e.seekMeasure, -1);
    EXPECT_EQ (e.seekBeat, -1);
    EXPECT_EQ (e.slideFrets, 0);
    EXPECT_EQ (e.slideStart[0], -1.0f);
    EXPECT_EQ (e.slideStart[1], -1.0f);
    EXPECT_FALSE (e.ready);
    EXPECT_FALSE (e.buzzFollows);
    EXPECT_FALSE (e.keepRange);
    EXPECT_TRUE (e.sustainable);
    EXPECT_EQ (e.recomputeFlags, 0);
    EXPECT_EQ (e.attackMs, -1.0f);
    EXPECT_EQ (e.legatoLevel, -1.0f);
}
} // namespace

TEST (InstrumentEvent, FreshEventHoldsTheResetValues)
{
    const KQInstrumentEvent e;
    expectResetValues (e);
}

TEST (InstrumentEvent, ResetRestoresEveryField)
{
    KQInstrumentEvent e;
    // Each value set here differs from its default, so a field that reset() skipped would fail the
    // check.
    e.type = 0;
    e.note = 40;
    e.stringNote = true;
    e.slideStart = { 3.0f, 4.0f };
    e.sustainable = false;
    e.ready = true;
    e.recomputeFlags = 1;
    e.attackMs = 5.0f;
    e.reset();
    expectResetValues (e);
}

TEST (InstrumentEvent, HoldExemptArticulations)
{
    const std::set<int> exempt { 4, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 39, 40, 41, 42, 43, 48, 49, 50, 51, 60 };
    // The range runs past both ends of the set, so negative numbers and numbers above 60 are shown
    // to be not exempt.
    for (int a = -2; a <= 70; ++a)
        EXPECT_EQ (isHoldExemptArticulation (a), exempt.count (a) == 1) << "articulation " << a;
}

namespace
{
// One row of the conversion table: setUp alters a fresh base note, and status, data1 and data2 are
// compared only when copied is true. Rows that expect no copy fill the three with zeros.
struct MidiOutCase
{
    const char* what;
    std::function<void (KQInstrumentEvent&)> setUp;
    bool perStringChannels;
    bool copied;
    int status, data1, data2;
};

// A string note on string 2 (MIDI channels per string 3, 2, 1, 0 unless a case says otherwise).
KQInstrumentEvent baseNote()
{
    // Fields not set here keep their reset values. In particular outVelocity stays -1, which lets
    // velocity decide the byte sent.
    KQInstrumentEvent e;
    e.type = KQEventType::noteOn;
    e.note = 40;
    e.velocity = 100;
    e.voiceString = 2;
    e.stringNote = true;
    return e;
}
} // namespace

TEST (InstrumentEvent, MidiOutCopy)
{
    // Indexed by string: string 2 maps to channel 1, so a note on becomes 0x91, and string 0 maps
    // to channel 3, giving 0x93. Without perStringChannels the map is ignored and the channel is
    // 0.
    const std::array<int, 4> channels { 3, 2, 1, 0 };
    // The note byte is the note plus the offset, cut to seven bits: 127 + 3 = 130 becomes 2.
    // Velocity is treated differently: values above 127 are limited to 127, and an unset -1 also
    // gives 127. An out velocity of 0 counts as set, so it is sent as it is.
    const MidiOutCase cases[] = {
        { "plain note on", [] (auto&) {}, false, true, 0x90, 40, 100 },
        { "out velocity wins", [] (auto& e) { e.outVelocity = 64; }, false, true, 0x90, 40, 64 },
        { "out velocity 0 is sent as 0", [] (auto& e) { e.outVelocity = 0; }, false, true, 0x90, 40, 0 },
        { "no flag, no copy", [] (auto& e) { e.stringNote = false; }, false, false, 0, 0, 0 },
        { "harmonic note is copied", [] (auto& e) { e.stringNote = false; e.harmonicNote = true; }, false, true, 0x90, 40, 100 },
        { "sounding pitch", [] (auto& e) { e.pitchOffset = 2; }, false, true, 0x90, 42, 100 },
        { "note byte wraps", [] (auto& e) { e.note = 127; e.pitchOffset = 3; }, false, true, 0x90, 2, 100 },
        { "note off", [] (auto& e) { e.type = KQEventType::noteOff; }, false, true, 0x80, 40, 100 },
        { "grouped release", [] (auto& e) { e.type = KQEventType::groupedRelease; }, false, true, 0x80, 40, 100 },
        { "mark-only note off", [] (auto& e) { e.type = KQEventType::noteOffMarkOnly; }, false, false, 0, 0, 0 },
        { "release all", [] (auto& e) { e.type = KQEventType::releaseAll; }, false, false, 0, 0, 0 },
        { "release sustained", [] (auto& e) { e.type = KQEventType::releaseSustained; }, false, false, 0, 0, 0 },
        { "empty event", [] (auto& e) { e.type = KQEventType::none; }, false, false, 0, 0, 0 },
        { "unset velocity", [] (auto& e) { e.velocity = -1; }, false, true, 0x90, 40, 127 },
        { "velocity above 127", [] (auto& e) { e.velocity = 200; }, false, true, 0x90, 40, 127 },
        { "out velocity above 127", [] (auto& e) { e.outVelocity = 300; }, false, true, 0x90, 40, 127 },
        { "channel of the string", [] (auto&) {}, true, true, 0x91, 40, 100 },
        { "channel of the lowest string", [] (auto& e) { e.voiceString = 0; }, true, true, 0x93, 40, 100 },
        { "note off on the string's channel", [] (auto& e) { e.type = KQEventType::noteOff; }, true, true, 0x81, 40, 100 },
        { "no string: channel 0", [] (auto& e) { e.voiceString = -1; }, true, true, 0x90, 40, 100 },
        { "string beyond the map: channel 0", [] (auto& e) { e.voiceString = 7; }, true, true, 0x90, 40, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new note for each row keeps one row's changes out of the next.
        auto e = baseNote();
        c.setUp (e);
        const auto bytes = makeMidiOutCopy (e, c.perStringChannels, channels);
        // Fatal, because the byte checks below mean nothing when the two disagree on whether there
        // is a copy.
        ASSERT_EQ (bytes.valid, c.copied);
        if (! c.copied)
            continue;
        EXPECT_EQ (bytes.status, c.status);
        EXPECT_EQ (bytes.data1, c.data1);
        EXPECT_EQ (bytes.data2, c.data2);
    }
}

TEST (InstrumentEvent, MidiOutChannelIsLimitedToSixteenChannels)
{
    auto on = baseNote();
    auto off = baseNote();
    off.type = KQEventType::noteOff;

    // The base note is on string 2, so it reads 20, which is limited to 15 and gives 0x9f. Keeping
    // only the low four bits would give channel 4 instead.
    const std::array<int, 4> tooHigh { 0, 0, 20, 0 };
    EXPECT_EQ (makeMidiOutCopy (on, true, tooHigh).status, 0x9f);

    // A negative channel becomes 0. Note on and note off are both checked because a negative
    // number merged into the status byte could also change the upper half, which tells the two
    // apart.
    const std::array<int, 4> negative { 0, 0, -3, 0 };
    EXPECT_EQ (makeMidiOutCopy (on, true, negative).status, 0x90);
    EXPECT_EQ (makeMidiOutCopy (off, true, negative).status, 0x80);

    EXPECT_EQ (makeMidiOutCopy (on, true, {}).status, 0x90) << "an empty map gives channel 0";
}

TEST (InstrumentEvent, MidiOutCopyGoesIntoTheBufferAtThePosition)
{
    juce::MidiBuffer out;
    const std::array<int, 4> channels { 0, 1, 2, 3 };

    auto e = baseNote();
    e.pitchOffset = 2;
    EXPECT_TRUE (addMidiOutCopy (e, true, channels, out, 17));

    // With neither stringNote nor harmonicNote set the event is refused, and the count of one
    // below shows that nothing was added at position 20.
    e.stringNote = false;
    EXPECT_FALSE (addMidiOutCopy (e, true, channels, out, 20));

    // Fatal, because the next line dereferences begin(), which is not allowed on an empty buffer.
    ASSERT_EQ (out.getNumEvents(), 1);
    const auto meta = *out.begin();
    EXPECT_EQ (meta.samplePosition, 17);
    const auto message = meta.getMessage();
    EXPECT_TRUE (message.isNoteOn());
    EXPECT_EQ (message.getChannel(), 3); // channel 2 counted from 1
    EXPECT_EQ (message.getNoteNumber(), 42);
    EXPECT_EQ (message.getVelocity(), 100);
}
