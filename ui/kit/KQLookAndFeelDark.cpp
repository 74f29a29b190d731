/*
 * Supplies a dark palette and custom painting for JUCE scroll bars, buttons, combo boxes, menus,
 * tooltips and document-window title bars. The constructor stores the palette by colour id, and
 * the paint methods read it back with findColour, either through the component, which may carry
 * its own override, or from the look-and-feel itself. Scroll-bar geometry and tooltip text layout
 * sit in static helpers that draw nothing, and the matching paint methods fill in or draw what
 * those return. One shared instance serves the callers, so a colour changed on it changes for all
 * of them.
 */
#include "ui/kit/KQLookAndFeelDark.h"

#include "ui/kit/KQButtons.h"

#include <ZevPictures.h>

KQLookAndFeel::KQLookAndFeel()
{
    using namespace juce;
    // Values are ARGB with alpha in the top byte: 0x80d7aa5f is about half opaque, 0x0dffffff is
    // white at 13/255, roughly 5%, and 0x00000000 paints nothing, so a list box shows what lies
    // behind it.
    const std::pair<int, juce::uint32> table[] = {
        { PopupMenu::backgroundColourId, 0xffd2d2d2 },
        { PopupMenu::highlightedBackgroundColourId, 0xffffffff },
        { PopupMenu::textColourId, 0xff000000 },
        { PopupMenu::highlightedTextColourId, 0xff000000 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::outlineColourId, 0x80d7aa5f },
        { ComboBox::backgroundColourId, 0x0dffffff },
        { ComboBox::buttonColourId, 0x0dffffff },
        { ComboBox::arrowColourId, 0x80d7aa5f },
        { Label::textColourId, 0xffffffff },
        { TextEditor::backgroundColourId, 0x0cffffff },
        { TextEditor::highlightColourId, 0xff316ac5 },
        { TextEditor::highlightedTextColourId, 0xffffffff },
        { TextEditor::outlineColourId, 0xff00b0ec },
        { TextButton::buttonColourId, 0xff3c3737 },
        { TextButton::buttonOnColourId, 0xff3c3737 },
        { TextButton::textColourOffId, 0xffe8e8e8 },
        { TextButton::textColourOnId, 0xffe8e8e8 },
        { ScrollBar::backgroundColourId, 0xff1c1616 },
        { ScrollBar::thumbColourId, 0xff006092 },
        { ScrollBar::trackColourId, 0xff1c1616 },
        { TooltipWindow::backgroundColourId, 0xff006092 },
        { TooltipWindow::outlineColourId, 0xff00b0ec },
        { TooltipWindow::textColourId, 0xffe8e8e8 },
        { ListBox::backgroundColourId, 0x00000000 },
        { ListBox::outlineColourId, 0xff494545 },
    };
    // Runs after the base constructor has set its defaults, so these values replace them. An id
    // missing from the table keeps the base colour.
    for (const auto& [id, argb] : table)
        setColour (id, Colour (argb));
}

void KQLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                         int buttonDirection, bool vertical, bool over, bool down)
{
    // The class name in the call matters: without it this override would call itself without end.
    juce::LookAndFeel_V2::drawScrollbarButton (g, bar, width, height, buttonDirection, vertical, over, down);
}

// Works out the rectangles for drawScrollbar. The thumb is inset one pixel more than the slot,
// which leaves a rim of slot around it, and corners are half the thickness, giving round ends. For
// a vertical bar 12 wide and 100 high at the origin, with thumbStart 20 and thumbSize 30, si is 0
// and ti is 1: the slot is 12 by 100 with corner 6, and the thumb starts at (1, 21), measures 10
// by 28 and has corner 5.
KQLookAndFeel::ScrollbarShape KQLookAndFeel::scrollbarShape (int x, int y, int width, int height, bool vertical,
                                                             int thumbStart, int thumbSize)
{
    // The smaller side decides, so a thickness of 15 fills the whole bar while 16 leaves a
    // one-pixel margin around the slot.
    const float si = juce::jmin (width, height) > 15 ? 1.0f : 0.0f;
    const float ti = si + 1.0f;
    ScrollbarShape s {};
    if (vertical)
    {
        s.slot = { (float) x + si, (float) y + si, (float) width - 2 * si, (float) height - 2 * si };
        s.slotCorner = ((float) width - 2 * si) * 0.5f;
        // thumbStart is taken as a position in the component, so y is not added to it; x is added
        // across the bar. The horizontal branch mirrors this.
        if (thumbSize > 0)
            s.thumb = { (float) x + ti, (float) thumbStart + ti, (float) width - 2 * ti, (float) thumbSize - 2 * ti };
        s.thumbCorner = ((float) width - 2 * ti) * 0.5f;
    }
    else
    {
        s.slot = { (float) x + si, (float) y + si, (float) width - 2 * si, (float) height - 2 * si };
        s.slotCorner = ((float) height - 2 * si) * 0.5f;
        if (thumbSize > 0)
            s.thumb = { (float) thumbStart + ti, (float) y + ti, (float) thumbSize - 2 * ti, (float) height - 2 * ti };
        s.thumbCorner = ((float) height - 2 * ti) * 0.5f;
    }
    return s;
}

void KQLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                   bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    const auto shape = scrollbarShape (x, y, width, height, vertical, thumbStart, thumbSize);
    juce::Path slot, thumb;
    slot.addRoundedRectangle (shape.slot, shape.slotCorner);
    // Covers more than a thumb size of zero: the inset takes 2 * ti off the length, so with ti at
    // 1 a thumb of 1 or 2 pixels also ends up empty. The path then stays empty and nothing is
    // drawn for the thumb.
    if (! shape.thumb.isEmpty())
        thumb.addRoundedRectangle (shape.thumb, shape.thumbCorner);

    // Both gradients run across the bar, not along it, so only the x pair is set for a vertical
    // bar and only the y pair for a horizontal one. At width 12 the first one ends at 8.4, and its
    // end colour continues to the edge.
    float gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
    if (vertical)
    {
        gx1 = (float) x;
        gx2 = (float) x + (float) width * 0.7f;
    }
    else
    {
        gy1 = (float) y;
        gy2 = (float) y + (float) height * 0.7f;
    }

    const auto thumbColour = bar.findColour (juce::ScrollBar::thumbColourId);
    juce::Colour track1, track2;
    // The constructor puts a track colour on this object, so as long as that entry stands both
    // gradient ends are equal and the slot is painted flat. The other branch derives a track from
    // the thumb, darkened by about 27% black at one side and 10% at the other.
    if (bar.isColourSpecified (juce::ScrollBar::trackColourId) || isColourSpecified (juce::ScrollBar::trackColourId))
    {
        track1 = track2 = bar.findColour (juce::ScrollBar::trackColourId);
    }
    else
    {
        track1 = thumbColour.overlaidWith (juce::Colour (0x44000000));
        track2 = thumbColour.overlaidWith (juce::Colour (0x19000000));
    }
    g.setGradientFill (juce::ColourGradient (track1, gx1, gy1, track2, gx2, gy2, false));
    g.fillPath (slot);

    if (vertical)
    {
        gx1 = (float) x + (float) width * 0.6f;
        gx2 = (float) x + (float) width;
    }
    else
    {
        gy1 = (float) y + (float) height * 0.6f;
        gy2 = (float) y + (float) height;
    }
    // A second pass over the same slot shades its far 40%, from clear to about 10% black; at width
    // 12 that is from 7.2 to 12. It has to come before the thumb, or the thumb would be shaded
    // too.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, gx1, gy1, juce::Colour (0x19000000), gx2,
                                             gy2, false));
    g.fillPath (slot);

    g.setColour (thumbColour);
    g.fillPath (thumb);
    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

void KQLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                          bool highlighted, bool down)
{
    // Pressed wins over highlighted when both are set. The cast to uint8 picks the 0-255 overload
    // of withAlpha rather than the float one, and the alpha is replaced, not multiplied, so a
    // highlighted button is about 75% opaque whatever alpha its background had.
    auto colour = background;
    if (down)
        colour = background.contrasting (0.2f);
    else if (highlighted)
        colour = background.withAlpha ((juce::uint8) 0xbf);
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 1.0f);
}

juce::Font KQLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The limit is exclusive: a button 16 high still gets the smaller font, and 17 is the first
    // height with the larger one.
    return juce::Font ("Verdana", buttonHeight > 16 ? 15.0f : 12.0f, juce::Font::plain);
}

void KQLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::LookAndFeel_V2::drawTextEditorOutline (g, width, height, editor);
}

void KQLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x99));
    g.drawRect (0, 0, width, height);
    g.setColour (juce::Colour (0xffd2d2d2));
    g.drawRect (0, 0, width, height);
}

void KQLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int, int&, int& idealHeight)
{
    // Separators get the same 15 as text rows. idealWidth is left as the caller passed it in.
    idealHeight = 15;
}

void KQLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                  int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height);

    // Two triangles share one path: one points up with its tip at a quarter of the button's
    // height, the other points down with its tip at three quarters. For a button at x 80, y 0, 20
    // by 20, the tips are at (90, 5) and (90, 15) and the bases run from 86 to 94 at y 9 and y 11.
    const auto x = (float) buttonX, y = (float) buttonY, w = (float) buttonW, h = (float) buttonH;
    juce::Path p;
    p.addTriangle (x + w * 0.5f, y + h * 0.25f, x + w * 0.7f, y + h * 0.45f, x + w * 0.3f, y + h * 0.45f);
    p.addTriangle (x + w * 0.5f, y + h * 0.75f, x + w * 0.7f, y + h * 0.55f, x + w * 0.3f, y + h * 0.55f);
    // The factor multiplies the alpha already in the colour, so the table's half-opaque arrow
    // drops to about 15% on a disabled box.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (p);
}

juce::Label* KQLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V2::createSliderTextBox (slider);
    box->setFont (juce::Font (11.0f, juce::Font::plain));
    box->setTooltip (slider.getTooltip());
    // TextEditor ids on a label do not affect its resting look. The label hands its explicitly set
    // colours to the editor it opens, so these show while a value is being typed.
    box->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    box->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xcfffffff));
    box->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff316ac5));
    box->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffff));
    box->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffeb9b0f));
    box->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff00b0ec));
    return box;
}

void KQLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                bool drawTitleTextOnLeft)
{
    const auto background = window.findColour (juce::ResizableWindow::backgroundColourId);
    g.fillAll (background);

    const juce::Font font ((float) h * 0.65f, juce::Font::bold);
    g.setFont (font);
    const int textW = (int) std::ceil (font.getStringWidthFloat (window.getName()));
    int iconW = 0, iconH = 0;
    if (icon != nullptr && icon->isValid())
    {
        // The icon is scaled to the font's height with its proportions kept, plus 4 pixels of gap.
        // With a font height of 18 a 32 by 32 icon gives a width of 22.
        iconH = (int) font.getHeight();
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }
    const int n = juce::jmin (textW + iconW, titleSpaceW);
    int x = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - n) / 2);

    if (icon != nullptr && icon->isValid())
    {
        // Slides the icon left when icon and title would overrun the title space. With w 400,
        // space from 10 to 310 and n 280, centring gives 60, which would end at 340, so x becomes
        // 30. Since n is capped at titleSpaceW, x cannot fall left of titleSpaceX.
        if (x + n > titleSpaceX + titleSpaceW)
            x = titleSpaceX + titleSpaceW - n;
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, x, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
    }

    // A title colour set on the window or on this object wins; otherwise it is derived from the
    // background, with less contrast for an inactive window. Setting a colour here also ends the
    // opacity used for the icon.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (background.contrasting (window.isActiveWindow() ? 0.7f : 0.4f));
    g.drawText (window.getName(), 0, 0, 300, h, juce::Justification::centredLeft, true);
}

juce::Button* KQLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
        return new KQClickButton (nullptr, ZevPictures::WhiteIconClose_png, ZevPictures::WhiteIconClose_pngSize, {});
    return juce::LookAndFeel_V3::createDocumentWindowButton (buttonType);
}

void KQLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                                   int titleBarH, juce::Button* minimiseButton,
                                                   juce::Button* maximiseButton, juce::Button* closeButton, bool)
{
    // Buttons are placed from the right edge inwards. With a bar 400 wide and 24 high at x 0, w is
    // 21 and the close, maximise and minimise buttons land at 374, 348 and 327. x moves on even
    // when a button is null, so the others keep their places.
    const int w = titleBarH - titleBarH / 8;
    int x = titleBarX + titleBarW - w - w / 4;
    if (closeButton != nullptr)
        closeButton->setBounds (x, titleBarY, w, titleBarH);
    x -= w + w / 4;
    if (maximiseButton != nullptr)
        maximiseButton->setBounds (x, titleBarY, w, titleBarH);
    x -= w;
    if (minimiseButton != nullptr)
        minimiseButton->setBounds (x, titleBarY, w, titleBarH);
}

juce::TextLayout KQLookAndFeel::layoutPlainTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, juce::Font (13.0f, juce::Font::plain), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

void KQLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
    // Lines break against the fixed limit in the helper, not against width; the centred
    // justification then places the block in the tooltip's area.
    layoutPlainTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> ((float) width, (float) height));
}

void KQLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent&)
{
    // The header borrows the scroll bar's background colour, so changing that table entry
    // recolours both.
    g.fillAll (findColour (juce::ScrollBar::backgroundColourId));
}

KQLookAndFeel* getLookAndFeelDark()
{
    // The object lives until the program exits, and callers must not delete it.
    static KQLookAndFeel instance;
    return &instance;
}
