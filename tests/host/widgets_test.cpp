// The host's widgets without windows: which frame of its skin each draws and how opaque, their captions,
// the keyboard key's press and release callback, the table's and the text field's settings, and panels
// that hand presses and drags to their window.
#include "host/HostFonts.h"
#include "host/HostWidgets.h"
#include "host/KQLookAndFeel.h"
#include "tests/host/HostFixtures.h"

#include <TessaryPictures.h>

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::hex;
using tessary::test::mouseAt;
using tessary::test::near;
using tessary::test::paintInto;
using tessary::test::pumpUntil;
using tessary::test::stripPng;

namespace
{
// Opaque red and blue, so a colour check can tell the two frames apart. Their green values are
// only 0x30 and 0x50, which lets a test find a pure green caption over either frame.
constexpr juce::uint32 kTop = 0xffc03020, kBottom = 0xff2050d0;

/** A two-frame skin: a red top frame above a blue bottom frame. */
const juce::MemoryBlock& skin()
{
    // Built on the first call and kept for the whole run, so the references handed out stay valid
    // and every caller passes the same data pointer and size to its widget.
    static const auto png = stripPng (40, 20, { kTop, kBottom });
    return png;
}

// Calls the drawing method directly with chosen flags, so hover and press need no mouse. It is a
// template because juce::Button declares paintButton protected; the widget's own class has to make
// it public.
template <class Widget>
juce::Image paintButton (Widget& b, bool highlighted, bool down)
{
    return paintInto (b.getWidth(), b.getHeight(), [&] (juce::Graphics& g) { b.paintButton (g, highlighted, down); });
}

// The colour an image drawn at `opacity` leaves on a black ground. For kTop at 0.75, the channels
// 192, 48, 32 become 144, 36, 24.
juce::Colour faded (juce::uint32 argb, float opacity)
{
    return juce::Colours::black.interpolatedWith (juce::Colour (argb), opacity);
}

/** Whether some pixel of the area is close to `c`. */
bool shows (const juce::Image& image, juce::Colour c, int tolerance = 12)
{
    // Scans the whole image, because where a glyph's solid pixels fall depends on the font.
    // Callers looking for text pass a wider tolerance than 12, since smoothed glyph edges mix with
    // what lies behind them.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), c, tolerance))
                return true;
    return false;
}

// Counts clicks so a test can wait for an exact total. Declare it before the button it listens to,
// so that it is destroyed after that button.
struct CountingListener : juce::Button::Listener
{
    int clicks = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
};
} // namespace

TEST (HostWidgets, AnImageControlTakesItsSkinFromTheImageCacheWithTheHostsCaptionStyle)
{
    const KQImageControl a (skin().getData(), (int) skin().getSize());
    const KQImageControl b (skin().getData(), (int) skin().getSize());
    ASSERT_TRUE (a.image.isValid());
    EXPECT_EQ (a.image.getWidth(), 40);
    EXPECT_EQ (a.image.getHeight(), 40);
    // Comparing two juce::Image objects tests whether they share the same pixel data, not whether
    // their pixels look alike, so two separate decodes of the same PNG would fail here.
    EXPECT_TRUE (a.image == b.image) << "one decoded image, shared";
    // The skin is 40 by 40 with its frames stacked, so frame n starts at y = 20 * n and is half
    // the image high.
    EXPECT_EQ (a.frameArea (0), juce::Rectangle<int> (0, 0, 40, 20));
    EXPECT_EQ (a.frameArea (1), juce::Rectangle<int> (0, 20, 40, 20));
    EXPECT_EQ (a.textColour.getARGB(), 0xffdedede);
    EXPECT_EQ (a.textX, 0);
    EXPECT_EQ (a.textY, 0);
    EXPECT_EQ (a.font.getTypefaceName(), kFontHelveticaRegular12.getFont().getTypefaceName());
    EXPECT_FLOAT_EQ (a.font.getHeight(), 12.0f);

    // Null data of size zero is a valid way to ask for a widget without a skin; it leaves an
    // invalid image rather than failing.
    const KQImageControl none (nullptr, 0);
    EXPECT_FALSE (none.image.isValid());
}

