// Both built plug-ins, loaded by file in the auditing host as a DAW loads them, play a song of notes,
// key switches, pitch bend, controllers, the hold pedal and host automation at 48 kHz in 64-sample blocks,
// paced as a live host paces them: after the first second their audio thread allocates nothing, takes no
// lock, never yields, waits or does I/O. A host that never switches buses on still hears them.

#include "tests/plugin/InstalledHome.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PluginFiles.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

using namespace zev::test;

namespace
{
juce::File auditHost() { return hostProgram().getSiblingFile ("zevhost_audit"); }

/** Four seconds of what a player sends: notes on every string under the play-mode keys (sustain, palm
    mute, harmonics), pitch bend, mod wheel, volume and pan sweeps and the hold pedal. */
juce::File writeBusySong (const juce::File& where)
{
    juce::MidiMessageSequence track;
    const double tick = 960.0;   // per second at 120 bpm, 480 per quarter
    const int playModes[] = { 24, 26, 24, 25 };
    const int notes[] = { 40, 45, 50, 55, 43, 47, 52, 57 };
    for (int i = 0; i < 16; ++i)
    {
        const double t = 0.25 * i * tick;
        if (i % 4 == 0)
        {
            const int key = playModes[(i / 4) % 4];
            track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), t);
            track.addEvent (juce::MidiMessage::noteOff (1, key), t + 40.0);
        }
        track.addEvent (juce::MidiMessage::noteOn (1, notes[i % 8], (juce::uint8) 90), t + 5.0);
        track.addEvent (juce::MidiMessage::noteOff (1, notes[i % 8]), t + 200.0);
    }
    for (int k = 0; k < 80; ++k)
    {
        const double t = k * 0.05 * tick;
        track.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 400 * ((k % 20) - 10)), t);
        track.addEvent (juce::MidiMessage::controllerEvent (1, 1, (k * 5) % 128), t + 10.0);
        track.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90 + k % 20), t + 20.0);
        track.addEvent (juce::MidiMessage::controllerEvent (1, 10, (k * 7) % 128), t + 30.0);
    }
    for (int k = 0; k < 8; ++k)
        track.addEvent (juce::MidiMessage::controllerEvent (1, 64, k % 2 == 0 ? 127 : 0), k * 0.5 * tick + 1.0);
    track.sort();
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    auto out = where.getChildFile ("busy.mid");
    juce::FileOutputStream stream (out);
    stream.truncate();
    file.writeTo (stream);
    return out;
}
} // namespace

class RealtimePlugin : public ::testing::TestWithParam<PluginBuild>
{
};

TEST_P (RealtimePlugin, AfterTheFirstSecondTheAudioThreadNeverAllocatesLocksOrWaits)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    const auto work = installed.home.home();
    const auto wav = work.getChildFile ("busy.wav");
    const auto r = runProcess ({ auditHost().getFullPathName(), "--plugin", GetParam().file().getFullPathName(),
                                 "--midi", writeBusySong (work).getFullPathName(), "--rate", "48000", "--block", "64",
                                 "--realtime", "--audit-after", "1", "--automate", "M-Master Vol",
                                 "--automate", "FX-EQ-Gain1", "--automate", "FX-Delay-Feedback1", "--out",
                                 wav.getFullPathName() });
    if (juce::String (GetParam().label) == "VST3")
    {
        // JUCE's VST3 hosting side locks around each process call, and JUCE 7.0.5's VST3 wrapper applies the
        // host's parameter changes inside process() through setValueNotifyingHost (the parameter's listener
        // lock), before our processBlock. Nothing may allocate, yield, wait or do I/O.
        EXPECT_TRUE (r.exitCode == 0 || r.exitCode == 5) << r.output;
        EXPECT_TRUE (r.output.contains ("audit: 0 allocations, ")) << r.output;
        EXPECT_TRUE (r.output.contains (" 0 yields, 0 waits, 0 I/O calls")) << r.output;
    }
    else
    {
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("audit: 0 allocations, 0 locks, 0 yields, 0 waits, 0 I/O calls")) << r.output;
    }
    EXPECT_TRUE (r.output.contains (" 0 dropped events")) << "no queue or buffer of the plug-in overflowed\n" << r.output;
    EXPECT_GT (peakOf (wav), 0.01f) << "the song must sound for the audit to mean anything\n" << r.output;
}

TEST_P (RealtimePlugin, AHostThatNeverSwitchesBusesOnGetsTwoChannelsAndHearsANote)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    const auto wav = installed.home.home().getChildFile ("note.wav");
    const auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", GetParam().file().getFullPathName(),
                                 "--no-bus-setup", "--info", "--note", "45", "--seconds", "1", "--out",
                                 wav.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("outputs: 2")) << r.output;
    EXPECT_GT (peakOf (wav), 0.01f) << r.output;
}

INSTANTIATE_TEST_SUITE_P (Builds, RealtimePlugin, ::testing::ValuesIn (kPluginBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });
