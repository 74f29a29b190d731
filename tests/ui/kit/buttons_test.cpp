// Click, pop-up, state and export buttons and the effect buttons: their paints (hover, press, dimming),
// the pop-up choices, the parameter-bound states and the export drag.
#include "core/base/KQFileExporter.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQLookAndFeels.h"

#include <gtest/gtest.h>

using zev::test::near;
using zev::test::paintInto;

namespace
{
// A two-frame strip: red on top (normal), blue below (pressed).
const juce::MemoryBlock& redBlueStrip()
{
    // Built on the first call and kept for the whole run, so each caller gets the same bytes at
    // one address. The buttons take a raw pointer into this block, and a static block outlives
    // them all.
    static const auto png = zev::test::stripPng (40, 40, { 0xffff0000, 0xff0000ff });
    return png;
}

const juce::Colour red (0xffff0000), blue (0xff0000ff);
// White at alpha 0x1a (26 of 255) over pure red leaves red at 255 and lifts green and blue to
// about 26, so the expected hover colour is roughly (255, 26, 26).
const juce::Colour redHovered = red.overlaidWith (juce::Colour (0x1affffff));

// Paints through the concrete button type, because juce::Button itself declares paintButton
// protected. Hover and press come in as plain flags, so no mouse or window is needed. The button
// must have its size before the call, since both the canvas and the sampled pixel follow from it:
// a 20 x 20 button is read at (10, 10).
template <class Button>
juce::Colour centreOf (Button& b, bool over, bool down)
{
    const auto image = paintInto (b.getWidth(), b.getHeight(), [&] (juce::Graphics& g) { b.paintButton (g, over, down); });
    return image.getPixelAt (b.getWidth() / 2, b.getHeight() / 2);
}

// Declare it before the button that uses it, as the tests here do, so that it is destroyed after
// the button.
struct CountingListener : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};
} // namespace

TEST (ClickButton, HoverAndPressLooks)
{
    KQClickButton b (nullptr, redBlueStrip().getData(), (int) redBlueStrip().getSize(), {});
    b.setSize (20, 20);
    const struct { bool overlay, over, down; juce::Colour expected; } cases[] = {
        { true, false, false, red },
        { true, true, false, redHovered },                 // the white 10 % overlay, only while hovered
        { true, false, true, blue },                        // pressed: the lower half
        { true, true, true, blue.overlaidWith (juce::Colour (0x1affffff)) },
        { false, true, false, red.withMultipliedAlpha (0.75f).overlaidWith (red).withAlpha (1.0f) },
        { false, false, true, blue },
    };
    for (const auto& c : cases)
    {
        b.hoverOverlay = c.overlay;
        const auto got = centreOf (b, c.over, c.down);
        if (! c.overlay && c.over)
        {
            // 75 % opacity over the black test background, and no overlay.
            EXPECT_TRUE (near (got, juce::Colours::black.overlaidWith (red.withAlpha (0.75f)))) << zev::test::hex (got);
            continue;
        }
        // The three flags print as digits without gaps: 110 is the row with the overlay on,
        // hovered and not pressed.
        EXPECT_TRUE (near (got, c.expected)) << c.overlay << c.over << c.down << " " << zev::test::hex (got);
    }
}

TEST (ClickButton, TextIsDrawnInTheSkinStyleAndANullSkinStillDrawsIt)
{
    KQClickButton b (nullptr, nullptr, 0, "OK");
    b.setSize (40, 20);
    b.textFont = juce::Font (18.0f, juce::Font::bold);
    b.textColour = juce::Colours::yellow;
    const auto image = paintInto (40, 20, [&] (juce::Graphics& g) { b.paintButton (g, false, false); });
    // Counts pixels instead of comparing a picture, so the exact glyph shapes and their
    // anti-aliased edges don't matter. The tolerance of 40 takes in nearly yellow pixels, and more
    // than 10 of the 800 must match.
    int yellow = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            yellow += near (image.getPixelAt (x, y), juce::Colours::yellow, 40) ? 1 : 0;
    EXPECT_GT (yellow, 10);
}

TEST (PopUpButton, DisabledDirectlyOrThroughItsParentIsDimmed)
{
    juce::Component parent;
    KQPopUpClickButtonV1 b (nullptr, redBlueStrip().getData(), (int) redBlueStrip().getSize(), nullptr, 0);
    parent.addAndMakeVisible (b);
    b.setSize (20, 20);
    // Half-opaque red over the black test background, about (128, 0, 0).
    const auto half = juce::Colours::black.overlaidWith (red.withAlpha (0.5f));

    EXPECT_TRUE (near (centreOf (b, false, false), red));
    b.setEnabled (false);
    EXPECT_TRUE (near (centreOf (b, false, false), half));
    b.setEnabled (true);
    // JUCE reports a component as enabled only if its parents are too. The button's own flag was
    // set back to true just above, so the dimming seen here can come only from the parent.
    parent.setEnabled (false);
    EXPECT_TRUE (near (centreOf (b, false, false), half));
    parent.setEnabled (true);
    // Its overlay shows whenever hovered, whatever hoverOverlay says.
    b.hoverOverlay = false;
    EXPECT_TRUE (near (centreOf (b, true, false), redHovered));
}

TEST (PopUpButton, BuiltMenuNumbersItsChoices)
{
    const juce::String texts[] = { "Whole", "Half", "Quarter" };
    // Without texts the choices are numbered from 1; with texts the first n are used. A count of
    // zero or below gives an empty menu, even when texts are passed.
    const struct { const juce::String* choices; int n; std::vector<juce::String> expected; } cases[] = {
        { nullptr, 4, { "1", "2", "3", "4" } },
        { texts, 3, { "Whole", "Half", "Quarter" } },
        { nullptr, 0, {} },
        { texts, -2, {} },
    };
    for (const auto& c : cases)
    {
        KQPopUpClickButtonV1 b (nullptr, nullptr, 0, c.choices, c.n);
        // The menu needs a name of its own: the iterator below walks the items inside it, so it
        // must live as long as the loop.
        auto menu = b.buildChoiceMenu();
        std::vector<juce::String> items;
        int id = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            // Item numbers start at 1 and rise without gaps. JUCE's pop-up menus return 0 when the
            // user dismisses them, so 0 can't stand for a choice.
            EXPECT_EQ (item.itemID, ++id);
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
            items.push_back (item.text);
        }
        EXPECT_EQ (items, c.expected);
        EXPECT_EQ (b.menuOptions (true).getStandardItemHeight(), 15) << "15 pixels a row";
        EXPECT_EQ (b.menuOptions (false).getStandardItemHeight(), 0) << "an owner's menu keeps its own rows";
    }
}

TEST (StateClickButton, FollowsItsParameterAboveOneHalfWithoutNotifying)
{
    zev::test::FakeParameterList list;
    CountingListener listener;
    const auto png = zev::test::stripPng (40, 40, { 0xffff0000, 0xff0000ff });

    // The comparison is strict: exactly 0.5 is off and 0.51 is on. The last row checks that a
    // value below the usual range counts as off.
    const struct { float value; bool on; } cases[] = { { 0.5f, false }, { 0.51f, true }, { 1.0f, true }, { -1.0f, false } };
    for (const auto& c : cases)
    {
        // Set before the button is built, because the constructor must pick up the current value
        // without waiting for a change.
        list.setParameter (3, c.value);
        KQStateClickButton b (&listener, png.getData(), (int) png.getSize(), {}, &list, 3);
        EXPECT_EQ (b.getToggleState(), c.on) << "built at " << c.value;

        // Moves the parameter to the other side of one half: a row built at 0.51 goes to 0.0 and
        // must turn off, one built at 0.5 goes to 0.9 and must turn on. The state is then expected
        // to flip through parameterChanged().
        list.setParameter (3, c.value > 0.5f ? 0.0f : 0.9f);
        b.parameterChanged();
        EXPECT_EQ (b.getToggleState(), ! c.on) << "refreshed from " << c.value;
    }
    // One listener serves the buttons of all four rows, so the single count covers both their
    // building and their refreshing. Messages get 20 ms to run before it is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (listener.clicks, 0);
}

TEST (StateClickButton, DrawsTheLitHalfWhenOnAndDimsWhenHoveredOrDisabled)
{
    zev::test::FakeParameterList list;
    const auto& png = redBlueStrip();
    KQStateClickButton b (nullptr, png.getData(), (int) png.getSize(), {}, &list, 1);
    b.setSize (20, 20);
    EXPECT_TRUE (near (centreOf (b, false, false), red));
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (centreOf (b, false, false), blue));
    EXPECT_TRUE (near (centreOf (b, true, false), juce::Colours::black.overlaidWith (blue.withAlpha (0.75f))));
    b.setEnabled (false);
    // Disabled wins over hovered, and the two don't multiply: blue is expected near 128 (50 %),
    // not near 96 (75 % of 50 %).
    EXPECT_TRUE (near (centreOf (b, true, false), juce::Colours::black.overlaidWith (blue.withAlpha (0.5f))));
}