TEST (HostWidgets, AClickButtonShowsItsPressedFrameWhileDownOrHeldDown)
{
    CountingListener listener;
    // The caption is empty so that the pixel checks below, one of them at the centre, read pure
    // skin colour.
    KQClickButton button (&listener, skin().getData(), (int) skin().getSize(), {});
    button.setSize (80, 30);
    EXPECT_TRUE (button.getName().isEmpty());
    EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_FALSE (button.isHeldDown());
    EXPECT_EQ (button.getTextJustification().getFlags(), juce::Justification::centred);

    // Either `held` or `down` is enough to choose the bottom frame. Highlighting leaves the choice
    // of frame alone and lowers the opacity to 0.75.
    struct Case { bool held, highlighted, down; juce::Colour expected; };
    const Case cases[] = {
        { false, false, false, juce::Colour (kTop) },          { false, false, true, juce::Colour (kBottom) },
        { true, false, false, juce::Colour (kBottom) },        { true, false, true, juce::Colour (kBottom) },
        { false, true, false, faded (kTop, 0.75f) },           { true, true, false, faded (kBottom, 0.75f) },
    };
    for (const auto& c : cases)
    {
        // One button serves all the cases, so the flag has to be set each time, to false as well
        // as to true.
        button.setHeldDown (c.held);
        EXPECT_EQ (button.isHeldDown(), c.held);
        const auto image = paintButton (button, c.highlighted, c.down);
        // Two points near opposite corners and one at the centre show that the 40 by 20 frame is
        // stretched over the whole 80 by 30 button.
        for (const auto p : { juce::Point<int> (2, 2), juce::Point<int> (40, 15), juce::Point<int> (77, 27) })
            EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), c.expected))
                << c.held << c.highlighted << c.down << " " << hex (image.getPixelAt (p.x, p.y));
    }
    // The last case left the flag set, so this checks the way back from held to released.
    button.setHeldDown (false);
    EXPECT_TRUE (near (paintButton (button, false, false).getPixelAt (40, 15), juce::Colour (kTop)))
        << "clearing the flag shows the top frame again";

    // triggerClick only posts the click, so the count is still 0 when it returns. The message loop
    // has to run before the listener hears of it.
    button.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return listener.clicks == 1; }));
}

TEST (HostWidgets, ACaptionKeepsItsColourOverAFadedSkinAndFollowsItsOffsetsAndJustification)
{
    KQClickButton button (nullptr, skin().getData(), (int) skin().getSize(), "WWWW");
    button.setSize (200, 40);
    // The font, colour and offsets are plain fields read at paint time, so each later paintButton
    // call picks up the latest values.
    button.font = getBaseFont (20.0f);
    button.textColour = juce::Colour (0xff00ff00);
    // A caption faded along with the skin would reach a green of about 0.75 * 255 + 0.25 * 36 =
    // 200, which is 55 short of full where the tolerance is 40.
    EXPECT_TRUE (shows (paintButton (button, true, false), juce::Colour (0xff00ff00), 40))
        << "the opacity is the image's only";

    // Finds the horizontal extent of the green caption. One matching pixel is enough for a column,
    // and gaps between letters are bridged by the union. The skin cannot match, as its green never
    // exceeds 80. Without any ink the range stays empty, which is why the centred result is
    // checked for that before its middle is used.
    auto inkColumns = [&] (const juce::Image& image)
    {
        juce::Range<int> ink;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getGreen() > 200 && image.getPixelAt (x, y).getRed() < 100)
                {
                    ink = ink.isEmpty() ? juce::Range<int> (x, x + 1) : ink.getUnionWith (x);
                    break;
                }
        return ink;
    };
    const auto centred = inkColumns (paintButton (button, false, false));
    button.setTextJustification (juce::Justification::centredLeft);
    const auto left = inkColumns (paintButton (button, false, false));
    // The left justification is still in force, so the 30 pixels are measured from the
    // left-aligned position.
    button.textX = 30;
    const auto shifted = inkColumns (paintButton (button, false, false));
    ASSERT_FALSE (centred.isEmpty());
    // The middle of a 200 pixel wide button is 100; the slack of 3 allows for uneven space beside
    // the outer letters.
    EXPECT_NEAR (centred.getStart() + centred.getLength() / 2, 100, 3);
    EXPECT_LT (left.getStart(), 4);
    EXPECT_NEAR (shifted.getStart(), left.getStart() + 30, 1);

    KQClickButton bare (nullptr, nullptr, 0, "WWWW");
    bare.setSize (200, 40);
    const auto onlyText = paintButton (bare, false, false);
    EXPECT_TRUE (near (onlyText.getPixelAt (2, 2), juce::Colours::black)) << "no skin: the caption only";
    EXPECT_TRUE (shows (onlyText, juce::Colour (0xffdedede), 40));
}

