// The riff viewer in a real window under a private X server, in English and in Chinese, at the riff page's size
// with the controller lane: real input reaches it as JUCE delivers it. Ctrl and the wheel over the piano roll zoom
// about the pointer (the wheel climbs from the map to the viewer), a real double click on a chord block opens the
// picker beside it (the viewer hears the chord lane's press after the lane), and real keys select all and
// duplicate. Screenshot: out/screens/riff_viewer_<en|cn>.png.

#include "core/base/Language.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tests/ui/riffer/ViewerRig.h"

using zev::test::ViewerRig;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment ("1600x900x24"));

void pump (int ms) { zev::test::pumpMessages (ms); }
using zev::test::pumpUntil;

void xdo (const juce::StringArray& args)
{
    juce::StringArray all { "/usr/bin/xdotool" };
    all.addArray (args);
    zev::test::XvfbSession::run (all);
}

void moveTo (juce::Point<int> screenPoint)
{
    xdo ({ "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y) });
    pump (150);
}

class ViewerWindowTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        setLanguage (GetParam());
        const auto file = zev::test::sourceDir().getChildFile ("core/translations")
                              .getChildFile (GetParam() == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
    }
    void TearDown() override
    {
        pump (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    juce::File screen (const juce::String& name) const
    {
        return zev::test::screensFolder().getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }

    zev::test::TempHome home;
};
} // namespace

TEST_P (ViewerWindowTest, RealWheelClicksAndKeysReachTheViewer)
{
    ViewerRig rig (16, false);
    rig.stored.ccVisible = true;
    const int frets[16][2] = { { 1, 3 }, { 2, 2 }, { 2, 5 }, { 2, 2 }, { 1, 0 }, { 1, 3 }, { 2, 2 }, { 1, 3 },
                               { 0, 1 }, { 1, 0 }, { 1, 3 }, { 1, 0 }, { 0, 3 }, { 1, 2 }, { 2, 0 }, { 1, 2 } };
    for (int i = 0; i < 16; ++i)
        rig.tone (frets[i][0], frets[i][1], i * 480, i * 480 + 420, 50 + (i * 37) % 70);
    const int chords[4][2] = { { 0, 0 }, { 9, 1 }, { 5, 0 }, { 7, 0 } };
    for (int i = 0; i < 4; ++i)
    {
        auto b = rig.riffer.makeChordBlock (chords[i][1], chords[i][0], { i * 1920, i * 1920 + 1920 });
        rig.edits.beginTransaction ("Add Chord Block", true);
        rig.edits.addChordBlock (b);
    }
    // The default slots show bend, modulation, velocity, hold and volume; modulation is the current one.
    rig.content.setTopSlot (1);
    for (int i = 0; i < 8; ++i)
        rig.point (2, i * 960, (float) (30 + (i * 29) % 90));

    auto& v = rig.build (1280, 748);
    v.refreshFromRiffer();
    v.setTopLeftPosition (40, 40);
    v.addToDesktop (0);
    v.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return v.isShowing(); }));
    for (int waited = 0; waited < 6000 && ! juce::Process::isForegroundProcess(); waited += 50)
    {
        v.toFront (true);
        pump (50);
    }

    // Ctrl with the wheel up over the piano roll: one zoom step, the tick under the pointer kept.
    auto& notes = v.getNoteViewport();
    const juce::Point<int> local (notes.getX() + 500, notes.getY() + 120);
    const auto tickUnder = [&] { return (local.x - notes.getX() + notes.getViewPositionX() - 10) / (double) v.getScale().pixelsPerTick; };
    const float zoom = v.getScale().zoom;
    const double tick = tickUnder();
    moveTo (v.localPointToGlobal (local));
    xdo ({ "keydown", "ctrl" });
    pump (100);
    xdo ({ "click", "4" });
    pump (100);
    xdo ({ "keyup", "ctrl" });
    ASSERT_TRUE (pumpUntil ([&] { return v.getScale().zoom != zoom; })) << "the wheel did not reach the viewer";
    EXPECT_FLOAT_EQ (v.getScale().zoom, zoom * 1.2f);
    EXPECT_NEAR (tickUnder(), tick, 1.0 / v.getScale().pixelsPerTick + 1.0);

    // A real double click on the A minor block opens the picker on it.
    auto& lane = v.getChordLane();
    const auto onBlock = lane.localPointToGlobal (juce::Point<int> ((int) v.getScale().tickToX (1920 + 600), 10));
    moveTo (onBlock);
    xdo ({ "click", "--repeat", "2", "--delay", "80", "1" });
    ASSERT_TRUE (pumpUntil ([&] { return v.getChordSelector() != nullptr; })) << "no picker";
    EXPECT_EQ (v.getChordSelector()->getChordBlock(), rig.content.getChordBlocks()[1]);
    EXPECT_TRUE (v.getChordSelector()->isShowing());
    pump (300);
    EXPECT_TRUE (zev::test::sharedXvfb()->screenshot (screen ("riff_viewer")));
    v.closeChordSelector();

    // Real keys with the viewer focused: Ctrl+A selects every note, Ctrl+D duplicates them after the last.
    v.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return v.hasKeyboardFocus (true); }));
    xdo ({ "key", "ctrl+a" });
    ASSERT_TRUE (pumpUntil ([&] { return v.getSelection().getSelectedNotes().size() == 16; }));
    xdo ({ "key", "ctrl+d" });
    ASSERT_TRUE (pumpUntil ([&] { return rig.lastEntry() == "Duplicate Notes & CC & Chord"; })) << rig.lastEntry();
    EXPECT_EQ (rig.content.collectNotesFromLanes (true, true, false).size(), 32u);
    v.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Languages, ViewerWindowTest, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
