// A riff saved in the plug-in's state, through the built VST3 and VST2 in our host with a scripted transport
// (zevhost --transport): it plays in step with the host (each note on the sample the host's tempo puts it,
// through a tempo change and a loop jump, at 44.1, 48 and 96 kHz) and comes back the same, and plays the
// same notes, from a state the host saved.

#include "tests/plugin/InstalledHome.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PluginFiles.h"
#include "tools/pitchcheck/PitchCheck.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>
#include <sstream>

using namespace zev::test;

namespace
{
// Four notes, one a string, at these ticks (480 to the quarter), 200 ticks long, fret 2: keys 42, 47, 52, 57.
constexpr int kRiffTicks[] = { 0, 480, 1200, 1920 };

// The host: stopped for a quarter of a second, then playing at 100 bpm, 80 bpm from quarter note 3 on,
// cycling bars 1 and 2 once. Every change lands on a whole sample at 44.1, 48 and 96 kHz.
constexpr const char* kTransport = "bpm=100,bpm=80@3,sig=4/4,start=0.25,loop=1-2,loops=1";
constexpr double kStartSeconds = 0.25;

/** Seconds from quarter note 0 to `quarters` through the transport's tempo map. */
double songSeconds (double quarters)
{
    return std::min (quarters, 3.0) * 0.6 + std::max (0.0, quarters - 3.0) * 0.75;
}

std::unique_ptr<juce::XmlElement> riffDocument()
{
    auto riff = std::make_unique<juce::XmlElement> ("Riff");
    riff->setAttribute ("Ver", "2.1");
    riff->setAttribute ("PPQBase", "480");
    riff->setAttribute ("numStr", "4");
    riff->setAttribute ("Measures", 2);
    riff->setAttribute ("Time-Signature", "4/4");
    riff->setAttribute ("Quantize", "1/16");
    riff->setAttribute ("Tempo", "100");
    for (int s = 0; s < 4; ++s)
    {
        auto* string = riff->createNewChildElement ("String");
        string->setAttribute ("ID", 4 - s);
        auto* note = string->createNewChildElement ("Note");
        note->setAttribute ("Velocity", 100);
        note->setAttribute ("Begin", kRiffTicks[s]);
        note->setAttribute ("End", kRiffTicks[s] + 200);
        note->setAttribute ("Fret", 2);
    }
    return riff;
}

/** The notes of a riff element, as (string, begin, end, fret, velocity) rows. */
std::vector<std::vector<int>> notesOf (const juce::XmlElement& riff)
{
    std::vector<std::vector<int>> rows;
    for (auto* string : riff.getChildWithTagNameIterator ("String"))
        for (auto* n : string->getChildWithTagNameIterator ("Note"))
            rows.push_back ({ string->getIntAttribute ("ID"), n->getIntAttribute ("Begin"), n->getIntAttribute ("End"),
                              n->getIntAttribute ("Fret"), n->getIntAttribute ("Velocity") });
    std::sort (rows.begin(), rows.end());
    return rows;
}

struct NoteOn
{
    std::int64_t sample;
    int key;
    bool operator== (const NoteOn& o) const { return sample == o.sample && key == o.key; }
};

std::ostream& operator<< (std::ostream& os, const NoteOn& n) { return os << n.key << "@" << n.sample; }

/** The note-ons of zevhost's --midi-out file on the riff's keys (the key switches and the metronome lie
    outside 40..77), at their samples: the file counts one tick a sample. */
std::vector<NoteOn> noteOnsIn (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    std::vector<NoteOn> found;
    if (! in.openedOk() || ! midi.readFrom (in) || midi.getNumTracks() == 0)
        return found;
    for (const auto* e : *midi.getTrack (0))
        if (const auto& m = e->message; m.isNoteOn() && m.getNoteNumber() >= 40 && m.getNoteNumber() <= 77)
            found.push_back ({ (std::int64_t) std::llround (m.getTimeStamp()), m.getNoteNumber() });
    return found;
}

/** Checks the first `count` riff notes MIDI out gave against where the host's transport puts them: from the
    start, and again from the jump back. The first note waits two ticks for its key switches, as the first
    note of any riff does. The riff's ticks round to the host's samples once (a sample); above 48 kHz the
    instrument plays, and sends its MIDI out, on the engine's coarser grid (at 96 kHz every second sample:
    one more). */
void expectInStep (const std::vector<NoteOn>& found, double rate, size_t count, const juce::String& log)
{
    const double start = std::round (kStartSeconds * rate);
    const double jump = start + songSeconds (8.0) * rate;
    std::vector<double> predicted;
    for (const double from : { start, jump })
        for (const int tick : kRiffTicks)
            predicted.push_back (from + songSeconds ((tick == 0 ? 2 : tick) / 480.0) * rate);
    predicted.resize (count);

    const double engineRate = rate <= 48000.0 ? rate : (std::fmod (rate, 11025.0) == 0.0 ? 44100.0 : 48000.0);
    const double tolerance = 1.0 + (rate / engineRate - 1.0);
    ASSERT_EQ (found.size(), predicted.size()) << log;
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].key, 42 + 5 * (int) (i % 4)) << i;
        EXPECT_NEAR ((double) found[i].sample, predicted[i], tolerance) << "note " << i;
    }
}

