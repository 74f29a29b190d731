/*
 * Supplies the host's widgets with colours, fonts and flat drawing. The constructor fills a colour
 * table, which the scroll bar, menu and label methods read back with findColour while JUCE paints.
 * The empty overrides keep LookAndFeel_V3 from drawing its own version of those parts. Fonts go
 * through fontForText together with the actual string before text is drawn, so the choice can
 * depend on the characters. Apart from the colours the methods keep no state.
 */
#include "host/KQLookAndFeel.h"

#include "host/HostFonts.h"
#include "host/HostWidgets.h"

namespace tessary
{
KQLookAndFeel::KQLookAndFeel()
{
    using juce::Colour;
    // The values are ARGB with the alpha byte first: 0x0cffffff is white at 12/255, about 5 %
    // opaque. They are only defaults, because a component's findColour looks at its own colours
    // first.
    const std::pair<int, juce::uint32> scheme[] = {
        { juce::PopupMenu::backgroundColourId, 0xffeeeeee },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffaae2f7 },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::headerTextColourId, 0xff1c1616 },
        { juce::TooltipWindow::backgroundColourId, 0xff006092 },
        { juce::TooltipWindow::outlineColourId, 0xff00b0ec },
        { juce::TooltipWindow::textColourId, 0xffe8e8e8 },
        { juce::ScrollBar::thumbColourId, 0xff4b4b4b },
        { juce::ScrollBar::backgroundColourId, 0xff1e1e1e },
        { juce::Label::textColourId, 0xff787878 },
        { juce::TextButton::textColourOnId, 0xffe8e8e8 },
        { juce::TextButton::textColourOffId, 0xffe8e8e8 },
        { juce::TextButton::buttonColourId, 0xff3c3737 },
        { juce::TextButton::buttonOnColourId, 0xff3c3737 },
        { juce::TextEditor::backgroundColourId, 0x0cffffff },
        { juce::TextEditor::highlightColourId, 0xff316ac5 },
        { juce::TextEditor::highlightedTextColourId, 0xffffffff },
        { juce::TextEditor::outlineColourId, 0xff00b0ec },
        { juce::CaretComponent::caretColourId, 0xff787878 },
        { juce::ComboBox::textColourId, 0xffd2d2d2 },
        { juce::ComboBox::backgroundColourId, 0xffd2d2d2 },
        { juce::ComboBox::outlineColourId, 0xffffffff },
    };
    for (const auto& [id, argb] : scheme)
        setColour (id, Colour (argb));
}

void KQLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool isScrollbarVertical,
                                   int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));
    auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
        thumb = thumb.brighter (0.25f);
    g.setColour (thumb);
    // The thumb is 5 pixels thick whatever the bar's size: at the default thickness of 12 a
    // vertical one covers x 3 to 8. The corner radius of 4 is more than half of 5, so JUCE limits
    // it to 2.5 and the ends come out round.
    const auto r = isScrollbarVertical ? juce::Rectangle<int> (3, thumbStartPosition, 5, thumbSize)
                                       : juce::Rectangle<int> (thumbStartPosition, 5, thumbSize, 5);
    g.fillRoundedRectangle (r.toFloat(), 4.0f);
}

int KQLookAndFeel::getDefaultScrollbarWidth() { return 12; }

void KQLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

void KQLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Only a KQTextEditor that asks for a frame gets one; a plain juce::TextEditor fails the cast
    // and stays bare.
    auto* own = dynamic_cast<KQTextEditor*> (&editor);
    if (own == nullptr || ! own->drawOutline)
        return;
    g.setColour (juce::Colour (0xff3c3c3c));
    g.drawRect (0, 0, width, height, 1);
}

void KQLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (0xffc8c8c8));
    g.drawRect (0, 0, width, height, 1);
}

void KQLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                       const juce::String&, const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
        return;
    const juce::Rectangle<int> r (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2),
                                  juce::jmax (0, area.getHeight() - 2));
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }
    auto colour = findColour (juce::PopupMenu::textColourId);
    if (! isActive)
        colour = colour.withMultipliedAlpha (0.3f);

    auto font = getPopupMenuFont();
    // The font may take at most 1/1.3 of the row: a 24-pixel row allows about 18.5, so 16 stays,
    // while a 16-pixel row cuts it to about 12.3.
    const auto maxHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxHeight)
        font.setHeight (maxHeight);

    // The icon column is kept free even without an icon, so that the texts line up. A 24-pixel row
    // is 22 high after the inset, which gives 22 * 5 / 4 = 27.
    const int iconWidth = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
    if (icon != nullptr)
    {
        // A ticked item's icon moves up by half its height, so that its lower half lands in the
        // row: a 48-pixel icon moves by 24. It is drawn at its own size, not fitted to the column.
        const float up = isTicked ? (float) icon->getHeight() * 0.5f : 0.0f;
        icon->draw (g, 1.0f, juce::AffineTransform::translation ((float) r.getX(), (float) r.getY() - 2.0f - up));
    }
    else if (isTicked)
    {
        g.setColour (juce::Colours::black.withMultipliedAlpha (isActive ? 1.0f : 0.3f));
        g.fillEllipse ((float) (r.getX() + iconWidth / 2), (float) (r.getHeight() / 2), 3.0f, 3.0f);
    }

    const auto textArea = juce::Rectangle<int> (r.getX() + iconWidth, r.getY(),
                                                juce::jmax (0, r.getWidth() - iconWidth - 3), r.getHeight());
    g.setColour (colour);
    g.setFont (fontForText (font, text));
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
}

juce::Font KQLookAndFeel::getPopupMenuFont() { return getBaseFont (16.0f); }

juce::Font KQLookAndFeel::getMenuBarFont (juce::MenuBarComponent& bar, int, const juce::String& itemText)
{
    return fontForText (getBaseFont ((float) bar.getHeight() * 0.7f), itemText);
}

void KQLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                               int& idealHeight)
{
    idealHeight = 24;
    // The 44 extra pixels cover what drawPopupMenuItem takes away, 2 for the inset, 27 for the
    // icon column and 3 on the right, with 12 to spare: a text 100 wide asks for 144 and gets 112.
    // Measure with the font that is drawn, or texts will be squeezed.
    idealWidth = isSeparator ? 150
                             : (int) std::ceil (fontForText (getPopupMenuFont(), text).getStringWidthFloat (text)) + 44;
}

void KQLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font KQLookAndFeel::getComboBoxFont (juce::ComboBox& box) { return fontForText (getBaseFont (16.0f), box.getText()); }

void KQLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth();
    const bool own = dynamic_cast<KQComboBox*> (&box) != nullptr;
    // The right-hand part of the box is kept clear of text: at a width of 200 a KQComboBox gives
    // its label 130 pixels and another box gives 180.
    const int textWidth = own ? (w < 70 ? w : w - 70) : (w < 60 ? w : w - 20);
    label.setBounds (8, 0, textWidth, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void KQLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (label.getName() == "vlabel")
        return;
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) == nullptr)
    {
        g.setColour (juce::Colour (0xff3c3c3c));
        g.drawRect (0, 0, label.getWidth(), label.getHeight(), 1);
    }
    // During editing the label's editor lies on top and shows the text, so drawing it here as well
    // would show it twice. The frame above is still drawn.
    if (label.isBeingEdited())
        return;
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = fontForText (label.getFont(), label.getText());
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    // As many lines as fit, but at least one: an area 40 high with a font height of 12 gives 3,
    // and one 10 high gives 0, which jmax raises to 1.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

juce::Font KQLookAndFeel::getLabelFont (juce::Label&) { return getBaseFont (12.0f); }

void KQLookAndFeel::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                                      const juce::Slider::SliderStyle, juce::Slider&)
{
}

void KQLookAndFeel::drawCornerResizer (juce::Graphics&, int, int, bool, bool) {}

void KQLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int,
                                                const juce::Image*, bool)
{
}

// DocumentWindow accepts null for its title-bar buttons, so there is nothing for
// positionDocumentWindowButtons to place.
juce::Button* KQLookAndFeel::createDocumentWindowButton (int) { return nullptr; }

void KQLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int, int, int, int, juce::Button*,
                                                   juce::Button*, juce::Button*, bool)
{
}

void KQLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    // The caption is the header component's own name, drawn once across the full width; column
    // names do not appear, because drawTableHeaderColumn is empty.
    const auto name = header.getName();
    g.setColour (juce::Colour (0xffdedede));
    g.setFont (fontForText (getBaseFont (12.0f), name));
    g.drawText (name, 3, 0, header.getWidth() - 3, header.getHeight(), juce::Justification::centredLeft, true);
}

void KQLookAndFeel::drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String&, int, int,
                                           int, bool, bool, int)
{
}

void KQLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics&, int, int, bool, bool, bool) {}

KQLookAndFeel& getHostLookAndFeel()
{
    static KQLookAndFeel instance;
    return instance;
}
} // namespace tessary
