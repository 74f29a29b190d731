// The tab panel over the real parameter list, controller and players: its controls and their places, the
// transport buttons and keys, the track list, the dialog's file, reload, the enabling rules, the update codes,
// the drag-out (its file read back with the riff tests' MIDI reader against the live player) and the
// conversion to a riff, which never replaces the riff with nothing.

#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "riffer/KQRiffer.h"
#include "riffer/StandardMidiFile.h"
#include "tests/core/dispatcher_rig.h"
#include "tests/support/GuitarProWriter.h"
#include "tests/tab/readers/TabCorpus.h"
#include "tests/ui/tab/TabScoreFixtures.h"
#include "ui/kit/KQEditorUpdateTarget.h"
#include "ui/tab/KQTabPanelV1.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Runs the message loop for 30 ms. Button::triggerClick only posts a message, so a click has no
// effect on the panel until this has run; direct calls such as buttonClicked or keyPressed need no
// pump.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

// Stands in for the window that owns the pages and counts the requests to show the riff page, so a
// test can tell a finished conversion (1) from a refused or cancelled one (0).
struct RecordingHost : KQTabPanelHost
{
    void showRiffPage() override { ++riffPages; }
    int riffPages = 0;
};

// The panel with its two dialogs replaced. Notices are recorded and answered on the spot and the
// file chooser is only counted, so no test waits for a user.
class TestPanel : public KQTabPanelV1
{
public:
    using KQTabPanelV1::KQTabPanelV1;

    struct Notice
    {
        juce::String title, message;
        bool question;
    };
    std::vector<Notice> notices;
    // The result handed to a notice's callback. In the conversion test 1 lets the conversion go on
    // and 0 cancels it, so set it before the call that asks.
    int answer = 1;
    int choosersOpened = 0;

protected:
    // Calls onResult before returning, so whatever the panel does after the answer is done by the
    // time the asking method returns. Notices without a callback are just recorded; the list is
    // never cleared, so the tests count on from earlier notices.
    void showNotice (const juce::String& title, const juce::String& message, bool question,
                     std::function<void (int)> onResult) override
    {
        notices.push_back ({ title, message, question });
        if (onResult)
            onResult (answer);
    }
    void launchFileChooser() override { ++choosersOpened; }
};

// Creates the parent folder first, since a fresh temporary home may not have it. An existing file
// is overwritten, which lets the reload test change a tab behind the panel's back.
juce::File writeTab (const juce::File& file, GpSong song)
{
    const auto bytes = writeGuitarPro (song);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

struct PanelRig
{
    PanelRig() : panel (juce::Image(), rig.players.tabPlayer, rig.processor, rig.list, rig.controller, host) {}

    KQTabPlayer& player() { return rig.players.tabPlayer; }

    /** A song of four tracks, the second a drum track, as a load would leave it. */
    void loadSong (int measures = 8)
    {
        // The order matters here: the player needs the song before the parameter list hears of its
        // four tracks and the current index 0, the block end passes queued changes on, and the
        // panel is refreshed last so that it reads the settled state.
        auto song = makeSong (4, measures);
        // Stored titles carry one leading character that is not shown: "tFour Tracks" becomes
        // "Four Tracks" as the converted riff's name.
        song->title = "tFour Tracks";
        song->tracks[1].percussion = true;
        for (auto& t : song->tracks)
            for (auto& m : t.measures)
                for (auto& b : m.beats)
                    b.voices[0].notes = { makeNote (4, 5) };
        // Indexes the fourth measure, so loadSong must be given at least 4 measures; with fewer
        // this would read past the end of the vector.
        song->tracks[0].measures[3].header.markerName = "tChorus";
        player().setSong (std::move (song));
        rig.list.tabSongLoaded (4, 0);
        rig.blockEnd();
        panel.refreshAfterTabLoad();
    }

    // Takes the events queued since the last call and keeps the types of the transport commands.
    // As each call empties the queue, a test can compare the result with exactly one expected
    // command.
    std::vector<int> transport()
    {
        std::vector<int> types;
        // The tests meet 18 play, 19 stop, 21 first bar, 22 previous marker, 23 and 24 the left
        // and right keys, 25 next marker and 26 last bar. Events outside 18 to 26, such as those
        // of other parameters, are dropped.
        for (const auto& e : rig.drained())
            if (e.type >= 18 && e.type <= 26)
                types.push_back (e.type);
        return types;
    }

    // Declaration order is construction order: the panel takes references into the rig and to the
    // host, so it must stay last. It is then also destroyed first, while both still exist.
    DispatcherRig rig;
    RecordingHost host;
    TestPanel panel;
};
} // namespace

