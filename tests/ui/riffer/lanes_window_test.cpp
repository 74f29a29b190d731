// The chord lane and the controller lane in a real window under a private X server, in English and in Chinese,
// laid out as the riff page has them: the ruler, the chord lane, the string view, the controller pane with its
// preset bar and the lane. A real click on a preset button writes its curve under the selected notes, a real
// Draw click adds a point; a real double click on a chord block opens the chord picker, and real clicks on its
// buttons choose a chord. Screenshots: out/screens/controller_lane_<en|cn>.png and chord_picker_<en|cn>.png.

#include "core/base/Language.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tests/ui/riffer/LaneRig.h"
#include "ui/riffer/StringMap.h"

using zev::test::LaneRig;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment ("1600x900x24"));

void pump (int ms) { zev::test::pumpMessages (ms); }
using zev::test::pumpUntil;

/** The riff page's lanes as the viewer lays them out, and the viewer's part: slots, presets and the picker. */
class LanesWindow final : public juce::Component
{
public:
    explicit LanesWindow (LaneRig& r) : rig (r)
    {
        noteShared.labelMode = 0;
        for (juce::Component* c : { (juce::Component*) &rig.headView, (juce::Component*) &rig.chordView, (juce::Component*) &stringPane,
                                    (juce::Component*) &stringView, (juce::Component*) &pane, (juce::Component*) &presets,
                                    (juce::Component*) &rig.laneView, (juce::Component*) &rig.hbar })
            addAndMakeVisible (c);
        rig.hbar.addListener (&stringView);
        rig.chords.addMouseListener (this, false);
        rig.shared.onRepaintNoteMap = [this] { stringMap.repaint(); };
        setOpaque (true);
        setBounds (40, 40, 1400, 560);
    }

    ~LanesWindow() override
    {
        rig.chords.removeMouseListener (this);
        rig.hbar.removeListener (&stringView);
        if (rig.picker != nullptr)
            removeChildComponent (rig.picker.get());
    }

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        rig.headView.setBounds (89, 0, w - 89, 56);
        rig.chordView.setBounds (89, 56, w - 89, ChordComponent::laneHeight);
        stringPane.setBounds (0, 76, 89, 222);
        stringView.setBounds (89, 76, w - 89, 222);
        presets.setBounds (w - 214, 302, 200, 32);
        pane.setBounds (0, 338, 89, h - 338 - 14);
        rig.laneView.setBounds (89, 338, w - 89, h - 338 - 14);
        rig.hbar.setBounds (89, h - 14, w - 89, 14);
        stringMap.updateWidth();
        const int width = stringMap.getWidth();
        rig.head.setSize (width, MapHeadComponent::headHeight);
        rig.chords.setSize (width, ChordComponent::laneHeight);
        rig.lane.setSize (width, rig.laneView.getHeight());
        rig.head.updateBarLines();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1e1e1e));
        g.setColour (juce::Colour (0xff282828));
        g.fillRect (0, 0, 89, 76);
    }

    /** The viewer's listener on the chord lane: a double click opens the picker on the pressed block. */
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.eventComponent != &rig.chords || e.mods.isRightButtonDown())
            return;
        if (e.getNumberOfClicks() == 2 && std::exchange (rig.chords.openPickerRequested, false) && rig.chords.pressedBlock != nullptr)
            openPicker (rig.chords.pressedBlock);
        else if (rig.picker != nullptr && rig.picker->isVisible() && rig.chords.pressedBlock != nullptr
                 && rig.chords.pressedBlock != rig.picker->getChordBlock())
            rig.picker->setChordBlock (rig.chords.pressedBlock);
    }

    void openPicker (const ChordBlockPtr& block)
    {
        if (rig.picker != nullptr)
            removeChildComponent (rig.picker.get());
        rig.openPicker (block);
        auto& p = *rig.picker;
        addAndMakeVisible (p);
        const int blockX = rig.chordView.getX() + rig.chords.getX() + (int) rig.xOf (block->begin);
        int x = blockX + 20;
        if (x + p.getWidth() > getWidth())
            x = blockX - p.getWidth();
        const int y = juce::jmax (0, rig.chordView.getBounds().getCentreY() - p.getHeight() / 2);
        p.setTopLeftPosition (x, y);
        p.grabKeyboardFocus();
    }

    void applyPreset (int preset)
    {
        rig.applyPreset (preset);
        stringMap.repaint();
        rig.lane.repaint();
    }

    LaneRig& rig;
    NoteMapShared noteShared;
    StringViewLeftPane stringPane { rig.riffer, [] (int) {} };
    StringMap stringMap { rig.riffer, rig.scale, noteShared, rig.tools, rig.selection, &rig.head, stringPane };
    KQViewport stringView { &stringMap, &rig.hbar, nullptr };
    ControllerLeftPane pane { rig.riffer, rig.shared, rig.selection, [this] {
                                  rig.activateSlot (rig.shared.activeSlot);
                                  presets.setVisible (rig.shared.currentLane >= 0);
                                  rig.lane.repaint();
                              } };
    CCPresetComponent presets { [this] (int preset) { applyPreset (preset); } };
};

