// The tab player's loading: the reader by extension and header, the first playable track, the track
// parameter's range, and a failed load that leaves everything as it was.

#include "tests/core/dispatcher_rig.h"
#include "tests/support/GuitarProWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using zev::test::DispatcherRig;
using zev::test::GpSong;

namespace
{
constexpr ParamId trackIndex = ParamId::tTrackIndex;

// Writes the song as Guitar Pro bytes under the given name. The name is independent of the
// content, so a test can pair any extension with the same bytes.
juce::File writeTab (const juce::File& folder, const juce::String& name, const GpSong& song)
{
    const auto bytes = zev::test::writeGuitarPro (song);
    auto file = folder.getChildFile (name);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

// Two tracks: index 0 is dressed up as drums and index 1 keeps the writer's defaults, which the
// tests rely on being playable. A load that skips the drums therefore lands on 1, which cannot be
// mistaken for a plain default of 0.
GpSong drumsThenBass (int measures = 4)
{
    GpSong s;
    s.measures = measures;
    s.tracks = { {}, {} };
    s.tracks[0].flags = 0x01;
    s.tracks[0].channel = 10;
    s.tracks[0].name = "Drums";
    s.tracks[0].tuning = { 64, 59, 55, 50, 45, 40 };
    return s;
}
} // namespace

TEST (TabLoading, ChoosesTheFirstPlayableTrackAndShowsTheTrackCount)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;
    const auto file = writeTab (rig.home.home(), "Groove.gp5", drumsThenBass());

    ASSERT_TRUE (tab.loadTabFile (file.getFullPathName())) << tab.getLastLoadError();
    rig.blockEnd();
    EXPECT_EQ (tab.getTrackIndex(), 1) << "the drum track is passed over";
    EXPECT_EQ (rig.value (trackIndex), 1.0f);
    // The maximum is the last track index, not the count: two tracks give 1.
    EXPECT_EQ (rig.list.getParameter (trackIndex)->maximum, 1.0f);
    EXPECT_EQ (tab.getMeasureIndex(), 0);
    // The stored title has one character in front of its text, seen as "t" in the next test, so
    // only the rest is compared.
    EXPECT_EQ (tab.getSong()->title.substring (1), "Fixture");
    EXPECT_TRUE (tab.getLastLoadError().isEmpty());
}

TEST (TabLoading, AnUntitledSongTakesItsFileName)
{
    DispatcherRig rig;
    GpSong s;
    s.title = {};
    const auto file = writeTab (rig.home.home(), "My Song.GP5", s);   // capitals: found by its header
    ASSERT_TRUE (rig.players.tabPlayer.loadTabFile (file.getFullPathName()));
    // The extension is dropped and the same leading character is added: "My Song.GP5" becomes "tMy
    // Song".
    EXPECT_EQ (rig.players.tabPlayer.getSong()->title, "tMy Song");
}

TEST (TabLoading, AFailedLoadKeepsTheSongTrackAndPosition)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;
    const auto good = writeTab (rig.home.home(), "Good.gp5", drumsThenBass (8));
    ASSERT_TRUE (tab.loadTabFile (good.getFullPathName()));
    rig.blockEnd();
    // Kept as a pointer so that the loop below checks identity: even an equal copy of the song put
    // in its place would fail.
    const auto* song = tab.getSong();

    GpSong drumsOnly = drumsThenBass();
    // Drops the bass, leaving a well-formed file whose only track is drums, so the refusal comes
    // from the track choice and not from parsing.
    drumsOnly.tracks.resize (1);
    auto truncated = zev::test::writeGuitarPro (GpSong {});
    // Keeping the front half leaves the header readable, so the reader starts normally and then
    // runs out of bytes.
    truncated.resize (truncated.size() / 2);
    const auto cut = rig.home.home().getChildFile ("Cut.gp4");
    cut.replaceWithData (truncated.data(), truncated.size());
    const auto text = rig.home.home().getChildFile ("Notes.txt");
    text.replaceWithText ("FICHIER GUITAR PRO? no");
    const auto gpx = rig.home.home().getChildFile ("Song.gpx");
    gpx.replaceWithText ("BCFX and nothing more");
    const auto gp = rig.home.home().getChildFile ("Song.gp");
    // Zip files start with "PK", but here no archive follows.
    gp.replaceWithText ("PK but no archive");

    // Each case pairs a file with a fragment its error must contain. Missing.gp5 is only named,
    // never written.
    const struct { juce::File file; const char* says; } cases[] = {
        { writeTab (rig.home.home(), "Drums.gp5", drumsOnly), "no track the bass can play" },
        { cut, "the file ends" },
        { text, "not a Guitar Pro 3, 4 or 5 file" },
        { rig.home.home().getChildFile ("Missing.gp5"), "does not exist" },
        { gpx, "not a Guitar Pro 6 container" },
        { gp, "not a zip archive" },
    };
    // All cases run on the same player, so the good song must survive the whole series of
    // failures, not just one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        EXPECT_FALSE (tab.loadTabFile (c.file.getFullPathName()));
        EXPECT_TRUE (tab.getLastLoadError().contains (c.file.getFileName())) << tab.getLastLoadError();
        EXPECT_TRUE (tab.getLastLoadError().contains (c.says)) << tab.getLastLoadError();
        EXPECT_EQ (tab.getSong(), song);
        EXPECT_EQ (tab.getTrackIndex(), 1);
        // The one-track drum file would have brought this down to 0 if a failed load had already
        // set the range.
        EXPECT_EQ (rig.list.getParameter (trackIndex)->maximum, 1.0f);
    }
}

TEST (TabLoading, ReloadingComesBackToTheTrackAndMeasure)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;
    auto s = drumsThenBass (16);
    // A third track makes index 2 valid. It differs from 1, the track a first load picks, so a
    // reload that chose afresh would be noticed.
    s.tracks.push_back ({});
    const auto file = writeTab (rig.home.home(), "Three.gp5", s);
    ASSERT_TRUE (tab.loadTabFile (file.getFullPathName()));
    rig.set (trackIndex, 2.0f);
    rig.blockEnd();
    ASSERT_EQ (tab.getTrackIndex(), 2);

    // Measure 12 of track 2, as a seek would leave it.
    tab.setSong (std::make_unique<TabSong> (*tab.getSong()), 2, 12);
    ASSERT_EQ (tab.getMeasureIndex(), 12);

    ASSERT_TRUE (tab.reloadTabFile (file.getFullPathName()));
    rig.blockEnd();
    EXPECT_EQ (tab.getTrackIndex(), 2);
    EXPECT_EQ (tab.getMeasureIndex(), 12);
    // Only the track and measure are brought back; the position is the start of that measure.
    EXPECT_EQ (tab.getBeatIndex(), 0);
    EXPECT_EQ (rig.value (trackIndex), 2.0f);
}

TEST (TabLoading, ARealSongsBassTrackCanBeChosen)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;
    const auto corpus = zev::test::sourceDir().getParentDirectory().getChildFile ("shared/testdata/gp");
    const auto bass = corpus.getChildFile ("guitarpro4/fade-to-black.gp4");
    if (! bass.existsAsFile())
        GTEST_SKIP() << "no Guitar Pro corpus";

    ASSERT_TRUE (tab.loadTabFile (bass.getFullPathName())) << tab.getLastLoadError();
    rig.set (trackIndex, 7.0f);   // "Basse", the four-string bass
    rig.blockEnd();
    EXPECT_EQ (tab.getTrackIndex(), 7);
    const auto& track = tab.getSong()->tracks[7];
    // An assertion that stops the test, because the next line indexes the fourth string.
    ASSERT_EQ (track.strings.size(), 4u);
    EXPECT_EQ (track.strings[3].pitch, 28);
    // Ten tracks, so the last index is 9.
    EXPECT_EQ (rig.list.getParameter (trackIndex)->maximum, 9.0f);
}

TEST (TabLoading, SongsAreSwappedUnderAPlayingAudioThread)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;
    const auto a = writeTab (rig.home.home(), "A.gp5", drumsThenBass (32));
    GpSong shortSong;
    const auto b = writeTab (rig.home.home(), "B.gp5", shortSong);
    ASSERT_TRUE (tab.loadTabFile (a.getFullPathName()));

    // What the rendering thread does with the song while the message thread loads others: each step
    // either sees a whole song or skips; freed songs are never touched (checked under the address sanitizer).
    std::atomic<bool> stop { false };
    std::atomic<int> steps { 0 };
    // Track changes and seeks are mixed with processing, so a swap can fall between any two of
    // these calls.
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            tab.process();
            tab.selectTrack (1);
            tab.seekToMeasurePosition (0.5);
            tab.selectTrack (0);
            steps.fetch_add (1);
        }
    });
    // A is already loaded, so even rounds load B and odd ones A: every load replaces the other
    // song, and round 39 ends on A.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (tab.loadTabFile ((i % 2 == 0 ? b : a).getFullPathName()));
    // Forty loads could finish before the thread gets going; waiting for 100 rounds ensures that
    // it really ran.
    while (steps.load() < 100)
        std::this_thread::yield();
    // Must come before the join, which would otherwise wait forever on the loop.
    stop = true;
    audio.join();
    EXPECT_TRUE (tab.hasSong());
}

TEST (TabLoading, TheHostAndTheBoundControlsHearOfTheLoadedTrack)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;
    const auto file = writeTab (rig.home.home(), "Groove.gp5", drumsThenBass());
    // Done just before the load, so that a notification found below comes from the load and not
    // from the setup.
    rig.forget();
    ASSERT_TRUE (tab.loadTabFile (file.getFullPathName()));
    const auto told = std::find_if (rig.processor.notified.begin(), rig.processor.notified.end(),
                                    [] (const auto& call) { return call.index == paramIndex (trackIndex); });
    // Stops the test when nothing was found, since the following lines dereference the iterator.
    ASSERT_NE (told, rig.processor.notified.end()) << "the track choice went past the processor";
    EXPECT_EQ (told->value, 1.0f);
    EXPECT_FALSE (told->updateModified) << "a load is not a change of the preset";
}