TEST (TabPanel, ControlsSitInOneRowWithTheirTooltipsAndParameters)
{
    PanelRig r;
    auto& p = r.panel;
    EXPECT_EQ (p.getWidth(), 1280);
    EXPECT_EQ (p.getHeight(), 310);
    p.resized();
    EXPECT_EQ (p.getViewer().getBounds(), juce::Rectangle<int> (42, 40, 1188, 207));
    const struct
    {
        juce::Component& control;
        int x, width;
        const char* key;
    } row[] = {
        { p.getExportButton(), 20, 26, "TabExport" },
        { p.getSwingSlider(), 195, 60, "TabSwing" },
        { p.getVelocityHumanisationSlider(), 292, 60, "TabVelHum" },
        { p.getTrackList(), 362, 120, "TabSelectTrack" },
        { p.getLoadButton(), 512, 26, "TabLoad" },
        { p.getReloadButton(), 548, 26, "TabReload" },
        { p.getFirstBarButton(), 584, 26, "Tab1stBar" },
        { p.getPreviousMarkerButton(), 620, 26, "TabPrevMarker" },
        { p.getPlayButton(), 656, 26, "TabPlayToggle" },
        { p.getNextMarkerButton(), 692, 26, "TabNextMarker" },
        { p.getLastBarButton(), 728, 26, "TabLastBar" },
        { p.getLoopButton(), 764, 26, "TabLoop" },
        { p.getHostPlaybackButton(), 800, 26, "TabSyncHostPlayback" },
        { p.getSyncButton(), 836, 26, "TabSync" },
        { p.getConvertButton(), 872, 26, "TabConvert2Riff" },
        { p.getVelocityProportionSlider(), 955, 60, "TabVelProp" },
        { p.getDurationProportionSlider(), 1052, 60, "TabDurProp" },
    };
    // All controls share y 274 and height 26, ending at 300 inside the panel's 310 and below the
    // viewer, which ends at 40 + 207 = 247. From load to convert the buttons step by 36, a width
    // of 26 and a gap of 10: 512, 548, up to 872.
    for (const auto& c : row)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (c.control.getBounds(), juce::Rectangle<int> (c.x, 274, c.width, 26));
        EXPECT_EQ (c.control.getTitle(), translateKey (c.key)) << "named for screen readers";
        EXPECT_TRUE (c.control.isVisible());
    }
    const struct
    {
        KQBoundWidget& widget;
        ParamId id;
    } bound[] = {
        { p.getSwingSlider(), ParamId::tSwing }, { p.getVelocityHumanisationSlider(), ParamId::tVelHum },
        { p.getTrackList(), ParamId::tTrackIndex }, { p.getPlayButton(), ParamId::tPlayToggle },
        { p.getLoopButton(), ParamId::tLoopToggle }, { p.getHostPlaybackButton(), ParamId::tPlaybackToggle },
        { p.getSyncButton(), ParamId::tSyncToggle }, { p.getVelocityProportionSlider(), ParamId::tVelProp },
        { p.getDurationProportionSlider(), ParamId::tDuration },
    };
    // Only controls that hold a parameter's value are in this table. Load, reload, export, convert
    // and the bar and marker buttons act when clicked and have no parameter to compare.
    for (const auto& b : bound)
        EXPECT_EQ (b.widget.getParameterIndex(), paramIndex (b.id));
    EXPECT_EQ (p.getSwingSlider().valueText (10.0), "10 ticks");

    // Without a song: play and convert wait for one; the track list too.
    EXPECT_FALSE (p.getPlayButton().isEnabled());
    EXPECT_FALSE (p.getConvertButton().isEnabled());
    EXPECT_FALSE (p.getTrackList().isEnabled());
    EXPECT_TRUE (p.getLoadButton().isEnabled());

    // The drag-out with nothing to write says so.
    p.getExportButton().dragStep();
    ASSERT_EQ (p.notices.size(), 1u);
    EXPECT_EQ (p.notices[0].message, translateKey ("TabExportFailed"));
}

