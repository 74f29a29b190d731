// The score XML reader: every GPX and GP file of the corpus against an independent reading, the element
// rules on small documents, damaged documents, and a mutation run.
#include "tab/readers/KQScoreXmlReader.h"
#include "tests/tab/readers/ContainerTestFiles.h"
#include "tests/tab/readers/CorpusComparison.h"

#include <gtest/gtest.h>

namespace
{
using KQScoreXml::Flavour;

/** A one-track, one-bar score around the given pieces; `extra` goes into the root. */
struct Doc
{
    // Pitches run from the lowest string to the highest, so index 0 is 28 here. The reader turns
    // the order round: strings[0] comes out as 43 and strings[3] as 28.
    juce::String tuning = "28 33 38 43";
    // These pieces are pasted in as raw XML, so each must be well formed by itself. `noteExtra`
    // lands directly under the note, while `noteProperties` lands inside the note's Properties
    // element, after the string and fret.
    juce::String trackExtra, masterBarExtra, beatExtra, noteExtra, noteProperties, extra;
    juce::String rhythm = "<NoteValue>Quarter</NoteValue>";
    // The tests expect the first number of the value, 100 here, as the tempo of the song and of
    // the bar that the automation names.
    juce::String masterTrack = "<Automations><Automation><Type>Tempo</Type><Bar>0</Bar><Value>100 2</Value></Automation></Automations>";
    // `stringIndex` counts up from the lowest string, while TabNote counts down from the highest:
    // on four strings index 0 is read as string 4 and index 3 as string 1.
    int stringIndex = 0, fret = 3;

    // The damaged-document and size tests edit this text by replacing exact pieces such as the
    // voice's beat list and the master bar's bar list. A replacement that finds nothing changes
    // nothing, so a new layout here must be followed in those tests.
    juce::String text (Flavour f) const
    {
        const auto tuningProperty = "<Property name=\"Tuning\"><Pitches>" + tuning + "</Pitches></Property>";
        // The two flavours keep the tuning in different places: gp under the track's first staff,
        // gpx directly in the track's own Properties. Everything outside the track is the same for
        // both.
        const auto track = f == Flavour::gp
                               ? "<Track id=\"0\"><Staves><Staff><Properties>" + tuningProperty + "</Properties></Staff></Staves>"
                                     + trackExtra + "</Track>"
                               : "<Track id=\"0\"><Instrument ref=\"e-bass\"/><Properties>" + tuningProperty + "</Properties>"
                                     + trackExtra + "</Track>";
        // The bar has four voice slots of which only the first is filled; -1 marks a slot without
        // a voice. Each id is used in one place only, so a test can break one link of the chain
        // from bar to voice, beat, note and rhythm without touching the others.
        return "<GPIF><Score><Title>Song</Title></Score><MasterTrack>" + masterTrack + "</MasterTrack>"
               "<Tracks>" + track + "</Tracks>"
               "<MasterBars><MasterBar><Time>4/4</Time><Bars>0</Bars>" + masterBarExtra + "</MasterBar></MasterBars>"
               "<Bars><Bar id=\"0\"><Voices>0 -1 -1 -1</Voices></Bar></Bars>"
               "<Voices><Voice id=\"0\"><Beats>0</Beats></Voice></Voices>"
               "<Beats><Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0</Notes>" + beatExtra + "</Beat></Beats>"
               "<Notes><Note id=\"0\">" + noteExtra + "<Properties>"
               "<Property name=\"String\"><String>" + juce::String (stringIndex) + "</String></Property>"
               "<Property name=\"Fret\"><Fret>" + juce::String (fret) + "</Fret></Property>" + noteProperties
               + "</Properties></Note></Notes>"
               "<Rhythms><Rhythm id=\"0\">" + rhythm + "</Rhythm></Rhythms>" + extra + "</GPIF>";
    }
};

// The byte count leaves out the terminating zero, so the reader is handed exactly the document.
// Success or failure goes back to the caller, which lets the same helper serve tests that expect a
// refusal.
bool readDoc (const juce::String& text, Flavour f, TabSong& song, juce::String& error)
{
    return KQScoreXml::readScore (text.toRawUTF8(), text.getNumBytesAsUTF8(), f, true, song, error);
}

// A refused document is recorded as a failure with its reason, but the song is still returned,
// possibly empty. That is why callers check a size or go through `firstNote` before they index
// into it.
TabSong read (const Doc& doc, Flavour f = Flavour::gpx)
{
    TabSong song;
    juce::String error;
    EXPECT_TRUE (readDoc (doc.text (f), f, song, error)) << error;
    return song;
}

/** The note's bend as (position, value) points. */
std::vector<std::pair<int, int>> bendOf (const TabNote& n)
{
    // Plain pairs can be compared with a whole expected list in one expression, which checks the
    // number of points and their order along with the values.
    std::vector<std::pair<int, int>> out;
    for (const auto& p : n.effect.bendPoints)
        out.push_back ({ p.position, p.value });
    return out;
}

// Each name is the part after "Bend", so { "OriginValue", 100 } becomes the property
// BendOriginValue holding 100.000000. The properties are written in the order given, which lets a
// test put the destination before the origin.
juce::String bendProperties (std::initializer_list<std::pair<const char*, int>> properties)
{
    // The enabling property comes first and has no value of its own; the origin, middle and
    // destination follow as separate properties.
    juce::String out = "<Property name=\"Bended\"><Enable/></Property>";
    for (const auto& [name, value] : properties)
        out << "<Property name=\"Bend" << name << "\"><Float>" << value << ".000000</Float></Property>";
    return out;
}

// The pointer leads into the song's own vectors, so the song must outlive it and stay unchanged.
// Null means that a level above the note is empty or that the note was dropped, as happens to
// notes on strings outside the four.
const TabNote* firstNote (const TabSong& song)
{
    if (song.tracks.empty() || song.tracks[0].measures.empty() || song.tracks[0].measures[0].beats.empty())
        return nullptr;
    const auto& notes = song.tracks[0].measures[0].beats[0].voices[0].notes;
    return notes.empty() ? nullptr : &notes[0];
}
} // namespace

//==============================================================================
TEST (ScoreXmlRealFiles, EveryNoteMatchesTheIndependentReading)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    // Both containers hold the same kind of score document, so they share one set of rules, while
    // the binary formats are compared under another.
    zev::test::compareWithCorpus (zev::test::gpCorpusFiles ({ ".gpx", ".gp" }), zev::test::CorpusRules::score());
}

//==============================================================================
TEST (ScoreXml, MasterBarsAndTempo)
{
    struct Case
    {
        const char* masterBarExtra;
        // `repeatClose` is the number of extra passes, `endings` is a bit mask with bit 0 for the
        // first ending, and `feel` is 0 for none, 1 for triplet eighths and 2 for triplet
        // sixteenths.
        int repeatClose, endings, feel;
        bool repeatOpen;
    };
    // A count of 3 means three passes in all, so two repeats remain after the first. A repeat end
    // without a count gives -1, which differs from the 0 of a bar with no repeat end. Endings 1
    // and 3 set bits 0 and 2: 1 + 4 = 5. The capital TRUE in the first case shows that the letter
    // case of the flag does not matter.
    const Case cases[] = {
        { "<Repeat start=\"true\" end=\"TRUE\" count=\"3\"/>", 2, 0, 0, true },
        { "<Repeat start=\"false\" end=\"true\"/>", -1, 0, 0, false },
        { "<AlternateEndings>1 3</AlternateEndings>", 0, 5, 0, false },
        { "<TripletFeel>Triplet16th</TripletFeel>", 0, 0, 2, false },
        { "<TripletFeel>NoTripletFeel</TripletFeel>", 0, 0, 0, false },
        { "<TripletFeel>Triplet8th</TripletFeel>", 0, 0, 1, false },
    };
    for (const auto& c : cases)
    {
        Doc doc;
        doc.masterBarExtra = c.masterBarExtra;
        const auto song = read (doc);
        // Stopping here when the count is wrong keeps the index below within the vector.
        ASSERT_EQ (song.measureHeaders.size(), 1u) << c.masterBarExtra;
        const auto& h = song.measureHeaders[0];
        EXPECT_EQ (h.repeatClose, c.repeatClose) << c.masterBarExtra;
        EXPECT_EQ (h.repeatOpen, c.repeatOpen) << c.masterBarExtra;
        EXPECT_EQ (h.alternateEndings, c.endings) << c.masterBarExtra;
        EXPECT_EQ (h.tripletFeel, c.feel) << c.masterBarExtra;
        EXPECT_EQ (song.title, "tSong");
    }

    // The song plays at the first bar's tempo, whatever order the automations come in.
    Doc doc;
    // The automation for bar 4 comes first in the document and points past the song's only bar.
    // Taking the first entry found would give 140 instead of 90.
    doc.masterTrack = "<Automations>"
                      "<Automation><Type>Tempo</Type><Bar>4</Bar><Value>140 2</Value></Automation>"
                      "<Automation><Type>Tempo</Type><Bar>0</Bar><Value>90 2</Value></Automation>"
                      "</Automations>";
    const auto song = read (doc);
    EXPECT_EQ (song.tempo, 90);
    EXPECT_EQ (song.measureHeaders[0].tempo, 90);
}

TEST (ScoreXml, TempoChangesInsideABarDirectionsAndAPickupBar)
{
    // Tempo, directions and the pickup mark stand outside the track, the only part that differs
    // between the flavours here, so both must give the same result.
    for (const auto flavour : { Flavour::gpx, Flavour::gp })
    {
        Doc doc;
        // The change in the middle of the bar is listed before the one at its start. The reader
        // has to order them by position, or the bar would begin at 60.
        doc.masterTrack = "<Automations>"
                          "<Automation><Type>Tempo</Type><Bar>0</Bar><Position>0.5</Position><Value>60 2</Value></Automation>"
                          "<Automation><Type>Tempo</Type><Bar>0</Bar><Position>0</Position><Value>100 2</Value></Automation>"
                          "</Automations><Anacrusis/>";
        // A target and a jump in the same bar are kept together as flags in one value, so neither
        // may overwrite the other.
        doc.masterBarExtra = "<Directions><Target>Segno</Target><Jump>DaCapoAlFine</Jump></Directions>";
        const auto song = read (doc, flavour);
        ASSERT_EQ (song.measureHeaders.size(), 1u);
        const auto& h = song.measureHeaders[0];
        EXPECT_EQ (song.tempo, 100);
        EXPECT_EQ (h.tempo, 100) << "the tempo where the bar starts";
        ASSERT_EQ (h.tempoChanges.size(), 2u);
        // Comparing a floating-point position for equality works here because 0.5 has an exact
        // binary form.
        EXPECT_EQ (h.tempoChanges[1].position, 0.5);
        EXPECT_EQ (h.tempoChanges[1].tempo, 60);
        EXPECT_EQ (h.directions, TabDirection::segno | TabDirection::daCapoAlFine);
        EXPECT_TRUE (h.anacrusis);
        // Each measure of a track carries its own header beside the song's list. A change made to
        // one after the copy is taken would not reach the other.
        EXPECT_EQ (song.tracks[0].measures[0].header.tempoChanges.size(), 2u) << "the track's copy too";
    }
}

