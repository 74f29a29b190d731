// Imports of hostile sizes, each of which once took far more than linear time. Targets on the reference
// machine (release build):
// BM_ScoreGraceChain/100000: a score voice of 100,000 grace beats before one beat, under 1 s.
// BM_RiffOverlappingNotes/2000: a riff document of 2,000 notes on one string, all sounding at once, read as
// a state reads it, under 0.2 s.
// BM_RiffLegacyBends/1000: an older riff document of 1,000 bent notes, each drawn as a bend curve, and as
// many vibrato spans: linear in the notes.
// BM_MidiImportOverlapping/1000: a MIDI file of 1,000 notes of one key, all sounding at once.
// BM_MidiImportPitchWheel/1000000: a MIDI file of one million pitch-wheel events, under 2 s; the row of a
// quarter of them shows the import is linear (about a quarter of the time).
// BM_XmlDoorRefusesDepth/70000: the XML reader refusing 70,000 nested elements behind a comment in a tag.

#include "platform/XmlFiles.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffMidiImport.h"
#include "riffer/StandardMidiFile.h"
#include "riffer/ZUNRiffer.h"
#include "tab/readers/KQScoreXmlReader.h"
#include "tests/support/HostileImports.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String graceChainScore (int graces)
{
    juce::String beats;
    beats.preallocateBytes ((size_t) graces * 2 + 16);
    for (int i = 0; i < graces; ++i)
        beats << "0 ";
    beats << "1";
    return "<GPIF><Tracks><Track id=\"0\"><Properties><Property name=\"Tuning\"><Pitches>28 33 38 43</Pitches></Property>"
           "</Properties></Track></Tracks><MasterBars><MasterBar><Time>4/4</Time><Bars>0</Bars></MasterBar></MasterBars>"
           "<Bars><Bar id=\"0\"><Voices>0</Voices></Bar></Bars><Voices><Voice id=\"0\"><Beats>" + beats + "</Beats></Voice></Voices>"
           "<Beats><Beat id=\"0\"><GraceNotes>BeforeBeat</GraceNotes><Rhythm ref=\"1\"/><Notes>0</Notes></Beat>"
           "<Beat id=\"1\"><Rhythm ref=\"0\"/><Notes>0</Notes></Beat></Beats>"
           "<Notes><Note id=\"0\"><Properties><Property name=\"String\"><String>1</String></Property>"
           "<Property name=\"Fret\"><Fret>3</Fret></Property></Properties></Note></Notes>"
           "<Rhythms><Rhythm id=\"0\"><NoteValue>Quarter</NoteValue></Rhythm><Rhythm id=\"1\"><NoteValue>32nd</NoteValue></Rhythm></Rhythms></GPIF>";
}

} // namespace

static void BM_ScoreGraceChain (benchmark::State& state)
{
    const auto text = graceChainScore ((int) state.range (0));
    for (auto _ : state)
    {
        TabSong song;
        juce::String error;
        if (! KQScoreXml::readScore (text.toRawUTF8(), text.getNumBytesAsUTF8(), KQScoreXml::Flavour::gpx, true, song, error))
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (song.tracks.size());
    }
}
BENCHMARK (BM_ScoreGraceChain)->Arg (100000)->Unit (benchmark::kMillisecond);

static void BM_RiffOverlappingNotes (benchmark::State& state)
{
    const auto riff = zev::test::overlappingRiff ((int) state.range (0));
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    for (auto _ : state)
        loadRiffDocument (riffer, riff.get(), ".briff");
}
BENCHMARK (BM_RiffOverlappingNotes)->Arg (2000)->Unit (benchmark::kMillisecond);

static void BM_RiffLegacyBends (benchmark::State& state)
{
    const auto riff = zev::test::legacyBendRiff ((int) state.range (0));
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    for (auto _ : state)
        loadRiffDocument (riffer, riff.get(), ".briff");
}
BENCHMARK (BM_RiffLegacyBends)->Arg (1000)->Unit (benchmark::kMillisecond);

static void BM_MidiImportOverlapping (benchmark::State& state)
{
    const auto bytes = zev::test::overlappingMidi ((int) state.range (0));
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    for (auto _ : state)
    {
        MidiFileRiff made;
        juce::String error;
        if (! makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), {}, false, made, error))
            state.SkipWithError (error.toRawUTF8());
    }
}
BENCHMARK (BM_MidiImportOverlapping)->Arg (1000)->Unit (benchmark::kMillisecond);

static void BM_MidiImportPitchWheel (benchmark::State& state)
{
    const auto bytes = zev::test::pitchWheelMidi ((int) state.range (0));
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    for (auto _ : state)
    {
        MidiFileRiff made;
        juce::String error;
        if (! makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), {}, false, made, error))
            state.SkipWithError (error.toRawUTF8());
    }
}
BENCHMARK (BM_MidiImportPitchWheel)->Arg (250000)->Arg (1000000)->Unit (benchmark::kMillisecond)->Iterations (1);

static void BM_XmlDoorRefusesDepth (benchmark::State& state)
{
    const auto text = "<ZUN_STATE <!-- \" --> >" + juce::String::repeatedString ("<a>", (int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (zev::platform::parseXmlText (text).document);
}
BENCHMARK (BM_XmlDoorRefusesDepth)->Arg (70000)->Unit (benchmark::kMillisecond);
