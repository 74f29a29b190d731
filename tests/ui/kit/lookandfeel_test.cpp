// Look-and-feel geometry and colours: tooltip balloons, scroll-bar thumbs, combo labels and popups, popup
// items, window buttons, drop shadows, table headers, and the dark look's shapes.
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "core/base/Language.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeelDark.h"
#include "ui/kit/KQLookAndFeels.h"

#include <gtest/gtest.h>

using zev::test::near;

TEST (LookAndFeelColours, TheTablesOfTheThreeLooks)
{
    using namespace juce;
    // The v1 column holds for two looks, the plain one and the one without combo labels, which
    // differ in drawing and not in these colours. The white look has a column of its own.
    const struct { int id; juce::uint32 v1, white; } cases[] = {
        { PopupMenu::backgroundColourId, 0xffeeeeee, 0xfff6f6f6 },
        { ComboBox::textColourId, 0xffdcdcdc, 0xff000000 },
        { Label::textColourId, 0xffdcdcdc, 0xff000000 },
        { TextEditor::textColourId, 0xffffffff, 0xff00b0ec },
        { TextEditor::highlightColourId, 0xff006088, 0xff00b0ec },
        { Slider::textBoxTextColourId, 0xffffffff, 0xff0000ff },
        { ScrollBar::thumbColourId, 0xff3c3c3c, 0xbf000000 },
        { TooltipWindow::backgroundColourId, 0xffffee8a, 0xffffee8a },
        { TextButton::textColourOnId, 0xffdcdcdc, 0xff000000 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (getLookAndFeelV1()->findColour (c.id), Colour (c.v1)) << std::hex << c.id;
        EXPECT_EQ (getLookAndFeelNoLabel()->findColour (c.id), Colour (c.v1)) << std::hex << c.id;
        EXPECT_EQ (getLookAndFeelWhite()->findColour (c.id), Colour (c.white)) << std::hex << c.id;
    }
    // Ids only the white look sets.
    EXPECT_EQ (getLookAndFeelWhite()->findColour (ScrollBar::backgroundColourId), Colour (0xfffafafa));
    EXPECT_EQ (getLookAndFeelWhite()->findColour (ListBox::backgroundColourId), Colour (0x00ffffff));
    // The first look leaves this id alone, so its answer has to be whatever JUCE's own V3 look
    // gives.
    EXPECT_EQ (getLookAndFeelV1()->findColour (ScrollBar::backgroundColourId),
               LookAndFeel_V3().findColour (ScrollBar::backgroundColourId));
    EXPECT_NE (getLookAndFeelV1(), getLookAndFeelWhite());
    // The getters hand out one shared instance each, so whatever a test changes in a look stays
    // changed for the tests after it.
    EXPECT_EQ (getLookAndFeelV1(), getLookAndFeelV1());
    EXPECT_TRUE (getLookAndFeelV1()->tickImage.isValid());
    EXPECT_EQ (getLookAndFeelWhite()->getTextSliderColour(), Colour (0xff006088));
    EXPECT_EQ (getLookAndFeelV1()->getTextSliderColour(), Colour (0xffdcdcdc));
}

TEST (Tooltips, BoundsAndCornerByQuadrant)
{
    auto& lf = *getLookAndFeelV1();
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    // The size depends on the font's metrics, so it is measured once and the expected positions
    // are computed from it rather than written as numbers.
    const auto probe = lf.getTooltipBounds ("Pan", { 100, 100 }, area);
    const int w = probe.getWidth(), h = probe.getHeight();
    ASSERT_GT (w, 34);
    ASSERT_GT (h, 32);

    // The corner is 1 for a mouse right of the centre plus 2 for one below it: (700, 600) in 1000
    // x 800 gives 3. The balloon lies towards the centre, 4 right or 12 left of the mouse and 10
    // below or 6 above it.
    const struct { juce::Point<int> mouse; int corner; juce::Point<int> topLeft; } cases[] = {
        { { 100, 100 }, 0, { 104, 110 } },
        { { 900, 100 }, 1, { 900 - w - 12, 110 } },
        { { 100, 700 }, 2, { 104, 700 - h - 6 } },
        { { 700, 600 }, 3, { 700 - w - 12, 600 - h - 6 } },
        { { 500, 400 }, 0, { 504, 410 } }, // the centre itself is not past it
    };
    for (const auto& c : cases)
    {
        const auto b = lf.getTooltipBounds ("Pan", c.mouse, area);
        // The corner is what the last getTooltipBounds call left in the look, so it can be asked
        // for only after that call and before the next.
        EXPECT_EQ (lf.getTooltipCorner(), c.corner) << c.mouse.toString();
        EXPECT_EQ (b.getPosition(), c.topLeft) << c.mouse.toString();
    }
    // Kept within the parent area.
    const auto clamped = lf.getTooltipBounds ("Pan", { 998, 10 }, { 0, 0, 1000, 800 });
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1000, 800).contains (clamped));
}