TEST (ScoreXml, DoubleDotsLengthenANoteByThreeQuarters)
{
    for (const auto flavour : { Flavour::gpx, Flavour::gp })
    {
        Doc doc;
        // A quarter is 960 ticks. The first dot adds 480 and the second 240, which makes 1680; a
        // single dot stops at 1440.
        doc.rhythm = "<NoteValue>Quarter</NoteValue><AugmentationDot count=\"2\"/>";
        const auto song = read (doc, flavour);
        const auto& d = song.tracks[0].measures[0].beats[0].voices[0].duration;
        EXPECT_TRUE (d.doubleDotted);
        // The two flags exclude each other: a double-dotted duration does not count as dotted as
        // well, so code that asks only for `dotted` misses it.
        EXPECT_FALSE (d.dotted);
        EXPECT_EQ (d.ticks(), 1680);
        doc.rhythm = "<NoteValue>Quarter</NoteValue><AugmentationDot count=\"1\"/>";
        EXPECT_EQ (read (doc, flavour).tracks[0].measures[0].beats[0].voices[0].duration.ticks(), 1440);
    }
}

TEST (ScoreXml, RhythmsDynamicsAndStrings)
{
    struct Case
    {
        const char* what;
        std::function<void (Doc&)> edit;
        // `string` is the number after the track has been cut to four strings and turned round,
        // not the index written in the document.
        int ticks, velocity, string, fret;
    };
    // An eighth is 480 ticks; its dot makes 720, and three in the time of two leaves 720 * 2 / 3 =
    // 480. A missing note value counts as a whole note, 4 * 960 = 3840, but an unknown one as a
    // quarter. In the same way a missing dynamic gives 100 and an unknown one 80. Of five strings
    // the lowest goes, so index 1 (pitch 28) becomes string 4. Of six both outer ones go, so index
    // 4 (pitch 59) becomes string 1. A fret of -1 is kept as it is.
    const Case cases[] = {
        { "a quarter played forte without a dynamic", [] (Doc&) {}, 960, 100, 4, 3 },
        { "no note value is a whole note", [] (Doc& d) { d.rhythm = ""; }, 3840, 100, 4, 3 },
        { "an unknown note value is a quarter", [] (Doc& d) { d.rhythm = "<NoteValue>Sixteenth</NoteValue>"; }, 960, 100, 4, 3 },
        { "a dotted eighth triplet",
          [] (Doc& d) { d.rhythm = "<NoteValue>Eighth</NoteValue><AugmentationDot count=\"1\"/><PrimaryTuplet num=\"3\" den=\"2\"/>"; },
          480, 100, 4, 3 },
        { "a dynamic sets the velocity", [] (Doc& d) { d.beatExtra = "<Dynamic>PP</Dynamic>"; }, 960, 30, 4, 3 },
        { "an unknown dynamic is mezzo-forte", [] (Doc& d) { d.beatExtra = "<Dynamic>X</Dynamic>"; }, 960, 80, 4, 3 },
        { "the highest string of four", [] (Doc& d) { d.stringIndex = 3; }, 960, 100, 1, 3 },
        { "a five-string track loses its lowest string",
          [] (Doc& d) { d.tuning = "23 28 33 38 43"; d.stringIndex = 1; }, 960, 100, 4, 3 },
        { "a six-string track keeps its middle four",
          [] (Doc& d) { d.tuning = "40 45 50 55 59 64"; d.stringIndex = 4; }, 960, 100, 1, 3 },
        { "a number read as C reads it", [] (Doc& d) { d.fret = -1; d.noteProperties = ""; }, 960, 100, 4, -1 },
    };
    for (const auto& c : cases)
    {
        // Every case edits a fresh document, so no change carries over into the next one.
        Doc doc;
        c.edit (doc);
        const auto song = read (doc);
        const auto* note = firstNote (song);
        ASSERT_NE (note, nullptr) << c.what;
        EXPECT_EQ (song.tracks[0].measures[0].beats[0].voices[0].duration.ticks(), c.ticks) << c.what;
        EXPECT_EQ (note->velocity, c.velocity) << c.what;
        EXPECT_EQ (note->string, c.string) << c.what;
        EXPECT_EQ (note->fret, c.fret) << c.what;
        // This holds for the five-string and six-string cases too: the surplus strings leave the
        // track itself, not just its notes.
        EXPECT_EQ ((int) song.tracks[0].strings.size(), 4) << c.what;
    }

    // Strings off the four are dropped with their notes; the tuning lists the lowest string first.
    Doc six;
    six.tuning = "40 45 50 55 59 64";
    // Index 0 is the string tuned to 40, one of the two that are cut. The beat stays in the
    // measure without its note, so the rhythm of the bar is kept.
    six.stringIndex = 0;
    const auto song = read (six);
    EXPECT_TRUE (song.tracks[0].measures[0].beats[0].voices[0].notes.empty());
    Doc four;
    const auto standard = read (four);
    EXPECT_EQ (standard.tracks[0].strings[0].pitch, 43);
    EXPECT_EQ (standard.tracks[0].strings[3].pitch, 28);
}

