// The bound widgets' mouse gestures and the automation window, built headless: rows, the initial selection,
// the three buttons, the two fixed rows, and painting into an image.
#include "core/ZUNParameterList.h"
#include "tests/support/TempHome.h"
#include "ui/kit/KQAutomationWindow.h"
#include "ui/kit/KQBoundWidget.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Binds to a parameter like a real widget but stores each value given to moveToValue in moves, so
// a test can read what a reset sent without any drawing or slider.
struct Probe : KQBoundWidget
{
    // Takes a raw index so that a test can also bind to kNumParameters, which stands for no
    // parameter.
    Probe (KQParameterList* l, int i) : KQBoundWidget (l, i, nullptr) {}
    Probe (KQParameterList* l, ParamId id) : Probe (l, paramIndex (id)) {}
    void parameterChanged() override {}
    void moveToValue (float v) override { moves.push_back (v); }
    std::vector<float> moves;
};

// JUCE merges change messages that are still pending, so count tells how many deliveries took
// place, not how many edits were made.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class AutomationContent : public ::testing::Test
{
protected:
    AutomationContent() { list.addChangeListener (&changes); }
    // Members are destroyed in reverse order, so changes goes before list. Unregistering here
    // keeps the list from holding a pointer to a dead listener.
    ~AutomationContent() override { list.removeChangeListener (&changes); }

    // Delivers the pending change message at once instead of waiting for a message loop, then
    // returns the count and sets it to zero. Each call therefore reports only what came since the
    // one before.
    int takeChanges()
    {
        list.dispatchPendingMessages();
        return std::exchange (changes.count, 0);
    }

    // Counts the sources that drive one parameter. An unassigned row holds -1, so a cleared
    // parameter gives 0.
    int rowsHolding (int parameterIndex) const
    {
        int n = 0;
        for (auto& e : list.ccMap)
            n += e.load() == parameterIndex ? 1 : 0;
        return n;
    }

    // Declared before the list so that the temporary home exists when the list is built and
    // outlives it.
    zev::test::TempHome home;
    ZUNParameterList list { nullptr, nullptr, nullptr };
    ChangeCounter changes;
};

// Four sources that are not controllers come first, so a row is the controller number plus 4: 1 +
// 4 = 5 here, and 7 + 4 = 11 below.
constexpr int kModRow = 5;     // controller 1
constexpr int kVolumeRow = 11; // controller 7
} // namespace

