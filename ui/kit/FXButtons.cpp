/*
 * Paints three kinds of skinned button from picture strips and ties the check box to a parameter.
 * The painters share one scheme: the pressed, hovered or ticked state selects a frame from a strip
 * stacked top to bottom, and a plate under or over it can mark hovering. The look-and-feel is
 * looked up at paint time. For the check box data runs both ways: a press goes to the listener,
 * while a change from the parameter moves the tick silently and then sends a change message.
 */
#include "ui/kit/FXButtons.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "ui/kit/KQLookAndFeels.h"

namespace
{
// ARGB with alpha 0x1a, 26 of 255: white at about a tenth of full strength.
constexpr juce::uint32 kHoverWhite = 0x1affffff;

// The component's own look-and-feel counts first, then that of the nearest parent that has one,
// then the default, so the answer can change when a button moves to another parent.
bool whiteLookInForce (const juce::Component& c)
{
    return dynamic_cast<const KQLookAndFeelWhite*> (&c.getLookAndFeel()) != nullptr;
}

// Row numbers come from the strip's own height: a 52 x 104 strip gives rows 0 to 51 or, with
// `lower`, 52 to 103, scaled to w x h. Halving an odd height leaves its last row unused.
void drawHalf (juce::Graphics& g, const juce::Image& strip, int w, int h, bool lower)
{
    const int half = strip.getHeight() / 2;
    g.drawImage (strip, 0, 0, w, h, 0, lower ? half : 0, strip.getWidth(), half);
}
} // namespace

//==============================================================================
FXClickButton::FXClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize)
    : juce::Button ({}), KQImageControl (imageData, imageSize)
{
    if (listener != nullptr)
        addListener (listener);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void FXClickButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const float baseOpacity = isEnabled() ? 1.0f : 0.5f;
    auto hoverFill = [&] {
        g.setColour (juce::Colour (kHoverWhite));
        g.fillRoundedRectangle (bounds, 3.0f);
    };

    if (! image.isValid())
    {
        g.setOpacity (baseOpacity);
        hoverFill();
        return;
    }

    float frameOpacity = baseOpacity;
    const bool white = whiteLookInForce (*this);
    // The white look outranks both overlay flags: its opaque plate goes under the picture, and the
    // `! white` test further down keeps the faint fill off it.
    if (highlighted && white)
    {
        g.setColour (juce::Colour (0xffd0f0fa));
        g.fillRoundedRectangle (bounds, 3.0f);
        g.setColour (juce::Colour (0xff00b0ec));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
    }
    else if (highlighted && ! hoverOverlay)
    {
        // With the overlay off, hovering shows as a fainter picture instead of a plate.
        frameOpacity = 0.75f;
    }
    else if (highlighted && overlayUnderImage)
    {
        hoverFill();
    }

    // A colour set for the fills above carries its own alpha: the frame is drawn at the button's opacity.
    g.setOpacity (frameOpacity);
    drawHalf (g, image, getWidth(), getHeight(), down);

    // This variant has to wait until the frame is drawn, as the fill lies on top of it.
    if (highlighted && ! white && hoverOverlay && ! overlayUnderImage)
        hoverFill();
}

//==============================================================================
FXClickTextButton::FXClickTextButton (juce::Button::Listener* listener, const void* imageData, int imageSize)
    : image (loadCachedImage (imageData, imageSize))
{
    if (listener != nullptr)
        addListener (listener);
    setLookAndFeel (getLookAndFeelWhite());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Works on the whole-number quotient, with frames drawn at about twice the button's size. A
// picture 104 high counts as two frames for heights 18 to 26 (quotient 5 or 4), but as one frame
// at height 27 (quotient 3), so a resize can change the frame count.
int FXClickTextButton::framesForHeight() const noexcept
{
    if (! image.isValid() || getHeight() <= 0)
        return 0;
    switch (image.getHeight() / getHeight())
    {
        case 2: case 3: return 1;
        case 4: case 5: return 2;
        case 6: case 7: return 3;
        default:        return 0;
    }
}

// Background first, label last. A valid picture excludes the drawn styles even when its height
// fits no frame count; then just the label appears.
void FXClickTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth(), h = getHeight();
    const auto bounds = getLocalBounds().toFloat();
    auto hoverFill = [&] {
        g.setColour (juce::Colour (kHoverWhite));
        g.fillRoundedRectangle (bounds, 3.0f);
    };

    if (image.isValid())
    {
        const int frames = framesForHeight();
        if (frames > 0)
        {
            const int frameHeight = image.getHeight() / frames;
            int frame = 0;
            // Two frames are normal and down; three are normal, hovered and down. With fewer than
            // three there is no hover frame, so the faint fill stands in, seen where the picture
            // is transparent.
            if (frames == 2)
                frame = down ? 1 : 0;
            else if (frames == 3)
                frame = down ? 2 : (highlighted ? 1 : 0);
            if (frames < 3 && highlighted)
                hoverFill();
            // The hover fill leaves its alpha of 0x1a in force, which would fade the picture to a
            // tenth.
            g.setOpacity (1.0f);
            g.drawImage (image, 0, 0, w, h, 0, frame * frameHeight, image.getWidth(), frameHeight);
        }
    }
    else if (overlayOnly)
    {
        if (highlighted)
            hoverFill();
    }
    else if (frameStyle == 1)
    {
        // Inset by one pixel because the 2-pixel outline is centred on this edge and would
        // otherwise be clipped.
        const auto r = juce::Rectangle<float> (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
        if (down)
        {
            g.setColour (juce::Colour (0xff00b0ec));
            g.fillRoundedRectangle (r, 10.0f);
        }
        else
        {
            g.setColour (highlighted ? juce::Colours::white : juce::Colour (0xfff6f6f6));
            g.fillRoundedRectangle (r, 10.0f);
            g.setColour (juce::Colour (highlighted ? 0xff5a5a5a : 0xff787878));
            g.drawRoundedRectangle (r, 10.0f, 2.0f);
        }
    }
    else
    {
        if (down)
        {
            g.setColour (juce::Colour (0xfff6f6f6));
            g.fillRoundedRectangle (bounds, 3.0f);
            g.setColour (juce::Colour (0xff00b0ec));
            g.drawRoundedRectangle (bounds.reduced (1.0f), 3.0f, 2.0f);
        }
        else
        {
            g.setColour (highlighted ? juce::Colours::white : juce::Colour (0xfff6f6f6));
            g.fillRoundedRectangle (bounds, 3.0f);
        }
    }

    const auto label = getButtonText();
    if (label.isEmpty())
        return;

    auto& lf = getLookAndFeel();
    const auto font = lf.getTextButtonFont (*this, h);
    g.setFont (font);
    // Pressed under the white look beats a colour set with setTextColour, which in turn beats the
    // look-and-feel's colour.
    if (whiteLookInForce (*this) && down)
        g.setColour (juce::Colours::white);
    else if (hasTextColour)
        g.setColour (textColour);
    else
        g.setColour (findColour (juce::TextButton::textColourOffId));

    // A label too wide for the button keeps its trailing star: the name is shortened with an
    // ellipsis in what remains and the star gets a strip of its own on the right. With a 6.5-pixel
    // star and a width of 80, the strip is 8 and the name gets 72.
    if (starElision && label.endsWithChar ('*') && font.getStringWidthFloat (label) > (float) w)
    {
        const int s = (int) font.getStringWidthFloat ("*") + 2;
        g.drawText (label.dropLastCharacters (1), 0, 0, w - s, h, juce::Justification::centred, true);
        g.drawText ("*", w - s, 0, s, h, juce::Justification::centred, false);
    }
    else if (getName() == "url")
    {
        g.drawText (label, 6, 0, w, h, juce::Justification::centredLeft, false);
    }
    else
    {
        g.drawText (label, 0, 0, w, h, juce::Justification::centred, false);
    }
}

//==============================================================================
FXStateButton::FXStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                              KQParameterList* list, int index)
    : KQImageControl (imageData, imageSize),
      KQBoundWidget (list, index, dynamic_cast<juce::ChangeListener*> (listener))
{
    if (listener != nullptr)
        addListener (listener);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Silent, so building a page does not look like a press to the listener.
    if (list != nullptr && index >= 0)
        setToggleState (list->getParameterValue (index) > 0.5f, juce::dontSendNotification);
    if (auto* p = getParameter())
        setTooltip (p->displayName);
}

void FXStateButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.setOpacity (isEnabled() ? 1.0f : 0.5f);
    if (image.isValid())
        drawHalf (g, image, getWidth(), getHeight(), getToggleState());
    if (highlighted && isEnabled())
    {
        g.setColour (juce::Colour (kHoverWhite));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
}

void FXStateButton::mouseDown (const juce::MouseEvent& e)
{
    // A press taken as a parameter gesture stops here, otherwise it would also start a toggle.
    if (getParameter() != nullptr && handleAutomationMouseDown (e.mods))
        return;
    juce::ToggleButton::mouseDown (e);
}

void FXStateButton::moveToValue (float value)
{
    // Notifies, unlike parameterChanged, so the listener handles the move like a click; a value on
    // the same side of 0.5 as the current tick sends nothing.
    setToggleState (value > 0.5f, juce::sendNotification);
}

void FXStateButton::parameterChanged()
{
    if (auto* list = getParameterList())
        setToggleState (list->getParameterValue (getParameterIndex()) > 0.5f, juce::dontSendNotification);
    // Sent even if the tick stayed put, as when the value goes from 0.6 to 0.9.
    sendChangeMessage();
}
