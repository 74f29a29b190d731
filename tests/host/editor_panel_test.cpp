// The editor panel: its size follows the editor it holds, the editor is shown at once at scale 1 and a
// tick later otherwise, a pending attach dies with its editor, and the drop ring.
#include "host/PluginEditorPanel.h"
#include "tests/host/HostAudioFixtures.h"
#include "tests/host/HostFixtures.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::near;
using tessary::test::pumpUntil;
using tessary::test::snapshot;
using tessary::test::TestPlugin;

namespace
{
// Creates the editor and sizes it before a panel sees it, so the expected panel bounds follow from
// w and h alone. The caller owns the result. The editor refers back to its plug-in, which is why
// the tests declare the plug-in before the panel: the panel goes first, and the editor with it.
std::unique_ptr<juce::AudioProcessorEditor> editorFor (TestPlugin& plugin, int w, int h)
{
    std::unique_ptr<juce::AudioProcessorEditor> e (plugin.createEditor());
    e->setSize (w, h);
    return e;
}
} // namespace

TEST (HostEditorPanel, ThePanelIsItsEditorsSizePlusTheFrameAndHoldsItAtTheInset)
{
    TestPlugin plugin;
    PluginEditorPanel panel;
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1250, 580));
    panel.setTopLeftPosition (20, 38);
    panel.setEditor (editorFor (plugin, 1000, 600), 1.0f);
    // The frame takes 4 pixels on each side, so 1000 x 600 becomes 1008 x 608. The position set
    // before the editor arrived has to survive the resize.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (20, 38, 1008, 608));
    ASSERT_TRUE (panel.isEditorAttached()) << "at scale 1 the editor is shown at once";
    EXPECT_EQ (panel.getEditor()->getBounds(), juce::Rectangle<int> (4, 4, 1000, 600));
    EXPECT_TRUE (panel.getEditor()->isVisible());
}

TEST (HostEditorPanel, AnEditorThatResizesItselfResizesThePanelAndAsksForALayout)
{
    TestPlugin plugin;
    PluginEditorPanel panel;
    int layouts = 0;
    panel.onEditorResized = [&] { ++layouts; };
    panel.setEditor (editorFor (plugin, 800, 500), 1.0f);
    panel.getEditor()->setSize (900, 640);
    EXPECT_EQ (panel.getWidth(), 908);
    EXPECT_EQ (panel.getHeight(), 648);
    EXPECT_EQ (panel.getEditor()->getPosition(), juce::Point<int> (4, 4));
    // The callback was in place before setEditor, so this count covers the first sizing as well:
    // taking an editor must not ask for a layout by itself.
    EXPECT_EQ (layouts, 1);
    panel.getEditor()->setTopLeftPosition (30, 30);
    EXPECT_EQ (layouts, 1) << "a move is not a resize";
}

TEST (HostEditorPanel, AtAnotherScaleTheEditorIsAttachedByTheTimer)
{
    TestPlugin plugin;
    PluginEditorPanel panel;
    panel.setEditor (editorFor (plugin, 400, 300), 1.25f);
    EXPECT_FALSE (panel.isEditorAttached());
    EXPECT_TRUE (panel.isAttachPending());
    EXPECT_EQ (panel.getWidth(), 408) << "the size is taken at once";
    // The timer's callback arrives through the message loop, so the test has to pump messages; a
    // plain sleep would wait in vain.
    EXPECT_TRUE (pumpUntil ([&] { return panel.isEditorAttached(); }, 2000));
    EXPECT_FALSE (panel.isAttachPending());
}

TEST (HostEditorPanel, RemovingAPendingEditorStopsItsTimerAndAttachesNothing)
{
    TestPlugin plugin;
    PluginEditorPanel panel;
    panel.setEditor (editorFor (plugin, 400, 300), 1.5f);
    panel.removeEditor();
    EXPECT_FALSE (panel.isAttachPending());
    // Gives a timer that was left running the time to fire. Without this wait the two checks below
    // would pass even if the removed editor were attached later.
    tessary::test::pumpMessages (250);
    EXPECT_EQ (panel.getNumChildComponents(), 0);
    EXPECT_EQ (panel.getEditor(), nullptr);

    // A replacement while one is pending: only the new one ends up inside.
    panel.setEditor (editorFor (plugin, 400, 300), 1.5f);
    // At scale 1 this one goes in at once, while the first editor's attach was still pending. One
    // child and a width of 508 (500 + 8) after the wait show that the older attach did not come
    // through.
    panel.setEditor (editorFor (plugin, 500, 320), 1.0f);
    tessary::test::pumpMessages (250);
    EXPECT_EQ (panel.getNumChildComponents(), 1);
    EXPECT_EQ (panel.getWidth(), 508);
    panel.setEditor (nullptr, 1.0f);
    EXPECT_EQ (panel.getNumChildComponents(), 0);
}

TEST (HostEditorPanel, TheRingAtInsetThreeTurnsBlueWhileAPlugInIsDraggedOver)
{
    PluginEditorPanel panel;
    panel.setSize (200, 120);
    // Takes a new snapshot on each call, so it shows the panel's present state. x = 3 is the last
    // column before the 4 pixel inset, and y = 60 is half of the height of 120.
    auto ring = [&] { return snapshot (panel).getPixelAt (3, 60); };
    EXPECT_TRUE (near (ring(), juce::Colour (0xff4b4b4b)));
    panel.setHighlighted (true);
    EXPECT_TRUE (near (ring(), juce::Colour (0xff00b0ec)));
    EXPECT_TRUE (near (snapshot (panel).getPixelAt (1, 60), juce::Colour (0xff3c3c3c)));
    EXPECT_TRUE (near (snapshot (panel).getPixelAt (50, 50), juce::Colour (0xff1e1e1e))) << "empty inside";
    panel.setHighlighted (false);
    EXPECT_TRUE (near (ring(), juce::Colour (0xff4b4b4b)));

    // A page-sized empty panel says how to fill it.
    panel.setSize (800, 400);
    const auto page = snapshot (panel);
    // Counts pixels close to the text colour in a band around the middle height of 200. The wide
    // tolerance of 40 lets in smoothed glyph edges, and asking for more than 20 hits avoids
    // depending on exact letter shapes.
    int lit = 0;
    for (int x = 100; x < 700; ++x)
        for (int y = 190; y < 210; ++y)
            lit += near (page.getPixelAt (x, y), juce::Colour (0xff787878), 40) ? 1 : 0;
    EXPECT_GT (lit, 20);
}