class LanesWindowTest : public ::testing::TestWithParam<int>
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
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    juce::File screen (const juce::String& name) const
    {
        return zev::test::screensFolder().getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }

    static void xdo (const juce::StringArray& args)
    {
        juce::StringArray all { "/usr/bin/xdotool" };
        all.addArray (args);
        zev::test::XvfbSession::run (all);
    }
    static void clickAt (juce::Point<int> screenPoint, int button = 1, int repeat = 1)
    {
        xdo ({ "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y) });
        pump (150);
        if (repeat > 1)
            xdo ({ "click", "--repeat", juce::String (repeat), "--delay", "80", juce::String (button) });
        else
            xdo ({ "click", juce::String (button) });
    }

    /** A bass line over four bars, a chord block a bar (C Am F G) and controller points on three slots. */
    static void fillRiff (LaneRig& rig)
    {
        const int frets[16][2] = { { 1, 3 }, { 2, 2 }, { 2, 5 }, { 2, 2 }, { 1, 0 }, { 1, 3 }, { 2, 2 }, { 1, 3 },
                                   { 0, 1 }, { 1, 0 }, { 1, 3 }, { 1, 0 }, { 0, 3 }, { 1, 2 }, { 2, 0 }, { 1, 2 } };
        // The first two bars legato (the notes touch), the rest detached.
        for (int i = 0; i < 16; ++i)
            rig.tone (frets[i][0], frets[i][1], i * 480, i * 480 + (i < 8 ? 480 : 420), 50 + (i * 37) % 70);
        const int chords[4][2] = { { 0, 0 }, { 9, 1 }, { 5, 0 }, { 7, 0 } };
        for (int i = 0; i < 4; ++i)
            rig.block (i * 1920, i * 1920 + 1920, chords[i][0], chords[i][1]);
        for (int s = 0; s < kControllerSlotCount; ++s)
            rig.content.setSlotVisible (s, s < 4);
        rig.content.setSlotLane (0, kVelocityLane);
        rig.content.setSlotLane (1, kBendLane);
        rig.content.setSlotLane (2, 2);
        rig.content.setSlotLane (3, 12);
        for (int i = 0; i < 9; ++i)
            rig.point (12, i * 960, (float) (40 + (i * 29) % 80), i % 2);
        rig.point (kBendLane, 5760, 0.0f);
        rig.point (kBendLane, 6000, 60.0f, 1);
        rig.point (kBendLane, 6720, 0.0f);
        rig.activateSlot (2);
    }

    zev::test::TempHome home;
};
} // namespace

