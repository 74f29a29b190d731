// MIDI files into riffs: our file reader against the notes an independent reader found in files other programs
// wrote, the import's placement and key-switch rules, a table of broken files, and a seeded mutation run.
#include "riffer/KQMidiMessageSequence.h"
#include "riffer/RiffInvariants.h"
#include "riffer/RiffMidiImport.h"
#include "riffer/ZUNRiffer.h"
#include "tools/fuzz/Mutator.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace
{
// The folder lies beside the source tree and may be absent. Two tests then skip, while the
// mutation run goes on with the seed it builds itself.
juce::File midiTestData() { return juce::File (ZEV_SOURCE_DIR).getParentDirectory().getChildFile ("shared/testdata/midi"); }

struct FoundNote
{
    int start, end, channel, note, velocity;
    // Orders by all five fields, so notes that differ anywhere have a fixed order and two sorted
    // lists can be compared element by element, whatever order the readers found them in.
    bool operator< (const FoundNote& o) const
    {
        return std::tie (start, channel, note, end, velocity) < std::tie (o.start, o.channel, o.note, o.end, o.velocity);
    }
    bool operator== (const FoundNote& o) const
    {
        return std::tie (start, end, channel, note, velocity) == std::tie (o.start, o.end, o.channel, o.note, o.velocity);
    }
};

// Matches note-offs to note-ons first in, first out: with two notes of the same key open, the
// first off ends the older one. A note that is never ended keeps the end -1, and an off without an
// open note is ignored.
std::vector<FoundNote> pairNotes (const juce::MidiMessageSequence& track)
{
    std::vector<FoundNote> out;
    std::map<int, std::deque<size_t>> open;
    for (const auto* h : track)
    {
        const auto& m = h->message;
        // One number for channel and key: juce counts channels from 1, so channel 2 with key 60
        // gives (1 << 8) | 60 = 316.
        const int key = ((m.getChannel() - 1) << 8) | m.getNoteNumber();
        // juce treats a note-on with velocity 0 as a note-off, so such messages go to the branch
        // below and close a note.
        if (m.isNoteOn())
        {
            // Stores an index and not a pointer, as out may move its elements when it grows.
            open[key].push_back (out.size());
            out.push_back ({ (int) m.getTimeStamp(), -1, m.getChannel() - 1, m.getNoteNumber(), m.getVelocity() });
        }
        else if (m.isNoteOff() && ! open[key].empty())
        {
            out[open[key].front()].end = (int) m.getTimeStamp();
            open[key].pop_front();
        }
    }
    // Has to wait until the loop is done, since the open lists refer to notes by their place in
    // out.
    std::sort (out.begin(), out.end());
    return out;
}

juce::MemoryBlock fileBytes (const std::vector<juce::MidiMessage>& events) { return zev::smf::writeSingleTrackFile (events); }

/** Format 0, 96 PPQ, one track holding `body` as it stands. */
juce::MemoryBlock rawFile (std::initializer_list<unsigned char> body)
{
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    // Six header bytes follow, three big-endian 16-bit values: format, track count and ticks per
    // quarter note.
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (96);
    out.write ("MTrk", 4);
    // The chunk length is the true size of the body, so what is broken in these files is the
    // events themselves and not the frame around them.
    out.writeIntBigEndian ((int) body.size());
    for (auto b : body)
        out.writeByte ((char) b);
    return out.getMemoryBlock();
}

juce::MidiMessage at (juce::MidiMessage m, double tick)
{
    m.setTimeStamp (tick);
    return m;
}

/** A note on channel 1: its on and off, in tick order with the rest by the caller. */
void addNote (std::vector<juce::MidiMessage>& events, int key, int velocity, double begin, double end)
{
    events.push_back (at (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), begin));
    events.push_back (at (juce::MidiMessage::noteOff (1, key, (juce::uint8) 64), end));
}

// Sorts, writes and imports the events, and checks the result's invariants, so tests built on it
// get that check without asking. The list is taken by value and the caller's stays in its own
// order.
MidiFileRiff import (ZUNRiffer& riffer, std::vector<juce::MidiMessage> events, MidiImportSettings settings = {})
{
    // addNote pushes on and off together, so overlapping notes leave the list out of time order.
    // The stable sort keeps the order of adding at equal ticks: a key switch added before a note
    // at tick 0 still comes before it.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.getTimeStamp() < b.getTimeStamp(); });
    const auto bytes = fileBytes (events);
    MidiFileRiff result;
    juce::String error;
    EXPECT_TRUE (makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), settings, false, result, error)) << error;
    EXPECT_EQ (checkRiffInvariants (result.content).joinIntoString ("\n"), "");
    return result;
}