TEST (ScoreXml, NoteAndBeatEffectsOfBothFlavours)
{
    struct Case
    {
        const char* what;
        Flavour flavour;
        std::function<void (Doc&)> edit;
        // The check gets the beat as well as the note because whammy, slap, text and stroke are
        // stored on the beat, while bends, slides, trills and tremolo picking are stored on the
        // note.
        std::function<bool (const TabBeat&, const TabNote&)> holds;
    };
    // Bend and whammy values are divided by 25, so 100 becomes 4, 300 becomes 12 and -50 becomes
    // -2. Offsets are multiplied by 12, so 8 lands at 96, 20 at 240 and the end at 1200. The bend
    // value is the destination minus the origin: a release from 100 to 0 gives -100. The second
    // trill adds the distance between pitches to the fret: 5 + (52 - 50) = 7. Accent 9 is bits 1
    // and 8, staccato and accent. Slide flags 6 are bits 2 and 4, of which the higher sets the
    // type.
    const Case cases[] = {
        { "a trill pitch becomes a fret on the note's string", Flavour::gpx,
          [] (Doc& d) { d.noteExtra = "<Trill>33</Trill>"; }, // string E1 (28), trill to A1
          [] (const TabBeat&, const TabNote& n) { return n.effect.trill && n.effect.trillFret == 5 && n.effect.trillDuration.value == 32; } },
        { "a trill from the note's own pitch", Flavour::gp,
          [] (Doc& d) { d.fret = 5; d.noteExtra = "<Trill>52</Trill>"; d.noteProperties = "<Property name=\"Midi\"><Number>50</Number></Property>"; },
          [] (const TabBeat&, const TabNote& n) { return n.effect.trillFret == 7 && n.midiPitch == 50; } },
        { "accent bits", Flavour::gpx, [] (Doc& d) { d.noteExtra = "<Accent>9</Accent>"; },
          [] (const TabBeat&, const TabNote& n) { return n.effect.staccato && n.effect.accentuated && ! n.effect.heavyAccentuated; } },
        { "slide flag 2 is a legato slide", Flavour::gpx,
          [] (Doc& d) { d.noteProperties = "<Property name=\"Slide\"><Flags>2</Flags></Property>"; },
          [] (const TabBeat&, const TabNote& n) { return n.effect.slide && n.effect.slideType == 1; } },
        { "the last slide bit wins", Flavour::gpx,
          [] (Doc& d) { d.noteProperties = "<Property name=\"Slide\"><Flags>6</Flags></Property>"; },
          [] (const TabBeat&, const TabNote& n) { return n.effect.slide && n.effect.slideType == 2; } },
        { "a bend from 0 to 100", Flavour::gp,
          [] (Doc& d) { d.noteProperties = "<Property name=\"Bended\"><Enable/></Property>"
                                           "<Property name=\"BendOriginValue\"><Float>0</Float></Property>"
                                           "<Property name=\"BendDestinationValue\"><Float>100.000000</Float></Property>"; },
          [] (const TabBeat& b, const TabNote& n) { return n.effect.bendType == 1 && n.effect.bendValue == 100 && b.hasBend
                                                           && n.effect.bendPoints.size() == 2; } },
        { "a release from 100 to 0", Flavour::gp,
          [] (Doc& d) { d.noteProperties = "<Property name=\"Bended\"><Enable/></Property>"
                                           "<Property name=\"BendMiddleValue\"><Float>100</Float></Property>"
                                           "<Property name=\"BendOriginValue\"><Float>100</Float></Property>"
                                           "<Property name=\"BendDestinationValue\"><Float>0</Float></Property>"; },
          [] (const TabBeat&, const TabNote& n) { return n.effect.bendType == 11 && n.effect.bendValue == -100; } },
        { "a bend up and half back: the middle value leaves the origin's alone", Flavour::gpx,
          [] (Doc& d) { d.noteProperties = bendProperties ({ { "OriginValue", 0 }, { "MiddleValue", 300 }, { "DestinationValue", 150 } }); },
          [] (const TabBeat&, const TabNote& n) { return bendOf (n) == std::vector<std::pair<int, int>> { { 0, 0 }, { 600, 12 }, { 1200, 6 } }; } },
        { "a release without a middle point has none", Flavour::gp,
          [] (Doc& d) { d.noteProperties = bendProperties ({ { "DestinationOffset", 100 }, { "DestinationValue", 0 },
                                                             { "OriginOffset", 0 }, { "OriginValue", 100 } }); },
          [] (const TabBeat&, const TabNote& n) { return bendOf (n) == std::vector<std::pair<int, int>> { { 0, 4 }, { 1200, 0 } }
                                                         && n.effect.bendValue == -100; } },
        { "a hold, then a release: one middle offset serves both", Flavour::gp,
          [] (Doc& d) { d.noteProperties = bendProperties ({ { "DestinationValue", 0 }, { "MiddleOffset1", 8 }, { "MiddleValue", 100 },
                                                             { "OriginValue", 100 } }); },
          [] (const TabBeat&, const TabNote& n) { return bendOf (n) == std::vector<std::pair<int, int>> { { 0, 4 }, { 96, 4 }, { 1200, 0 } }; } },
        { "a whammy dip", Flavour::gp,
          [] (Doc& d) { d.beatExtra = "<Whammy originValue=\"0\" middleValue=\"-50\" destinationValue=\"0\" middleOffset1=\"20\" middleOffset2=\"40\"/>"; },
          [] (const TabBeat& b, const TabNote&) { return b.tremoloBar && b.tremoloBarType == 6 && b.tremoloBarPoints.size() == 4
                                                         && b.tremoloBarPoints[1].value == -2 && b.tremoloBarPoints[1].position == 240; } },
        { "a whammy with only a destination", Flavour::gp,
          [] (Doc& d) { d.beatExtra = "<Whammy destinationValue=\"-100\"/>"; },
          [] (const TabBeat& b, const TabNote&) { return b.tremoloBarType == 11 && b.tremoloBarPoints.size() == 3
                                                         && b.tremoloBarPoints[2].value == -4; } },
        { "GPX whammy properties", Flavour::gpx,
          [] (Doc& d) { d.beatExtra = "<Properties><Property name=\"WhammyBar\"><Enable/></Property>"
                                      "<Property name=\"WhammyBarDestinationValue\"><Float>-50.000000</Float></Property></Properties>"; },
          [] (const TabBeat& b, const TabNote&) { return b.tremoloBar && b.tremoloBarPoints.size() == 2 && b.tremoloBarPoints.back().value == -2; } },
        { "slap, free text and a brush that bass mode drops", Flavour::gpx,
          [] (Doc& d) { d.beatExtra = "<FreeText>hi</FreeText><Properties><Property name=\"Slapped\"><Enable/></Property>"
                                      "<Property name=\"Brush\"><Direction>Up</Direction></Property></Properties>"
                                      "<XProperties><XProperty id=\"687935489\"><Int>120</Int></XProperty></XProperties>"; },
          [] (const TabBeat& b, const TabNote&) { return b.slapping && b.text == "thi" && b.strokeDirection == 0 && b.strokeDuration == 16; } },
        { "tremolo picking goes to the notes", Flavour::gpx, [] (Doc& d) { d.beatExtra = "<Tremolo>1/4</Tremolo>"; },
          [] (const TabBeat&, const TabNote& n) { return n.effect.tremoloPicking && n.effect.tremoloPickingDuration.value == 16; } },
        { "drum in capitals is no drum set", Flavour::gp,
          [] (Doc& d) { d.trackExtra = "<InstrumentSet><Type>DRUMKIT</Type></InstrumentSet>"; },
          [] (const TabBeat&, const TabNote&) { return true; } },
    };
    for (const auto& c : cases)
    {
        Doc doc;
        c.edit (doc);
        const auto song = read (doc, c.flavour);
        const auto* note = firstNote (song);
        // The checks take a reference to the note, so a null pointer has to end the test here.
        ASSERT_NE (note, nullptr) << c.what;
        EXPECT_TRUE (c.holds (song.tracks[0].measures[0].beats[0], *note)) << c.what;
        // For the track case with the type in capitals this is the real test, since its own check
        // is true for whatever was read.
        EXPECT_FALSE (song.tracks[0].percussion) << c.what;
    }

    Doc drums;
    // The same type in its usual spelling does make a drum track, which shows that the capitals
    // alone decided the case above.
    drums.trackExtra = "<InstrumentSet><Type>drumKit</Type></InstrumentSet>";
    EXPECT_TRUE (read (drums, Flavour::gp).tracks[0].percussion);
}

