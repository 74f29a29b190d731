// The host's fonts and look-and-feel: which face a font spec gets, the colours, the pop-up menu sizes and
// items, labels with and without their frame, the combo box text's place, scroll bars and table headings.
#include "host/HostFonts.h"
#include "host/HostWidgets.h"
#include "host/KQLookAndFeel.h"
#include "tests/host/HostFixtures.h"
#include "ui/kit/KQFonts.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessary;
using tessary::test::hex;
using tessary::test::near;
using tessary::test::paintInto;

namespace
{
// Tells whether this machine has a face, ignoring case in both the family and the style. The set
// of installed fonts differs between machines, so a test asks here which outcome to expect. The
// first family with a matching name decides, and an unknown name gives false.
bool systemHas (const juce::String& name, const juce::String& style)
{
    for (const auto& family : juce::Font::findAllTypefaceNames())
        if (family.equalsIgnoreCase (name))
            return juce::Font::findAllTypefaceStyles (family).contains (style, true);
    return false;
}
} // namespace

TEST (HostFonts, ASpecMatchesItsEmbeddedFaceByExactNameAndStyle)
{
    struct Case { const char* name; const char* style; int index; };
    // The index is the face's place among the embedded typefaces, and -1 means no embedded face.
    // The match respects case: "Helvetica" with "regular" fails although "Regular" is face 3.
    const Case cases[] = {
        { "DINPro", "Regular", 0 }, { "DINPro", "Medium", 1 }, { "DINPro", "Bold", 2 }, { "Helvetica", "Regular", 3 },
        { "Helvetica", "Bold", 4 }, { "HelveticaNeue LT 67 MdCn", "Regular", 5 }, { "FZHei-B01T", "Regular", 6 },
        { "FZDaHei-B02T", "Regular", 7 }, { "QuorlSoundTab", "Bold", 8 }, { "QuorlSoundTab", "", 8 },
        { "Helvetica", "regular", -1 }, { "helvetica", "Regular", -1 }, { "DINPro", "Light", -1 },
        { "FZHei-B01S", "Regular", -1 }, // the plug-in's name for the face, not the host's
    };
    for (const auto& c : cases)
        EXPECT_EQ (tessary::KQFontSpec::embeddedIndexFor (c.name, c.style), c.index) << c.name << " " << c.style;

    // The constructor has to arrive at the same index as the static lookup, and a spec that
    // matches keeps the height it was given.
    const tessary::KQFontSpec tab ("QuorlSoundTab", "Bold", 20.0f);
    EXPECT_EQ (tab.embeddedIndex, 8);
    EXPECT_FLOAT_EQ (tab.height, 20.0f);

    EXPECT_EQ (kFontHelveticaRegular12.embeddedIndex, 3);
    EXPECT_FLOAT_EQ (kFontHelveticaRegular12.height, 12.0f);
    const auto base = kFontHelveticaRegular12.getFont();
    // Ties the index to the list: face 3 is the one the font really uses. getBaseFont returns that
    // same face at whatever height is asked for.
    EXPECT_EQ (base.getTypefaceName(), getEmbeddedTypefaces()[3].getTypefaceName());
    EXPECT_FLOAT_EQ (getBaseFont (16.0f).getHeight(), 16.0f);
    EXPECT_EQ (getBaseFont (16.0f).getTypefaceName(), base.getTypefaceName());
}

TEST (HostFonts, ANameTheSystemLacksBecomesSimSun)
{
    // The lower-case style misses the embedded face, so the outcome now depends on the system's
    // own fonts. Both branches are spelled out to let the test pass with or without an installed
    // Helvetica.
    const tessary::KQFontSpec lower ("Helvetica", "regular", 12.0f);
    EXPECT_EQ (lower.embeddedIndex, -1);
    if (systemHas ("Helvetica", "regular"))
        EXPECT_EQ (lower.typefaceName, "Helvetica");
    else
    {
        EXPECT_EQ (lower.typefaceName, "SimSun");
        EXPECT_EQ (lower.typefaceStyle, "Regular");
        // The fallback replaces the height along with the name: 12 becomes 13 here, and 30 becomes
        // 13 below.
        EXPECT_FLOAT_EQ (lower.height, 13.0f);
    }
    // An invented name takes the fallback whatever fonts the machine has, so this part needs no
    // branch.
    const tessary::KQFontSpec invented ("No Such Face 4711", "Regular", 30.0f);
    EXPECT_EQ (invented.typefaceName, "SimSun");
    EXPECT_FLOAT_EQ (invented.height, 13.0f);
}

TEST (HostFonts, ChineseTextGetsTheChineseFace)
{
    const auto base = getBaseFont (16.0f);
    EXPECT_EQ (fontForText (base, "List").getTypefaceName(), base.getTypefaceName());
    // The bytes go through fromUTF8 because a juce::String made from a plain char pointer expects
    // ASCII. The text changes the face, to embedded face 6, and leaves the height at 16.
    const auto chinese = fontForText (base, juce::String::fromUTF8 ("\xe5\x88\x97\xe8\xa1\xa8"));
    EXPECT_EQ (chinese.getTypefaceName(), getEmbeddedTypefaces()[6].getTypefaceName());
    EXPECT_FLOAT_EQ (chinese.getHeight(), 16.0f);
}

