// A walking bass line from a MIDI file, played through the instrument: every note must land on a string and
// fret a bassist could play, sound its own pitch, and take the legato articulation the rules call for.
// The chosen tab is printed so that a reader can judge it.
#include "tests/core/control_fixture.h"

#include "engine/StringAssignment.h"

#include <algorithm>
#include <iostream>

using namespace zev::test;

namespace
{
using P = ParamId;

// A message with its absolute position in samples from the start of the line, not a distance from
// the message before.
struct Timed
{
    std::int64_t sample;
    UiMidiMessage message;
};

/** The notes of every track, in time order, at 44.1 kHz; false when the file cannot be read. */
bool readNotes (const juce::File& file, std::vector<Timed>& out)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        return false;
    // MidiFile reads its times in ticks. They must be in seconds before the tracks are merged,
    // since the sample positions below are computed from seconds.
    midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence all;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        all.addSequence (*midi.getTrack (t), 0.0);
    // Tracks were added one after another, so sorting is what puts their notes into one time
    // order.
    all.sort();

    for (const auto* e : all)
    {
        const auto& m = e->message;
        // Leaves out tempo, names, controllers and the like; what remains has the three bytes read
        // below.
        if (! m.isNoteOnOrOff())
            continue;
        const auto* raw = m.getRawData();
        // Seconds become samples, so a note at 0.5 s lands on 22050.
        out.push_back ({ (std::int64_t) std::llround (m.getTimeStamp() * 44100.0),
                         UiMidiMessage::fromBytes (raw[0], raw[1], raw[2], 0) });
    }
    // A file that reads well but holds no notes also counts as a failure, or the test would pass
    // with nothing to check.
    return ! out.empty();
}

/** The same line played legato: every note is held until just after the next one starts. */
std::vector<Timed> legatoVersion (const std::vector<Timed>& notes)
{
    std::vector<Timed> ons, result;
    // Keeps the note-ons alone; one with velocity 0 is a release, and the file's own releases are
    // replaced below.
    for (const auto& n : notes)
        if (n.message.status == 0x90 && n.message.data2 > 0)
            ons.push_back (n);
    for (size_t i = 0; i < ons.size(); ++i)
    {
        result.push_back (ons[i]);
        // The overlap is 441 samples, 10 ms: with the next note at 22050, this one ends at 22491.
        // The last note has no successor and is held for 20000 samples.
        const auto end = i + 1 < ons.size() ? ons[i + 1].sample + 441 : ons[i].sample + 20000;
        result.push_back ({ end, UiMidiMessage::fromBytes (0x80, ons[i].message.data1, 64, 0) });
    }
    // Each release was added before the next note-on but falls after it, so the list has to be
    // sorted before it is played in order. Messages at the same sample keep the order they were
    // added in.
    std::stable_sort (result.begin(), result.end(), [] (const Timed& a, const Timed& b) { return a.sample < b.sample; });
    return result;
}

// Holds the event by value, because the recorder it came from is cleared before the next message.
struct Played
{
    int key;
    KQInstrumentEvent event;
};

/** The note event each note-on produced (not its noises). */
std::vector<Played> play (ControlRig& rig, const std::vector<Timed>& notes)
{
    std::vector<Played> played;
    for (const auto& n : notes)
    {
        if (rig.now() < n.sample)
            rig.render ((int) (n.sample - rig.now()));
        // Clears after rendering up to the message's time, so late noises of earlier notes are
        // gone and what is recorded next belongs to this message.
        rig.recorder.clear();
        rig.send (n.message);

        const bool isOn = n.message.status == 0x90 && n.message.data2 > 0;
        if (! isOn)
            continue;
        const KQInstrumentEvent* note = nullptr;
        for (const auto& e : rig.events())
            if (e.event.type == KQEventType::noteOn && e.event.stringNote)
                note = &e.event;
        // A key that plays nothing fails here but does not end the run; it is left out of the
        // result, which also makes the caller's count come out short.
        EXPECT_NE (note, nullptr) << "key " << (int) n.message.data1 << " played nothing:\n" << describe (rig.events());
        if (note != nullptr)
            played.push_back ({ n.message.data1, *note });
    }
    // One more second lets the last release and its noises finish before the caller looks at the
    // held notes.
    rig.render (44100);
    return played;
}

