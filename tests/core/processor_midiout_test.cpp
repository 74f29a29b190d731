// MIDI out as the settings choose it: with export by channel each string's notes leave on the channel the
// settings give that string; by string assignment every note leaves on channel 1.

#include "core/Zev2AudioProcessor.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Plays notes through a processor and reads what processBlock leaves in the same MidiBuffer, which
// carries the input in and MIDI out back. The settings are written before a processor is built,
// and each test waits for the loading thread and calls prepareToPlay before its first block. The
// buffer then shows the channels and offsets of the notes, and how far an overfull block may go.
juce::String app() { return juce::String (getAppInfo().getProductCode()); }

/** The channels (1 to 16) of the note-ons MIDI out gives for the open strings E, A, D and G, played one
    after the other. */
std::vector<int> channelsOfOpenStrings (const juce::String& exportMode)
{
    writeConfigValue ("info", app(), "midiOut", "true");
    writeConfigValue ("info", app(), "midiExportMode", exportMode);
    // String 1 gets channel 11 and string 4 gets 14, so a string shares its channel neither with
    // another string nor with the input, which comes in on channel 1.
    for (int string = 1; string <= 4; ++string)
        writeConfigValue ("info", app(), "midiGuitarChannel" + juce::String (string), juce::String (10 + string));

    Zev2AudioProcessor p;
    p.waitForLoadingThread();
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<int> channels;
    for (const int note : { 40, 45, 50, 55 })
    {
        // A block of 512 samples at 48 kHz lasts about 10.7 ms: the key is held for eight blocks,
        // some 85 ms, and is up before the next string plays. MIDI out is read after every block,
        // so a note-on that leaves later than block 0 still counts.
        for (int b = 0; b < 10; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == 8)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            buffer.clear();
            p.processBlock (buffer, midi);
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    channels.push_back (m.getMessage().getChannel());
        }
    }
    return channels;
}
} // namespace

TEST (ProcessorMidiOut, ExportByChannelUsesEachStringsChannelAndByStringAssignmentChannelOne)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, true, 1, 2048);

    const auto byChannel = channelsOfOpenStrings ("channel");
    // Four notes went in, so four must come out; input left in the buffer beside MIDI out would
    // raise the count. The assertion also guards front() below against an empty vector.
    ASSERT_EQ (byChannel.size(), 4u);
    EXPECT_EQ (std::set<int> (byChannel.begin(), byChannel.end()), (std::set<int> { 11, 12, 13, 14 }))
        << "the four strings leave on the four channels the settings give them";
    EXPECT_EQ (byChannel.front(), 14) << "the low E is string 4";

    // The second processor still finds channels 11 to 14 in the settings, so four ones show that
    // the export mode decides and not the channels.
    const auto byString = channelsOfOpenStrings ("strman");
    EXPECT_EQ (byString, (std::vector<int> { 1, 1, 1, 1 }));
}

TEST (ProcessorMidiOut, ABlockOfMoreMidiThanTheReservedRoomDropsAndCountsWithoutAllocating)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, true, 1, 2048);
    writeConfigValue ("info", app(), "midiOut", "true");

    Zev2AudioProcessor p;
    p.waitForLoadingThread();
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    // 600 messages: more than the 4096 bytes the processor reserves for a block's input.
    juce::MidiBuffer midi;
    // Room for all the input: a MidiBuffer takes 9 bytes for a three-byte message (position, size,
    // data), so 600 messages fill 5400 bytes. That is over the processor's 4096 but well under
    // 16384.
    midi.ensureSize (16384);
    for (int i = 0; i < 300; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 20, (juce::uint8) 100), i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i % 20), i);
    }
    // This is the number of bytes in use, 5400, not the capacity reserved above, so MIDI out may
    // not grow past what came in.
    const auto roomAtEntry = midi.data.size();
    long allocations = 0;
    {
        // The guard's scope holds processBlock alone, and the count is copied out before it ends,
        // so that the expectations below cannot add allocations of their own.
        zev::test::AllocationGuard guard;
        p.processBlock (buffer, midi);
        allocations = guard.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_LE (midi.data.size(), roomAtEntry) << "MIDI out stays within the room the host's buffer came with";
    EXPECT_EQ (p.getController().getDropCounts().displayEvents, 0u);
    EXPECT_GT (p.getRealtimeCounters().droppedEvents, 0) << "what did not fit is counted";
    EXPECT_GT (midi.getNumEvents(), 100) << "what fitted played and went out";
}

TEST (ProcessorMidiOut, ANoteLeavesAtItsOwnOffsetAfterQuietBlocksAndAfterAnOfflineRender)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, true, 1, 2048);
    writeConfigValue ("info", app(), "midiOut", "true");

    // At 96 kHz the engine runs at 48 kHz: an offset comes back within the one host sample it rounds to.
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Zev2AudioProcessor p;
        p.waitForLoadingThread();
        p.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);

        // A note-on at `offset` after `quietBlocks` blocks with no MIDI out: where MIDI out puts it.
        const auto noteOnAt = [&] (int quietBlocks, int offset, int key) {
            juce::MidiBuffer midi;
            for (int b = 0; b < quietBlocks; ++b)
            {
                midi.clear();
                buffer.clear();
                p.processBlock (buffer, midi);
            }
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), offset);
            buffer.clear();
            p.processBlock (buffer, midi);
            int found = -1;
            for (const auto m : midi)
                if (m.getMessage().isNoteOn() && m.getMessage().getNoteNumber() == key)
                    found = m.samplePosition;
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);
            p.processBlock (buffer, midi);
            return found;
        };

        EXPECT_NEAR (noteOnAt (6, 300, 45), 300, 1);
        // At 96 kHz an odd offset cannot survive halving: 17 becomes 8 or 9 in the engine and
        // comes back as 16 or 18, hence the tolerance of 1. The even 300 becomes 150 and returns
        // unchanged.
        EXPECT_NEAR (noteOnAt (1, 17, 50), 17, 1);

        // An export's offline render: its notes stay out of the host's MIDI out, and the count restarts.
        juce::MidiBuffer exported;
        exported.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 100);
        buffer.clear();
        p.renderBlockWithMidi (buffer, exported);
        juce::MidiBuffer next;
        next.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100), 200);
        buffer.clear();
        p.processBlock (buffer, next);
        std::vector<std::pair<int, int>> notes;
        for (const auto m : next)
            if (m.getMessage().isNoteOn())
                notes.push_back ({ m.getMessage().getNoteNumber(), m.samplePosition });
        // Just key 52 may appear: a second note would be key 55 from the offline render leaking
        // into the host's MIDI out.
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].first, 52);
        EXPECT_NEAR (notes[0].second, 200, 1);
    }
}