TEST (Tooltips, BalloonNotchPointsAtTheMouseCorner)
{
    // For corner 0 the body spans 5 to 115 by 5 to 55 and the notch runs out to (0, 0), which
    // makes the bounds 115 x 55 from the origin. The other corners mirror this.
    const float W = 120, H = 60;
    // The body is inset 5 px from every edge; only the notch reaches the window's corner.
    const struct { int corner; juce::Point<float> notch, inside, cutAway; juce::Rectangle<float> bounds; } cases[] = {
        { 0, { 0, 0 }, { 60, 30 }, { W - 6, 6 }, { 0, 0, W - 5, H - 5 } },
        { 1, { W, 0 }, { 60, 30 }, { 6, 6 }, { 5, 0, W - 5, H - 5 } },
        { 2, { 0, H }, { 60, 30 }, { W - 6, H - 6 }, { 0, 5, W - 5, H - 5 } },
        { 3, { W, H }, { 60, 30 }, { 6, H - 6 }, { 5, 5, W - 5, H - 5 } },
    };
    for (const auto& c : cases)
    {
        const auto p = KQLookAndFeelV1::createTooltipBalloon (c.corner, W, H);
        EXPECT_EQ (p.getBounds(), c.bounds) << c.corner;
        EXPECT_TRUE (p.contains (c.inside));
        EXPECT_FALSE (p.contains (c.cutAway)) << "the other corners are rounded inside the 5 px inset";
        // Close to the notch's tip the balloon is filled; beside it, outside the inset, it is not.
        const auto towards = c.notch + (juce::Point<float> (60, 30) - c.notch) * 0.04f;
        // The point lies 4 percent of the way from the tip to the centre, for corner 0 at (2.4,
        // 1.2). That is outside the body's inset, so only the notch can contain it.
        EXPECT_TRUE (p.contains (towards)) << c.corner;
    }
    // Corners other than 0 to 3 give an empty path.
    EXPECT_TRUE (KQLookAndFeelV1::createTooltipBalloon (4, W, H).isEmpty());
    EXPECT_TRUE (KQLookAndFeelV1::createTooltipBalloon (-1, W, H).isEmpty());
}

TEST (ScrollBars, ThumbsAndHoverColour)
{
    juce::ScrollBar vertical (true), horizontal (false), tab (false), tabVertical (true);
    vertical.setLookAndFeel (getLookAndFeelV1());
    tab.setName ("tabhscrollbar");
    tabVertical.setName ("TabHScrollBar");
    // In a bar 15 wide the thumb is 5 thick with 5 free on either side. The tab bar's name makes a
    // horizontal thumb 6 thick, while a vertical bar of that name keeps 5.
    EXPECT_EQ (KQLookAndFeelV1::scrollbarThumb (vertical, true, 20, 50), juce::Rectangle<int> (5, 20, 5, 50));
    EXPECT_EQ (KQLookAndFeelV1::scrollbarThumb (horizontal, false, 20, 50), juce::Rectangle<int> (20, 5, 50, 5));
    EXPECT_EQ (KQLookAndFeelV1::scrollbarThumb (tab, false, 20, 50), juce::Rectangle<int> (20, 5, 50, 6));
    EXPECT_EQ (KQLookAndFeelV1::scrollbarThumb (tabVertical, true, 20, 50), juce::Rectangle<int> (5, 20, 5, 50));
    // Hovering moves each colour channel a fifth of the way to 255 and keeps the alpha: 0x3c is
    // 60, and 60 + 195 / 5 = 99 is 0x63. From black it is 51, or 0x33, still at alpha 0xbf.
    EXPECT_EQ (KQLookAndFeelV1::hoveredThumbColour (juce::Colour (0xff3c3c3c)), juce::Colour (0xff636363));
    EXPECT_EQ (KQLookAndFeelV1::hoveredThumbColour (juce::Colour (0xbf000000)), juce::Colour (0xbf333333));
    EXPECT_EQ (getLookAndFeelV1()->getDefaultScrollbarWidth(), 15);

    // Painted: only the thumb, no track; a transparent background fills nothing.
    const auto image = zev::test::paintInto (15, 200, [&] (juce::Graphics& g) {
        // The thumb covers columns 5 to 9 and rows 40 to 99. The three samples below are in it,
        // above it and beside it.
        getLookAndFeelV1()->drawScrollbar (g, vertical, 0, 0, 15, 200, true, 40, 60, false, false);
    });
    EXPECT_EQ (image.getPixelAt (7, 70), juce::Colour (0xff3c3c3c));
    EXPECT_EQ (image.getPixelAt (7, 20), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (2, 70), juce::Colours::black);
    vertical.setLookAndFeel (nullptr);
}