void printTab (const char* title, const std::vector<Played>& played)
{
    static const char* names[4] = { "E", "A", "D", "G" };
    std::string lines[4];
    std::string marks;
    for (const auto& p : played)
    {
        for (int s = 0; s < 4; ++s)
        {
            auto cell = p.event.string == s ? std::to_string (p.event.fret) : std::string ("-");
            // Each note takes four characters on every string, \"-5--\" or \"-12-\", and the marks
            // below are four wide too, so the columns stay aligned.
            lines[s] += "-" + cell + std::string (3 - cell.size(), '-');
        }
        const int a = p.event.articulation;
        marks += ZUNArticulation::isHammerOn (a) ? " h  " : ZUNArticulation::isPullOff (a) ? " p  "
               : p.event.slideFrets > 0           ? " /  " : p.event.slideFrets < 0 ? " \\  " : "    ";
    }
    std::cout << title << "\n";
    // Drawn from string 3 down to string 0, as a tab has its highest string on top.
    for (int s = 3; s >= 0; --s)
        std::cout << names[s] << "|" << lines[s] << "|\n";
    std::cout << "  " << marks << "\n\n";
}

/** Checks every note against the fretboard and the legato rules for overlapping notes on one string. */
void checkLine (const std::vector<Played>& played, bool overlapping, int autoLegato, ControlRig& rig)
{
    for (size_t i = 0; i < played.size(); ++i)
    {
        const auto& e = played[i].event;
        SCOPED_TRACE (::testing::Message() << "note " << i << " (key " << played[i].key << "): " << describe (e));
        // The string is asserted, not just expected, because it is used as an index below; a
        // failure leaves the function.
        ASSERT_GE (e.string, 0);
        ASSERT_LE (e.string, 3);
        EXPECT_GE (e.fret, 0);
        EXPECT_LE (e.fret, 22);
        EXPECT_EQ (rig.module.getOpenString (e.string) + e.fret, played[i].key) << "the note sounds its own pitch";
        EXPECT_EQ (e.note + e.pitchOffset, played[i].key);

        const int s = e.string;
        // Legato is due only when the line overlaps and the note before used the same string at
        // another fret. A repeated fret counts as a plain new note.
        const bool sameString = overlapping && i > 0 && played[i - 1].event.voiceString == e.voiceString
                                && played[i - 1].event.voiceFret != e.voiceFret;
        const int previousFret = i > 0 ? played[i - 1].event.voiceFret : -1;

        // From fret 2 to 4 the step is a hammer-on, back again a pull-off. With Auto Legato 2 it
        // is a slide of +2 or -2 instead, unless the note before was open: fret 0 falls through to
        // the plain sustain.
        if (sameString && autoLegato == 1)
            EXPECT_EQ (e.articulation, e.voiceFret > previousFret ? ZUNArticulation::hammerOn (s) : ZUNArticulation::pullOff (s));
        else if (sameString && autoLegato == 2 && previousFret > 0)
        {
            EXPECT_EQ (e.articulation, ZUNArticulation::sustain (s));
            EXPECT_EQ (e.slideFrets, e.voiceFret - previousFret);
        }
        else
        {
            EXPECT_EQ (e.articulation, ZUNArticulation::sustain (s));
            EXPECT_EQ (e.slideFrets, 0);
        }
    }
}
} // namespace

TEST (WalkingBass, EveryNoteLandsWhereABassistWouldPlayItWithTheLegatoTheRulesAskFor)
{
    std::vector<Timed> notes;
    ASSERT_TRUE (readNotes (sourceDir().getChildFile ("examples/walking.mid"), notes));

    struct Variant
    {
        const char* title;
        bool legato;
        int autoLegato;
    };
    // Added up over all three variants, for the check after the loop.
    int legatoNotes = 0;
    for (const auto& v : { Variant { "walking.mid as written (detached):", false, 1 },
                           Variant { "walking.mid held over, Auto Legato 1 (hammer-on/pull-off):", true, 1 },
                           Variant { "walking.mid held over, Auto Legato 2 (slides):", true, 2 } })
    {
        SCOPED_TRACE (v.title);
        ControlRig rig;
        rig.set (P::autoLegato, (float) v.autoLegato);
        const auto played = play (rig, v.legato ? legatoVersion (notes) : notes);
        // Each note is one note-on and one release, in the file as in the held-over version, so
        // half the messages must have produced a note.
        EXPECT_EQ (played.size(), notes.size() / 2);
        printTab (v.title, played);
        checkLine (played, v.legato, v.autoLegato, rig);

        for (const auto& p : played)
            legatoNotes += ZUNArticulation::isHammerOrPull (p.event.articulation) || p.event.slideFrets != 0 ? 1 : 0;
        EXPECT_TRUE (rig.module.getHeldNotes().isEmpty()) << "every note was released";
    }
    // Without this, a line that never stayed on one string would pass without testing a single
    // legato rule.
    EXPECT_GT (legatoNotes, 0) << "the line held over must hold some legato on one string";
}