TEST (TabPanel, TransportButtonsAndKeysPostThePlayersCommands)
{
    PanelRig r;
    auto& p = r.panel;
    // Without a song only play and stop go out.
    p.buttonClicked (&p.getFirstBarButton());
    p.buttonClicked (&p.getLastBarButton());
    EXPECT_TRUE (r.transport().empty());

    r.loadSong();
    EXPECT_TRUE (p.getPlayButton().isEnabled());
    const struct
    {
        juce::Button& button;
        int type;
    } buttons[] = { { p.getFirstBarButton(), 21 }, { p.getPreviousMarkerButton(), 22 }, { p.getNextMarkerButton(), 25 },
                    { p.getLastBarButton(), 26 } };
    // Calls the panel's handler directly, so the command is queued at once. Comparing whole
    // vectors also catches a button that posts twice or posts a second command.
    for (const auto& b : buttons)
    {
        p.buttonClicked (&b.button);
        EXPECT_EQ (r.transport(), std::vector<int> { b.type });
    }

    // Play is a toggle, so it goes through a real click that flips its state: the first posts 18,
    // the second 19. That leaves it off, which is why the space key further down posts 18 again.
    p.getPlayButton().triggerClick();
    pump();
    EXPECT_EQ (r.transport(), std::vector<int> { 18 });
    p.getPlayButton().triggerClick();
    pump();
    EXPECT_EQ (r.transport(), std::vector<int> { 19 });

    const struct
    {
        juce::KeyPress key;
        int type;
    } keys[] = { { juce::KeyPress (juce::KeyPress::spaceKey), 18 }, { juce::KeyPress (juce::KeyPress::leftKey), 23 },
                 { juce::KeyPress (juce::KeyPress::rightKey), 24 }, { juce::KeyPress (juce::KeyPress::homeKey), 21 },
                 { juce::KeyPress (juce::KeyPress::endKey), 26 } };
    for (const auto& k : keys)
    {
        EXPECT_TRUE (p.keyPressed (k.key));
        EXPECT_EQ (r.transport(), std::vector<int> { k.type }) << k.key.getTextDescription();
    }
    // Looping is a parameter rather than a transport command, so the test reads the parameter and
    // the button's state. The second press must switch it off again.
    EXPECT_TRUE (p.keyPressed (juce::KeyPress ('l', {}, 'l')));
    EXPECT_TRUE (r.rig.on (ParamId::tLoopToggle)) << "L loops";
    EXPECT_TRUE (p.getLoopButton().getToggleState());
    EXPECT_TRUE (p.keyPressed (juce::KeyPress ('l', {}, 'l')));
    EXPECT_FALSE (r.rig.on (ParamId::tLoopToggle));
}

TEST (TabPanel, TheTrackListGreysOutWhatCannotPlayAndChoosesTracks)
{
    PanelRig r;
    auto& p = r.panel;
    r.loadSong();
    auto& box = p.getTrackList();
    ASSERT_EQ (box.getNumItems(), 4);
    EXPECT_TRUE (box.isItemEnabled (1));
    EXPECT_FALSE (box.isItemEnabled (2)) << "the drum track";
    EXPECT_EQ (box.getText(), "Track 1");
    EXPECT_TRUE (box.isEnabled());

    // Item ids start at 1 because a JUCE combo box reports 0 for no selection, while track indices
    // start at 0: id 3 gives parameter value 2 and the text "Track 3".
    p.chooseTrack (3);
    EXPECT_EQ (r.rig.value (ParamId::tTrackIndex), 2.0f);
    EXPECT_EQ (box.getText(), "Track 3");
    // The choice first changes only the parameter; the player's track is checked after the block
    // end, which carries the change over to it.
    r.rig.blockEnd();
    EXPECT_EQ (r.player().getTrackIndex(), 2);
    // Taken as an ordinary id, 0 would become track index -1, so the parameter must keep the 2
    // chosen before.
    p.chooseTrack (0);
    EXPECT_EQ (r.rig.value (ParamId::tTrackIndex), 2.0f) << "no item chosen: nothing";
}

TEST (TabPanel, OpeningAndReloadingKeepThePathAndSayWhatFailed)
{
    PanelRig r;
    auto& p = r.panel;
    const juce::String app (getAppInfo().getProductCode());
    const auto settings = getConfigFile ("info", app);
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("");
    EXPECT_EQ (KQTabPanelV1::dialogFolder(), juce::File (getAppInfo().getTabFolder())) << "first time: the product's tabs";

    // The click only has to open the chooser. The test then plays the chooser's part by handing a
    // path to openChosenFile.
    p.buttonClicked (&p.getLoadButton());
    EXPECT_EQ (p.choosersOpened, 1);
    p.openChosenFile ({});
    EXPECT_FALSE (r.player().hasSong()) << "a cancelled dialog";

    // Reload without a tab path does nothing.
    r.rig.list.tabPath = {};
    // Having nothing to reload is not a failure, so no notice may appear, unlike the damaged file
    // at the end of this test.
    p.reload();
    EXPECT_TRUE (p.notices.empty());

    const auto folder = r.rig.home.home().getChildFile ("Songs");
    GpSong song;
    song.title = "Opened";
    song.measures = 4;
    const auto file = writeTab (folder.getChildFile ("Opened.gp5"), song);
    p.openChosenFile (file.getFullPathName());
    ASSERT_TRUE (r.player().hasSong());
    EXPECT_EQ (r.rig.list.tabPath, file.getFullPathName());
    EXPECT_EQ (KQTabPanelV1::dialogFolder(), folder) << "the next dialog starts beside it";
    EXPECT_EQ (p.getViewer().getTitleLabel().getText(), "Opened");
    EXPECT_TRUE (p.getPlayButton().isEnabled());

    const auto broken = folder.getChildFile ("Broken.gp4");
    broken.replaceWithText ("not a tab");
    p.openChosenFile (broken.getFullPathName());
    ASSERT_EQ (p.notices.size(), 1u);
    EXPECT_EQ (p.notices[0].title, translateKey ("Warning"));
    EXPECT_EQ (p.notices[0].message, translateKey ("Failed2OpenTab"));
    EXPECT_EQ (r.player().getSong()->title.substring (1), "Opened") << "the old song stays";
    // The path must change only after a successful load. Had the broken file's path been kept, the
    // reload below would read that file instead of the song on show.
    EXPECT_EQ (r.rig.list.tabPath, file.getFullPathName());

    // Same path, new content: the label can only read "Edited" if reload reads the file from disk
    // again.
    song.title = "Edited";
    writeTab (file, song);
    p.reload();
    EXPECT_EQ (p.getViewer().getTitleLabel().getText(), "Edited");
    file.replaceWithText ("damaged since");
    p.reload();
    ASSERT_EQ (p.notices.size(), 2u);
    EXPECT_EQ (p.notices[1].title, "Open Tab Failed");
    EXPECT_EQ (p.notices[1].message, "Please convert tab to an alternative format and try again.");
}

TEST (TabPanel, PlaybackLocksLoadingAndHostPlaybackLocksSync)
{
    PanelRig r;
    auto& p = r.panel;
    r.loadSong();
    double increment = 0.0;
    // Starting the player does not touch the controls by itself here; followPlayPosition compares
    // the panel with the player and applies the locks. It is therefore called after the start and
    // again after the stop.
    r.player().start (1.0, 1.0, &increment, 0.0, true, false);
    p.followPlayPosition();
    EXPECT_FALSE (p.getLoadButton().isEnabled());
    EXPECT_FALSE (p.getReloadButton().isEnabled());
    EXPECT_FALSE (p.getTrackList().isEnabled());
    r.player().stop();
    p.followPlayPosition();
    EXPECT_TRUE (p.getLoadButton().isEnabled());
    EXPECT_TRUE (p.getTrackList().isEnabled());

    EXPECT_TRUE (p.getSyncButton().isEnabled());
    p.getHostPlaybackButton().triggerClick();
    pump();
    EXPECT_TRUE (r.rig.on (ParamId::tPlaybackToggle));
    EXPECT_FALSE (p.getSyncButton().isEnabled());
    p.getHostPlaybackButton().triggerClick();
    pump();
    EXPECT_TRUE (p.getSyncButton().isEnabled());
}