TEST (HostWidgets, AStateButtonShowsItsStateAndAClickTogglesAndNotifies)
{
    CountingListener listener;
    KQStateButton button (&listener, skin().getData(), (int) skin().getSize(), "On");
    button.setSize (60, 30);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    // Unlike the click button, this one takes its frame from the toggle state alone, so `down` has
    // no effect. The point (3, 3) keeps clear of the centred caption.
    EXPECT_TRUE (near (paintButton (button, false, true).getPixelAt (3, 3), juce::Colour (kTop)))
        << "a press alone does not show the bottom frame";
    EXPECT_TRUE (near (paintButton (button, true, false).getPixelAt (3, 3), faded (kTop, 0.75f)));

    button.triggerClick();
    // Waiting for the listener comes first, because the toggle state changes only when the posted
    // click is handled.
    ASSERT_TRUE (pumpUntil ([&] { return listener.clicks == 1; }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (near (paintButton (button, false, false).getPixelAt (3, 3), juce::Colour (kBottom)));
    EXPECT_TRUE (near (paintButton (button, true, false).getPixelAt (3, 3), faded (kBottom, 0.75f)));
    button.triggerClick();
    // The count runs on from the first click, hence 2.
    ASSERT_TRUE (pumpUntil ([&] { return listener.clicks == 2; }));
    EXPECT_FALSE (button.getToggleState());
}

TEST (HostWidgets, ATabButtonIsADarkFramedFieldWhileOn)
{
    KQTabButton tab (nullptr, "List");
    tab.setSize (100, 30);
    EXPECT_TRUE (tab.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    // A mid grey ground differs from both the field's fill and its frame, so a pixel the tab
    // leaves unpainted can be recognised.
    const auto background = juce::Colour (0xff808080);
    auto paint = [&]
    {
        return paintInto (100, 30, [&] (juce::Graphics& g) { tab.paintButton (g, false, false); }, background);
    };
    const auto off = paint();
    EXPECT_TRUE (near (off.getPixelAt (3, 3), background));
    EXPECT_TRUE (near (off.getPixelAt (0, 0), background));
    EXPECT_TRUE (shows (off, juce::Colour (0xffdedede), 30));

    // Sets the state without a click or a notification, so no message loop is needed before
    // painting.
    tab.setToggleState (true, juce::dontSendNotification);
    const auto on = paint();
    EXPECT_TRUE (near (on.getPixelAt (3, 3), juce::Colour (0xff1e1e1e))) << hex (on.getPixelAt (3, 3));
    // The frame is on the outermost pixels: in a 100 by 30 tab the last column is 99 and the last
    // row is 29. The fill checked above begins inside it.
    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (99, 15), juce::Point<int> (50, 29) })
        EXPECT_TRUE (near (on.getPixelAt (p.x, p.y), juce::Colour (0xff4b4b4b))) << hex (on.getPixelAt (p.x, p.y));
    EXPECT_TRUE (shows (on, juce::Colour (0xffdedede), 30));
}

TEST (HostWidgets, AKeyCallsItsCallbackOnPressAndOnRelease)
{
    // Each entry is the held flag as the callback sees it, so the key must update the flag before
    // it calls. The expected order is true for the press, then false for the release.
    std::vector<bool> calls;
    KQKeyboardButton key (skin().getData(), (int) skin().getSize(), "A",
                          [&calls] (KQKeyboardButton& k) { calls.push_back (k.isHeldDown()); });
    key.setSize (40, 40);
    EXPECT_EQ (key.getButtonText(), "A");
    EXPECT_TRUE (key.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    // The handler is called directly and runs the callback before it returns, so nothing has to be
    // pumped.
    key.mouseDown (mouseAt (key, { 10, 10 }));
    EXPECT_EQ (calls, std::vector<bool> { true });
    EXPECT_TRUE (near (paintButton (key, false, false).getPixelAt (20, 20), juce::Colour (kBottom)));
    key.mouseUp (mouseAt (key, { 10, 10 }));
    EXPECT_EQ (calls, (std::vector<bool> { true, false }));
    EXPECT_TRUE (near (paintButton (key, false, false).getPixelAt (20, 20), juce::Colour (kTop)));
    EXPECT_TRUE (near (paintButton (key, true, false).getPixelAt (20, 20), faded (kTop, 0.75f)));

    // Setting the flag from code changes only the picture. If it also ran the callback, showing a
    // key as held would count as a press.
    key.setHeldDown (true);
    EXPECT_TRUE (near (paintButton (key, false, false).getPixelAt (20, 20), juce::Colour (kBottom)))
        << "a key played from elsewhere";
    EXPECT_EQ (calls.size(), 2u) << "showing it calls nothing";
}

TEST (HostWidgets, AKeyWithoutCallbackIsAPlaceholderShowingItsWholePicture)
{
    // A null callback is what makes the key a placeholder: it gets the normal cursor and draws
    // both frames at once instead of choosing one.
    KQKeyboardButton placeholder (skin().getData(), (int) skin().getSize(), {}, nullptr);
    placeholder.setSize (40, 40);
    EXPECT_TRUE (placeholder.getMouseCursor() == juce::MouseCursor::NormalCursor);
    // At 40 by 40 the picture is drawn at its own size, so y = 5 lies in the top frame and y = 35
    // in the bottom one. Highlighting must not fade it.
    for (const bool highlighted : { false, true })
    {
        const auto image = paintButton (placeholder, highlighted, false);
        EXPECT_TRUE (near (image.getPixelAt (20, 5), juce::Colour (kTop))) << hex (image.getPixelAt (20, 5));
        EXPECT_TRUE (near (image.getPixelAt (20, 35), juce::Colour (kBottom))) << hex (image.getPixelAt (20, 35));
    }
    // There is no callback to run, so the press and release pass simply by returning.
    placeholder.mouseDown (mouseAt (placeholder, { 5, 5 }));
    placeholder.mouseUp (mouseAt (placeholder, { 5, 5 }));

    // This key has a callback and a caption but no skin. Unlike a click button without a skin, it
    // leaves its caption undrawn as well.
    KQKeyboardButton blank (nullptr, 0, "A", [] (KQKeyboardButton&) {});
    blank.setSize (40, 40);
    const auto nothing = paintButton (blank, false, true);
    EXPECT_FALSE (shows (nothing, juce::Colour (0xffdedede), 60)) << "no picture, no legend";
    EXPECT_TRUE (near (nothing.getPixelAt (20, 20), juce::Colours::black));
}

TEST (HostWidgets, AComboBoxWearsItsSkinWithTheHostsLook)
{
    KQComboBox box (nullptr);
    EXPECT_TRUE (box.getName().isEmpty());
    ASSERT_TRUE (box.background.isValid());
    EXPECT_EQ (box.background.getWidth(), 940);
    EXPECT_EQ (box.background.getHeight(), 200);
    // Compares addresses: the box must use the one shared look, not an equal copy.
    EXPECT_EQ (&box.getLookAndFeel(), &getHostLookAndFeel());
    EXPECT_EQ (box.getJustificationType().getFlags(), juce::Justification::centred);

    // The closed frame is the darker one: the open list's frame is light.
    const auto closed = box.background.getClippedImage ({ 0, 0, 940, 100 });
    // The background stacks two frames of 940 by 100, the closed one in the upper half and the
    // open one below.
    const auto open = box.background.getClippedImage ({ 0, 100, 940, 100 });
    EXPECT_LT (closed.getPixelAt (300, 50).getBrightness(), open.getPixelAt (300, 50).getBrightness());

    // Half the frame's size in both directions, so the closed frame scaled by 0.5 gives the colour
    // to expect.
    box.setBounds (0, 0, 470, 50);
    const auto painted = tessary::test::snapshot (box);
    const auto expected = closed.rescaled (470, 50, juce::Graphics::highResamplingQuality);
    EXPECT_TRUE (near (painted.getPixelAt (200, 25), expected.getPixelAt (200, 25), 6))
        << hex (painted.getPixelAt (200, 25)) << " " << hex (expected.getPixelAt (200, 25));

    struct Listener : juce::ComboBox::Listener
    {
        int changes = 0;
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    } listener;
    KQComboBox listened (&listener);
    listened.addItem ("One", 1);
    // Synchronous notification calls the listener before returning, so the count can be read at
    // once.
    listened.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (listener.changes, 1);
}

TEST (HostWidgets, ATableListBoxIsDarkWithTallSingleSelectedRowsAndNoVisibleHeader)
{
    struct Model : juce::TableListBoxModel
    {
        int getNumRows() override { return 5; }
        void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
        void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    } model;
    // The table keeps a pointer to the model, so the model is declared first and outlives it.
    KQTableListBox table (&model, "Plugins");
    EXPECT_TRUE (table.getName().isEmpty());
    EXPECT_EQ (table.getModel(), &model);
    EXPECT_EQ (table.getHeader().getName(), "Plugins");
    EXPECT_FALSE (table.getHeader().isPopupMenuActive());
    EXPECT_EQ (table.getOutlineThickness(), 1);
    EXPECT_EQ (table.getRowHeight(), 140);
    // The header keeps its name and columns but takes no height, which is how it is hidden.
    EXPECT_EQ (table.getHeaderHeight(), 0);
    EXPECT_EQ (table.getViewport()->getHorizontalScrollBar().getSingleStepSize(), 20.0);
    // One step of the vertical bar equals the row height, so it moves by a whole row.
    EXPECT_EQ (table.getViewport()->getVerticalScrollBar().getSingleStepSize(), 140.0);
    EXPECT_EQ (table.findColour (juce::ListBox::outlineColourId).getARGB(), 0xff4b4b4b);
    EXPECT_EQ (table.findColour (juce::ListBox::backgroundColourId).getARGB(), 0xff1e1e1e);
    EXPECT_EQ (table.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId).getARGB(), 0xff3c3c3c);
    EXPECT_EQ (table.getVerticalScrollBar().findColour (juce::ScrollBar::backgroundColourId).getARGB(), 0xff1e1e1e);

    table.setSize (300, 400);
    // Makes the list read the row count from the model; selecting a row beyond the count it knows
    // does nothing.
    table.updateContent();
    table.selectRow (1);
    // The last argument asks to keep the other rows selected. Row 1 is dropped all the same, which
    // shows that multiple selection is off.
    table.selectRow (3, false, false);
    EXPECT_EQ (table.getNumSelectedRows(), 1);
    EXPECT_EQ (table.getSelectedRow(), 3);

    table.setRowHeight (60);
    EXPECT_EQ (table.getRowHeight(), 60) << "owners may change it";
}

TEST (HostWidgets, ATextFieldIsNamedAndFramedInTheHostsLook)
{
    KQTextEditor field ("path");
    EXPECT_EQ (field.getName(), "path");
    // Zero means the text is shown as typed, not masked.
    EXPECT_EQ (field.getPasswordCharacter(), 0);
    EXPECT_TRUE (field.drawOutline);
    EXPECT_FLOAT_EQ (field.getFont().getHeight(), 18.0f);
    EXPECT_EQ (field.getFont().getTypefaceName(), getBaseFont (18.0f).getTypefaceName());
    EXPECT_EQ (field.getJustificationType().getFlags(), juce::Justification::centredLeft);
    EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId).getARGB(), 0xff3c3c3c);
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId).getARGB(), 0xff787878);
    EXPECT_EQ (&field.getLookAndFeel(), &getHostLookAndFeel());
}