// The cast is to a reference, so a note of another kind throws and fails the test, where a pointer
// cast would need a null check.
std::vector<std::pair<int, int>> stringsAndFrets (const RiffContent& content)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& n : content.collectNotesFromLanes (true, true, true))
        out.push_back ({ n->string, dynamic_cast<const KQRiffToneNote&> (*n).fret });
    return out;
}
} // namespace

TEST (MidiFileReader, FindsTheNotesAndMetaEventsOfFilesOtherProgramsWrote)
{
    const auto folder = midiTestData();
    if (! folder.isDirectory())
        GTEST_SKIP() << "no MIDI test data at " << folder.getFullPathName();
    // Counted so that a folder without MIDI files fails at the end, where the loop alone would
    // pass without checking anything.
    int files = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.mid;*.midi"))
    {
        ++files;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        zev::smf::FileContents contents;
        juce::String error;
        ASSERT_TRUE (zev::smf::readMidiFile (bytes.getData(), bytes.getSize(), contents, error)) << f.getFileName() << ": " << error;
        // The expected values lie beside the file under its full name with .json added: a file
        // x.mid has x.mid.json.
        const auto json = juce::JSON::parse (f.getSiblingFile (f.getFileName() + ".json"));
        ASSERT_TRUE (json.isObject()) << f.getFileName();
        EXPECT_EQ (contents.format, (int) json["type"]) << f.getFileName();
        EXPECT_EQ (contents.ticksPerQuarter, (int) json["ticksPerQuarter"]) << f.getFileName();
        const auto* tracks = json["tracks"].getArray();
        // An assertion and not an expectation, because the loop below indexes both lists up to the
        // expected count.
        ASSERT_EQ ((int) contents.tracks.size(), tracks->size()) << f.getFileName();
        for (int t = 0; t < tracks->size(); ++t)
        {
            const auto& jt = tracks->getReference (t);
            std::vector<FoundNote> expected;
            for (const auto& n : *jt["notes"].getArray())
                expected.push_back ({ (int) n["start"], (int) n["end"], (int) n["channel"], (int) n["note"], (int) n["velocity"] });
            std::sort (expected.begin(), expected.end());
            EXPECT_TRUE (pairNotes (contents.tracks[(size_t) t]) == expected) << f.getFileName() << " track " << t;

            // Each meta event becomes a short text such as "0 ts 3/4" or "0 tempo 600000", so both
            // kinds fit in one list and a mismatch is readable.
            juce::StringArray wantMeta, gotMeta;
            for (const auto& m : *jt["meta"].getArray())
                wantMeta.add (juce::String ((int) m["tick"]) + (m.hasProperty ("timeSignature") ? " ts " + m["timeSignature"].toString()
                                                                                               : " tempo " + m["tempoMicrosPerQuarter"].toString()));
            for (const auto* h : contents.tracks[(size_t) t])
            {
                // juce gives the tempo in seconds per quarter note; it is multiplied by a million
                // and rounded below, so that 0.6 comes back as exactly 600000.
                const auto& m = h->message;
                int n = 0, d = 0;
                if (m.isTimeSignatureMetaEvent())
                    m.getTimeSignatureInfo (n, d), gotMeta.add (juce::String ((int) m.getTimeStamp()) + " ts " + juce::String (n) + "/" + juce::String (d));
                else if (m.isTempoMetaEvent())
                    gotMeta.add (juce::String ((int) m.getTimeStamp()) + " tempo " + juce::String (juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6)));
            }
            // The sort is by text, so tick 1000 comes before 200. That does no harm, as both lists
            // are sorted the same way and only have to be equal.
            wantMeta.sort (false);
            gotMeta.sort (false);
            EXPECT_EQ (gotMeta.joinIntoString (", "), wantMeta.joinIntoString (", ")) << f.getFileName() << " track " << t;
        }
    }
    EXPECT_GT (files, 0);
}

TEST (MidiImport, AWalkingLineFromMuseScoreKeepsItsPitchesTimingAndMetre)
{
    const auto file = midiTestData().getChildFile ("walking-4-4-mscore.mid");
    if (! file.existsAsFile())
        GTEST_SKIP();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ZUNRiffer riffer;
    MidiFileRiff result;
    juce::String error;
    ASSERT_TRUE (makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), {}, false, result, error)) << error;
    // The same index is used for the expected notes below, so a wrong choice of track would make
    // that comparison meaningless.
    EXPECT_EQ (result.trackIndex, 1);
    EXPECT_NEAR (result.bpm, 132.0f, 0.01f);
    EXPECT_EQ (result.numerator, 4);
    EXPECT_EQ (result.denominator, 4);
    EXPECT_EQ (checkRiffInvariants (result.content).joinIntoString ("\n"), "");

    const auto json = juce::JSON::parse (file.getSiblingFile (file.getFileName() + ".json"));
    // Start, end and pitch are compared; string and fret are left out, since they are the import's
    // own choice and the file does not hold them.
    std::vector<std::tuple<int, int, int>> expected, got;
    for (const auto& n : *json["tracks"][1]["notes"].getArray())
        expected.push_back ({ (int) n["start"], (int) n["end"], (int) n["note"] });
    for (const auto& n : result.content.collectNotesFromLanes (true, true, true))
        got.push_back ({ n->begin, n->end, n->getMidiNote() });
    std::sort (expected.begin(), expected.end());
    std::sort (got.begin(), got.end());
    EXPECT_EQ (got, expected) << "480 PPQ: ticks carry over unscaled, every pitch is in the bass's range";
    EXPECT_EQ (result.content.measures, 5) << "five bars: the last note-off comes one tick before bar 6";
}