class RiffThroughHost : public ::testing::TestWithParam<PluginBuild>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (installed.ok) << installed.error;
        // The riff's notes go to the plug-in's MIDI out, which a user switches on in the settings.
        writeConfigValue ("info", juce::String (getAppInfo().getProductCode()), "midiOut", "true");
        work = installed.home.home();
    }

    ProcessResult host (juce::StringArray extra)
    {
        juce::StringArray args { hostProgram().getFullPathName(), "--plugin", GetParam().file().getFullPathName() };
        args.addArray (extra);
        return runProcess (args, 120000);
    }

    /** The plug-in's own state with the riff in it and the riff following the host's transport, as a DAW's
        project holds it after the user switched "Sync Host Playback" on. */
    juce::File stateWithRiff()
    {
        const auto defaults = work.getChildFile ("defaults.xml");
        const auto r = host ({ "--state-xml-out", defaults.getFullPathName() });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        auto state = juce::parseXML (defaults);
        if (state == nullptr)
            return {};
        bool synced = false;
        for (auto* p : state->getChildWithTagNameIterator ("Parameter"))
            if (p->getStringAttribute ("Name") == "R-Sync Host Playback Toggle")
            {
                p->setAttribute ("Value", "1");
                synced = true;
            }
        EXPECT_TRUE (synced) << "the state holds no host sync switch";
        while (auto* old = state->getChildByName ("Riff"))
            state->removeChildElement (old, true);
        auto riff = riffDocument();
        riff->setAttribute ("Name", "Steps");
        riff->setAttribute ("Ext", ".briff");
        state->addChildElement (riff.release());
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*state, chunk);
        const auto file = work.getChildFile ("riff.chunk");
        file.replaceWithData (chunk.getData(), chunk.getSize());
        return file;
    }

    InstalledHome installed;
    juce::File work;
};
} // namespace

TEST_P (RiffThroughHost, AnEmbeddedRiffPlaysOnTheSamplesTheHostsTempoGivesThroughATempoChangeAndALoopJump)
{
    const auto chunk = stateWithRiff();
    ASSERT_TRUE (chunk.existsAsFile());
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto mid = work.getChildFile ("out.mid");
        // Through the loop's end (5.55 s of song after the start) and the riff's four notes once more.
        const auto r = host ({ "--chunk-in", chunk.getFullPathName(), "--transport", kTransport, "--rate",
                               juce::String ((int) rate), "--block", "512", "--seconds", "8.7", "--midi-out",
                               mid.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("transport: 1 loop jump")) << r.output;

        expectInStep (noteOnsIn (mid), rate, 8, r.output);
    }
}