TEST_F (AutomationContent, RowsNameTheSourcesAndTheAssignedParameters)
{
    Probe vibrato (&list, ParamId::mVibrato);
    KQAutomationWindowV1 window (vibrato);
    auto& content = window.getContent();

    // 4 sources plus controllers 0 to 127 make 132 rows, the last being row 131.
    EXPECT_EQ (content.getNumRows(), 132);
    // Rows 132 and -1 lie just past either end and must give empty texts instead of reading
    // outside the map.
    const struct
    {
        int row;
        const char* source;
        const char* controller;
    } cases[] = {
        { 0, "Note On Velocity", "" },
        { 2, "Aftertouch", "" },
        { 3, "Bend", "M-Pitch Bend" },
        { kModRow, "1.Mod", "M-Vibrato" },
        { 68, "64.Hold", "Hold Pedal Tog" },
        { 122, "118.Control", "Riffer Strum" },
        { 123, "119.Control", "Cycle Reset (127)" },
        { 131, "127.Poly Mode On", "" },
        { 132, "", "" },
        { -1, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        EXPECT_EQ (KQAutomationContentV1::automationRowName (c.row), c.source);
        EXPECT_EQ (content.getControllerText (c.row), c.controller);
    }
    EXPECT_EQ (content.getTooltipForRow (kModRow), "CC Name:1.Mod is attached to parameter M-Vibrato");
    EXPECT_EQ (content.getTooltipForRow (0), "CC Name:Note On Velocity is not attached to any parameter");
    EXPECT_EQ (content.getTooltipForRow (200), "");
}

TEST_F (AutomationContent, OpensOnTheAssignedRowOrNone)
{
    Probe vibrato (&list, ParamId::mVibrato);
    KQAutomationWindowV1 assigned (vibrato);
    EXPECT_EQ (assigned.getContent().getTable().getLastRowSelected(), kModRow);

    Probe width (&list, ParamId::mWidth);
    KQAutomationWindowV1 unassigned (width);
    // No selection is distinct from row 0, which is a real source, Note On Velocity.
    EXPECT_EQ (unassigned.getContent().getTable().getNumSelectedRows(), 0);
}

TEST_F (AutomationContent, AssignMovesTheParameterToTheSelectedRow)
{
    Probe vibrato (&list, ParamId::mVibrato);
    KQAutomationWindowV1 window (vibrato);
    auto& content = window.getContent();
    // Drops whatever the setup has queued, so that the count checked at the end belongs to the
    // button alone.
    takeChanges();

    content.getTable().selectRow (kVolumeRow);
    // Calling the listener method directly runs the action synchronously, with no mouse or message
    // loop.
    content.buttonClicked (&content.getAssignButton());
    // A move empties the old row as well as filling the new one: row 5 goes from 18 to -1 and row
    // 11 takes 18, the index of this parameter.
    EXPECT_EQ (list.ccMap[kModRow].load(), -1);
    EXPECT_EQ (list.ccMap[kVolumeRow].load(), 18);
    EXPECT_EQ (content.getControllerText (kVolumeRow), "M-Vibrato");
    EXPECT_TRUE (list.ccMapModified.load()) << "the map differs from the saved one";
    // Two rows changed, yet the listener is called once.
    EXPECT_EQ (takeChanges(), 1);
}

TEST_F (AutomationContent, ClearAndLearnThenTheFlagFollowsTheSavedMap)
{
    // Makes the saved map equal to the current one, which gives the modified flag a known baseline
    // to return to.
    for (size_t i = 0; i < list.ccMap.size(); ++i)
        list.savedCcMap[i].store (list.ccMap[i].load());
    Probe vibrato (&list, ParamId::mVibrato);
    KQAutomationWindowV1 window (vibrato);
    auto& content = window.getContent();
    takeChanges();

    // The window opened with row 5 selected, so the selection has to be removed to reach the case
    // where clear works on the parameter itself.
    content.getTable().deselectAllRows();
    content.buttonClicked (&content.getClearButton());
    EXPECT_EQ (rowsHolding (18), 0) << "clear with no row selected unassigns the parameter";
    EXPECT_TRUE (list.ccMapModified.load());
    EXPECT_EQ (takeChanges(), 1);

    content.getTable().selectRow (40);
    content.buttonClicked (&content.getLearnButton());
    // Learn only notes which parameter is waiting; row 40, selected above, plays no part in it.
    EXPECT_EQ (list.learnTarget.load(), 18);
    EXPECT_EQ (list.ccMap[40].load(), -1) << "learn waits for the next controller";

    // Putting 18 back in row 5 makes the map match the saved one again. The flag thus reflects a
    // comparison and is not a mark that stays once something was edited.
    content.getTable().selectRow (kModRow);
    content.buttonClicked (&content.getAssignButton());
    EXPECT_EQ (list.ccMap[kModRow].load(), 18);
    EXPECT_FALSE (list.ccMapModified.load()) << "back to the saved assignments";
    EXPECT_EQ (takeChanges(), 1);
}

TEST_F (AutomationContent, FixedRowsAndContentOutsideAWindowChangeNothing)
{
    Probe vibrato (&list, ParamId::mVibrato);
    KQAutomationWindowV1 window (vibrato);
    auto& content = window.getContent();
    // A copy of the whole map, so that a change in any row is noticed, not just in the rows
    // clicked.
    std::vector<int> before;
    for (auto& e : list.ccMap)
        before.push_back (e.load());

    for (int row : { KQAutomationContentV1::kRifferStrumRow, KQAutomationContentV1::kCycleResetRow })
    {
        content.getTable().selectRow (row);
        for (auto* b : { &content.getAssignButton(), &content.getLearnButton(), &content.getClearButton() })
            content.buttonClicked (b);
    }

    // Row 11 accepts an assignment when the content has a window, so here the null window alone
    // makes the click do nothing.
    KQAutomationContentV1 loose (vibrato, nullptr);
    loose.getTable().selectRow (kVolumeRow);
    loose.buttonClicked (&loose.getAssignButton());

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (list.ccMap[i].load(), before[i]) << i;
    // Learn was clicked on both fixed rows too; -1 means that no parameter is waiting.
    EXPECT_EQ (list.learnTarget.load(), -1);
}

TEST_F (AutomationContent, LayoutAndPaintingHeadless)
{
    Probe vibrato (&list, ParamId::mVibrato);
    KQAutomationWindowV1 window (vibrato);
    auto& content = window.getContent();
    EXPECT_EQ (content.getWidth(), 460);
    EXPECT_EQ (content.getHeight(), 600);
    EXPECT_EQ (content.getTable().getHeader().getColumnWidth (1), 219);

    content.setSize (641, 600);
    // The two columns share the width evenly: 310 + 310 = 620, which leaves 21 of the 641 pixels.
    EXPECT_EQ (content.getTable().getHeader().getColumnWidth (1), 310);
    EXPECT_EQ (content.getTable().getHeader().getColumnWidth (2), 310);
    // The button keeps its distance from the right edge, so its x follows the width: 641 - 121 =
    // 520.
    EXPECT_EQ (content.getAssignButton().getBounds(), juce::Rectangle<int> (641 - 121, 552, 26, 26));

    // The image starts fully transparent, so an alpha below 255 after painting shows where the
    // content let the background through.
    juce::Image image (juce::Image::ARGB, 641, 600, true);
    {
        juce::Graphics g (image);
        // Paints the child components too, which the table check further down relies on.
        content.paintEntireComponent (g, false);
    }
    EXPECT_LT (image.getPixelAt (2, 2).getAlpha(), 255) << "the shadow margin shows what lies below";
    EXPECT_EQ (image.getPixelAt (320, 575).getRed(), image.getPixelAt (320, 575).getBlue()) << "the grey footer band";
    EXPECT_LT (image.getPixelAt (320, 40).getRed(), 0xf0) << "the grey header band";
    // The title picture sits left of the title.
    bool picture = false;
    // Searches the 27 by 27 pixel area for one dark pixel, so the test does not depend on the
    // picture's exact shape.
    for (int y = 22; y < 49 && ! picture; ++y)
        for (int x = 18; x < 45 && ! picture; ++x)
            picture = image.getPixelAt (x, y).getRed() < 0x90;
    EXPECT_TRUE (picture);
    // The selected row is highlighted somewhere inside the table area.
    bool highlighted = false;
    // Asks the row class for the colour instead of repeating it. Row 5 is selected because the
    // window opens on the assigned row.
    const auto selected = TableRowComp::rowColour (false, true, kModRow);
    for (int y = 60; y < 540 && ! highlighted; ++y)
        highlighted = image.getPixelAt (300, y) == selected;
    EXPECT_TRUE (highlighted);
}

TEST_F (AutomationContent, MouseGesturesFollowTheParameterFlags)
{
    using MA = KQBoundWidget::MouseAction;
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier), alt (juce::ModifierKeys::altModifier),
        ctrl (juce::ModifierKeys::ctrlModifier), none;

    // Opening the window and resetting depend on separate parameter flags: mMic2Solo refuses the
    // reset but still opens the window.
    const struct
    {
        ParamId index;
        juce::ModifierKeys mods;
        MA action;
    } cases[] = {
        { ParamId::mMic1Vol, right, MA::openAutomationWindow },
        { ParamId::mMic1Vol, alt, MA::openAutomationWindow },
        { ParamId::mMic1Vol, ctrl, MA::resetToDefault },
        { ParamId::mMic1Vol, none, MA::none },
        { ParamId::mFretDariv, right, MA::none },         // not automatable
        { ParamId::rPlayToggle, ctrl, MA::none },         // not resettable
        { ParamId::mMic2Solo, ctrl, MA::none },
        { ParamId::mMic2Solo, alt, MA::openAutomationWindow },
        { ParamId::fxEqFreq1, ctrl, MA::resetToDefault }, // float-log parameters are always resettable
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        Probe probe (&list, c.index);
        EXPECT_EQ (probe.mouseActionFor (c.mods), c.action);
    }

    // A null list and an index past the end must both give no action, since there is no parameter
    // whose flags could be read.
    Probe unbound (nullptr, ParamId::mFaGain), outside (&list, ZUNParameterList::kNumParameters);
    EXPECT_EQ (unbound.mouseActionFor (right), MA::none);
    EXPECT_EQ (outside.mouseActionFor (ctrl), MA::none);

    Probe width (&list, ParamId::mWidth);
    EXPECT_TRUE (width.handleAutomationMouseDown (ctrl));
    // The reset passes through moveToValue with the parameter's default, 20 for this one, so the
    // widget itself carries out the move.
    EXPECT_EQ (width.moves, std::vector<float> ({ 20.0f }));
    Probe play (&list, ParamId::rPlayToggle);
    // False reports that the gesture was not used, and moves staying empty shows that nothing
    // happened on the way.
    EXPECT_FALSE (play.handleAutomationMouseDown (ctrl));
    EXPECT_FALSE (play.handleAutomationMouseDown (right));
    EXPECT_TRUE (play.moves.empty());
    EXPECT_EQ (play.getAutomationWindow(), nullptr);
}