TEST (TabPanel, UpdateCodesMoveTheMarkAndRefreshAfterALoad)
{
    // Has no page but the tab page, so an update code applied to it can reach only the panel under
    // test.
    struct Editor : KQEditorUpdateTarget
    {
        MainPanel* getMainPanel() override { return nullptr; }
        RiffPage* getRiffPage() override { return nullptr; }
        TabPage* getTabPage() override { return tab; }
        EffectPage* getEffectPage() override { return nullptr; }
        SettingsWindow* getSettingsWindow() override { return nullptr; }
        SampleEditorWindow* getSampleEditorWindow() override { return nullptr; }
        void closeSampleEditorWindow() override {}
        void setStringPlayState (int, bool) override {}
        void repaintInstrumentBody() override {}
        void setAnimationEnabled (bool) override {}
        TabPage* tab = nullptr;
    } editor;
    PanelRig r;
    editor.tab = &r.panel;
    r.loadSong();
    auto& tab = r.panel.getViewer().getTab();
    // Indices start at 0, so this is the second beat of the sixth bar. The player moves here; the
    // score's mark is checked once the update code has been applied.
    ASSERT_TRUE (r.player().seekTo (5, 1));
    applyEditorUpdateCode (EditorUpdateCode::tabPositionMoved, editor, {});
    // Compares addresses, so the mark must be on the beat inside the player's own song and not on
    // an equal copy.
    EXPECT_EQ (tab.getHighlightedBeat(), &r.player().getSong()->tracks[0].measures[5].beats[1]);

    // A load elsewhere (a state restore): the page shows the new song.
    auto song = laidOutSong (3, 4);
    song->title = "tRestored";
    r.player().setSong (std::move (song));
    applyEditorUpdateCode (EditorUpdateCode::tabLoaded, editor, {});
    EXPECT_EQ (r.panel.getViewer().getTitleLabel().getText(), "Restored");
    // The score points into the player's song, so after a replacement it must be pointed at the
    // new song's track; a matching title alone would not prove that.
    EXPECT_EQ (tab.getShownTrack(), &r.player().getSong()->tracks[0]);
}

TEST (TabPanel, ConvertingAnEmptyTabKeepsTheRiffAndSaysSo)
{
    PanelRig r;
    auto& p = r.panel;
    auto& riffer = *r.rig.list.riffer;
    riffer.getContent().name = "Mine";
    EXPECT_FALSE (p.convertToRiff()) << "no song";

    // Two bars of four beats that hold no notes: the song exists and has a length, yet the
    // conversion finds nothing to write. This is a different refusal from the missing song above,
    // and each gives its own notice.
    auto rests = laidOutSong (2, 4, [] (TabBeat& b, int, int) { b.voices[0].notes.clear(); });
    r.player().setSong (std::move (rests));
    EXPECT_FALSE (p.convertToRiff());
    ASSERT_EQ (p.notices.size(), 2u);
    EXPECT_EQ (p.notices[1].message, translateKey ("TabConvertNothing"));
    EXPECT_EQ (riffer.getContent().name, "Mine") << "the user's riff stays";
    EXPECT_EQ (r.host.riffPages, 0);
}

TEST (TabPanel, ConvertingATabMakesItsRiffAfterAskingAboutUnsavedChanges)
{
    PanelRig r;
    auto& p = r.panel;
    auto& riffer = *r.rig.list.riffer;
    r.loadSong (4);
    riffer.getContent().name = "Mine";

    // Unsaved changes: the question first; Cancel keeps the riff.
    r.rig.list.riffModified = true;
    p.answer = 0;
    // True even though the answer is Cancel: the result says that there was something to convert,
    // not that the riff was replaced. The riff's name and the page count tell that.
    EXPECT_TRUE (p.convertToRiff());
    ASSERT_EQ (p.notices.size(), 1u);
    EXPECT_TRUE (p.notices[0].question);
    EXPECT_EQ (p.notices[0].message, translateKey ("RiffUnsavedWarning"));
    EXPECT_EQ (riffer.getContent().name, "Mine");
    EXPECT_EQ (r.host.riffPages, 0);

    p.answer = 1;
    EXPECT_TRUE (p.convertToRiff());
    EXPECT_EQ (riffer.getContent().name, "Four Tracks");
    // One note on each of 4 beats in 4 bars makes 16. All four tracks carry such notes, so 16 also
    // shows that a single track was converted rather than all of them.
    EXPECT_EQ (riffer.getContent().collectNotesFromLanes (true, false, false).size(), 16u) << "four bars of four notes";
    EXPECT_EQ (r.host.riffPages, 1) << "the riff page shows it";
}

