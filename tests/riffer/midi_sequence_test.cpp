// The riff's MIDI sequence: hand-over between threads, play positions, tick dispatch, block rendering, the
// generator's dirty parts, and the standard MIDI file it exports.
#include "riffer/KQMidiMessageSequence.h"
#include "tests/riffer/riffer_test_support.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
using Bytes = std::vector<int>;

Bytes bytesOf (const juce::MemoryBlock& block)
{
    Bytes b;
    // `MemoryBlock` hands out plain chars, which may be signed; without the cast to an unsigned
    // byte, 0xFF would become -1 and match no expected value.
    for (size_t i = 0; i < block.getSize(); ++i)
        b.push_back ((int) (std::uint8_t) block[i]);
    return b;
}

Bytes bytesOf (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}

// Gives the sequence a length the test can choose. The export depends on it for the closing pad,
// which goes on tick length - 1.
class SequenceOfLength : public KQMidiMessageSequence
{
public:
    int length = 1920;
    int getLengthInTicks() const noexcept override { return length; }
};

// Keeps the tick and first data byte of what is dispatched: the key for a note, the number for a
// controller. The status is not kept, so a note's on and off are told apart by their ticks.
struct Recorder final : KQSequenceTarget
{
    virtual ~Recorder() = default;
    std::vector<std::pair<double, int>> sent;   // tick, first data byte
    void sendSequenceEvent (const KQSequenceEvent& e) noexcept override { sent.push_back ({ e.tick, e.bytes[1] }); }
};

/** The track data of a file written by the writer (after the 22 header bytes). */
Bytes trackData (const Bytes& file) { return Bytes (file.begin() + 22, file.end()); }
} // namespace

TEST (MidiFileWriter, WritesTheFixtureByteForByte)
{
    SequenceOfLength seq;
    seq.length = 1440;
    seq.setTempoEvent (zev::smf::makeTempoEvent (120.0f));
    seq.setTimeSignatureEvent (zev::smf::makeTimeSignatureEvent (3, 4));

    auto tone = notePairs ({ { 0, 480, 40, 0 }, { 240, 720, 43, 1 } });
    KQMidiMessageSequence::addNotePair (tone, KQSequenceEvent::make (0, 0x90, 100, 30), KQSequenceEvent::make (30, 0x80, 100, 30));
    seq.setPendingNotes (KQMidiMessageSequence::toneList, tone);
    // Its first data byte is the same 100 as the key switch above, so a filter that ignored the
    // status would drop it too.
    seq.queueTrack (101, { KQSequenceEvent::make (100, 0xB0, 100, 5) });   // controller 100: not a key switch

    const auto file = bytesOf (seq.makeMidiFileData (false, false, {}));
    // Format 1 with one track and 0x01E0 = 480 ticks a quarter. The track's name is included, but
    // its four length bytes are checked on their own.
    const Bytes header = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k' };
    // Times are deltas in seven-bit groups. From tick 100 to 240 is 140 = 1 * 128 + 12, written 81
    // 0C; from 720 to the pad at 1439 is 719 = 5 * 128 + 79, written 85 4F. A status byte equal to
    // the one before is left out, as at tick 720.
    const Bytes track = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,         // 500000 us a quarter
        0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,   // 3/4
        0x00, 0x90, 0x28, 0x64,                           // tick 0 (the string key switch is left out)
        0x64, 0xB0, 0x64, 0x05,                           // tick 100: controller 100 stays
        0x81, 0x0C, 0x90, 0x2B, 0x64,                     // tick 240
        0x81, 0x70, 0x80, 0x28, 0x00,                     // tick 480
        0x81, 0x70, 0x2B, 0x00,                           // tick 720, running status
        0x85, 0x4F, 0xB0, 0x40, 0x00,                     // hold pedal off at the last tick, 1439
        0x00, 0xFF, 0x2F, 0x00,
    };
    ASSERT_EQ (file.size(), header.size() + 4 + track.size());
    EXPECT_EQ (Bytes (file.begin(), file.begin() + 18), header);
    EXPECT_EQ (Bytes (file.begin() + 18, file.begin() + 22), (Bytes { 0, 0, 0, (int) track.size() }));
    EXPECT_EQ (trackData (file), track);

    // With the string key switches, the key switch's pair joins (its note-on by running status).
    const auto withKeys = trackData (bytesOf (seq.makeMidiFileData (true, false, {})));
    // Key 40 and key switch 100 both start on tick 0, so the second follows with delta 0 and no
    // status byte. The switch's note-off comes 0x1E = 30 ticks later and needs its own status.
    const Bytes start = { 0x00, 0x90, 0x28, 0x64, 0x00, 0x64, 0x1E, 0x1E, 0x80, 0x64, 0x1E };
    // Skips the 7 bytes of the tempo event and the 8 of the metre, each counted with its delta.
    EXPECT_EQ (Bytes (withKeys.begin() + 15, withKeys.begin() + 15 + (long) start.size()), start);
}