TEST_F (AutomationContent, OpeningTheAutomationWindowTwiceLeavesOne)
{
    Probe probe (&list, ParamId::mVibrato);
    EXPECT_TRUE (probe.handleAutomationMouseDown (juce::ModifierKeys::rightButtonModifier));
    // A SafePointer turns null when its component is deleted, so the check after the second
    // opening never touches a dangling pointer.
    juce::Component::SafePointer<juce::Component> first (probe.getAutomationWindow());
    ASSERT_NE (first.getComponent(), nullptr);
    EXPECT_EQ (first->getName(), "CPC");
    EXPECT_TRUE (dynamic_cast<KQAutomationWindowV1&> (*first).areTooltipsEnabled());

    probe.showAutomationWindow();
    EXPECT_EQ (first.getComponent(), nullptr) << "the first window is destroyed";
    ASSERT_NE (probe.getAutomationWindow(), nullptr);
    EXPECT_EQ (dynamic_cast<KQAutomationWindowV1&> (*probe.getAutomationWindow()).getContent().getNumRows(), 132);

    // The window has to be opened again, as the test looks at the setting on a newly built window.
    list.uiSettings.tooltipsOff = true;
    probe.showAutomationWindow();
    EXPECT_FALSE (dynamic_cast<KQAutomationWindowV1&> (*probe.getAutomationWindow()).areTooltipsEnabled());
}