TEST (ScoreXml, BarsGoToTheirTracksByTheMasterBarLists)
{
    // Track 0 has two staves, so each master bar lists three bars: both of track 0's, then track 1's.
    const auto staff = juce::String ("<Staff><Properties><Property name=\"Tuning\"><Pitches>28 33 38 43</Pitches></Property></Properties></Staff>");
    // Track 0 takes bars 0 and 3 from its first staff, and track 1 takes bars 2 and 5. Bars 1 and
    // 4, of the second staff, hold two beats each, a count expected nowhere below, so a reader
    // that picked the wrong staff or forgot to step over it would be noticed.
    const juce::String text =
        "<GPIF><Tracks><Track id=\"0\"><Staves>" + staff + staff + "</Staves></Track>"
        "<Track id=\"1\"><Staves>" + staff + "</Staves></Track></Tracks>"
        "<MasterBars><MasterBar><Time>4/4</Time><Bars>0 1 2</Bars></MasterBar>"
        "<MasterBar><Time>4/4</Time><Bars>3 4 5</Bars></MasterBar></MasterBars>"
        "<Bars><Bar id=\"0\"><Voices>0</Voices></Bar><Bar id=\"1\"><Voices>1</Voices></Bar><Bar id=\"2\"><Voices>2</Voices></Bar>"
        "<Bar id=\"3\"><Voices>-1</Voices></Bar><Bar id=\"4\"><Voices>1</Voices></Bar><Bar id=\"5\"><Voices>0</Voices></Bar></Bars>"
        "<Voices><Voice id=\"0\"><Beats>0</Beats></Voice><Voice id=\"1\"><Beats>0 0</Beats></Voice>"
        "<Voice id=\"2\"><Beats>0 0 0</Beats></Voice></Voices>"
        "<Beats><Beat id=\"0\"><Rhythm ref=\"0\"/></Beat></Beats>"
        "<Rhythms><Rhythm id=\"0\"><NoteValue>Quarter</NoteValue></Rhythm></Rhythms></GPIF>";
    TabSong song;
    juce::String error;
    ASSERT_TRUE (readDoc (text, Flavour::gp, song, error)) << error;
    ASSERT_EQ (song.tracks.size(), 2u);
    // Both bars must be present in each track, even the one without a voice, or measures and
    // headers would fall out of step.
    for (const auto& track : song.tracks)
        ASSERT_EQ (track.measures.size(), 2u);
    EXPECT_EQ (song.tracks[0].measures[0].beats.size(), 1u);
    EXPECT_EQ (song.tracks[0].measures[1].beats.size(), 0u) << "a bar without a voice is an empty measure";
    EXPECT_EQ (song.tracks[1].measures[0].beats.size(), 3u);
    EXPECT_EQ (song.tracks[1].measures[1].beats.size(), 1u);
    // The song starts at tick 960 and a 4/4 bar lasts 3840. The second bar starts there although
    // track 1's first bar holds only three quarters, 2880 ticks: the time signature sets the
    // length, not the beats.
    EXPECT_EQ (song.tracks[1].measures[1].beats[0].start, 960 + 3840) << "beats start where they fall";
}

