/*
 * Draws combo boxes with their own skins and ties some of them to a parameter. Painting works out
 * the hover state from the current mouse position, then picks a part of the skin by comparing its
 * height with the box's. A bound box maps parameter value v to item id v + 1, as JUCE keeps id 0
 * for no selection. Changes from the list set the selection silently, while a reset by mouse
 * notifies the listeners, and no method here writes the parameter directly. Screen readers get the
 * name, text and open state through a handler that queries the box.
 */
#include "ui/kit/KQComboBoxes.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "core/base/Language.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

namespace
{
bool enabledHere (const juce::Component& c)
{
    auto* parent = c.getParentComponent();
    return c.isEnabled() && (parent == nullptr || parent->isEnabled());
}

void hoverTint (juce::Graphics& g, const juce::Component& c, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (c.getLocalBounds().toFloat(), 3.0f);
}
} // namespace

KQSimpleComboBox::KQSimpleComboBox (juce::ComboBox::Listener* listener, const void* imageData, int imageSize,
                                    bool filled)
    : juce::ComboBox (juce::String()), backgroundImage (loadCachedImage (imageData, imageSize)), filledStyle (filled)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (listener != nullptr)
        addListener (listener);
    setLookAndFeel (getLookAndFeelV1());
    setJustificationType (juce::Justification::centred);
}

// juce::ComboBox keeps its label private, so it is looked up among the children. Callers have to
// cope with null.
juce::Label* KQSimpleComboBox::getTextLabel() const
{
    for (auto* child : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            return l;
    return nullptr;
}

void KQSimpleComboBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);
    hovered = true;
    repaint();
}

void KQSimpleComboBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);
    hovered = false;
    repaint();
}

void KQSimpleComboBox::paintSkin (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The mouse may have left without an exit event (a window above it, a menu): ask where it is now.
    const auto mouse = getMouseXYRelative();
    hovered = mouse.x >= 0 && mouse.y >= 0 && mouse.x < w && mouse.y < h;

    // A height of zero leaves here, which keeps the divisions by h below valid.
    if (! backgroundImage.isValid() || h <= 0)
    {
        if (hovered)
            hoverTint (g, *this, juce::Colour (0x1affffff));
        return;
    }
    const int W = backgroundImage.getWidth(), H = backgroundImage.getHeight();
    const bool open = isPopupActive();
    // Skins are drawn at double size: a 30-pixel-wide image fills the rightmost 15 pixels of the
    // box, and one of its frames, H / frames rows high, is scaled to the box's height.
    auto arrow = [&] (int frameIndex, int frames) {
        g.setOpacity (1.0f);
        g.drawImage (backgroundImage, w - W / 2, 0, W / 2, h, 0, (H / frames) * frameIndex, W, H / frames);
    };
    const auto bounds = getLocalBounds().toFloat();

    // Six box heights mean three frames at double size: with h 20 and H 120, frames start at rows
    // 0, 40 and 80. The division is whole, so heights from 120 to 139 match as well; ratios other
    // than 6 and 4 draw nothing.
    if (H / h == 6)
    {
        int frame = 0;
        // The pointer is tested first, so a box whose popup is open takes the normal look while
        // the mouse is elsewhere.
        if (! hovered)
        {
            if (filledStyle)
                hoverTint (g, *this, juce::Colour (0xfff6f6f6));
            else
            {
                g.setColour (juce::Colour (0xffacacac));
                g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
            }
        }
        else if (open)
        {
            frame = 2;
            if (filledStyle)
                hoverTint (g, *this, juce::Colour (0xfff6f6f6));
            g.setColour (juce::Colour (0xff00b0ec));
            g.drawRoundedRectangle (bounds.reduced (1.0f), 3.0f, 2.0f);
        }
        else
        {
            frame = 1;
            hoverTint (g, *this, juce::Colours::white);
            if (! filledStyle)
            {
                g.setColour (juce::Colour (0xff787878));
                g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
            }
        }
        arrow (frame, 3);
    }
    else if (H / h == 4)
    {
        if (! hovered)
            return;
        // 0xfff6f6f6 is opaque and covers the background; 0x1affffff is white at about 10 % and
        // lets it through.
        const bool white = dynamic_cast<KQLookAndFeelWhite*> (&getLookAndFeel()) != nullptr;
        hoverTint (g, *this, juce::Colour (white ? 0xfff6f6f6 : 0x1affffff));
        arrow (open ? 1 : 0, 2);
    }
}