namespace
{
// Stands in for the real exporter: it hands back whatever path the test put in result and records
// each kind it was asked for. It also checks that the button passes no MIDI object of its own.
struct FakeExporter : KQFileExporter
{
    juce::String exportToFile (int kind, juce::MidiFile* midi) override
    {
        calls.push_back (kind);
        EXPECT_EQ (midi, nullptr);
        return result;
    }
    juce::String result;
    std::vector<int> calls;
};

// Replaces the step that would hand the file to the system's drag and drop, so the decision to
// drag can be tested without a window or a mouse.
struct RecordingExportButton : KQExportClickButton
{
    using KQExportClickButton::KQExportClickButton;
    void startExternalDrag (const juce::File& file) override { dragged.push_back (file.getFullPathName()); }
    std::vector<juce::String> dragged;
};
} // namespace

TEST (ExportButton, DragsOnlyAnExistingExportedFileOncePerPress)
{
    const auto folder = zev::test::makeUniqueTempFolder ("zev-export-");
    const auto midi = folder.getChildFile ("riff.mid");
    // Four letters are enough: the button is expected to drag the file because it exists, whatever
    // it contains.
    ASSERT_TRUE (midi.replaceWithText ("MThd"));

    const struct { juce::String path; bool drags; } cases[] = {
        { {}, false },                                            // the exporter failed
        { folder.getChildFile ("gone.mid").getFullPathName(), false },
        { "riff.mid", false },                                    // not a full path
        { folder.getFullPathName(), false },                      // a folder is no file
        { midi.getFullPathName(), true },
    };
    for (const auto& c : cases)
    {
        FakeExporter exporter;
        exporter.result = c.path;
        RecordingExportButton b (&exporter, nullptr, 0, {});
        // Two presses of five drag steps make ten calls of dragStep(), yet only two exports and at
        // most two drags may follow.
        for (int press = 0; press < 2; ++press)
        {
            for (int drag = 0; drag < 5; ++drag)
                b.dragStep();
            // Clearing the flag is what makes the next press count as new. Without it the second
            // round would add no export, and calls would hold one entry instead of two.
            b.dragStarted = false; // what mouseUp does
        }
        // The count is the same for rows that don't drag, so a failed export must not be tried
        // again within the same press.
        EXPECT_EQ (exporter.calls, (std::vector<int> { 0, 0 })) << "kind 0, once per press: " << c.path;
        EXPECT_EQ (b.dragged.size(), c.drags ? 2u : 0u) << c.path;
    }

    // With no exporter at all, a drag step has to do nothing.
    RecordingExportButton none (nullptr, nullptr, 0, {});
    none.dragStep();
    EXPECT_TRUE (none.dragged.empty());
    folder.deleteRecursively();
}

