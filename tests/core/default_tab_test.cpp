// Our default tab as an installation leaves it: zevsetup writes it into the tab folder, and a new plug-in
// instance loads it in its constructor. Its own program, so the app's folders are those of this test's home.
#include "core/Zev2AudioProcessor.h"
#include "core/base/LocalAppInfo.h"
#include "tab/readers/KQTabFileReading.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{
int runSetup (const juce::StringArray& extra)
{
    juce::StringArray args { zev::test::binaryDir().getChildFile ("bin/zevsetup").getFullPathName() };
    args.addArray (extra);
    juce::ChildProcess child;
    if (! child.start (args, 0))
        return -1;
    if (! child.waitForProcessToFinish (30000))
    {
        child.kill();
        return -2;
    }
    return (int) child.getExitCode();
}
} // namespace

TEST (DefaultTab, InstalledAndLoadedByANewInstance)
{
    if (! zev::test::binaryDir().getChildFile ("bin/zevsetup").existsAsFile())
        GTEST_SKIP() << "build the zevsetup target first";
    const juce::ScopedJuceInitialiser_GUI juce;
    zev::test::TempHome home;
    ASSERT_EQ (runSetup ({}), 0);

    const LocalAppInfo info (home.documents());
    const auto tab = juce::File (info.getTabFolder()).getChildFile ("Acoustic Bass Tab.gp");
    ASSERT_TRUE (tab.existsAsFile());

    TabSong song;
    juce::String error;
    ASSERT_TRUE (KQTabFileReading::readTabFile (tab, song, error)) << error;
    EXPECT_EQ (song.title, "tAcoustic Bass Tab");
    EXPECT_EQ (song.artist, "tQuorl Dariv") << "header texts carry the lead the binary readers keep";
    EXPECT_GT (song.tempo, 0) << "the tab carries a tempo";
    ASSERT_EQ (song.tracks.size(), 1u);
    const auto& track = song.tracks[0];
    EXPECT_EQ (track.strings.size(), 4u);
    EXPECT_EQ (track.measures.size(), song.measureHeaders.size());
    int beats = 0;
    for (const auto& measure : track.measures)
    {
        int ticks = 0;
        for (const auto& beat : measure.beats)
        {
            ++beats;
            ticks += beat.voices[0].duration.ticks();
            ASSERT_EQ (beat.voices[0].notes.size(), 1u);
            EXPECT_GE (beat.voices[0].notes[0].velocity, 60) << "every beat has its dynamic";
        }
        EXPECT_EQ (ticks, 3840) << "every bar is full";
    }
    EXPECT_GE (beats, 16);

    // A second run keeps the file; --force writes the same bytes again.
    juce::MemoryBlock before, after;
    tab.loadFileAsData (before);
    ASSERT_EQ (runSetup ({ "--force" }), 0);
    tab.loadFileAsData (after);
    EXPECT_TRUE (before == after);

    Zev2AudioProcessor processor;
    ASSERT_TRUE (processor.getTabPlayer().hasSong());
    EXPECT_EQ (processor.getTabPlayer().getSong()->title, song.title);
}