TEST (MidiImport, AForeignLineIsPlacedByHandPosition)
{
    ZUNRiffer riffer;
    std::vector<juce::MidiMessage> events;
    // Keys on both sides of each open string: the strings open at 40, 45, 50 and 55, as the zero
    // frets in the result show. The notes are 240 ticks long and 480 apart, so none overlap.
    const int keys[] = { 38, 39, 40, 44, 45, 49, 50, 54, 55, 77 };
    for (int i = 0; i < 10; ++i)
        addNote (events, keys[i], 80, i * 480, i * 480 + 240);
    const auto r = import (riffer, events);
    // The fret is the key less the open string: 44 - 40 = 4 stays on string 0, while 45 moves to
    // string 1 as fret 0. Keys below the lowest string get negative frets there, 38 giving -2, and
    // 77 goes up the top string to fret 22.
    const std::vector<std::pair<int, int>> want { { 0, -2 }, { 0, -1 }, { 0, 0 }, { 0, 4 }, { 1, 0 },
                                                  { 1, 4 },  { 2, 0 },  { 2, 4 }, { 3, 0 }, { 3, 22 } };
    EXPECT_EQ (stringsAndFrets (r.content), want);
}

TEST (MidiImport, KeySwitchesSetStringsPositionFxLegatoAndControllers)
{
    ZUNRiffer riffer;
    std::vector<juce::MidiMessage> events;
    // Without this switch key 50 would be string 2, fret 0, as in the test above; with it the note
    // becomes 50 - 45 = fret 5 on string 1. Both begin at tick 0, so the switch has to be added
    // first.
    addNote (events, 101, 30, 0, 10);      // string 1 for the next note
    addNote (events, 50, 80, 0, 400);      // -> string 1, fret 5
    addNote (events, 34, 80, 480, 500);    // position marker
    addNote (events, 45, 80, 480, 500);    // -> hand to fret 5, no note
    // String 2 could play this key too, but at fret 2, below the hand. On string 1 it is 52 - 45 =
    // fret 7.
    addNote (events, 52, 80, 960, 1200);   // window from fret 5: string 1 (45 + 5 <= 52)
    addNote (events, 98, 80, 1300, 1400);  // legato "BZ"
    addNote (events, 90, 90, 1500, 1600);  // FX 6 ("Breath")
    addNote (events, 60, 80, 1700, 1700);  // zero length: dropped
    events.push_back (at (juce::MidiMessage::controllerEvent (1, 7, 100), 96));
    events.push_back (at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 1800)); // never ends: dropped
    // The other imports in this file run on the default settings.
    MidiImportSettings capo;
    capo.capoLogic = true;
    const auto r = import (riffer, events, capo);
    // Two sounding notes are left of all that was added: the switches, the key after the position
    // marker, the zero-length note and the one that never ends must not show up here.
    EXPECT_EQ (stringsAndFrets (r.content), (std::vector<std::pair<int, int>> { { 1, 5 }, { 1, 7 } }));
    const auto legato = r.content.getLane (kRiffLegatoLane).getNotes();
    ASSERT_EQ (legato.size(), 1u);
    EXPECT_EQ (dynamic_cast<const KQRiffLegatoNote&> (*legato[0]).legatoType, 1);
    const auto fx = r.content.getLane (kRiffFxLane).getNotes();
    ASSERT_EQ (fx.size(), 1u);
    EXPECT_EQ (dynamic_cast<const KQRiffFXNote&> (*fx[0]).fxArticulation, 6);
    // The effect takes its length from the key-switch note, which ran from 1500 to 1600.
    EXPECT_EQ (fx[0]->end, 1600);
    // Controller 7 lands in lane 8, as controller 1 lands in lane 2.
    const auto& points = r.content.getControllerLane (8)->getPoints();
    ASSERT_EQ (points.size(), 1u);
    EXPECT_EQ (points[0]->tick, 96) << "480 PPQ file";
    EXPECT_EQ (points[0]->value, 100.0f);
    EXPECT_EQ (points[0]->curveType, 0);
}

TEST (MidiImport, BrokenFilesGiveAClearError)
{
    std::vector<juce::MidiMessage> events;
    addNote (events, 50, 80, 0, 480);
    const auto good = fileBytes (events);
    // Edits a copy, so each case starts from the same good file and differs from it in one place.
    auto bytes = [&] (std::function<void (juce::MemoryBlock&)> edit) { auto b = good; edit (b); return b; };
    // Gives writable bytes. The indices used below are offsets in the file: 9 is the low byte of
    // the format, 12 and 13 are the time division, and 18 is the top byte of the track length,
    // after the 14-byte header and the "MTrk" mark.
    auto header = [] (juce::MemoryBlock& b) { return static_cast<unsigned char*> (b.getData()); };
    // A set top bit in byte 12 selects SMPTE time. Cutting to 14 bytes leaves a complete header
    // that still announces one track. In the raw bodies the sysex claims five bytes and has one,
    // the delta time still continues after its fourth byte, and key 60 comes before any status
    // byte.
    const struct { const char* what; juce::MemoryBlock data; } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "truncated header", bytes ([] (auto& b) { b.setSize (10); }) },
        { "truncated track", bytes ([] (auto& b) { b.setSize (b.getSize() - 3); }) },
        { "wrong magic", bytes ([&] (auto& b) { header (b)[0] = 'X'; }) },
        { "zero PPQ", bytes ([&] (auto& b) { header (b)[12] = 0; header (b)[13] = 0; }) },
        { "SMPTE time", bytes ([&] (auto& b) { header (b)[12] = 0xe7; }) },
        { "huge track length", bytes ([&] (auto& b) { header (b)[18] = 0x7f; }) },
        { "meta past the end", rawFile ({ 0x00, 0xff, 0x01, 0x7f, 'a' }) },
        { "sysex past the end", rawFile ({ 0x00, 0xf0, 0x05, 0x01 }) },
        { "five-byte delta", rawFile ({ 0xff, 0xff, 0xff, 0xff, 0x7f, 0x90, 60, 100 }) },
        { "running status first", rawFile ({ 0x00, 60, 100 }) },
        { "data byte above 127", rawFile ({ 0x00, 0x90, 0xc0, 100 }) },
        { "no tracks", bytes ([] (auto& b) { b.setSize (14); }) },
        { "unknown format", bytes ([&] (auto& b) { header (b)[9] = 7; }) },
    };
    for (const auto& c : cases)
    {
        ZUNRiffer riffer;
        MidiFileRiff result;
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        juce::String error;
        EXPECT_FALSE (makeRiffFromMidiFile (riffer, c.data.getData(), c.data.getSize(), {}, false, result, error)) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }
}

TEST (MidiImport, SeededMutationsOfRealFilesNeverBreakTheImport)
{
    // Bigger files are passed over, since each round mutates and imports a whole file.
    std::vector<juce::MemoryBlock> seeds;
    for (const auto& f : midiTestData().findChildFiles (juce::File::findFiles, false, "*.mid;*.midi"))
        if (f.getSize() < 20000)
        {
            seeds.emplace_back();
            f.loadFileAsData (seeds.back());
        }
    std::vector<juce::MidiMessage> events;
    // This built file is added whatever the folder holds, so the list is never empty and the
    // modulo below never divides by zero. It also brings key switches and overlapping notes.
    addNote (events, 101, 90, 0, 5);
    addNote (events, 50, 80, 0, 480);
    addNote (events, 28, 90, 480, 960);
    addNote (events, 52, 80, 480, 720);
    addNote (events, 55, 80, 600, 900);
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.getTimeStamp() < b.getTimeStamp(); });
    seeds.push_back (fileBytes (events));

    // A fixed seed, so the round number in a failure leads back to the same bytes.
    zev::test::Mutator mutator (23);
    // One riffer serves all the rounds, so an import also has to work after many failed ones.
    ZUNRiffer riffer;
    for (int round = 0; round < 1500; ++round)
    {
        // The cast applies to round before the modulo, and the rounds go through the seeds in
        // turn.
        const auto data = mutator.mutate (seeds[(size_t) round % seeds.size()]);
        MidiFileRiff result;
        juce::String error;
        // A mutated file may load or fail, and both are accepted. A riff that loads has to keep
        // the invariants and 1 to 256 measures; a failure has to say why.
        if (makeRiffFromMidiFile (riffer, data.getData(), data.getSize(), {}, false, result, error))
        {
            ASSERT_EQ (checkRiffInvariants (result.content).joinIntoString ("\n"), "") << "round " << round;
            ASSERT_GE (result.content.measures, 1);
            ASSERT_LE (result.content.measures, 256);
        }
        else
        {
            ASSERT_TRUE (error.isNotEmpty());
        }
    }
}