TEST (ScoreXml, DamagedDocumentsAreRefusedWithAReason)
{
    // This text is readable as it stands, so in the cases made from it the one edit is the cause
    // of the refusal.
    const auto base = Doc().text (Flavour::gpx);
    struct Case
    {
        const char* what;
        juce::String text;
    };
    // The missing ids are ones that the document never defines, such as bar 7 or voice 4. The huge
    // song stays small as text: one bar lists its beat 4,000 times and the beat lists its note
    // 4,000 times, which makes 16 million notes, and 202 master bars all name that bar. A limit on
    // the size of the document alone would let it through.
    const Case cases[] = {
        { "not XML", "<GPIF><Tracks>" },
        { "a document type", "<!DOCTYPE GPIF [<!ENTITY a \"b\">]>" + base },
        { "nested too deeply", juce::String::repeatedString ("<a>", 100) + juce::String::repeatedString ("</a>", 100) },
        { "a bar without voices", base.replace ("<Voices>0 -1 -1 -1</Voices>", "") },
        { "a master bar without bars", base.replace ("<Bars>0</Bars>", "") },
        { "a master bar listing a missing bar", base.replace ("<Bars>0</Bars>", "<Bars>7</Bars>") },
        { "a master bar listing too few bars", base.replace ("<Bars>0</Bars>", "<Bars></Bars>") },
        { "a bar's missing voice", base.replace ("<Voices>0 -1 -1 -1</Voices>", "<Voices>4</Voices>") },
        { "a voice's missing beat", base.replace ("<Beats>0</Beats>", "<Beats>0 9</Beats>") },
        { "a beat's missing note", base.replace ("<Notes>0</Notes>", "<Notes>0 5</Notes>") },
        { "a beat's missing rhythm", base.replace ("<Rhythm ref=\"0\"/>", "<Rhythm ref=\"3\"/>") },
        { "ids that multiply into a huge song",
          base.replace ("<Beats>0</Beats>", "<Beats>" + juce::String::repeatedString ("0 ", 4000) + "</Beats>")
              .replace ("<Notes>0</Notes>", "<Notes>" + juce::String::repeatedString ("0 ", 4000) + "</Notes>")
              .replace ("<Bars>0</Bars>", "<Bars>0</Bars></MasterBar>" + juce::String::repeatedString ("<MasterBar><Bars>0</Bars></MasterBar>", 200)
                                              + "<MasterBar><Bars>0</Bars>") },
        { "eleven strings", base.replace ("28 33 38 43", "28 33 38 43 48 53 58 63 68 73 78") },
    };
    for (const auto& c : cases)
    {
        TabSong song;
        juce::String error;
        EXPECT_FALSE (readDoc (c.text, Flavour::gpx, song, error)) << c.what;
        // A refusal has to come with a message; an empty one would leave the caller with nothing
        // to show.
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }
    // The bytes 0xFF and 0xFE cannot occur in UTF-8. They go straight to the reader as raw bytes,
    // since the other helper takes a juce::String. The size less one leaves out the literal's
    // terminating zero.
    const char notUtf8[] = "<GPIF>\xff\xfe</GPIF>";
    TabSong song;
    juce::String error;
    EXPECT_FALSE (KQScoreXml::readScore (notUtf8, sizeof (notUtf8) - 1, Flavour::gp, true, song, error));
}

TEST (ScoreXml, MutatedScoresNeverCrash)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    std::vector<juce::MemoryBlock> seeds;
    // The seeds are bare score documents outside any container, so the mutations hit the XML
    // itself and not a layer of packing. Small files keep each round quick.
    for (const auto& file : zev::test::gpCorpus().getChildFile ("guitarpro6").findChildFiles (juce::File::findFiles, false, "*.gpif"))
        if (file.getSize() < 20000)
        {
            seeds.emplace_back();
            file.loadFileAsData (seeds.back());
        }
    // The loop takes its index modulo the number of seeds, which would divide by zero if none were
    // found.
    ASSERT_FALSE (seeds.empty());

    // The fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 random (20261219);
    int readable = 0;
    const int iterations = zev::test::fuzzIterations (800);
    for (int i = 0; i < iterations; ++i)
    {
        // This is a copy: the seed stays whole, and each round damages the original document
        // instead of piling damage on damage.
        auto bytes = seeds[(size_t) i % seeds.size()];
        zev::test::mutate (bytes, random);
        TabSong song;
        juce::String error;
        const auto flavour = i % 2 == 0 ? Flavour::gpx : Flavour::gp;
        // Either outcome is accepted, but each has its rule. A song that was read has one measure
        // per header in every track, and a refusal gives its reason.
        if (KQScoreXml::readScore (bytes.getData(), bytes.getSize(), flavour, true, song, error))
        {
            ++readable;
            for (const auto& track : song.tracks)
            {
                EXPECT_EQ (track.measures.size(), song.measureHeaders.size());
            }
        }
        else
            EXPECT_TRUE (error.isNotEmpty());
    }
    // If every mutation were refused, the check on the measures would never have run and the test
    // would pass without meaning much.
    EXPECT_GT (readable, 0);
}

TEST (ScoreXml, TiesAndGraceBeatsWithinAVoice)
{
    // Beat 0: a let-ring tie origin on string index 0 and a plain origin on index 1; beat 1: both tied on.
    // Then two grace beats in a row before beat 4.
    const juce::String notes =
        "<Note id=\"0\"><LetRing/><Tie origin=\"true\" destination=\"false\"/><Properties><Property name=\"String\"><String>0</String></Property>"
        "<Property name=\"Fret\"><Fret>3</Fret></Property></Properties></Note>"
        "<Note id=\"1\"><Tie origin=\"true\" destination=\"false\"/><Properties><Property name=\"String\"><String>1</String></Property>"
        "<Property name=\"Fret\"><Fret>5</Fret></Property></Properties></Note>"
        "<Note id=\"2\"><Tie origin=\"false\" destination=\"true\"/><Properties><Property name=\"String\"><String>0</String></Property>"
        "<Property name=\"Fret\"><Fret>3</Fret></Property></Properties></Note>"
        "<Note id=\"3\"><Tie origin=\"false\" destination=\"true\"/><Properties><Property name=\"String\"><String>1</String></Property>"
        "<Property name=\"Fret\"><Fret>5</Fret></Property></Properties></Note>"
        "<Note id=\"4\"><Properties><Property name=\"String\"><String>2</String></Property><Property name=\"Fret\"><Fret>7</Fret></Property></Properties></Note>"
        "<Note id=\"5\"><Properties><Property name=\"String\"><String>2</String></Property><Property name=\"Fret\"><Fret>9</Fret></Property></Properties></Note>"
        "<Note id=\"6\"><Properties><Property name=\"String\"><String>2</String></Property><Property name=\"Fret\"><Fret>2</Fret></Property></Properties></Note>";
    // The two grace beats differ in both fret and dynamic, so the result shows which one reached
    // the main note. The tied notes carry no let-ring mark of their own, so any ringing found on
    // them must come from their origins.
    const juce::String text =
        "<GPIF><Tracks><Track id=\"0\"><Properties><Property name=\"Tuning\"><Pitches>28 33 38 43</Pitches></Property></Properties></Track></Tracks>"
        "<MasterBars><MasterBar><Time>4/4</Time><Bars>0</Bars></MasterBar></MasterBars>"
        "<Bars><Bar id=\"0\"><Voices>0</Voices></Bar></Bars>"
        "<Voices><Voice id=\"0\"><Beats>0 1 2 3 4</Beats></Voice></Voices>"
        "<Beats><Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0 1</Notes></Beat><Beat id=\"1\"><Rhythm ref=\"0\"/><Notes>2 3</Notes></Beat>"
        "<Beat id=\"2\"><GraceNotes>BeforeBeat</GraceNotes><Dynamic>P</Dynamic><Rhythm ref=\"1\"/><Notes>4</Notes></Beat>"
        "<Beat id=\"3\"><GraceNotes>BeforeBeat</GraceNotes><Dynamic>MP</Dynamic><Rhythm ref=\"1\"/><Notes>5</Notes></Beat>"
        "<Beat id=\"4\"><Rhythm ref=\"0\"/><Notes>6</Notes></Beat></Beats>"
        "<Notes>" + notes + "</Notes>"
        "<Rhythms><Rhythm id=\"0\"><NoteValue>Quarter</NoteValue></Rhythm><Rhythm id=\"1\"><NoteValue>32nd</NoteValue></Rhythm></Rhythms></GPIF>";
    TabSong song;
    juce::String error;
    ASSERT_TRUE (readDoc (text, Flavour::gpx, song, error)) << error;
    const auto& beats = song.tracks[0].measures[0].beats;
    // The voice lists five beats; the two grace beats become effects on the one that follows,
    // which leaves three.
    ASSERT_EQ (beats.size(), 3u) << "both grace beats are folded away";

    const auto& tied = beats[1].voices[0].notes;
    ASSERT_EQ (tied.size(), 2u);
    for (const auto& n : tied)
    {
        EXPECT_TRUE (n.tied);
        // A tie is stored as the place of its origin, by measure and beat index. Folding beats
        // away shifts the later indices, so these must refer to the beats as they finally stand.
        EXPECT_EQ (n.tiedMeasure, 0);
        EXPECT_EQ (n.tiedBeat, 0);
        // String 4 is index 0 in the document, the one whose origin has the let-ring mark.
        EXPECT_EQ (n.effect.letRing, n.string == 4) << "only the let-ring string's tie rings on";
    }

    // The first grace beat leads into the second, which leads into beat 4: its note gets the second's fret.
    const auto& main = beats[2].voices[0].notes[0];
    EXPECT_TRUE (main.effect.grace);
    EXPECT_EQ (main.effect.graceFret, 9);
    // The velocity, like the fret, comes from the second grace beat, marked MP, not from the first
    // one marked P.
    EXPECT_EQ (main.effect.graceVelocity, 60);
    EXPECT_EQ (main.effect.graceTransition, 1);
    // The song starts at 960 and two quarters go before this beat, which gives 2880. Counting the
    // grace beats' own 32nds would push it later.
    EXPECT_EQ (beats[2].start, 960 + 2 * 960) << "folded grace beats take no time";
}