void KQSimpleComboBox::paint (juce::Graphics& g) { paintSkin (g); }

std::unique_ptr<juce::AccessibilityHandler> KQSimpleComboBox::createAccessibilityHandler()
{
    return std::make_unique<ComboBoxAccessibilityHandler> (*this);
}

//==============================================================================
namespace
{
// Gives screen readers the box's current text, read anew at each query. It is read-only, so
// setValueAsString does nothing.
class ShownTextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ShownTextValue (juce::ComboBox& b) : box (b) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return box.getText(); }
    void setValueAsString (const juce::String&) override {}

private:
    juce::ComboBox& box;
};
} // namespace

// Press and showMenu both open the popup. The lambdas and the text value hold references to the
// box, which must therefore outlive this handler.
ComboBoxAccessibilityHandler::ComboBoxAccessibilityHandler (KQSimpleComboBox& b)
    : juce::AccessibilityHandler (b, juce::AccessibilityRole::comboBox,
                                  juce::AccessibilityActions()
                                      .addAction (juce::AccessibilityActionType::press, [&b] { b.showPopup(); })
                                      .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
                                  { std::make_unique<ShownTextValue> (b) }),
      box (b)
{
}

juce::String ComboBoxAccessibilityHandler::getTitle() const
{
    if (box.getTitle().isNotEmpty())
        return box.getTitle();
    // A box its owner did not name still gets a name: what its tooltip or its text says.
    if (box.getTooltip().isNotEmpty())
        return box.getTooltip();
    return box.getText().isNotEmpty() ? box.getText() : juce::String ("Choice");
}

juce::String ComboBoxAccessibilityHandler::getHelp() const { return box.getTooltip(); }

juce::AccessibleState ComboBoxAccessibilityHandler::getCurrentState() const
{
    // Expandable is set first, since expanded and collapsed describe an element that can expand.
    auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
    return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
}

//==============================================================================
KQSimpleCustomComboBox::KQSimpleCustomComboBox (juce::ComboBox::Listener* listener, const void* imageData, int imageSize)
    : KQSimpleComboBox (listener, imageData, imageSize, true)
{
    setLookAndFeel (getLookAndFeelNoLabel());
}

void KQSimpleCustomComboBox::paint (juce::Graphics& g)
{
    const bool enabled = enabledHere (*this);
    // A disabled box loses its skin and shows customText in place of its own text. If its own text
    // is empty, customText is not drawn either.
    if (enabled)
        paintSkin (g);
    const auto labelText = getText();
    if (labelText.isEmpty())
        return;
    g.setColour (juce::Colour (0xffdcdcdc));
    switch (getLanguageIndex())
    {
        case 0: g.setFont (getFont (kFontHelveticaRegular14)); break;
        case 1: g.setFont (getFont (kFontFzHeiRegular14)); break;
        default: g.setFont (juce::Font()); break;
    }
    const int arrowWidth = backgroundImage.isValid() ? backgroundImage.getWidth() / 2 : 0;
    // The text keeps clear of the arrow: a box 120 wide with an inset of 8 and a 30-pixel image
    // leaves 120 - 8 - 15 = 97 pixels from x = 8.
    const juce::Rectangle<int> area (textInset, 0, getWidth() - textInset - arrowWidth, getHeight());
    auto* textLabel = getTextLabel();
    const auto justification = textLabel != nullptr ? textLabel->getJustificationType() : getJustificationType();
    g.drawText (enabled ? labelText : customText, area, justification, true);
}

//==============================================================================
FXComboBox::FXComboBox (juce::ComboBox::Listener* listener, const void* imageData, int imageSize,
                        KQParameterList* list, int index)
    : KQSimpleComboBox (listener, imageData, imageSize, true),
      KQBoundWidget (list, index, dynamic_cast<juce::ChangeListener*> (listener))
{
    if (list != nullptr)
        if (auto* p = getParameter())
        {
            setTooltip (p->displayName);
            // The label lies over the box and receives the mouse there, so it needs the tooltip
            // too.
            if (auto* textLabel = getTextLabel())
                textLabel->setTooltip (p->displayName);
            setTitle (p->displayName);
        }
}

void FXComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (auto* p = getParameter(); p != nullptr && e.mods.isCtrlDown() && p->resettable)
    {
        // A default of 3 selects id 4. The listeners hear of it after this call has returned, and
        // the base mouseDown is skipped so that the popup stays closed.
        setSelectedId (kqTruncateToInt (p->defaultValue) + 1, juce::sendNotificationAsync);
        return;
    }
    KQSimpleComboBox::mouseDown (e);
}

void FXComboBox::parameterChanged()
{
    if (auto* list = getParameterList())
    {
        const int v = kqTruncateToInt (list->getParameterValue (getParameterIndex()));
        // A negative value has no item and leaves the selection as it was.
        if (v >= 0)
            setSelectedId (v + 1, juce::dontSendNotification);
    }
    sendChangeMessage();
}

//==============================================================================
KQComboBoxV1::KQComboBoxV1 (juce::ComboBox::Listener* listener, const void* imageData, int imageSize,
                            KQParameterList* list, int index)
    : FXComboBox (listener, imageData, imageSize, list, index)
{
    // paint draws the text itself; a transparent colour keeps the child label from drawing it a
    // second time.
    setColour (juce::ComboBox::textColourId, juce::Colour (0x00000000));
}

void KQComboBoxV1::mouseDown (const juce::MouseEvent& e)
{
    if (auto* p = getParameter())
    {
        switch (mouseActionFor (e.mods))
        {
            case MouseAction::openAutomationWindow: showAutomationWindow(); break;
            case MouseAction::resetToDefault:
                setSelectedId (kqTruncateToInt (p->defaultValue) + 1, juce::sendNotificationAsync);
                break;
            case MouseAction::none: break;
        }
    }
    KQSimpleComboBox::mouseDown (e);
}

juce::String KQComboBoxV1::shownText (const juce::String& text)
{
    if (text.length() > 2 && text.startsWith ("__"))
    {
        // translate returns its argument when it finds no entry, so equality is taken as a miss:
        // "__Play" is then looked up as "__PlayWin", and that key itself is shown if it is missing
        // too.
        const auto translated = juce::translate (text);
        return translated != text ? translated : juce::translate (text + "Win");
    }
    return text;
}

void KQComboBoxV1::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto mouse = getMouseXYRelative();
    hovered = mouse.x >= 0 && mouse.y >= 0 && mouse.x < w && mouse.y < h;

    juce::Image picture;
    if (itemImages.empty())
        picture = backgroundImage;
    else
    {
        // An id without a picture of its own shows the first one rather than nothing.
        const int at = getSelectedId() - 1;
        // Id 3 takes picture 2; no selection gives id 0 and so index -1, which falls back to
        // picture 0.
        picture = itemImages[(size_t) (at >= 0 && at < (int) itemImages.size() ? at : 0)];
    }
    // The first item picture decides the layout for the whole set, whichever picture is shown.
    const auto& proportions = itemImages.empty() ? backgroundImage : itemImages.front();

    if (picture.isValid() && picture.getWidth() > 0 && picture.getHeight() > 0 && h > 0)
    {
        // Four box heights mean two frames at double size: with h 20 and a height of 80, rows 0 to
        // 39 are normal and 40 to 79 hovered. Other heights draw the whole picture and tint it on
        // hover.
        if (proportions.getHeight() == 4 * h)
        {
            const int half = picture.getHeight() / 2;
            g.drawImage (picture, 0, 0, w, h, 0, hovered ? half : 0, picture.getWidth(), half);
        }
        else
        {
            g.drawImage (picture, getLocalBounds().toFloat());
            if (hovered)
                hoverTint (g, *this, juce::Colour (0x1affffff));
        }
        return;
    }

    const auto labelText = getText();
    if (labelText.length() > 2 && labelText.startsWith ("__"))
    {
        g.setColour (juce::Colour (0xffdcdcdc));
        g.setFont (getFont (kFontFzHeiRegular14));
        g.drawText (shownText (labelText), getLocalBounds(), juce::Justification::centred, true);
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (getLookAndFeel().getComboBoxFont (*this));
        g.drawText (labelText, getLocalBounds(), juce::Justification::centred, true);
    }
    if (hovered)
        hoverTint (g, *this, juce::Colour (0x1affffff));
}