TEST (ComboBoxes, LabelPlacementAndPopupOptions)
{
    auto& lf = *getLookAndFeelV1();
    // From a width of 60 on, the label gives up 20 pixels at the right, so 59 keeps all 59 and 60
    // leaves 40. The two sequencer names get the smaller font and are compared with case, so
    // "SeqQuantizeBox" does not count. A KQComboBoxV1 gets an empty label.
    const struct { int width; juce::String name; bool v1; juce::Rectangle<int> label; float fontHeight; } cases[] = {
        { 59, "", false, { 0, 0, 59, 24 }, 16.0f },
        { 60, "", false, { 0, 0, 40, 24 }, 16.0f },
        { 120, "seqTimeSignatureBox", false, { 0, 0, 100, 24 }, 14.0f },
        { 120, "seqQuantizeBox", false, { 0, 0, 100, 24 }, 14.0f },
        { 120, "SeqQuantizeBox", false, { 0, 0, 100, 24 }, 16.0f },
        { 120, "", true, { 0, 0, 0, 0 }, 16.0f },
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<juce::ComboBox> box (c.v1 ? new KQComboBoxV1 (nullptr, nullptr, 0, nullptr, -1) : new juce::ComboBox (c.name));
        // The name is set before the label is placed, because the choice of font depends on it.
        box->setName (c.name);
        box->setSize (c.width, 24);
        box->setJustificationType (juce::Justification::centredRight);
        juce::Label label;
        lf.positionComboBoxText (*box, label);
        EXPECT_EQ (label.getBounds(), c.label) << c.width << " " << c.name;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight) << c.name;
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredRight));
    }

    // The borderless look gives its label the whole box and the pointing hand, and paints no label.
    juce::ComboBox box;
    box.setSize (80, 30);
    juce::Label label;
    // The label is given a text so that drawLabel has something it could paint. Without one, a
    // black result would say nothing.
    label.setText ("Hidden", juce::dontSendNotification);
    getLookAndFeelNoLabel()->positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 80, 30));
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    const auto nothing = zev::test::paintInto (80, 30, [&] (juce::Graphics& g) { getLookAndFeelNoLabel()->drawLabel (g, label); });
    EXPECT_EQ (nothing.getPixelAt (40, 15), juce::Colours::black);

    // An empty box still gets a popup at least its width, or 50.
    juce::ComboBox empty;
    empty.setSize (30, 20);
    juce::Label l;
    l.setSize (30, 20);
    // The box is 30 wide and has no items, so the floor of 50 applies. At 90 the box's own width
    // is larger and wins.
    auto options = lf.getOptionsForComboBoxPopupMenu (empty, l);
    EXPECT_EQ (options.getMinimumWidth(), 50);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 20);
    EXPECT_EQ (options.getTargetComponent(), &empty);
    empty.setSize (90, 20);
    EXPECT_EQ (lf.getOptionsForComboBoxPopupMenu (empty, l).getMinimumWidth(), 90);
}