TEST (ScoreXml, HostileSizesAreReadInLinearTimeOrRefusedWithinTheSongBudget)
{
    // 50,000 grace beats before one beat: each one folded away by moving the rest of the voice took minutes.
    juce::String chain;
    // All the entries name the same beat, so the document stays small while the voice grows to
    // 50,001 beats.
    for (int i = 0; i < 50000; ++i)
        chain << "2 ";
    Doc graces;
    graces.extra = "";
    // The first replacement fills the voice's list. The second finds the end of the main beat
    // list, the only place where the closing tag is followed directly by the notes, and defines
    // beat 2 there.
    auto text = graces.text (Flavour::gpx)
                    .replace ("<Beats>0</Beats>", "<Beats>" + chain + "0</Beats>")
                    .replace ("</Beats><Notes>", "<Beat id=\"2\"><GraceNotes>BeforeBeat</GraceNotes><Rhythm ref=\"0\"/><Notes>0</Notes></Beat></Beats><Notes>");
    TabSong song;
    juce::String error;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (readDoc (text, Flavour::gpx, song, error)) << error;
    // The limit is wide enough for slow machines and instrumented builds, yet far below the
    // minutes that quadratic work would take.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 15000.0);
    ASSERT_EQ (song.tracks[0].measures[0].beats.size(), 1u) << "every grace beat is folded into the next";
    EXPECT_TRUE (song.tracks[0].measures[0].beats[0].voices[0].notes[0].effect.grace);

    // Empty measures of many tracks: each measure costs room though it holds no beat.
    juce::String tracks, barList;
    // Each master bar must list a bar for every track, so the list names bar 0 once for each of
    // the 120. The tracks need no content of their own.
    for (int t = 0; t < 120; ++t)
    {
        tracks << "<Track id=\"" << t << "\"/>";
        barList << "0 ";
    }
    juce::String masterBars;
    for (int m = 0; m < 4000; ++m)
        masterBars << "<MasterBar><Bars>" << barList << "</Bars></MasterBar>";
    // Bar 0 has no voice, so the whole song holds no beat or note. A budget that counted only
    // those would stay at zero while 120 * 4,000 measures were built.
    const auto empty = "<GPIF><Tracks>" + tracks + "</Tracks><MasterBars>" + masterBars + "</MasterBars>"
                       "<Bars><Bar id=\"0\"><Voices>-1</Voices></Bar></Bars><Voices/><Beats/><Notes/><Rhythms/></GPIF>";
    TabSong bomb;
    // The message is cleared so that the check below sees only what this second read reports.
    error.clear();
    EXPECT_FALSE (readDoc (empty, Flavour::gpx, bomb, error)) << "480,000 measures from a megabyte";
    // The wording is checked because a refusal for some other reason, such as a missing element,
    // would also return false and prove nothing about the budget.
    EXPECT_TRUE (error.contains ("more beats and notes than a song may hold")) << error;
}

TEST (ScoreXml, ExtremeNumbersNeverOverflow)
{
    // Each of these once overflowed an int (found by the sanitizer build): a string index far outside the
    // instrument, a trill on it, bend and whammy values and offsets near the limits of an int.
    const struct
    {
        const char* what;
        // Each lambda is called on the spot to edit a default document, so every case holds its
        // own finished copy.
        Doc doc;
    } cases[] = {
        { "the lowest string index", [] { Doc d; d.stringIndex = std::numeric_limits<int>::min(); return d; }() },
        { "the highest string index", [] { Doc d; d.stringIndex = std::numeric_limits<int>::max(); return d; }() },
        { "a trill on an extreme fret", [] { Doc d; d.noteExtra = "<Trill>-2147483648</Trill>"; return d; }() },
        { "bend values at the limits", [] { Doc d; d.noteProperties = bendProperties ({ { "OriginValue", -2147483647 }, { "DestinationValue", 2147483647 },
                                                                                        { "OriginOffset", 2147483647 }, { "MiddleOffset1", -2147483647 },
                                                                                        { "MiddleOffset2", 2147483647 }, { "DestinationOffset", -2147483647 } });
                                           return d; }() },
    };
    // Plain int arithmetic would leave its range here: the trill less the string's pitch is
    // -2147483648 - 28, the bend's destination less its origin is about twice the largest int, and
    // the offsets are still to be multiplied by 12.
    for (const auto& c : cases)
        for (const auto flavour : { Flavour::gpx, Flavour::gp })
        {
            TabSong song;
            juce::String error;
            // An absurd number does not count as damage: the document is still read, unlike one
            // with a broken link between its elements.
            EXPECT_TRUE (readDoc (c.doc.text (flavour), flavour, song, error)) << c.what << ": " << error;
        }

    Doc whammy;
    // In C++ converting a double that does not fit an int is undefined, and so is converting nan
    // or infinity, so the values must be limited before they are converted. 3e9 is a modest number
    // but already lies above the largest int, 2147483647.
    whammy.beatExtra = "<Whammy barOriginValue=\"1\" originValue=\"1e300\" middleValue=\"-1e300\" destinationValue=\"nan\""
                       " originOffset=\"-1e300\" middleOffset1=\"1e300\" middleOffset2=\"inf\" destinationOffset=\"3e9\"/>";
    TabSong song;
    juce::String error;
    // Only success is asked for, not particular points, so the way extreme values are limited may
    // change without touching this test.
    EXPECT_TRUE (readDoc (whammy.text (Flavour::gp), Flavour::gp, song, error)) << error;
}