TEST (MidiFileWriter, TheStringKeySwitchFilterDropsOnlyNotes)
{
    SequenceOfLength seq;
    seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 10, 20, 101, -1 } }));
    seq.queueTrack (0, { KQSequenceEvent::make (30, 0xE0, 100, 64) });      // pitch bend, LSB 100
    seq.queueTrack (102, { KQSequenceEvent::make (40, 0xB0, 101, 7) });     // controller 101 (RPN)

    const auto data = trackData (bytesOf (seq.makeMidiFileData (false, false, {})));
    const auto contains = [&data] (const Bytes& needle)
    { return std::search (data.begin(), data.end(), needle.begin(), needle.end()) != data.end(); };
    // Running status cannot hide a note left in by mistake: its note-on would be the track's first
    // channel message and its note-off a change of status, so both would carry their status byte.
    EXPECT_FALSE (contains ({ 0x90, 101 }));
    EXPECT_FALSE (contains ({ 0x80, 101 }));
    EXPECT_TRUE (contains ({ 0xE0, 100, 64 }));
    EXPECT_TRUE (contains ({ 0xB0, 101, 7 }));
}

TEST (MidiFileWriter, PerStringChannelsRechannelOnlyStringEvents)
{
    SequenceOfLength seq;
    seq.setPendingNotes (KQMidiMessageSequence::toneList,
                         notePairs ({ { 0, 100, 40, 0 }, { 200, 300, 45, 1 }, { 400, 500, 50, 2 }, { 600, 700, 90, -1 } }));
    // Channels are counted from 1, so channel 3 becomes status 0x92 and channel 16 becomes 0x9F.
    // An answer above 16 fits no status byte, and the event keeps the channel it had.
    const auto channelOf = [] (int s) { return s == 0 ? 3 : s == 1 ? 16 : 17; };   // 17 is no channel
    const auto data = trackData (bytesOf (seq.makeMidiFileData (true, true, channelOf)));
    const auto contains = [&data] (const Bytes& needle)
    { return std::search (data.begin(), data.end(), needle.begin(), needle.end()) != data.end(); };
    EXPECT_TRUE (contains ({ 0x92, 40 }));
    EXPECT_TRUE (contains ({ 0x9F, 45 }));
    EXPECT_TRUE (contains ({ 0x90, 50 }));   // channel 17 leaves it alone
    EXPECT_TRUE (contains ({ 0x90, 90 }));   // no string
}

TEST (MidiFileWriter, DefaultsAndEndPadding)
{
    const struct
    {
        const char* name;
        bool toneNotes;
        int lastTick, length;
        bool defaults, padded;
    } cases[] = {
        { "no tone notes: bend centre and modulation 0", false, 100, 1920, true, true },
        { "tone notes: no defaults", true, 100, 1920, false, true },
        { "last event on the last tick", true, 1919, 1920, false, true },
        { "last event at the length", true, 1920, 1920, false, false },
        { "last event after the length", true, 2500, 1920, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SequenceOfLength seq;
        seq.length = c.length;
        if (c.toneNotes)
            seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, c.lastTick, 40, 0 } }));
        else
            seq.setPendingNotes (KQMidiMessageSequence::fxList, notePairs ({ { 0, c.lastTick, 90, -1 } }));
        const auto data = trackData (bytesOf (seq.makeMidiFileData (false, false, {})));
        const Bytes defaults = { 0x00, 0xE0, 0x00, 0x40, 0x00, 0xB0, 0x01, 0x00 };
        // No tempo or metre is set in this test, yet the sequence still writes both, so the first
        // channel message is again 15 bytes in.
        EXPECT_EQ (std::equal (defaults.begin(), defaults.end(), data.begin() + 15), c.defaults);
        // Hold pedal off followed by the end of track. The events before it are note-offs, so the
        // pad's status byte cannot be left out as a repeat.
        const Bytes end = { 0xB0, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00 };
        const Bytes tail (data.end() - 7, data.end());
        EXPECT_EQ (tail == end, c.padded);
        if (c.padded && c.lastTick == c.length - 1)
        {
            // The eighth byte from the end is the pad's own delta, just before the seven compared
            // above.
            EXPECT_EQ (data[data.size() - 8], 0x00) << "the pad follows with delta 0";
        }
    }
}

TEST (MidiFileWriter, VariableLengthQuantities)
{
    // Seven bits go in each byte, highest group first, with the top bit set on all but the last.
    // The cases sit on both sides of each change in size: 0x7F fits one byte and 0x80 needs two,
    // 0x3FFF fits two and 0x4000 needs three. 0x0FFFFFFF is the largest that four bytes hold.
    const struct { std::uint32_t value; Bytes bytes; } cases[] = {
        { 0, { 0x00 } }, { 0x40, { 0x40 } }, { 0x7F, { 0x7F } }, { 0x80, { 0x81, 0x00 } }, { 0x2000, { 0xC0, 0x00 } },
        { 0x3FFF, { 0xFF, 0x7F } }, { 0x4000, { 0x81, 0x80, 0x00 } }, { 0x0FFFFFFF, { 0xFF, 0xFF, 0xFF, 0x7F } },
    };
    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        zev::smf::appendVariableLength (out, c.value);
        EXPECT_EQ (bytesOf (out.getMemoryBlock()), c.bytes) << c.value;
    }
}

TEST (MidiFileWriter, TempoIsPerQuarterNoteAndTheMetreItsOwnEvent)
{
    // The tempo counts quarter notes whatever the metre, as the player does: other programs play the file
    // at the riff's speed.
    const struct { float bpm; Bytes bytes; } tempos[] = {
        { 120.0f, { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 } },   // 500000
        { 90.0f, { 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2A } },    // 666666
        { 0.0f, { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 } },     // nonsense: 120
        { 4.0f, { 0xFF, 0x51, 0x03, 0xE4, 0xE1, 0xC0 } },     // 15 s a quarter still fits
        { 0.001f, { 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF } },   // capped at 24 bits
    };
    for (const auto& t : tempos)
        EXPECT_EQ (bytesOf (zev::smf::makeTempoEvent (t.bpm)), t.bytes) << t.bpm;

    // The denominator is stored as a power of two: 8 as 3, 16 as 4 and 1 as 0. A 6 is no power of
    // two and is written as 3, the same as 8. The last two bytes do not change with the metre.
    const struct { int n, d; Bytes bytes; } metres[] = {
        { 6, 8, { 0xFF, 0x58, 0x04, 6, 3, 0x18, 0x08 } }, { 4, 4, { 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08 } },
        { 5, 1, { 0xFF, 0x58, 0x04, 5, 0, 0x18, 0x08 } }, { 7, 16, { 0xFF, 0x58, 0x04, 7, 4, 0x18, 0x08 } },
        { 3, 6, { 0xFF, 0x58, 0x04, 3, 3, 0x18, 0x08 } },
    };
    for (const auto& m : metres)
        EXPECT_EQ (bytesOf (zev::smf::makeTimeSignatureEvent (m.n, m.d)), m.bytes) << m.n << "/" << m.d;
}

TEST (MidiFileWriter, WritesTheFileAndReportsAnUnwritablePath)
{
    SequenceOfLength seq;
    seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, 480, 40, 0 } }));
    const auto dir = juce::File::createTempFile ("riffexport");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("riff.mid");
    // If the export only wrote over the start of this file, the rest of the 5000 characters would
    // remain and the comparison below would fail.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 5000)));   // longer than the export

    ASSERT_TRUE (seq.writeMidiFile (file, false, false, {}));
    juce::MemoryBlock written;
    file.loadFileAsData (written);
    EXPECT_EQ (bytesOf (written), bytesOf (seq.makeMidiFileData (false, false, {}))) << "truncated, not overlaid";

    // Two paths that cannot be written: a file in a folder that does not exist, and the folder
    // itself. Both must come back as false.
    EXPECT_FALSE (seq.writeMidiFile (dir.getChildFile ("missing/riff.mid"), false, false, {}));
    EXPECT_FALSE (seq.writeMidiFile (dir, false, false, {}));
    dir.deleteRecursively();
}

//==============================================================================
TEST (MidiSequence, PlayPositionsByBisection)
{
    KQMidiMessageSequence seq;
    seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, 100, 40, 0 }, { 200, 300, 41, 0 } }));
    ASSERT_TRUE (seq.applyPendingChanges());
    // Events at 0, 100, 200, 300.
    const struct { int tick, index; } cases[] = {
        { -5, 0 }, { 0, 0 }, { 1, 1 }, { 100, 1 }, { 101, 2 }, { 300, 3 }, { 301, 3 }, { 5000, 3 },
    };
    for (const auto& c : cases)
    {
        seq.setPlayPosition (c.tick);
        EXPECT_EQ (seq.getNextIndex (KQMidiMessageSequence::toneList), c.index) << c.tick;
    }
}

TEST (MidiSequence, DispatchSkipsNoteOffsOfNotesCutByARestart)
{
    KQMidiMessageSequence seq;
    seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, 500, 40, 0 }, { 300, 400, 41, 0 } }));
    seq.queueTrack (2, { KQSequenceEvent::make (300, 0xB0, 1, 64) });
    seq.applyPendingChanges();

    seq.setPlayPosition (300);
    Recorder r;
    // The third argument is the tick playback restarted from. Note-offs are dropped when their
    // note began before it: key 40 began at 0, so its end at 500 is left out, while key 41 began
    // on 300 itself and keeps its end at 400.
    for (int t = 300; t <= 600; ++t)
        seq.dispatchTick (r, t, 300);
    // The controller first, then the tone list; note 40 began before the restart, its note-off stays away.
    const std::vector<std::pair<double, int>> expected = { { 300, 1 }, { 300, 41 }, { 400, 41 } };
    EXPECT_EQ (r.sent, expected);

    // A position after every event sends each source's last event once more; a note-off of a note that began
    // before the filter stays away.
    seq.setPlayPosition (900);
    Recorder again;
    seq.dispatchTick (again, 900, 0);
    EXPECT_EQ (again.sent, (std::vector<std::pair<double, int>> { { 300, 1 }, { 500, 40 } }));
    Recorder filtered;
    // Dispatching moves the position on, so it is set again before the second try. The filter at
    // 600 holds back the note-off of key 40, which began at 0, but does not touch the controller.
    seq.setPlayPosition (900);
    seq.dispatchTick (filtered, 900, 600);
    EXPECT_EQ (filtered.sent, (std::vector<std::pair<double, int>> { { 300, 1 } }));
}

TEST (MidiSequence, RenderRangeOffsetsAndBounds)
{
    KQMidiMessageSequence seq;
    seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 480, 960, 40, 0 } }));
    seq.applyPendingChanges();

    const double bps = 1.0 / 3840.0;   // 8 samples a tick
    // The offset is (event tick - a) * 8, cut to a whole sample: (480 - 475.4) * 8 = 36.8 gives
    // 36. `from` is where the last block ended. When it lies before `a`, an event in the gap is
    // still sent: 480 against 480.5 would be sample -4 and is raised to 0.
    const struct { int seek; double from, a, b; std::vector<int> offsets; } cases[] = {
        { 470, 470.0, 470.0, 480.0, {} },              // ends exactly on the event: excluded
        { 470, 470.0, 470.0, 481.0, { 80 } },
        { 475, 475.4, 475.4, 500.0, { 36 } },          // 36.8, truncated
        { 0, 481.0, 481.0, 961.0, { 3832 } },          // 480 lies before the range: passed over, never late
        { 470, 479.5, 480.5, 481.0, { 0 } },           // from the last block's end, at least sample 0
        { 960, 960.0, 960.0, 961.0, { 0 } },
    };
    for (const auto& c : cases)
    {
        // The position is where the search begins, and `from` decides what still counts. The
        // fourth case starts at 0 but skips the event at 480 because its range begins at 481.
        seq.setPlayPosition (c.seek);
        juce::MidiBuffer midi;
        seq.renderRange (midi, c.from, c.a, c.b, bps, 100000);
        std::vector<int> offsets;
        for (const auto m : midi)
            offsets.push_back (m.samplePosition);
        EXPECT_EQ (offsets, c.offsets) << c.a << ".." << c.b;
    }
}