TEST (HostLookAndFeel, IsOneObjectWithTheHostsColours)
{
    // Eight threads ask for the object at about the same time, so a first creation that could run
    // twice would show as differing pointers. The vector has its full size beforehand and each
    // thread writes its own slot, so the threads share no element.
    std::vector<KQLookAndFeel*> seen (8);
    std::vector<std::thread> threads;
    // `i` is captured by value: the loop goes on counting while the threads start, and a reference
    // would let them write to the wrong slot.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &getHostLookAndFeel(); });
    // The slots may be read once the threads have ended, so the joins come before the comparison.
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ (p, &getHostLookAndFeel());

    auto& lf = getHostLookAndFeel();
    // Colours are alpha, red, green, blue. The text editor's background, 0x0cffffff, is white with
    // an alpha of 12 out of 255, so what lies behind it shows through.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::PopupMenu::backgroundColourId, 0xffeeeeee }, { juce::PopupMenu::highlightedBackgroundColourId, 0xffaae2f7 },
        { juce::TooltipWindow::backgroundColourId, 0xff006092 }, { juce::TooltipWindow::outlineColourId, 0xff00b0ec },
        { juce::ScrollBar::thumbColourId, 0xff4b4b4b }, { juce::Label::textColourId, 0xff787878 },
        { juce::TextEditor::backgroundColourId, 0x0cffffff }, { juce::TextEditor::highlightColourId, 0xff316ac5 },
        { juce::CaretComponent::caretColourId, 0xff787878 }, { juce::ComboBox::textColourId, 0xffd2d2d2 },
        { juce::TextButton::buttonColourId, 0xff3c3737 },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << std::hex << id;
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 12);
    EXPECT_EQ (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton), nullptr) << "no title-bar buttons";
}

TEST (HostLookAndFeel, PopUpMenuItemsHaveTheirIdealSizes)
{
    auto& lf = getHostLookAndFeel();
    int w = 0, h = 0;
    // The 17 is the standard height the menu offers. The host ignores it and answers 24, for a
    // separator as well as for text, and a separator's width is fixed at 150.
    lf.getIdealPopupMenuItemSize ({}, true, 17, w, h);
    EXPECT_EQ (w, 150);
    EXPECT_EQ (h, 24);
    lf.getIdealPopupMenuItemSize ("Quit", false, 17, w, h);
    // The text width is rounded up before 44 is added, so a fraction of a pixel cannot cut off the
    // last letter.
    EXPECT_EQ (w, (int) std::ceil (getBaseFont (16.0f).getStringWidthFloat ("Quit")) + 44);
    EXPECT_EQ (h, 24);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 16.0f);
}

TEST (HostLookAndFeel, PopUpMenusAreLightWithABlueHighlight)
{
    auto& lf = getHostLookAndFeel();
    const auto image = paintInto (200, 60, [&] (juce::Graphics& g)
    {
        lf.drawPopupMenuBackground (g, 200, 60);
        // The flags after the area are separator, active, highlighted, ticked and submenu. This
        // item is highlighted and covers rows 4 to 27.
        lf.drawPopupMenuItem (g, { 0, 4, 200, 24 }, false, true, true, false, false, "Quit", "Ctrl+Q", nullptr, nullptr);
        // A separator over rows 30 to 53, passed as highlighted on purpose: row 42 must still show
        // the menu's background, not the highlight.
        lf.drawPopupMenuItem (g, { 0, 30, 200, 24 }, true, true, true, false, false, {}, {}, nullptr, nullptr);
    });
    EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colour (0xffc8c8c8))) << hex (image.getPixelAt (0, 0));
    EXPECT_TRUE (near (image.getPixelAt (190, 20), juce::Colour (0xffaae2f7))) << "highlighted item";
    EXPECT_TRUE (near (image.getPixelAt (190, 42), juce::Colour (0xffeeeeee))) << "a separator draws nothing";
    // Looks for one dark pixel where the text should be and stops at the first. The highlight
    // behind it is bright, so a brightness under 0.3 can come from the letters alone.
    bool dark = false;
    for (int x = 30; x < 80 && ! dark; ++x)
        for (int y = 8; y < 26 && ! dark; ++y)
            dark = image.getPixelAt (x, y).getBrightness() < 0.3f;
    EXPECT_TRUE (dark) << "the item's text is black";
}

TEST (HostLookAndFeel, LabelsHaveAFrameExceptInsideComboBoxesAndTheValueLabelDrawsNothing)
{
    auto& lf = getHostLookAndFeel();
    juce::Label plain ({}, "Text");
    plain.setBounds (0, 0, 80, 20);
    const auto framed = paintInto (80, 20, [&] (juce::Graphics& g) { lf.drawLabel (g, plain); });
    EXPECT_TRUE (near (framed.getPixelAt (0, 10), juce::Colour (0xff3c3c3c))) << hex (framed.getPixelAt (0, 10));

    juce::ComboBox box;
    juce::Label inside ({}, "Text");
    // The label's parent is what makes the difference: the same text and size as above, but as a
    // child of a combo box it gets no frame, and its left edge stays black like an untouched
    // image.
    box.addAndMakeVisible (inside);
    inside.setBounds (0, 0, 80, 20);
    const auto bare = paintInto (80, 20, [&] (juce::Graphics& g) { lf.drawLabel (g, inside); });
    EXPECT_TRUE (near (bare.getPixelAt (0, 10), juce::Colours::black));

    // The component name "vlabel" marks the label whose drawing is left out. Tolerance 0 over the
    // whole image means that not even faint text or a frame may appear.
    juce::Label value ("vlabel", "123");
    value.setBounds (0, 0, 80, 20);
    const auto nothing = paintInto (80, 20, [&] (juce::Graphics& g) { lf.drawLabel (g, value); });
    for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_TRUE (near (nothing.getPixelAt (x, y), juce::Colours::black, 0));
}

TEST (HostLookAndFeel, PlacesTheComboBoxTextLeftOfItsMark)
{
    auto& lf = getHostLookAndFeel();
    struct Case { bool own; int width; int textWidth; };
    // The host's own combo box keeps 70 pixels free for its mark and a plain one 20: 311 - 70 =
    // 241 and 311 - 20 = 291. The space is taken off from a width of 70 or 60 upwards, so 70
    // leaves 0, while at 69 and 59 the text gets the full width.
    const Case cases[] = { { true, 311, 241 }, { true, 70, 0 }, { true, 69, 69 }, { false, 311, 291 }, { false, 60, 40 },
                           { false, 59, 59 } };
    for (const auto& c : cases)
    {
        KQComboBox own (nullptr);
        juce::ComboBox other;
        juce::ComboBox& box = c.own ? own : other;
        box.setSize (c.width, 50);
        juce::Label label;
        lf.positionComboBoxText (box, label);
        // The text starts 8 pixels in, and its width is not shortened by those 8.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 0, c.textWidth, 50)) << c.own << " " << c.width;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 16.0f);
    }
}

TEST (HostLookAndFeel, ScrollBarThumbsBrightenUnderTheMouse)
{
    auto& lf = getHostLookAndFeel();
    juce::ScrollBar bar (true);
    // The bar looks its colours up through its own look-and-feel, so the host's is set for the
    // drawing and taken off again before the bar is destroyed.
    bar.setLookAndFeel (&lf);
    // The thumb starts at 20 and is 40 long, so y = 5 shows the track and y = 40 the thumb. The
    // last two flags are mouse over and mouse down; the second image differs in the first of them
    // alone.
    const auto still = paintInto (12, 100, [&] (juce::Graphics& g) { lf.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, false, false); });
    const auto over = paintInto (12, 100, [&] (juce::Graphics& g) { lf.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, true, false); });
    bar.setLookAndFeel (nullptr);
    EXPECT_TRUE (near (still.getPixelAt (1, 5), juce::Colour (0xff1e1e1e)));
    EXPECT_TRUE (near (still.getPixelAt (5, 40), juce::Colour (0xff4b4b4b))) << hex (still.getPixelAt (5, 40));
    const auto lit = juce::Colour (0xff4b4b4b).brighter (0.25f);
    EXPECT_TRUE (near (over.getPixelAt (5, 40), lit)) << hex (over.getPixelAt (5, 40));
    // brighter (0.25) scales the distance to white by 1 / 1.25 = 0.8. For 0x4b, which is 75, that
    // gives 255 - 0.8 x 180 = 111.
    EXPECT_EQ (lit.getRed(), 255 - (int) (0.8f * (255 - 0x4b))) << "255 - 0.8 x (255 - value)";
}

TEST (HostLookAndFeel, TableHeadingsShowTheHeadersNameAndEditorsTheirFrameWhenAsked)
{
    auto& lf = getHostLookAndFeel();
    juce::TableHeaderComponent header;
    // The header has no columns, so bright pixels in the picture can come from its name alone.
    header.setName ("Devices");
    header.setSize (120, 20);
    const auto heading = paintInto (120, 20, [&] (juce::Graphics& g) { lf.drawTableHeaderBackground (g, header); });
    int lit = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 20; ++y)
            lit += heading.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_GT (lit, 10) << "the name is written";

    KQTextEditor framed ("field");
    framed.setSize (100, 30);
    const auto withFrame = paintInto (100, 30, [&] (juce::Graphics& g) { lf.drawTextEditorOutline (g, 100, 30, framed); });
    EXPECT_TRUE (near (withFrame.getPixelAt (0, 15), juce::Colour (0xff3c3c3c)));
    framed.drawOutline = false;
    juce::TextEditor plain;
    // The cast gives both list elements the same pointer type, which the braced list needs. A host
    // editor with its flag off and a plain JUCE editor must both come out without a frame.
    for (auto* editor : { static_cast<juce::TextEditor*> (&framed), &plain })
    {
        const auto none = paintInto (100, 30, [&] (juce::Graphics& g) { lf.drawTextEditorOutline (g, 100, 30, *editor); });
        EXPECT_TRUE (near (none.getPixelAt (0, 15), juce::Colours::black));
    }
}