TEST (ComboBoxes, PopupWidthUsesTheLanguageFontOfTheLastItem)
{
    zev::test::TempHome home;
    auto& lf = *getLookAndFeelV1();
    juce::ComboBox box;
    // The box is narrower than any item, so the minimum width can come only from the text.
    box.setSize (10, 20);
    // The two items differ much in length, so a width measured from the first one would not pass
    // for that of the last.
    box.addItem ("Short", 1);
    box.addItem ("A much longer last item", 2);
    juce::Label label;
    // The expected width is the text in the given font, rounded up to whole pixels, plus 50.
    const auto width = [&] (const juce::Font& f) { return (int) std::ceil (f.getStringWidthFloat ("A much longer last item")) + 50; };

    setLanguage (1); // Chinese, but the item is ASCII: Helvetica 14
    EXPECT_EQ (lf.getOptionsForComboBoxPopupMenu (box, label).getMinimumWidth(), width (getFont (kFontHelveticaRegular14)));
    setLanguage (0);
    // The same width in both languages shows that a plain ASCII item is measured in the Latin font
    // even while the interface is Chinese.
    EXPECT_EQ (lf.getOptionsForComboBoxPopupMenu (box, label).getMinimumWidth(), width (getFont (kFontHelveticaRegular14)));
}

TEST (PopupMenus, ItemSizesAndPaints)
{
    auto& lf = *getLookAndFeelV1();
    int w = 0, h = 0;
    // The standard height of 15 that is passed in does not show in the result: a separator and a
    // text item are both 24 high.
    lf.getIdealPopupMenuItemSize ({}, true, 15, w, h);
    EXPECT_EQ (w, 150);
    EXPECT_EQ (h, 24);
    lf.getIdealPopupMenuItemSize ("Quit", false, 15, w, h);
    // An item is as wide as its text, rounded up, plus 44, measured in the font the look chooses
    // for that very text.
    EXPECT_EQ (w, (int) std::ceil (lf.getPopupMenuFontForText ("Quit").getStringWidthFloat ("Quit")) + 44);
    EXPECT_EQ (h, 24);

    const juce::Rectangle<int> area (0, 0, 200, 24);
    auto paint = [&] (bool separator, bool active, bool highlighted) {
        return zev::test::paintInto (200, 24, [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, area, separator, active, highlighted, false, false, "Item", {}, nullptr, nullptr);
        });
    };
    EXPECT_EQ (paint (true, true, true).getPixelAt (100, 12), juce::Colours::black) << "a separator draws nothing";
    // Column 190 is far to the right of the short word, so the sample shows the item's background
    // and not a glyph.
    EXPECT_EQ (paint (false, false, true).getPixelAt (190, 12), juce::Colour (0xffaae2f7)) << "highlight even when inactive";
    EXPECT_EQ (paint (false, true, false).getPixelAt (190, 12), juce::Colours::black);

    // An inactive item's text is drawn at 0.3 opacity: its darkest ink on white is light grey.
    auto darkest = [&] (bool active) {
        // Painted on white, so that the darkest pixel tells the text's opacity: black at 0.3
        // leaves about 0.7 * 255 = 178, well above the limit of 150, while full ink falls below
        // 60.
        const auto image = zev::test::paintInto (200, 24, [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, area, false, active, false, false, false, "Item", {}, nullptr, nullptr);
        }, juce::Colours::white);
        int best = 255;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 200; ++x)
                best = std::min (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };
    EXPECT_LT (darkest (true), 60);
    EXPECT_GT (darkest (false), 150);

    EXPECT_EQ (getLookAndFeelDark()->findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xffd2d2d2));
    getLookAndFeelDark()->getIdealPopupMenuItemSize ("Anything at all", false, 30, w, h);
    EXPECT_EQ (h, 15);
}

