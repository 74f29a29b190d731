// The tab viewer: its header labels from the song and the shown track, its layout, and the files dropped on
// it (the kinds it takes and refuses, a damaged file, a drop while the tab plays).

#include "tests/support/GuitarProWriter.h"
#include "tests/support/TempHome.h"
#include "tests/ui/editor/EditorFixtures.h"
#include "tests/ui/tab/TabScoreFixtures.h"
#include "ui/tab/KQTabViewer.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Counts the messages that arrive, not the times one was sent: a juce::ChangeBroadcaster merges
// sends that are still waiting into one.
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    int messages = 0;
};

// Change messages are delivered by the message loop, so a count read before this loop has run for
// its 30 ms would miss them.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

// Writes a real three-measure file for the loader to read. The folder is created first, as writing
// the file needs it to exist, and the file is handed back so that a call can stand in an
// expression.
juce::File writeSong (const juce::File& file, const juce::String& title = "Dropped")
{
    GpSong song;
    song.title = title;
    song.measures = 3;
    const auto bytes = writeGuitarPro (song);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

struct ViewerRig
{
    ViewerRig() : viewer (&listener, run.getPlayer(), controller) {}
    CountingListener listener;
    RecordingController controller;
    KQTabPlayRun run;
    // Declared last because it is built from the three members above: members are constructed in
    // the order of their declaration and destroyed in reverse, so the viewer goes before the
    // things it was given.
    KQTabViewer viewer;
};
} // namespace

TEST (TabViewer, HeaderLabelsShowTitleAuthorTempoAndCapo)
{
    struct Case
    {
        const char* what;
        juce::String title, author;
        int tempo, capo;
        const char *shownTitle, *shownAuthor, *shownCapo;
    };
    // Stored texts begin with one character that is not shown, so "tMarooned" appears as
    // "Marooned". An empty title or author must stay empty, without even the "Tab by" prefix, and
    // a capo of 0 leaves its label blank.
    const Case cases[] = {
        { "plain texts", "tMarooned", "tPino", 96, 2, "Marooned", "Tab by Pino", "Capo = 2" },
        { "a title with a byte above 0x7f", juce::String::fromUTF8 ("t\xe6\xad\x8c"), "tA", 140, 0, "", "Tab by A", "" },
        { "no tab author", "tSong", "", 120, 0, "Song", "", "" },
        { "an empty title", "", "", 60, 5, "", "", "Capo = 5" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ViewerRig rig;
        auto song = laidOutSong (2, 4);
        song->title = c.title;
        song->tabAuthor = c.author;
        song->tempo = c.tempo;
        song->tracks[0].capo = c.capo;
        rig.run.getPlayer().setSong (std::move (song));
        // The song was put straight into the player, so the test itself calls both updates that
        // the labels and the score need.
        rig.viewer.updateHeaderLabels();
        rig.viewer.updateCapoAndLayout();
        EXPECT_EQ (rig.viewer.getTitleLabel().getText(), c.shownTitle);
        EXPECT_EQ (rig.viewer.getTabAuthorLabel().getText(), c.shownAuthor);
        EXPECT_EQ (rig.viewer.getTempoLabel().getText(), "Tempo = " + juce::String (c.tempo));
        EXPECT_EQ (rig.viewer.getCapoLabel().getText(), c.shownCapo);
        EXPECT_EQ (rig.viewer.getTab().getShownTrack(), &rig.run.getPlayer().getSong()->tracks[0]);
    }
}

TEST (TabViewer, LaysOutItsHeaderAboveTheScrollingScore)
{
    ViewerRig rig;
    auto& v = rig.viewer;
    EXPECT_EQ (v.getWidth(), 1188);
    EXPECT_EQ (v.getHeight(), 207);
    v.resized();
    // The title is centred: (1188 - 400) / 2 = 394. The author's label ends at 963 + 150 = 1113,
    // just where the tempo's begins.
    EXPECT_EQ (v.getTitleLabel().getBounds(), juce::Rectangle<int> (394, 5, 400, 20));
    EXPECT_EQ (v.getTabAuthorLabel().getBounds(), juce::Rectangle<int> (963, 11, 150, 12));
    EXPECT_EQ (v.getTempoLabel().getBounds(), juce::Rectangle<int> (1113, 11, 80, 12));
    EXPECT_EQ (v.getCapoLabel().getBounds(), juce::Rectangle<int> (3, 0, 100, 20));
    // Takes all the height under the header: 21 + 186 = 207.
    EXPECT_EQ (v.getViewport().getBounds(), juce::Rectangle<int> (0, 21, 1188, 186));
    EXPECT_EQ (v.getViewport().getViewedComponent(), &v.getTab());
    EXPECT_EQ (v.getViewport().getHorizontalScrollBar().getName(), "TabHScrollBar");

    // A viewer made over a loaded song shows it at once.
    KQTabPlayRun run;
    run.getPlayer().setSong (laidOutSong (3, 4));
    RecordingController controller;
    // No update is called after this and no listener is given; the constructor alone has to fill
    // the labels and lay out the score.
    KQTabViewer shown (nullptr, run.getPlayer(), controller);
    EXPECT_EQ (shown.getTitleLabel().getText(), "Laid Out");
    EXPECT_EQ (shown.getTab().getWidth(), run.getPlayer().getSong()->tracks[0].layoutWidth);
}

TEST (TabViewer, TakesDroppedGuitarProFilesByTheirExtensionsAsWritten)
{
    // Case counts, so ".GP5" is refused. The last row is taken for its folder's name: the ending
    // is looked for anywhere in the path and not only at its end, which leaves it to the loader to
    // turn such a file down.
    const struct
    {
        const char* path;
        bool taken;
    } kinds[] = {
        { "/songs/a.gp3", true }, { "/songs/a.gp4", true }, { "/songs/a.gp5", true }, { "/songs/a.gpx", true },
        { "/songs/a.GP5", false }, { "/songs/a.gp", false }, { "/songs/a.mid", false }, { "/old.gp3 files/notes.txt", true },
    };
    ViewerRig rig;
    for (const auto& k : kinds)
        EXPECT_EQ (rig.viewer.isInterestedInFileDrag ({ k.path }), k.taken) << k.path;
    EXPECT_FALSE (rig.viewer.isInterestedInFileDrag ({}));
}

TEST (TabViewer, ADroppedFileLoadsAndTellsTheListener)
{
    TempHome home;
    ViewerRig rig;
    juce::String kept;
    rig.viewer.onFileLoaded = [&kept] (const juce::String& path) { kept = path; };
    auto& player = rig.run.getPlayer();

    // A damaged file and a folder named like a tab: handed to the loader, refused, nothing changes.
    const auto damaged = home.home().getChildFile ("Broken.gp5");
    damaged.replaceWithText ("FICHIER GUITAR PRO v5.10 and then nothing");
    // Passes the test on the path because of its folder, but is an empty file.
    const auto inFolder = home.home().getChildFile ("old.gp3 files").getChildFile ("notes.txt");
    inFolder.create();
    for (const auto& f : { damaged, inFolder })
    {
        rig.viewer.filesDropped ({ f.getFullPathName() }, 10, 10);
        pump();
        EXPECT_FALSE (player.hasSong()) << f.getFileName();
        // The error names the file, which tells a file that was refused by the loader from one
        // that the viewer never passed on.
        EXPECT_TRUE (player.getLastLoadError().contains (f.getFileName())) << "the loader saw it";
    }
    EXPECT_EQ (rig.listener.messages, 0);
    EXPECT_TRUE (kept.isEmpty());

    // A good file, the first of two: loaded, its path kept, one change message.
    const auto good = writeSong (home.home().getChildFile ("Good.gp5"));
    // Has a title of its own, so the title check below shows which of the two files was loaded.
    const auto other = writeSong (home.home().getChildFile ("Other.gp5"), "Other");
    rig.viewer.filesDropped ({ good.getFullPathName(), other.getFullPathName() }, 10, 10);
    pump();
    ASSERT_TRUE (player.hasSong());
    EXPECT_EQ (player.getSong()->title.substring (1), "Dropped");
    EXPECT_EQ (kept, good.getFullPathName());
    // The count runs from the start of the test, so this also confirms that the two refused files
    // sent nothing late.
    EXPECT_EQ (rig.listener.messages, 1);

    // While the tab plays a drop does nothing.
    KQTabPlayRun::Options options;
    rig.run.begin (options);
    ASSERT_TRUE (player.isRunning());
    EXPECT_FALSE (rig.viewer.isInterestedInFileDrag ({ other.getFullPathName() }));
    // Called directly, although the viewer has just shown no interest: the drop handler has to
    // check for a running player itself.
    rig.viewer.filesDropped ({ other.getFullPathName() }, 10, 10);
    pump();
    EXPECT_EQ (player.getSong()->title.substring (1), "Dropped");
    EXPECT_EQ (rig.listener.messages, 1);
}