TEST (ImageButton, DrawsItsWholePictureAndCallsItsListenerOncePerClick)
{
    CountingListener listener;
    const auto png = zev::test::stripPng (10, 10, { 0xff00ff00 });
    FXImageButton b (&listener, png.getData(), (int) png.getSize());
    b.setSize (30, 30);
    // Drawn with hover and press both set: the picture has a single frame, and its colour must
    // stay as it is.
    EXPECT_TRUE (near (centreOf (b, true, true), juce::Colour (0xff00ff00)));
    b.triggerClick();
    // triggerClick() only posts a message, so the click reaches the listener while this loop runs.
    // Reading the count straight after the call would give 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (listener.clicks, 1);

    FXImageButton empty (nullptr);
    empty.setSize (30, 30);
    EXPECT_EQ (centreOf (empty, true, true), juce::Colours::black);
    // With neither picture nor listener, the click has nobody to tell; getting through the message
    // loop is what is tested here.
    empty.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

TEST (FXClickButton, HoverLookDependsOnTheLookAndFeel)
{
    const auto& png = redBlueStrip();
    juce::Component parent;
    FXClickButton b (nullptr, png.getData(), (int) png.getSize());
    parent.addAndMakeVisible (b);
    b.setSize (26, 26);

    EXPECT_TRUE (near (centreOf (b, false, false), red));
    EXPECT_TRUE (near (centreOf (b, true, false), red)) << "the overlay lies under an opaque frame";
    // The same white overlay is now painted after the frame, so it shows on the opaque red. The
    // steps below change one setting at a time and put it back before the next.
    b.overlayUnderImage = false;
    EXPECT_TRUE (near (centreOf (b, true, false), redHovered)) << "or over it";
    b.overlayUnderImage = true;
    b.hoverOverlay = false;
    EXPECT_TRUE (near (centreOf (b, true, false), juce::Colours::black.overlaidWith (red.withAlpha (0.75f))));
    b.hoverOverlay = true;
    parent.setEnabled (false);
    EXPECT_TRUE (near (centreOf (b, false, false), juce::Colours::black.overlaidWith (red.withAlpha (0.5f))));
    parent.setEnabled (true);

    // Under the white look a hovered button gets the light-blue fill with a blue outline behind the frame.
    const auto clear = zev::test::stripPng (40, 40, { 0x00000000, 0x00000000 });
    // A fully transparent strip lets the fill and outline painted behind the frame reach the
    // sampled pixels.
    FXClickButton white (nullptr, clear.getData(), (int) clear.getSize());
    white.setLookAndFeel (getLookAndFeelWhite());
    white.setSize (26, 26);
    const auto image = paintInto (26, 26, [&] (juce::Graphics& g) { white.paintButton (g, true, false); });
    EXPECT_TRUE (near (image.getPixelAt (13, 13), juce::Colour (0xffd0f0fa)));
    // The outline is read on the left edge, halfway down. The wide tolerance of 90 leaves room for
    // an edge that is blended with its surroundings.
    EXPECT_TRUE (near (image.getPixelAt (0, 13), juce::Colour (0xff00b0ec), 90)) << zev::test::hex (image.getPixelAt (0, 13));
    white.setLookAndFeel (nullptr);
}

TEST (FXClickTextButton, FramesFollowFromThePictureHeight)
{
    // The rows fit the height divided by 40 and rounded down: 100 / 40 gives 2 and 20 / 40 gives
    // 0. Only one to three frames are accepted, so 160, which would make four, gives 0 as well.
    const struct { int pictureHeight, frames; } cases[] = { { 40, 1 }, { 60, 1 }, { 80, 2 }, { 100, 2 }, { 120, 3 },
                                                            { 140, 3 }, { 160, 0 }, { 20, 0 } };
    // The image cache knows pictures by data address: every picture keeps its own buffer, and what earlier
    // tests cached goes first, since a freed buffer's address may come back here for another picture.
    juce::ImageCache::releaseUnusedImages();
    std::vector<juce::MemoryBlock> pictures;
    for (const auto& c : cases)
    {
        juce::Image strip (juce::Image::ARGB, 10, c.pictureHeight, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (strip, out);
        pictures.push_back (out.getMemoryBlock());
    }
    // A second loop, because the vector may move its blocks while it grows. Buttons take their
    // pointers only once the last picture is in.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        FXClickTextButton b (nullptr, pictures[i].getData(), (int) pictures[i].getSize());
        b.setSize (90, 20);
        EXPECT_EQ (b.framesForHeight(), c.frames) << c.pictureHeight;
        b.setLookAndFeel (nullptr);
    }
}

TEST (FXStateButton, IsOnExactlyWhileItsParameterIsAboveOneHalf)
{
    // Switches are on above 0.5 everywhere else; a button that lit at 0.01 or at exactly 0.5 showed a switch
    // on that the effect treats as off.
    zev::test::FakeParameterList list;
    const auto& png = redBlueStrip();
    const struct { float value; bool on; } cases[] = { { -1.0f, false }, { 0.0f, false }, { 0.01f, false },
                                                       { 0.5f, false }, { 0.5001f, true }, { 1.0f, true } };
    // This button lives through all rows and is refreshed, while a new one is built in each row.
    // Both ways must reach the same state for the same value.
    FXStateButton follower (nullptr, png.getData(), (int) png.getSize(), &list, 2);
    EXPECT_EQ (follower.getTooltip(), "Parameter 2");
    for (const auto& c : cases)
    {
        list.setParameter (2, c.value);
        FXStateButton built (nullptr, png.getData(), (int) png.getSize(), &list, 2);
        EXPECT_EQ (built.getToggleState(), c.on) << "built at " << c.value;
        follower.parameterChanged();
        EXPECT_EQ (follower.getToggleState(), c.on) << "refreshed at " << c.value;
        // Takes the value as an argument instead of reading the list, and has to apply the same
        // limit.
        follower.moveToValue (c.value);
        EXPECT_EQ (follower.getToggleState(), c.on) << "moved to " << c.value;
    }
}