TEST (PopupMenus, SectionHeadersTranslateOnlyKeys)
{
    // The mappings are global and take ownership of the new object. Both names have an entry, so
    // "Plain" can stay as it is only because the header looks at the name's form before
    // translating.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("\"__Presets\" = \"Factory presets\"\n\"Plain\" = \"Changed\"\n", false));
    auto& lf = *getLookAndFeelV1();
    // Gives the rightmost column with dark ink, which stands for the length of the text that was
    // really drawn, or 0 when there is none.
    auto inkWidth = [&] (const juce::String& name) {
        const auto image = zev::test::paintInto (400, 30, [&] (juce::Graphics& g) { lf.drawPopupMenuSectionHeader (g, { 0, 0, 400, 30 }, name); },
                                                 juce::Colours::white);
        int right = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 400; ++x)
                if (image.getPixelAt (x, y).getRed() < 128)
                    right = std::max (right, x);
        return right;
    };
    const auto translated = inkWidth ("__Presets");
    // "__Presets_" has no entry and serves as the measure for an untranslated name. The
    // translation has to reach at least 20 pixels further.
    EXPECT_GT (translated, inkWidth ("__Presets_") - 1 + 20) << "the key shows its longer translation";
    // Had "Plain" been translated, both calls would draw "Changed" and the two widths would be
    // equal.
    EXPECT_LT (inkWidth ("Plain"), inkWidth ("Changed")) << "a plain name is shown as it is";
    // Takes the global mappings out again, which also deletes them, so that later tests see
    // untranslated texts.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (WindowButtons, NamedWindowsAndTitleBars)
{
    auto& lf = *getLookAndFeelWhite();
    // The last argument keeps the window off the desktop, so the test needs no native window.
    juce::DocumentWindow window ("CPC", juce::Colours::white, juce::DocumentWindow::allButtons, false);
    window.setSize (500, 300);
    juce::TextButton close, maximise, minimise;
    // The window's name selects the layout: "CPC" has 26 x 26 buttons at places of its own, while
    // the renamed window below follows the title bar it is given.
    lf.positionDocumentWindowButtons (window, 7, 3, 480, 40, &minimise, &maximise, &close, false);
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (458, 22, 26, 26));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (422, 22, 26, 26));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (385, 22, 26, 26));

    window.setName ("Other");
    // The buttons are 1.2 times the bar's height wide, 36 for 30. From the right end at 10 + 400
    // they start at 374, 338 and 302; on the left they start at 10, 46 and 82.
    lf.positionDocumentWindowButtons (window, 10, 0, 400, 30, &minimise, &maximise, &close, false);
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (374, 0, 36, 30));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (338, 0, 36, 30));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (302, 0, 36, 30));
    lf.positionDocumentWindowButtons (window, 10, 0, 400, 30, &minimise, &maximise, &close, true);
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (10, 0, 36, 30));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (46, 0, 36, 30)) << "on the left the two swap";
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (82, 0, 36, 30));

    // The white look's own buttons.
    std::unique_ptr<juce::Button> c (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    EXPECT_NE (dynamic_cast<juce::Button*> (c.get()), nullptr);
    std::unique_ptr<juce::Button> m (lf.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    auto* dual = dynamic_cast<KQDualStateButton*> (m.get());
    ASSERT_NE (dual, nullptr);
    EXPECT_EQ (dual->getBounds().getWidth(), 52);
    EXPECT_EQ (dual->getBounds().getHeight(), 52);
    EXPECT_TRUE (dual->getClickingTogglesState());

    // The dark look puts them right-aligned whatever is asked.
    getLookAndFeelDark()->positionDocumentWindowButtons (window, 0, 0, 400, 32, &minimise, &maximise, &close, true);
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (400 - 28 - 7, 0, 28, 32));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (400 - 28 - 7 - 35, 0, 28, 32));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (400 - 28 - 7 - 35 - 28, 0, 28, 32));
}

TEST (DropShadows, NoneForTooltipsUnderTheWhiteLook)
{
    // The look tells a tooltip by the component's name alone, so two bare components are enough
    // here.
    juce::Component tooltip ("tooltip"), other ("panel");
    EXPECT_EQ (getLookAndFeelWhite()->createDropShadowerForComponent (tooltip), nullptr);
    EXPECT_NE (getLookAndFeelWhite()->createDropShadowerForComponent (other), nullptr);
    EXPECT_EQ (getLookAndFeelWhite()->getAlertBoxWindowFlags(), 0);
}