TEST (MidiSequence, TracksAreReplacedAddedAndRemovedByLane)
{
    KQMidiMessageSequence seq;
    seq.queueTrack (5, { KQSequenceEvent::make (0, 0xB0, 4, 1) });
    seq.queueTrack (5, { KQSequenceEvent::make (0, 0xB0, 4, 2) });   // replaces the first before it is applied
    seq.queueTrack (7, { KQSequenceEvent::make (0, 0xB0, 6, 3) });
    seq.queueTrack (0, { KQSequenceEvent::make (0, 0xE0, 0, 64) });
    ASSERT_TRUE (seq.applyPendingChanges());
    // Four hand-overs make three tracks, as the second for lane 5 took the place of the first.
    // Tracks stand in the order their lanes were first queued, not in the order of lane numbers.
    ASSERT_EQ (seq.getNumTracks(), 3);
    EXPECT_EQ (seq.getTrackLane (0), 5);
    EXPECT_EQ (seq.getTrackEvents (0).front().bytes[2], 2);

    // An empty list removes the lane's track. Those behind it move up, so a track's index may
    // change with any hand-over and only the lane number identifies it.
    seq.queueTrack (5, {});
    seq.applyPendingChanges();
    ASSERT_EQ (seq.getNumTracks(), 2);
    EXPECT_EQ (seq.getTrackLane (0), 7);
    EXPECT_EQ (seq.getTrackLane (1), 0);
    EXPECT_FALSE (seq.applyPendingChanges()) << "applied content is not applied twice";
    // Frees what was replaced; the tracks in use must be unaffected.
    seq.releaseRetired();
    EXPECT_EQ (seq.getNumTracks(), 2);
}

TEST (MidiSequence, ExportSeesContentTheAudioThreadHasNotTaken)
{
    SequenceOfLength seq;
    seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, 100, 40, 0 } }));
    seq.applyPendingChanges();
    // Neither this list nor the track below is applied before the events are collected. The export
    // must take the waiting content in place of the applied one: key 45 and not 40.
    seq.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, 100, 45, 0 } }));
    seq.queueTrack (3, { KQSequenceEvent::make (50, 0xB0, 2, 9) });

    std::vector<KQExportEvent> events;
    seq.collectEvents (events);
    // Key 45 on at 0, controller 2 at 50 and key 45 off at 100, merged by tick from the note list
    // and the track.
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].message.getNoteNumber(), 45);
    EXPECT_TRUE (events[1].message.isController());
    EXPECT_EQ (events[0].stringIndex, 0);
    // -1 marks an event that belongs to no string, such as one from a controller track.
    EXPECT_EQ (events[1].stringIndex, -1);
}

//==============================================================================
TEST (MidiGeneratorFlags, PartsAndLanes)
{
    KQMidiGeneratorFlags f;
    RiffPart part = RiffPart::everything;
    // A value that no mark uses. Parts other than a lane report lane 0, so the pairs below also
    // show that it is overwritten.
    int lane = -9;
    EXPECT_FALSE (f.takePart (part, lane));

    f.markPart (RiffPart::controllerLane, 12);
    f.markPart (RiffPart::controllerLane, 12);
    f.markPart (RiffPart::controllerLane, -1);
    f.markPart (RiffPart::chords);
    f.markPart (RiffPart::toneNotes);
    // Parts in order, then the lanes in queue order, each once.
    const std::vector<std::pair<int, int>> expected = { { 1, 0 }, { 3, 0 }, { 7, 12 }, { 7, -1 } };
    std::vector<std::pair<int, int>> taken;
    while (f.takePart (part, lane))
        taken.push_back ({ static_cast<int> (part), lane });
    EXPECT_EQ (taken, expected);

    // Everything covers the rest: lanes are dropped, later partial raises are ignored until it is taken.
    f.markPart (RiffPart::controllerLane, 4);
    f.markPart (RiffPart::metre);
    f.markPart (RiffPart::everything);
    f.markPart (RiffPart::fxNotes);
    f.markPart (RiffPart::controllerLane, 8);
    // Nothing is lost by ignoring these marks: the rebuild of everything has not been taken yet
    // and will include them. Once it has been taken, a new mark counts again, as the last lines
    // show.
    EXPECT_FALSE (f.isLaneQueued (4));
    EXPECT_FALSE (f.isLaneQueued (8));
    EXPECT_FALSE (f.isPartRaised (RiffPart::fxNotes));
    ASSERT_TRUE (f.takePart (part, lane));
    EXPECT_EQ (part, RiffPart::everything);
    EXPECT_FALSE (f.takePart (part, lane));
    f.markPart (RiffPart::fxNotes);
    EXPECT_TRUE (f.isPartRaised (RiffPart::fxNotes));
}