TEST_P (LanesWindowTest, APresetAndADrawnPointOnTheControllerLane)
{
    LaneRig rig;
    fillRiff (rig);
    LanesWindow window (rig);
    window.pane.refreshFromRiff();
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    for (int waited = 0; waited < 6000 && ! juce::Process::isForegroundProcess(); waited += 50)
    {
        window.toFront (true);
        pump (50);
    }

    // The first two bars' notes selected; a real click on "CC - Exp2" writes one swell under each touching run.
    for (const auto& n : rig.content.collectNotesFromLanes (false, true, true))
        if (n->begin < 3840)
            rig.selection.selectNote (true, false, n);
    window.stringMap.repaint();
    auto* exp2 = window.presets.getPresetButton (3);
    clickAt (exp2->localPointToGlobal (exp2->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return rig.lastEntry() == "CC - Exp2"; })) << rig.lastEntry();
    const auto* modulation = rig.content.getControllerLane (2);
    ASSERT_NE (modulation, nullptr);
    EXPECT_GE (modulation->getPoints().size(), 4u);
    EXPECT_EQ (modulation->getPoints().size(), 4u) << "touching notes take one swell";
    for (const auto& p : modulation->getPoints())
        EXPECT_LE (p->tick, 3840);

    // A real Draw click in the third bar adds a point of the modulation lane there.
    rig.setTool (EditTool::Draw);
    pump (500);
    const int before = (int) modulation->getPoints().size();
    const auto target = rig.lane.localPointToGlobal (juce::Point<int> ((int) rig.xOf (4800), rig.lane.yOfValue (90.0f, 2)));
    clickAt (target);
    ASSERT_TRUE (pumpUntil ([&] { return (int) modulation->getPoints().size() == before + 1; })) << "the click added no point";
    EXPECT_EQ (rig.lastEntry(), "Add " + getControllerLaneName (2) + " CC Point");
    rig.setTool (EditTool::Select);

    // A selected point shows its value; the mouse rests over the curve's first segment.
    rig.selection.getPointList (2).add (modulation->getPoints()[1]);
    const auto* first = modulation->getPoints().front().get();
    const auto rest = rig.lane.localPointToGlobal (rig.lane.handlePosition (*first, 2).roundToInt());
    xdo ({ "mousemove", juce::String (rest.x), juce::String (rest.y) });
    pump (300);
    window.repaint();
    pump (300);
    EXPECT_TRUE (zev::test::sharedXvfb()->screenshot (screen ("controller_lane")));
    window.removeFromDesktop();
}

TEST_P (LanesWindowTest, ADoubleClickOpensTheChordPicker)
{
    LaneRig rig;
    fillRiff (rig);
    LanesWindow window (rig);
    window.pane.refreshFromRiff();
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    for (int waited = 0; waited < 6000 && ! juce::Process::isForegroundProcess(); waited += 50)
    {
        window.toFront (true);
        pump (50);
    }

    // A real double click on the second bar's block (A minor) opens the picker on it.
    const auto second = rig.content.getChordBlocks()[1];
    const auto onBlock = rig.chords.localPointToGlobal (juce::Point<int> ((int) rig.xOf (1920 + 960), 10));
    clickAt (onBlock, 1, 2);
    ASSERT_TRUE (pumpUntil ([&] { return rig.picker != nullptr && rig.picker->isShowing(); })) << "no picker";
    auto& picker = *rig.picker;
    EXPECT_EQ (picker.getChordBlock(), second);
    EXPECT_EQ (picker.getWorkingChord().getName(), "Am");

    // Real clicks choose A minor 7 over G.
    for (auto [column, index] : { std::pair<int, int> { ChordSelector::extensionColumn, 0 }, { ChordSelector::bassColumn, 7 } })
    {
        auto* b = picker.getButton (column, index);
        clickAt (b->localPointToGlobal (b->getLocalBounds().getCentre()));
        pump (200);
    }
    ASSERT_TRUE (pumpUntil ([&] { return picker.getWorkingChord().getName() == "Am7/G"; })) << picker.getWorkingChord().getName();
    EXPECT_TRUE (picker.isChordChanged());
    EXPECT_EQ (second->chord.getName(), "Am") << "nothing changes before OK";
    pump (300);
    EXPECT_TRUE (zev::test::sharedXvfb()->screenshot (screen ("chord_picker")));

    // A real click on OK makes the change one history entry and closes the picker.
    auto* ok = picker.getOkButton();
    clickAt (ok->localPointToGlobal (ok->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return ! picker.isVisible(); }));
    EXPECT_EQ (second->chord.getName(), "Am7/G");
    EXPECT_EQ (rig.lastEntry(), "Change Chord");
    window.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Languages, LanesWindowTest, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
