// Both built plug-ins, loaded by file in our host as a DAW loads them, play the test library and carry
// their state from one instance to the next.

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
juce::File writeLine (const juce::File& where)
{
    juce::MidiMessageSequence track;
    const int notes[] = { 40, 43, 45, 47, 48, 47, 45, 43 };
    for (int i = 0; i < 8; ++i)
    {
        // The cast picks the overload that takes velocity as 0 to 127; a plain int would be
        // ambiguous with the float one.
        track.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 96), i * 480.0);
        track.addEvent (juce::MidiMessage::noteOff (1, notes[i]), i * 480.0 + 440.0);
    }
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    auto out = where.getChildFile ("line.mid");
    juce::FileOutputStream stream (out);
    // FileOutputStream opens an existing file at its end, so without the rewind and truncation a
    // second call would append to the old line.
    stream.setPosition (0);
    stream.truncate();
    file.writeTo (stream);
    // The stream is flushed and closed as the function returns, before the caller passes the path
    // to the host.
    return out;
}

} // namespace

class InstalledPlugin : public ::testing::TestWithParam<PluginBuild>
{
};

TEST_P (InstalledPlugin, PlaysAMidiFileAndCarriesItsStateToASecondInstance)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    const auto work = installed.home.home();
    const auto plugin = GetParam().file().getFullPathName();
    const auto host = hostProgram().getFullPathName();

    const auto wav = work.getChildFile ("line.wav");
    const auto first = work.getChildFile ("first.state");
    // A value away from its default, so that a second instance that kept its defaults differs.
    auto r = runProcess ({ host, "--plugin", plugin, "--param", "FX-Bypassed=Off", "--midi",
                           writeLine (work).getFullPathName(), "--rate", "48000", "--block", "480", "--out",
                           wav.getFullPathName(), "--state-out", first.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The lower bound shows that the notes sounded, the upper one that the peak stayed below full
    // scale.
    EXPECT_GT (peakOf (wav), 0.01f) << r.output;
    EXPECT_LT (peakOf (wav), 1.0f) << "clipped";

    const auto second = work.getChildFile ("second.state");
    // No --param here, so the changed value can reach second.state only by way of first.state.
    r = runProcess ({ host, "--plugin", plugin, "--state-in", first.getFullPathName(), "--state-out",
                      second.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto fresh = work.getChildFile ("fresh.state");
    // With neither a parameter nor a state given, this run records what the defaults look like
    // when saved.
    r = runProcess ({ host, "--plugin", plugin, "--state-out", fresh.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::MemoryBlock a, b, defaults;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    ASSERT_TRUE (fresh.loadFileAsData (defaults));
    // The three checks need one another. Were the parameter and the restored state both ignored, a
    // and b would still be equal, both holding defaults; the comparison with the fresh state rules
    // that out, and the size check rules out states with next to nothing in them.
    EXPECT_GT (a.getSize(), 100u);
    EXPECT_FALSE (a == defaults) << "the saved state does not hold the value set";
    EXPECT_TRUE (a == b) << "the restored state differs from the saved one";
}

TEST_P (InstalledPlugin, PlaysAtHighRatesWithVaryingBlocks)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    const auto wav = installed.home.home().getChildFile ("note.wav");
    for (const char* rate : { "44100", "96000", "192000" })
    {
        auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", GetParam().file().getFullPathName(),
                               "--note", "45", "--seconds", "1", "--rate", rate, "--block", "4096", "--vary-blocks",
                               "--out", wav.getFullPathName() });
        // The rates share one note.wav, so a failed run has to stop the test here: the peak check
        // could otherwise pass on the file left by the rate before.
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_GT (peakOf (wav), 0.01f) << rate;
    }
}

// The label becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Builds, InstalledPlugin, ::testing::ValuesIn (kPluginBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });
