/*
 * Provides the kit's general and white look-and-feels, a variant for combo boxes whose label fills
 * the box, and the two-picture toggle button used in white title bars. Constructors install a
 * palette through a shared helper, and paint methods read it back by colour id. Menu, combo and
 * header fonts depend on the current language index, and some also on whether the text holds
 * non-ASCII characters. Tooltips need an order of calls: getTooltipBounds stores which corner the
 * balloon points from, and drawTooltip later reads it. Each look-and-feel is reached through a
 * getter that holds one shared instance, so that stored corner is shared too.
 */
#include "ui/kit/KQLookAndFeels.h"

#include "core/base/Language.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"

#include <ZevPictures.h>

namespace
{
// Meant to be called from a constructor body, when the base class has already set its defaults, so
// the listed values win. If an id appears twice, the later entry stays.
void setColours (juce::LookAndFeel& lf, std::initializer_list<std::pair<int, juce::uint32>> colours)
{
    for (const auto& [id, argb] : colours)
        lf.setColour (id, juce::Colour (argb));
}

juce::Font languageMenuFont (const juce::String& text, juce::Font fallback)
{
    // Index 1 decides text by text: an entry made only of ASCII characters gets the same Helvetica
    // as index 0, and one non-ASCII character switches the whole entry to the other font. Any
    // other index uses the caller's fallback.
    switch (getLanguageIndex())
    {
        case 0:  return getFont (kFontHelveticaRegular14);
        case 1:  return getFont (containsNonAscii (text) ? kFontFzHeiRegular14 : kFontHelveticaRegular14);
        default: return fallback;
    }
}
} // namespace

//==============================================================================
KQLookAndFeelV1::KQLookAndFeelV1()
{
    // Loaded once here and used by drawPopupMenuItem, which checks that it is valid before drawing
    // a tick.
    tickImage = loadCachedImage (ZevPictures::PresetSelect_png, ZevPictures::PresetSelect_pngSize);

    using namespace juce;
    // Entries with alpha 00 paint nothing whatever their other digits say, so a text editor has no
    // background or outline of its own and shows what lies under it.
    setColours (*this, {
        { PopupMenu::backgroundColourId, 0xffeeeeee },
        { PopupMenu::highlightedBackgroundColourId, 0xffaae2f7 },
        { PopupMenu::textColourId, 0xff000000 },
        { ComboBox::textColourId, 0xffdcdcdc },
        { ComboBox::outlineColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xffd2d2d2 },
        { Label::textColourId, 0xffdcdcdc },
        { TextEditor::textColourId, 0xffffffff },
        { TextEditor::backgroundColourId, 0x00000000 },
        { TextEditor::highlightColourId, 0xff006088 },
        { TextEditor::highlightedTextColourId, 0xffffffff },
        { TextEditor::outlineColourId, 0x00ffffff },
        { TextEditor::focusedOutlineColourId, 0x00000000 },
        { Slider::textBoxTextColourId, 0xffffffff },
        { TextButton::textColourOnId, 0xffdcdcdc },
        { ScrollBar::thumbColourId, 0xff3c3c3c },
        { TooltipWindow::backgroundColourId, 0xffffee8a },
        { TooltipWindow::outlineColourId, 0xff000000 },
        { TooltipWindow::textColourId, 0xff000000 },
    });
}

juce::Font KQLookAndFeelV1::getTextSliderFont() { return getFont (kFontDinRegular16); }
juce::Colour KQLookAndFeelV1::getTextSliderColour() { return juce::Colour (0xffdcdcdc); }

juce::Rectangle<int> KQLookAndFeelV1::scrollbarThumb (const juce::ScrollBar& bar, bool vertical, int thumbStart,
                                                      int thumbSize)
{
    // The thumb sits at a fixed offset and thickness across the bar, whatever the bar's own
    // thickness: start 40 and size 60 give { 5, 40, 5, 60 } when vertical. A bar must be at least
    // 10 across to show it whole, or 11 for the horizontal one matched by name, where case is
    // ignored.
    if (vertical)
        return { 5, thumbStart, 5, thumbSize };
    const int thickness = bar.getName().equalsIgnoreCase ("TabHScrollBar") ? 6 : 5;
    return { thumbStart, 5, thumbSize, thickness };
}

juce::Colour KQLookAndFeelV1::hoveredThumbColour (juce::Colour thumb) noexcept
{
    // Moves a channel a fifth of the way to 255 and drops the fraction: 60 becomes 255 - 195 * 0.8
    // = 99, and 255 stays 255. Alpha is passed through unchanged, so a translucent thumb stays as
    // translucent.
    auto towardsWhite = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0 - (255.0 - c) * 0.8); };
    return juce::Colour (towardsWhite (thumb.getRed()), towardsWhite (thumb.getGreen()), towardsWhite (thumb.getBlue()),
                         thumb.getAlpha());
}

void KQLookAndFeelV1::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool vertical,
                                     int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    // Colours are looked up through the bar, so a single bar can override them. The bar's position
    // and size are not needed, because scrollbarThumb fixes the placement across it.
    const auto background = bar.findColour (juce::ScrollBar::backgroundColourId);
    if (! background.isTransparent())
        g.fillAll (background);

    auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
        thumb = hoveredThumbColour (thumb);
    g.setColour (thumb);
    g.fillRoundedRectangle (scrollbarThumb (bar, vertical, thumbStart, thumbSize).toFloat(), 4.0f);
}

juce::Font KQLookAndFeelV1::getTextButtonFont (juce::TextButton&, int)
{
    return getLanguageFont();
}

juce::AlertWindow* KQLookAndFeelV1::createAlertWindow (const juce::String& title, const juce::String& message,
                                                       const juce::String& button1, const juce::String& button2,
                                                       const juce::String& button3, juce::MessageBoxIconType iconType,
                                                       int numButtons, juce::Component* associatedComponent)
{
    // The caller receives a new window and owns it. The look-and-feel set on it is not owned by
    // the window; it is the shared white instance, which lives until the program exits.
    auto* window = new KQAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);
    window->setLookAndFeel (getLookAndFeelWhite());
    return window;
}

//==============================================================================
void KQLookAndFeelV1::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (0xffc8c8c8));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font KQLookAndFeelV1::getPopupMenuFont() { return getFont (kFontDinRegular16); }

juce::Font KQLookAndFeelV1::getPopupMenuFontForText (const juce::String& text)
{
    // getPopupMenuFont only matters for language indexes other than 0 and 1, so overriding it
    // leaves those two menus unchanged.
    return languageMenuFont (text, getPopupMenuFont());
}

void KQLookAndFeelV1::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                         const juce::String&, const juce::Drawable* icon, const juce::Colour*)
{
    // A separator paints no line. It still takes up the row that getIdealPopupMenuItemSize gives
    // it, so it appears as a blank gap.
    if (isSeparator)
        return;

    const auto r = area.reduced (1);
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }

    g.setColour (findColour (juce::PopupMenu::textColourId));
    // Must follow setColour, since setting a colour would reset the opacity. The value stays in
    // force for the text and for the tick image drawn below.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFontForText (text);
    // Keeps the text within the row: a 24 high row allows about 18.5, while a 20 high row allows
    // 15.4 and would shrink a font 16 high.
    const auto maxHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxHeight)
        font.setHeight (maxHeight);
    g.setFont (font);

    // Space at the left is reserved whether or not there is an icon or tick, so the texts of all
    // rows line up. In a 150 by 24 row, r is 148 by 22, the column is 27 and the text gets 121.
    const int column = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
    if (icon != nullptr)
    {
        // The square's side is half the drawable's own height, not fitted to the row: an icon 44
        // high is drawn 22 by 22, centred vertically. An icon takes precedence, so a ticked item
        // that has one shows no tick.
        const auto side = icon->getHeight() / 2;
        const juce::Rectangle<float> square ((float) r.getX(), (float) (r.getY() + (r.getHeight() - side) / 2),
                                             (float) side, (float) side);
        icon->drawWithin (g, square, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    else if (isTicked && tickImage.isValid())
    {
        // Copies the top-left 44 by 44 pixels of the picture at half size, centred on the row's
        // middle.
        g.drawImage (tickImage, r.getX() + 1, r.getY() + r.getHeight() / 2 - 11, 22, 22, 0, 0, 44, 44);
    }

    g.drawFittedText (text, r.getX() + column, r.getY(), r.getWidth() - column, r.getHeight(),
                      juce::Justification::centredLeft, 1);
}

void KQLookAndFeelV1::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    // For other languages no font is set, so the one already active in the graphics context is
    // used.
    switch (getLanguageIndex())
    {
        case 0:  g.setFont (getFont (kFontDinRegular16).withHeight (14.0f)); break;
        case 1:  g.setFont (getFont (kFontFzHeiRegular14).withHeight (14.0f)); break;
        default: break;
    }
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // A name starting with two underscores is treated as a translation key; any other name is
    // shown as given.
    const auto name = sectionName.startsWith ("__") ? juce::translate (sectionName) : sectionName;
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) (area.getHeight() * 0.8),
                      juce::Justification::bottomLeft, 1);
}

void KQLookAndFeelV1::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                 int& idealHeight)
{
    // Set before the separator test, so a separator leaves with 150 by 24. The standard height
    // offered by the caller is ignored.
    idealHeight = 24;
    idealWidth = 150;
    if (isSeparator)
        return;

    // A text without a translation of its own may have one under its "Win" form (the riff file menu's
    // entries); a "Win" form that is not translated either is no text of the menu and is not measured.
    auto shown = juce::translate (text);
    // translate returns its argument when it finds no entry, so comparing result and input is the
    // test for a missing translation.
    if (shown == text)
    {
        const auto windowsForm = juce::translate (text + "Win");
        if (windowsForm != text + "Win")
            shown = windowsForm;
    }
    // The extra 44 covers what drawPopupMenuItem takes away. A text 100 wide gives 144; the
    // one-pixel inset on each side and the 27 wide column leave 115, so the text fits with 15 to
    // spare.
    idealWidth = (int) std::ceil (getPopupMenuFontForText (shown).getStringWidthFloat (shown)) + 44;
}

//==============================================================================
juce::Font KQLookAndFeelV1::getComboBoxFont (juce::ComboBox&) { return getFont (kFontDinRegular16); }

void KQLookAndFeelV1::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A KQComboBoxV1 gets an empty label, so the label shows no text there. Other boxes keep 20
    // pixels free at the right unless they are narrower than 60: a box 100 wide has an 80 wide
    // label, and one 59 wide gives it the full 59.
    if (dynamic_cast<KQComboBoxV1*> (&box) != nullptr)
        label.setBounds (0, 0, 0, 0);
    else
        label.setBounds (0, 0, box.getWidth() < 60 ? box.getWidth() : box.getWidth() - 20, box.getHeight());

    auto font = getComboBoxFont (box);
    // These two boxes are recognised by component name alone, so renaming either one loses the
    // smaller font.
    if (box.getName() == "seqQuantizeBox" || box.getName() == "seqTimeSignatureBox")
        font.setHeight (14.0f);
    label.setFont (font);
    label.setJustificationType (box.getJustificationType());
}

juce::PopupMenu::Options KQLookAndFeelV1::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const auto numItems = box.getNumItems();
    // The guard avoids asking an empty box for item -1. The sample is then empty, its width is 0,
    // and the menu's minimum is the box width or 50, whichever is larger.
    const auto sample = numItems > 0 ? box.getItemText (numItems - 1) : juce::String();

    juce::Font font;
    switch (getLanguageIndex())
    {
        case 0:  font = getFont (kFontHelveticaRegular14); break;
        case 1:  font = getFont (containsNonAscii (sample) ? kFontFzHeiRegular14 : kFontHelveticaRegular14); break;
        default: break;
    }
    // Only the last item is measured. If it is 80 wide in a box 100 wide, the minimum width is
    // 130; a box wider than that sets the minimum itself.
    const auto w = (int) std::ceil (font.getStringWidthFloat (sample));

    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (juce::jmax (box.getWidth(), w + 50))
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

//==============================================================================
void KQLookAndFeelV1::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited its text is not painted, because the editor on top shows it;
    // only the outline is drawn.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        auto font = label.getFont();
        // A label inside a KQSimpleComboBox ignores its own font and takes the language font. The
        // parent is tested at each paint, so this follows the label if it is moved.
        if (dynamic_cast<KQSimpleComboBox*> (label.getParentComponent()) != nullptr)
            font = getLanguageFont();

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The line count is how many whole lines fit: an area 40 high with a font 16 high allows
        // 2. An area lower than one line would give 0, so it is raised to 1.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        // Set after the text, since the drawRect at the end uses the current colour; set earlier,
        // it would colour the text as well.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds());
}

juce::Font KQLookAndFeelV1::getLabelFont (juce::Label&) { return getFont (kFontDinRegular16); }

juce::Slider::SliderLayout KQLookAndFeelV1::getSliderLayout (juce::Slider& slider)
{
    // Both rectangles start empty. Only a vertical linear slider gets an area, the whole
    // component, and no style is given room for a text box.
    juce::Slider::SliderLayout layout;
    if (slider.getSliderStyle() == juce::Slider::LinearVertical)
        layout.sliderBounds = slider.getLocalBounds();
    return layout;
}

//==============================================================================
juce::TextLayout KQLookAndFeelV1::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    // getTooltipBounds measures with this layout and drawTooltip paints with it, so line breaks
    // agree as long as both go through here. The colour has no effect on the measured size.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, getLanguageFont(), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> KQLookAndFeelV1::getTooltipBounds (const juce::String& tipText, juce::Point<int> mouse,
                                                        juce::Rectangle<int> parentArea)
{
    const int cx = parentArea.getX() + parentArea.getWidth() / 2;
    const int cy = parentArea.getY() + parentArea.getHeight() / 2;
    // Bit 0 means the mouse is right of the centre and bit 1 that it is below, giving 0 to 3 for
    // top left, top right, bottom left and bottom right. The balloon opens towards the middle of
    // the area, so this is also the corner its tail comes from. A mouse exactly on the centre
    // counts as left and top.
    tooltipCorner = (mouse.x > cx ? 1 : 0) + (mouse.y > cy ? 2 : 0);

    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The padding exceeds the 30 that drawTooltip takes off each dimension, so cutting the
    // fraction cannot make the box too small for the text.
    const int w = (int) (layout.getWidth() + 34.0f);
    const int h = (int) (layout.getHeight() + 32.0f);
    // In an area of 1000 by 800 at the origin with the mouse at (700, 100), a layout of 200 by 16
    // makes a box of 234 by 48. It goes left of the mouse at 700 - 234 - 12 = 454 and below it at
    // 110.
    const int x = mouse.x > cx ? mouse.x - w - 12 : mouse.x + 4;
    const int y = mouse.y > cy ? mouse.y - h - 6 : mouse.y + 10;
    // Shifts the box back inside the area if it sticks out, which can move the tail away from the
    // mouse.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

// Builds a rounded body inset 5 from the component's edges, with a tail reaching the true corner.
// In case 0 the line leaves the top edge at (18, 5), goes to (0, 0) and returns to the left edge
// at (5, 18). The edges need W and H of at least 30 so as not to fold back; getTooltipBounds asks
// for no less than 34 by 32.
juce::Path KQLookAndFeelV1::createTooltipBalloon (int corner, float W, float H)
{
    juce::Path p;
    switch (corner)
    {
        case 0:
            p.startNewSubPath (W - 5, 12);
            p.quadraticTo (W - 5, 5, W - 12, 5);
            p.lineTo (18, 5);
            p.lineTo (0, 0);
            p.lineTo (5, 18);
            p.lineTo (5, H - 12);
            p.quadraticTo (5, H - 5, 12, H - 5);
            p.lineTo (W - 12, H - 5);
            p.quadraticTo (W - 5, H - 5, W - 5, H - 12);
            break;
        case 1:
            p.startNewSubPath (W - 12, H - 5);
            p.quadraticTo (W - 5, H - 5, W - 5, H - 12);
            p.lineTo (W - 5, 18);
            p.lineTo (W, 0);
            p.lineTo (W - 18, 5);
            p.lineTo (12, 5);
            p.quadraticTo (5, 5, 5, 12);
            p.lineTo (5, H - 12);
            p.quadraticTo (5, H - 5, 12, H - 5);
            break;
        case 2:
            p.startNewSubPath (12, 5);
            p.quadraticTo (5, 5, 5, 12);
            p.lineTo (5, H - 18);
            p.lineTo (0, H);
            p.lineTo (18, H - 5);
            p.lineTo (W - 12, H - 5);
            p.quadraticTo (W - 5, H - 5, W - 5, H - 12);
            p.lineTo (W - 5, 12);
            p.quadraticTo (W - 5, 5, W - 12, 5);
            break;
        case 3:
            p.startNewSubPath (5, H - 12);
            p.quadraticTo (5, H - 5, 12, H - 5);
            p.lineTo (W - 18, H - 5);
            p.lineTo (W, H);
            p.lineTo (W - 5, H - 18);
            p.lineTo (W - 5, 12);
            p.quadraticTo (W - 5, 5, W - 12, 5);
            p.lineTo (12, 5);
            p.quadraticTo (5, 5, 5, 12);
            break;
        default:
            // An unknown corner yields an empty path, so no balloon is filled.
            return p;
    }
    // Each case starts and ends at the two ends of one straight side, and closing the path draws
    // that side: the right one in case 0, then the bottom, the top and the left.
    p.closeSubPath();
    return p;
}

void KQLookAndFeelV1::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Reads the corner left by the latest getTooltipBounds call on this instance. Painting without
    // such a call for this tip would put the tail at a stale corner.
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillPath (createTooltipBalloon (tooltipCorner, (float) width, (float) height));

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> (15.0f, 15.0f, (float) juce::jmax (0, width - 30), (float) juce::jmax (0, height - 30)));
}

//==============================================================================
void KQLookAndFeelNoLabel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the whole box and so receives the mouse there, which is why the hand cursor
    // is set on the label. No room is kept at the right for an arrow.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
KQLookAndFeelWhite::KQLookAndFeelWhite()
{
    using namespace juce;
    // The scroll thumb is black at about 75%, so it takes on some of the colour beneath it, and
    // the list background is fully transparent.
    setColours (*this, {
        { PopupMenu::backgroundColourId, 0xfff6f6f6 },
        { PopupMenu::highlightedBackgroundColourId, 0xffaae2f7 },
        { PopupMenu::textColourId, 0xff000000 },
        { ComboBox::textColourId, 0xff000000 },
        { ComboBox::outlineColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xffd2d2d2 },
        { Label::textColourId, 0xff000000 },
        { TextEditor::textColourId, 0xff00b0ec },
        { TextEditor::backgroundColourId, 0x00000000 },
        { TextEditor::highlightColourId, 0xff00b0ec },
        { TextEditor::highlightedTextColourId, 0xffffffff },
        { TextEditor::outlineColourId, 0x00ffffff },
        { TextEditor::focusedOutlineColourId, 0x00000000 },
        { Slider::textBoxTextColourId, 0xff0000ff },
        { TextButton::textColourOnId, 0xff000000 },
        { ToggleButton::textColourId, 0xff000000 },
        { ScrollBar::backgroundColourId, 0xfffafafa },
        { ScrollBar::thumbColourId, 0xbf000000 },
        { TooltipWindow::backgroundColourId, 0xffffee8a },
        { TooltipWindow::outlineColourId, 0xff000000 },
        { TooltipWindow::textColourId, 0xff000000 },
        { ListBox::backgroundColourId, 0x00ffffff },
    });
}

juce::Font KQLookAndFeelWhite::getTextSliderFont() { return getFont (kFontDinMedium16); }
juce::Colour KQLookAndFeelWhite::getTextSliderColour() { return juce::Colour (0xff006088); }

std::unique_ptr<juce::DropShadower> KQLookAndFeelWhite::createDropShadowerForComponent (juce::Component& c)
{
    // An empty pointer means no shadow. It is returned for a component named exactly "tooltip";
    // others get black at 40%, blurred over 10 pixels and shifted down by 2.
    if (c.getName() == "tooltip")
        return {};
    return std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colour (0x66000000), 10, { 0, 2 }));
}

void KQLookAndFeelWhite::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colours::white);
    juce::Path outline;
    outline.addRectangle (0.0f, 0.0f, (float) width, (float) height);
    // The stroke is centred on the component's edge, so half of its width is clipped away and a
    // one-pixel white border remains.
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font KQLookAndFeelWhite::getPopupMenuFont() { return getFont (kFontHelveticaRegular14); }

void KQLookAndFeelWhite::preparePopupMenuWindow (juce::Component& window)
{
    // With the opaque flag cleared, whatever is behind the window is painted first, so anything
    // drawn with partial alpha blends with it.
    window.setOpaque (false);
}

juce::Font KQLookAndFeelWhite::getComboBoxFont (juce::ComboBox&) { return getFont (kFontHelveticaRegular14); }

juce::Font KQLookAndFeelWhite::getLabelFont (juce::Label&) { return getLanguageFont(); }

juce::Button* KQLookAndFeelWhite::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        // No listener is passed for either button, since the DocumentWindow connects the buttons
        // it gets from here and takes ownership of them.
        auto* b = new FXClickButton (nullptr, ZevPictures::WhiteIconClose_png, ZevPictures::WhiteIconClose_pngSize);
        b->setButtonText (juce::translate ("__close"));
        return b;
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        auto* b = new KQDualStateButton (nullptr,
                                         loadCachedImage (ZevPictures::WhiteIconMax1_png, ZevPictures::WhiteIconMax1_pngSize),
                                         loadCachedImage (ZevPictures::WhiteIconMax2_png, ZevPictures::WhiteIconMax2_pngSize));
        b->setButtonText (juce::translate ("__maximize"));
        return b;
    }
    return LookAndFeel_V3::createDocumentWindowButton (buttonType);
}

void KQLookAndFeelWhite::positionDocumentWindowButtons (juce::DocumentWindow& window, int titleBarX, int titleBarY,
                                                        int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                                        bool onLeft)
{
    const auto& name = window.getName();
    // Windows with these names ignore the title-bar rectangle and the onLeft flag. Their buttons
    // are fixed 26 pixel squares measured from the right edge: in a window 600 wide, close is at
    // 558, maximise at 522 and minimise at 485.
    if (name == "Edit" || name == "presetWindow" || name == "CPC")
    {
        const int w = window.getWidth();
        if (closeButton != nullptr)
            closeButton->setBounds (w - 42, 22, 26, 26);
        if (maximiseButton != nullptr)
            maximiseButton->setBounds (w - 78, 22, 26, 26);
        if (minimiseButton != nullptr)
            minimiseButton->setBounds (w - 115, 22, 26, 26);
        return;
    }

    // A title bar starting below 0 loses that offset from the button height: titleBarY 4 and
    // height 30 give h 26 and w 31. In a 600 wide bar at x 0 the buttons then sit at 569, 538 and
    // 507. A missing button leaves no gap, because x only advances after one is placed.
    const int h = juce::jmin (titleBarH, titleBarH - titleBarY);
    const int w = (int) (h * 1.2);
    int x = onLeft ? titleBarX : titleBarX + titleBarW - w;

    if (closeButton != nullptr)
    {
        closeButton->setBounds (x, titleBarY, w, h);
        x += onLeft ? w : -w;
    }
    // Only the local pointers are exchanged. On the left the order from the edge becomes close,
    // minimise, maximise, so below this line maximiseButton refers to the minimise button.
    if (onLeft)
        std::swap (minimiseButton, maximiseButton);
    if (maximiseButton != nullptr)
    {
        maximiseButton->setBounds (x, titleBarY, w, h);
        x += onLeft ? w : -w;
    }
    if (minimiseButton != nullptr)
        minimiseButton->setBounds (x, titleBarY, w, h);
}

void KQLookAndFeelWhite::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent&)
{
    g.fillAll (juce::Colour (0xffeeeeee));
}

void KQLookAndFeelWhite::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                const juce::String& columnName, int, int width, int height, bool,
                                                bool, int columnFlags)
{
    g.setColour (juce::Colour (0xffd8d8d8));
    g.drawRect (width - 1, 1, 1, 23, 1);

    juce::Rectangle<int> area (4, 0, juce::jmax (0, width - 8), juce::jmax (0, height));
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        // Cuts a strip for the arrow off the text area, so the name drawn below cannot run under
        // it. With width 100 and height 24, the area is 92 wide, s is 12, the text keeps 80, and
        // the arrow is fitted into 8 by 20 at x 86.
        const int s = juce::jmin (area.getWidth(), height / 2);
        area.removeFromRight (s);
        const int x = 4 + area.getWidth() + 2;
        juce::Path triangle;
        // y grows downwards, so the negative tip makes the arrow point up for forwards. The
        // scaling keeps its proportions.
        triangle.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour (juce::Colour (0x99000000));
        g.fillPath (triangle, triangle.getTransformToScaleToFit ((float) x, 2.0f, (float) juce::jmax (0, s - 4),
                                                                  (float) juce::jmax (0, height - 4), true));
    }

    g.setColour (juce::Colour (0xff000000));
    switch (getLanguageIndex())
    {
        case 0:  g.setFont (getFont (kFontHelveticaBold14)); break;
        case 1:  g.setFont (getFont (kFontFzDaHeiRegular14)); break;
        default: g.setFont (juce::Font()); break;
    }
    // The table header's component name serves as the switch for left-aligned titles, with case
    // ignored.
    const auto justification = header.getName().equalsIgnoreCase ("centerLeft") ? juce::Justification::centredLeft
                                                                                   : juce::Justification::centred;
    g.drawText (juce::translate (columnName), 4, 0, area.getWidth(), height, justification, true);
}

void KQLookAndFeelWhite::drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool, bool isMouseOver,
                                                          bool isMouseDragging)
{
    // Hovering or dragging keeps the same grey but lowers it to about 75% opacity.
    g.fillAll (juce::Colour (isMouseOver || isMouseDragging ? 0xbff6f6f6 : 0xfff6f6f6));
}

//==============================================================================
KQDualStateButton::KQDualStateButton (juce::Button::Listener* listener, const juce::Image& off, const juce::Image& on)
    : offImage (off), onImage (on)
{
    // Each picture holds two frames stacked vertically, so the button starts at half the off
    // picture's height.
    setSize (offImage.getWidth(), offImage.getHeight() / 2);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Clicking flips the toggle state, which is what paintButton uses to choose between the two
    // pictures.
    setClickingTogglesState (true);
    if (listener != nullptr)
        addListener (listener);
}

void KQDualStateButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& strip = getToggleState() ? onImage : offImage;
    if (! strip.isValid())
        return;
    // The upper half is the normal frame and the lower half the hover frame: a strip 52 high is
    // read from y 0 or y 26. The frame is scaled to the button's current size, so the button can
    // be resized after construction.
    const int frame = strip.getHeight() / 2;
    g.drawImage (strip, 0, 0, getWidth(), getHeight(), 0, isMouseOver() ? frame : 0, strip.getWidth(), frame);
}

//==============================================================================
KQLookAndFeelV1* getLookAndFeelV1()
{
    // Created at the first call and shared by all callers, so the tooltip corner stored in it
    // belongs to whichever tip was placed last.
    static KQLookAndFeelV1 instance;
    return &instance;
}

KQLookAndFeelNoLabel* getLookAndFeelNoLabel()
{
    static KQLookAndFeelNoLabel instance;
    return &instance;
}

KQLookAndFeelWhite* getLookAndFeelWhite()
{
    // createAlertWindow also hands this instance to its windows, so colours changed on it reach
    // those alerts too.
    static KQLookAndFeelWhite instance;
    return &instance;
}