TEST_P (RiffThroughHost, AnEmbeddedRiffComesBackFromASavedStateAndPlaysTheSameNotes)
{
    const auto chunk = stateWithRiff();
    ASSERT_TRUE (chunk.existsAsFile());
    const auto firstMid = work.getChildFile ("first.mid"), secondMid = work.getChildFile ("second.mid");
    const auto firstXml = work.getChildFile ("first.xml"), secondXml = work.getChildFile ("second.xml");
    const auto saved = work.getChildFile ("saved.state");
    // Up to the loop's end: the riff's four notes once.
    const auto run = [&] (juce::StringArray args) {
        args.addArray ({ "--transport", kTransport, "--rate", "48000", "--seconds", "5.5" });
        return host (args);
    };

    auto r = run ({ "--chunk-in", chunk.getFullPathName(), "--midi-out", firstMid.getFullPathName(), "--state-out",
                    saved.getFullPathName(), "--state-xml-out", firstXml.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // A fresh instance of the host, as a DAW reopening the project.
    r = run ({ "--state-in", saved.getFullPathName(), "--midi-out", secondMid.getFullPathName(), "--state-xml-out",
               secondXml.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto first = juce::parseXML (firstXml), second = juce::parseXML (secondXml);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    const auto* firstRiff = first->getChildByName ("Riff");
    const auto* secondRiff = second->getChildByName ("Riff");
    ASSERT_NE (firstRiff, nullptr);
    ASSERT_NE (secondRiff, nullptr);
    EXPECT_EQ (notesOf (*firstRiff), notesOf (*riffDocument())) << "the riff read from the state is not the one saved";
    EXPECT_TRUE (secondRiff->isEquivalentTo (firstRiff, false))
        << "saved:\n" << firstRiff->toString() << "\nrestored:\n" << secondRiff->toString();
    EXPECT_EQ (secondRiff->getStringAttribute ("Name"), "Steps");

    const auto before = noteOnsIn (firstMid), after = noteOnsIn (secondMid);
    EXPECT_EQ (before.size(), 4u) << "the riff's notes before the loop's end";
    EXPECT_EQ (after, before);
}

TEST_P (RiffThroughHost, PacedAsALiveHostPlaysItTheRiffKeepsInStepAndTheAudioThreadNeverAllocates)
{
    const auto chunk = stateWithRiff();
    ASSERT_TRUE (chunk.existsAsFile());
    const auto mid = work.getChildFile ("live.mid");
    // From the second second on: the riff's second and third notes, the tempo change and the fourth note.
    const auto r = runProcess ({ hostProgram().getSiblingFile ("zevhost_audit").getFullPathName(), "--plugin",
                                 GetParam().file().getFullPathName(), "--chunk-in", chunk.getFullPathName(),
                                 "--transport", kTransport, "--rate", "48000", "--block", "128", "--seconds", "3",
                                 "--realtime", "--audit-after", "1", "--midi-out", mid.getFullPathName() });
    if (juce::String (GetParam().label) == "VST3")
    {
        // JUCE's VST3 hosting side locks around each process call (see the real-time test).
        EXPECT_TRUE (r.exitCode == 0 || r.exitCode == 5) << r.output;
        EXPECT_TRUE (r.output.contains ("audit: 0 allocations, ")) << r.output;
        EXPECT_TRUE (r.output.contains (" 0 yields, 0 waits, 0 I/O calls")) << r.output;
    }
    else
    {
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("audit: 0 allocations, 0 locks, 0 yields, 0 waits, 0 I/O calls")) << r.output;
    }
    expectInStep (noteOnsIn (mid), 48000.0, 4, r.output);
}

TEST_P (RiffThroughHost, ItsOwnExportWritesTheRiffAsMidiAndAsAudioOfTheRiffsLength)
{
    const auto wav = work.getChildFile ("exported.wav"), mid = work.getChildFile ("exported.mid");
    const auto r = host ({ "--riff-in", sourceDir().getChildFile ("examples/demo.briff").getFullPathName(),
                           "--rate", "44100", "--riff-wav-out", wav.getFullPathName(), "--riff-mid-out",
                           mid.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // The example riff: eight notes a quarter note apart at its own 96 bpm (the riff clock follows the riff that
    // the state brought), two bars of 4/4.
    std::vector<pitchcheck::Note> notes;
    juce::String error;
    ASSERT_TRUE (pitchcheck::readNotes (mid, notes, error)) << error;
    std::vector<pitchcheck::Note> played;
    for (const auto& n : notes)
        if (n.pitch >= 40 && n.pitch <= 77)
            played.push_back (n);
    const int keys[] = { 45, 48, 50, 52, 43, 47, 50, 45 };
    ASSERT_EQ (played.size(), std::size (keys));
    for (size_t i = 0; i < played.size(); ++i)
    {
        EXPECT_EQ (played[i].pitch, keys[i]) << i;
        // The first note waits two ticks (1.3 ms) for its key switches.
        EXPECT_NEAR (played[i].start, i * 0.625, 3.0e-3) << i;
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_NEAR ((double) reader->lengthInSamples, 5.0 * 44100.0, 2.0);
    EXPECT_GT (peakOf (wav), 0.01f);
}

TEST (DefaultLibraryRiffExport, TheExportedRiffIsInTuneAndOnTime)
{
    const auto library = defaultLibraryFromEnvironment();
    if (library == juce::File())
        GTEST_SKIP() << "ZEV_DEFAULT_LIBRARY does not name a generated default library";
    TempHome home;
    writeLibrarySettings (library, false, 0);
    const auto wav = home.home().getChildFile ("riff.wav"), mid = home.home().getChildFile ("riff.mid");
    const auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", vst3Bundle().getFullPathName(),
                                 "--param-file",
                                 sourceDir().getChildFile ("tools/zevsetup/factory_default.params").getFullPathName(),
                                 "--riff-in", sourceDir().getChildFile ("examples/demo.briff").getFullPathName(),
                                 "--riff-wav-out", wav.getFullPathName(), "--riff-mid-out", mid.getFullPathName() },
                               600000);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Judged as the walking line is, against the riff's own MIDI export.
    std::vector<pitchcheck::Note> keys;
    juce::String error;
    ASSERT_TRUE (pitchcheck::readNotes (mid, keys, error)) << error;
    pitchcheck::Audio audio;
    ASSERT_TRUE (pitchcheck::readAudio (wav, audio, error)) << error;
    pitchcheck::Options options;
    options.transpose = -12;
    options.lowestKey = 28;
    options.highestKey = 96;
    const auto report = pitchcheck::check (audio, pitchcheck::soundingNotes (keys, options), options);
    std::ostringstream table;
    pitchcheck::printReport (report, options, table, true);
    std::cout << table.str();
    EXPECT_EQ (report.notes.size(), 8u);
    EXPECT_EQ (report.skipped, 0);
    EXPECT_GE (report.passFraction(), options.minPass) << table.str();
}

INSTANTIATE_TEST_SUITE_P (Builds, RiffThroughHost, ::testing::ValuesIn (kPluginBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });
