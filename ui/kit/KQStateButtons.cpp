/*
 * Draws picture buttons and keeps their on/off state or index in step with a bound parameter.
 * State, radio and index buttons first test a mouse event for the automation and reset gestures;
 * otherwise JUCE's click runs and the button listener reads the new state. In the other direction
 * parameterChanged copies the parameter's value in without a click notification, so the listener
 * does not write it back, and then sends a change message. Radio buttons share their choice
 * through a KQRadioGroup, and KQImageIndexButton builds its row from KQSimpleStateButton children.
 */
#include "ui/kit/KQStateButtons.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

namespace
{
float valueOf (const KQAutomationControl& c)
{
    auto* list = c.getParameterList();
    return list != nullptr ? list->getParameterValue (c.getParameterIndex()) : 0.0f;
}

void fillHoverOverlay (juce::Graphics& g, juce::Component& c)
{
    g.setColour (juce::Colour (0x1affffff));
    g.fillRoundedRectangle (c.getLocalBounds().toFloat(), 3.0f);
}

bool disabledHere (const juce::Component& c)
{
    auto* parent = c.getParentComponent();
    return ! c.isEnabled() || (parent != nullptr && ! parent->isEnabled());
}
} // namespace

// Picks the first non-empty one of the parameter's display name, the button's own text and a
// generic kind, so a picture-only button still has a name for a screen reader.
juce::String kqAccessibleTitle (const KQAutomationControl& control, const juce::String& text, const juce::String& kind)
{
    if (auto* p = control.getParameter(); p != nullptr && p->displayName.isNotEmpty())
        return p->displayName;
    return text.isNotEmpty() ? text : kind;
}

//==============================================================================
KQStateButton::KQStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                              KQParameterList* list, int index, const juce::String& buttonText, bool dim)
    : KQImageControl (imageData, imageSize),
      KQBoundWidget (list, index, dynamic_cast<juce::ChangeListener*> (listener)),
      dimWhenDisabled (dim),
      clickListener (listener)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (listener != nullptr)
        addListener (listener);
    setButtonText (buttonText);
    if (list != nullptr)
    {
        // No notification: the listener is already attached, and a click sent now would make it
        // act while the button is still being built. The switch point 0.5 itself counts as on.
        setToggleState (valueOf (*this) >= 0.5f, juce::dontSendNotification);
        if (auto* p = getParameter())
            setTooltip (p->displayName);
    }
    setTitle (kqAccessibleTitle (*this, buttonText, "Switch"));
}

// Returns true when a gesture used up the press, and the caller must then not hand it to JUCE's
// button as well. An unbound button has no parameter to reset or automate, so its modified presses
// stay ordinary ones.
bool KQStateButton::handleParameterGesture (const juce::MouseEvent& e)
{
    if (getParameterList() == nullptr)
        return false;
    switch (mouseActionFor (e.mods))
    {
        case MouseAction::openAutomationWindow: showAutomationWindow(); return true;
        case MouseAction::resetToDefault: resetToDefault(); return true;
        case MouseAction::none: break;
    }
    return false;
}

void KQStateButton::resetToDefault()
{
    // Synchronous, so the listener writes the default before the press ends; a button already showing the
    // default's state still tells its listener, which writes the exact default.
    const bool on = getParameter()->defaultValue >= 0.5f;
    if (on != getToggleState())
        setToggleState (on, juce::sendNotificationSync);
    else if (clickListener != nullptr)
        clickListener->buttonClicked (this);
}

void KQStateButton::mouseDown (const juce::MouseEvent& e)
{
    if (handleParameterGesture (e))
        return;
    juce::ToggleButton::mouseDown (e);
}

void KQStateButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth(), h = getHeight();
    if (image.isValid() && h > 0)
    {
        const int W = image.getWidth(), H = image.getHeight();
        // A picture six times the button's height holds three double-size frames: off, off with
        // hover, and on. At h = 20 that is H = 120, with frames starting at 0, 40 and 80. Other
        // pictures are read as two halves, off above on.
        if (H / h == 6)
        {
            const int frame = getToggleState() ? 2 : highlighted ? 1 : 0;
            g.setOpacity (1.0f);
            g.drawImage (image, 0, 0, w, h, 0, 2 * h * frame, W, 2 * h);
        }
        else
        {
            float opacity = 1.0f;
            if (dimWhenDisabled && disabledHere (*this))
                opacity = 0.5f;
            else if (! hoverOverlay && highlighted)
                opacity = 0.75f;
            g.setOpacity (opacity);
            g.drawImage (image, 0, 0, w, h, 0, getToggleState() ? H / 2 : 0, W, H / 2);
            if (hoverOverlay && highlighted)
                fillHoverOverlay (g, *this);
        }
    }
    g.setFont (textFont);
    g.setColour (textColour);
    g.drawText (getButtonText(), textArea (w, h), textJustification, false);
}

void KQStateButton::parameterChanged()
{
    if (getParameterList() != nullptr)
        setToggleState (valueOf (*this) >= 0.5f, juce::dontSendNotification);
    // Sent even if the switch kept its state, since values such as 0.6 and 0.9 look alike on the
    // button.
    sendChangeMessage();
}

//==============================================================================
void KQRadioGroup::select (int value)
{
    selectedValue = value;
    if (value < 0)
    {
        for (auto* b : buttons)
            b->setToggleState (false, juce::dontSendNotification);
        return;
    }
    // Buttons are found by position, so they must be created in value order from the parameter's
    // minimum: with a minimum of 1, value 3 lights buttons[2]. Without a parameter the value is
    // the position.
    int position = value;
    if (! buttons.isEmpty())
        if (auto* p = buttons.getFirst()->getParameter())
            position -= kqTruncateToInt (p->minimum);
    // A value outside the row leaves the buttons as they were, though selectedValue has already
    // taken it.
    if (position < 0 || position >= buttons.size())
        return;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == position, juce::dontSendNotification);
}

KQRadioButton::KQRadioButton (juce::Button::Listener* listener, KQRadioGroup* radioGroup, int value,
                              const void* imageData, int imageSize, KQParameterList* list, int index,
                              const juce::String& buttonText)
    : KQStateButton (listener, imageData, imageSize, list, index, buttonText, false), group (radioGroup), ownValue (value)
{
    if (list != nullptr)
    {
        const int current = kqTruncateToInt (valueOf (*this));
        setToggleState (current == ownValue, juce::dontSendNotification);
        // Buttons on the same parameter get the same JUCE radio group, but JUCE applies it only
        // among siblings in one parent; the KQRadioGroup links them wherever they sit.
        setRadioGroupId (index);
        if (group != nullptr)
        {
            group->buttons.add (this);
            group->selectedValue = current;
        }
    }
    else
    {
        setToggleState (false, juce::dontSendNotification);
        if (group != nullptr)
            group->buttons.add (this);
    }
    textOffsetX = -2;
    textOffsetY = -1;
}

void KQRadioButton::mouseDown (const juce::MouseEvent& e)
{
    if (handleParameterGesture (e))
        return;
    juce::ToggleButton::mouseDown (e);
}

void KQRadioButton::resetToDefault()
{
    if (group != nullptr)
        group->select (kqTruncateToInt (getParameter()->defaultValue));
    // The reset is announced by a change message alone; unlike in KQStateButton, no click callback
    // runs. The group, if there is one, already holds the default when the message arrives.
    sendChangeMessage();
}

void KQRadioButton::clicked()
{
    // A radio button stays on when clicked again, whatever JUCE's group id (index 0 gives none).
    setToggleState (true, juce::dontSendNotification);
    if (group != nullptr)
    {
        for (auto* b : group->buttons)
            if (b != this)
                b->setToggleState (false, juce::dontSendNotification);
        // JUCE calls clicked() before the button listeners, so a listener can already read the new
        // choice from the group.
        group->selectedValue = ownValue;
    }
}

void KQRadioButton::parameterChanged()
{
    if (getParameterList() != nullptr && group != nullptr)
        group->select (kqTruncateToInt (valueOf (*this)));
    sendChangeMessage();
}

//==============================================================================
KQIndexButton::KQIndexButton (juce::Button::Listener* buttonListener, const void* imageData, int imageSize,
                              KQParameterList* list, int index, const juce::StringArray& texts)
    : juce::Button ({}),
      KQImageControl (imageData, imageSize),
      KQBoundWidget (list, index, dynamic_cast<juce::ChangeListener*> (buttonListener)),
      itemTexts (texts),
      listener (buttonListener)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (listener != nullptr)
        addListener (listener);
    if (list != nullptr)
    {
        currentIndex = kqTruncateToInt (valueOf (*this));
        if (auto* p = getParameter())
            setTooltip (p->displayName);
    }
    setTitle (kqAccessibleTitle (*this, {}, "Choice"));
}

// With a parameter the count includes both ends, so 0 to 3 gives 4. Without one it is the number
// of double-size frames in the strip: a picture 240 pixels high on a button 30 high gives 240 / 2
// / 30 = 4.
int KQIndexButton::valueCount() const noexcept
{
    if (auto* p = getParameter())
        return kqTruncateToInt (p->maximum) - kqTruncateToInt (p->minimum) + 1;
    return getHeight() > 0 ? (image.getHeight() / 2) / getHeight() : 0;
}

// The gestures are handled on the release here. Skipping Button::mouseUp avoids the normal click,
// which would step the index, but also skips its state change, so the button is set back to normal
// by hand.
void KQIndexButton::mouseUp (const juce::MouseEvent& e)
{
    if (getParameterList() != nullptr)
    {
        switch (mouseActionFor (e.mods))
        {
            case MouseAction::openAutomationWindow:
                setState (juce::Button::buttonNormal);
                showAutomationWindow();
                return;
            case MouseAction::resetToDefault:
                setState (juce::Button::buttonNormal);
                // Set before the listener is called, so that it finds the default here. It is
                // called directly because no JUCE click takes place.
                currentIndex = kqTruncateToInt (getParameter()->defaultValue);
                repaint();
                if (listener != nullptr)
                    listener->buttonClicked (this);
                return;
            case MouseAction::none: break;
        }
    }
    juce::Button::mouseUp (e);
}

void KQIndexButton::clicked()
{
    const int count = valueCount();
    // A count of 0, from a missing picture or a button without height, would make the modulo
    // divide by zero, so the index then stays. With 4 values, index 3 wraps to 0.
    if (count > 0)
        currentIndex = (currentIndex + 1) % count;
    repaint();
}

void KQIndexButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth(), h = getHeight();
    g.setOpacity (highlighted ? 0.75f : 1.0f);
    if (highlighted && hoverOverlay)
        fillHoverOverlay (g, *this);
    if (image.isValid())
        g.drawImage (image, 0, 0, w, h, 0, 2 * h * currentIndex, image.getWidth(), 2 * h);
    if (! itemTexts.isEmpty() && currentIndex >= 0 && currentIndex < itemTexts.size())
    {
        g.setFont (textFont);
        g.setColour (textColour);
        g.drawText (itemTexts[currentIndex], textArea (w, h), juce::Justification::centred, false);
    }
}

void KQIndexButton::parameterChanged()
{
    if (getParameterList() != nullptr)
        currentIndex = kqTruncateToInt (valueOf (*this));
    repaint();
    sendChangeMessage();
}

//==============================================================================
KQDStateButton::KQDStateButton (juce::Button::Listener* buttonListener, const void* imageData, int imageSize)
    : juce::Button ({}), image (loadCachedImage (imageData, imageSize)), listener (buttonListener)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (listener != nullptr)
        addListener (listener);
    if (image.isValid())
    {
        const int half = image.getHeight() / 2;
        // Both frames refer to the one picture's pixels instead of copying them; the upper half is
        // the released look, the lower half the pressed one.
        normalFrame = image.getClippedImage ({ 0, 0, image.getWidth(), half });
        downFrame = image.getClippedImage ({ 0, half, image.getWidth(), half });
    }
    setTitle ("Button");
}

void KQDStateButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    repaint();
}

void KQDStateButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    repaint();
}

// Acts on the press, not the release. JUCE's own mouseDown and mouseUp are not called, so the
// release cannot send a second click.
void KQDStateButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    if (listener != nullptr)
        listener->buttonClicked (this);
    repaint();
}

void KQDStateButton::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void KQDStateButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Uses the class's own flag instead of JUCE's down argument, because the base class is not
    // given the press or the release. The picture stays pressed until the release, even with the
    // pointer outside.
    const auto& frame = pressed ? downFrame : normalFrame;
    if (! frame.isValid())
        return;
    g.setOpacity (! pressed && highlighted ? 0.75f : 1.0f);
    g.drawImage (frame, getLocalBounds().toFloat());
}

//==============================================================================
KQSimpleStateButton::KQSimpleStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                                          bool overlay)
    : image (loadCachedImage (imageData, imageSize)), hoverOverlay (overlay)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (listener != nullptr)
        addListener (listener);
    setTitle ("Switch");
}

void KQSimpleStateButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth(), h = getHeight();
    g.setOpacity (disabledHere (*this) ? 0.5f : 1.0f);
    if (image.isValid() && h > 0)
    {
        const int W = image.getWidth(), H = image.getHeight();
        // The picture's height over the button's tells the layout: 4 means two double-size frames,
        // off and on; 6 means three, normal, hover and down, where the toggle state is not shown.
        // At h = 20 these are 80 and 120 pixels. For another ratio no picture is drawn.
        if (H / h == 4)
        {
            g.drawImage (image, 0, 0, w, h, 0, getToggleState() ? H / 2 : 0, W, H / 2);
            if (highlighted && hoverOverlay)
                fillHoverOverlay (g, *this);
        }
        else if (H / h == 6)
        {
            const int frame = down ? 2 : highlighted ? 1 : 0;
            g.drawImage (image, 0, 0, w, h, 0, (H / 3) * frame, W, H / 3);
        }
    }
    if (getButtonText().isNotEmpty())
    {
        if (dynamic_cast<KQLookAndFeelWhite*> (&getLookAndFeel()) != nullptr)
        {
            g.setFont (getFont (kFontDinRegular16));
            if (down)
                g.setColour (juce::Colour (0xffffffff));
        }
        else
        {
            g.setColour (findColour (juce::ToggleButton::textColourId));
        }
        g.drawText (juce::translate (getButtonText()), getLocalBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
KQImageIndexButton::KQImageIndexButton (const std::vector<std::pair<const void*, int>>& skins, KQParameterList* list,
                                        int index, juce::ChangeListener* changeListener)
    : juce::Button ({}), KQBoundWidget (list, index, changeListener)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    for (const auto& [data, size] : skins)
    {
        images.push_back (loadCachedImage (data, size));
        buttons.push_back (std::make_unique<KQSimpleStateButton> (this, data, size, true));
        addAndMakeVisible (*buttons.back());
    }
    if (list != nullptr)
        currentIndex = kqTruncateToInt (list->getParameterValue (index));
    // Comes after the loop because setting the size runs resized(), which places the children made
    // there.
    setBounds (getRowBounds().withPosition (getPosition()));
    setTitle (kqAccessibleTitle (*this, {}, "Choice"));
}

KQImageIndexButton::~KQImageIndexButton()
{
    while (! buttons.empty())
        buttons.pop_back();
}

juce::Rectangle<int> KQImageIndexButton::getRowBounds() const noexcept
{
    if (images.empty())
        return {};
    const int n = (int) images.size();
    const int W0 = images.front().getWidth(), H0 = images.front().getHeight();
    // Neighbours are one pixel apart and no gap follows the last: three pictures 60 wide and 80
    // high give 3 * 31 - 1 = 92 by 20. The first picture sets the size for the whole row, and a
    // quarter of its height is the ratio KQSimpleStateButton reads as off and on frames.
    return { 0, 0, n * (W0 / 2 + 1) - 1, H0 / 4 };
}

void KQImageIndexButton::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
}

void KQImageIndexButton::resized()
{
    if (images.empty())
        return;
    const int W0 = images.front().getWidth();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds ((int) i * (W0 / 2 + 1), 0, W0 / 2, getHeight());
}

void KQImageIndexButton::buttonClicked (juce::Button* clickedButton)
{
    if (! images.empty())
    {
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            if (buttons[i].get() == clickedButton)
            {
                // Picking the current item again sends no message, but the row still closes below.
                if ((int) i != currentIndex)
                {
                    currentIndex = (int) i;
                    sendChangeMessage();
                }
                break;
            }
        }
    }
    setVisible (false);
}

void KQImageIndexButton::parameterChanged()
{
    if (auto* list = getParameterList())
        currentIndex = kqTruncateToInt (list->getParameterValue (getParameterIndex()));
    if (isVisible())
        repaint();
    sendChangeMessage();
}

void KQImageIndexButton::showIndexRow (int index)
{
    currentIndex = index;
    // Marked without notification, since a click from a child would reach buttonClicked, which
    // hides the row. An index outside the row, such as -1, leaves all children off.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) i == index, juce::dontSendNotification);
    setVisible (true);
}

void KQImageIndexButton::setItemTooltip (int index, const juce::String& tip)
{
    if (auto* b = getItem (index))
        b->setTooltip (tip);
}

// Gives the off look at the picture's own double size, sharing its pixels. A bad index or a
// picture that did not load gives a null image.
juce::Image KQImageIndexButton::imageTopHalf (int index) const
{
    if (index < 0 || index >= (int) images.size() || ! images[(size_t) index].isValid())
        return {};
    const auto& im = images[(size_t) index];
    return im.getClippedImage ({ 0, 0, im.getWidth(), im.getHeight() / 2 });
}