TEST (HostWidgets, APanelHandsPressesAndDragsToItsWindow)
{
    struct Window : juce::Component
    {
        // The kind of event and where it arrived, in order. Moves are recorded too, so one handed
        // on by mistake would show up as an extra entry.
        std::vector<std::pair<char, juce::Point<float>>> seen;
        void mouseDown (const juce::MouseEvent& e) override { seen.emplace_back ('d', e.position); }
        void mouseDrag (const juce::MouseEvent& e) override { seen.emplace_back ('g', e.position); }
        void mouseUp (const juce::MouseEvent& e) override { seen.emplace_back ('u', e.position); }
        void mouseMove (const juce::MouseEvent& e) override { seen.emplace_back ('m', e.position); }
    } window;
    juce::Component middle;
    MouseTransparentComponent panel;
    window.setBounds (0, 0, 400, 300);
    // With `middle` in between, the panel's origin in the window is (10 + 30, 20 + 40) = (40, 60).
    // A press at (5, 6) must arrive at (45, 66), and a drag to (25, 16) at (65, 76). Adding the
    // panel's own offset alone would give the wrong point.
    middle.setBounds (10, 20, 300, 200);
    panel.setBounds (30, 40, 100, 100);
    window.addAndMakeVisible (middle);
    middle.addAndMakeVisible (panel);

    panel.mouseDown (mouseAt (panel, { 5, 6 }));
    panel.mouseDrag (mouseAt (panel, { 25, 16 }, juce::Point<float> (5, 6)));
    panel.mouseUp (mouseAt (panel, { 25, 16 }, juce::Point<float> (5, 6)));
    panel.mouseMove (mouseAt (panel, { 1, 1 }));
    const std::vector<std::pair<char, juce::Point<float>>> expected = {
        { 'd', { 45, 66 } }, { 'g', { 65, 76 } }, { 'u', { 65, 76 } } };
    EXPECT_EQ (window.seen, expected) << "in the window's coordinates; a move stays with the panel";

    MouseTransparentComponent alone;
    alone.setBounds (0, 0, 10, 10);
    alone.mouseDown (mouseAt (alone, { 1, 1 })); // its own top: nothing to hand on, and no recursion
}