TEST (TableHeaders, TitlesCentredOrLeftBySortArrow)
{
    auto& lf = *getLookAndFeelWhite();
    juce::TableHeaderComponent header;
    // Scans column by column from the left, so the first dark pixel found is the left edge of the
    // title. It stops at 190, short of the separator at the right.
    auto leftmostInk = [&] (const juce::String& name, int flags) {
        header.setName (name);
        const auto image = zev::test::paintInto (200, 24, [&] (juce::Graphics& g) {
            lf.drawTableHeaderColumn (g, header, "Fret", 1, 200, 24, false, false, flags);
        }, juce::Colours::white);
        for (int x = 0; x < 190; ++x)
            for (int y = 0; y < 24; ++y)
                if (image.getPixelAt (x, y).getRed() < 100)
                    return x;
        return -1;
    };
    EXPECT_LT (leftmostInk ("CENTERLEFT", 0), 12) << "left-aligned, ignoring case";
    EXPECT_GT (leftmostInk ("", 0), 60) << "centred";
    // A sorted column gets its arrow (0x99000000) at its right.
    header.setName ({});
    const auto sorted = zev::test::paintInto (200, 24, [&] (juce::Graphics& g) {
        // The title is empty, so dark pixels near the right end can only be the arrow. Its 0x99
        // alpha is 0.6, which leaves 0.4 * 255 = 102 on white, under the limit of 140.
        lf.drawTableHeaderColumn (g, header, "", 1, 200, 24, false, false, juce::TableHeaderComponent::sortedForwards);
    }, juce::Colours::white);
    bool arrow = false;
    // The loop ends before column 199, which belongs to the separator that is checked on its own
    // below.
    for (int x = 180; x < 199; ++x)
        for (int y = 2; y < 22; ++y)
            arrow = arrow || sorted.getPixelAt (x, y).getRed() < 140;
    EXPECT_TRUE (arrow);
    EXPECT_EQ (sorted.getPixelAt (199, 12), juce::Colour (0xffd8d8d8)) << "the right separator";
}

TEST (DarkLook, ScrollBarShapesFontsAndColours)
{
    // A bar thicker than 15 has its slot inset by 1 and its thumb by 2, so a thumb of 60 at 40
    // becomes 56 at 42. At 15 the slot fills the bar and the thumb is inset by 1: 58 at 41.
    auto s16 = KQLookAndFeel::scrollbarShape (0, 0, 16, 200, true, 40, 60);
    EXPECT_EQ (s16.slot, juce::Rectangle<float> (1, 1, 14, 198));
    EXPECT_EQ (s16.thumb, juce::Rectangle<float> (2, 42, 12, 56));
    auto s15 = KQLookAndFeel::scrollbarShape (0, 0, 15, 200, true, 40, 60);
    EXPECT_EQ (s15.slot, juce::Rectangle<float> (0, 0, 15, 200));
    EXPECT_EQ (s15.thumb, juce::Rectangle<float> (1, 41, 13, 58));
    // A thumb of size 0 gives an empty rectangle and not one turned inside out by the insets.
    EXPECT_TRUE (KQLookAndFeel::scrollbarShape (0, 0, 15, 200, true, 40, 0).thumb.isEmpty());
    auto h = KQLookAndFeel::scrollbarShape (0, 0, 200, 16, false, 40, 60);
    EXPECT_EQ (h.thumb, juce::Rectangle<float> (42, 2, 56, 12));

    // With the look's own track colour the slot is one flat colour under the shading.
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (getLookAndFeelDark());
    const auto image = zev::test::paintInto (16, 200, [&] (juce::Graphics& g) {
        // The thumb covers rows 150 to 179, so (3, 20) shows the slot and (8, 165) the thumb. Both
        // are compared with a tolerance because the shading changes the flat colours a little.
        getLookAndFeelDark()->drawScrollbar (g, bar, 0, 0, 16, 200, true, 150, 30, false, false);
    });
    EXPECT_TRUE (near (image.getPixelAt (3, 20), juce::Colour (0xff1c1616), 3));
    EXPECT_TRUE (near (image.getPixelAt (8, 165), juce::Colour (0xff006092), 6));
    bar.setLookAndFeel (nullptr);

    juce::TextButton b;
    // The font does not grow evenly with the button: it is 12 at a height of 16 and jumps to 15 at
    // 17.
    EXPECT_FLOAT_EQ (getLookAndFeelDark()->getTextButtonFont (b, 17).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (getLookAndFeelDark()->getTextButtonFont (b, 16).getHeight(), 12.0f);
    EXPECT_EQ (getLookAndFeelDark()->getDefaultScrollbarWidth(), 12);
    EXPECT_TRUE (getLookAndFeelDark()->areScrollbarButtonsVisible());
    EXPECT_EQ (getLookAndFeelDark()->findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xff006092));
}