TEST (TabPanel, TheDragOutOffersTheExportersFileOnceAPressOrSaysItFailed)
{
    // Keeps the file that would be handed to the system's drag and drop, so the export runs in
    // full but no native drag starts.
    struct CatchingButton : KQExportClickButton
    {
        using KQExportClickButton::KQExportClickButton;
        void startExternalDrag (const juce::File& f) override { dragged.push_back (f); }
        std::vector<juce::File> dragged;
    };

    const auto file = juce::File (ZEV_SOURCE_DIR).getChildFile ("examples/tab-demo.gp");
    KQTabPlayRun run;
    auto& player = run.getPlayer();
    ASSERT_TRUE (player.loadTabFile (file.getFullPathName())) << player.getLastLoadError();
    CatchingButton button (&player, nullptr, 0, {});
    int failures = 0;
    button.onExportFailed = [&failures] { ++failures; };

    // A drag calls this repeatedly while the mouse moves. The first step exports and offers the
    // file; later steps of the same press must do neither.
    button.dragStep();
    button.dragStep();
    ASSERT_EQ (button.dragged.size(), 1u) << "one press, one export";
    EXPECT_EQ (player.getExportedFiles().size(), 1);
    // Without this reset the button would still count the next dragStep as part of the first
    // press, and the failing export below would never be tried.
    button.dragStarted = false;   // the release

    // The dragged file, read as the riff import reads MIDI files, holds what the player plays.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (button.dragged[0].loadFileAsData (bytes));
    zev::smf::FileContents contents;
    juce::String error;
    ASSERT_TRUE (zev::smf::readMidiFile (bytes.getData(), bytes.getSize(), contents, error)) << error;
    // The resolution must be set before the conversion to seconds, which works out times from it
    // and the tempo events. All tracks are added first, so that tempo changes in one track apply
    // to the notes of the others.
    juce::MidiFile timed;
    timed.setTicksPerQuarterNote (contents.ticksPerQuarter);
    for (const auto& t : contents.tracks)
        timed.addTrack (t);
    timed.convertTimestampTicksToSeconds();
    struct Note
    {
        double seconds;
        int pitch;
    };
    std::vector<Note> exported, played;
    // Only note-ons from 28 to 88 are collected; notes outside that range are left out of the
    // comparison with the played notes.
    for (int t = 0; t < timed.getNumTracks(); ++t)
        for (const auto* e : *timed.getTrack (t))
            if (e->message.isNoteOn() && e->message.getNoteNumber() >= 28 && e->message.getNoteNumber() < 89)
                exported.push_back ({ e->message.getTimeStamp(), e->message.getNoteNumber() });
    KQTabPlayRun::Options options;
    run.play (options);
    // Semitone offset of each string, updated as the events go by, so a note is measured with the
    // tuning in force when it sounds.
    std::array<int, 4> tuner {};
    for (const auto& e : run.getEvents())
    {
        // Event field a is a parameter id only for parameter events; for a note-on it is the
        // string's index. The id is therefore used only after the kind has been checked. Tuner
        // values are scaled by 10000, so -20000 means two semitones down.
        const auto id = static_cast<ParamId> (e.a);
        if (e.kind == KQTabPlayRun::Event::Kind::parameter && isParamInFamily (id, ParamId::str4Tuner, 4))
            tuner[(size_t) paramOffset (id, ParamId::str4Tuner)] = (int) std::lround (e.b / 10000.0);
        // Pitch is open string plus tuner offset plus fret: 28 - 2 + 3 = 29. The sample position
        // divided by the rate gives seconds, the unit of the exported notes.
        if (e.kind == KQTabPlayRun::Event::Kind::noteOn)
            played.push_back ({ (double) e.sample / options.sampleRate, kOpenStringNotes[(size_t) e.a] + tuner[(size_t) e.a] + e.b });
    }
    // Two empty lists would match each other, so a minimum is required first. The equal sizes
    // asserted next keep the loop inside both lists.
    ASSERT_GT (played.size(), 20u);
    ASSERT_EQ (exported.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i)
    {
        EXPECT_EQ (exported[i].pitch, played[i].pitch) << "note " << i;
        // The 2 ms allow for rounding to ticks in the file and to samples in the player. A wrong
        // time ends the test, since later notes would likely be off too, while wrong pitches are
        // all reported.
        ASSERT_NEAR (exported[i].seconds, played[i].seconds, 0.002) << "note " << i;
    }

    // A write that fails offers nothing to drag and says so.
    const auto folder = player.getExportFolder();
    // A plain file put at the folder's own path makes the export fail: no folder can be created
    // there and nothing can be written below it.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    button.dragStep();
    EXPECT_EQ (button.dragged.size(), 1u);
    EXPECT_EQ (failures, 1);
    folder.deleteFile();

    // Without a song there is nothing to drag either.
    KQTabPlayRun empty;
    // Shares the failure counter with the first button, so the expected total is 2: one for the
    // blocked folder and one for the missing song.
    CatchingButton nothing (&empty.getPlayer(), nullptr, 0, {});
    nothing.onExportFailed = [&failures] { ++failures; };
    nothing.dragStep();
    EXPECT_TRUE (nothing.dragged.empty());
    EXPECT_EQ (failures, 2);
}
