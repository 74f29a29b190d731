/*
 * Draws the host's buttons, combo box, table and text editor with pictures and fixed colours on
 * top of the JUCE widgets. The picture buttons share a base whose image holds two frames, one
 * above the other; each paint method picks a frame from the button's state, fades it under the
 * mouse and, where the button shows one, adds the caption. The combo box treats its background the
 * same way before JUCE paints the rest. Mouse events on the transparent component are handed on to
 * its top-level component.
 */
#include "host/HostWidgets.h"

#include "host/HostFonts.h"
#include "host/KQLookAndFeel.h"
#include "ui/kit/KQImageControl.h"

#include <TessaryPictures.h>

namespace tessary
{
namespace
{
// The handler is a template argument, so one function serves press, drag and release. Calling
// through the member pointer is still virtual, so the top component's own override runs.
template <void (juce::Component::*handler) (const juce::MouseEvent&)>
void passToTop (juce::Component& c, const juce::MouseEvent& e)
{
    auto* top = c.getTopLevelComponent();
    // A component that is itself the top must be skipped, or the virtual call would come straight
    // back here and recurse without end. The event is converted to the top's coordinates: a press
    // at (5, 5) in a child placed at (100, 20) in the window arrives as (105, 25).
    if (top != nullptr && top != &c)
        (top->*handler) (e.getEventRelativeTo (top));
}
} // namespace

void MouseTransparentComponent::mouseDown (const juce::MouseEvent& e) { passToTop<&juce::Component::mouseDown> (*this, e); }
void MouseTransparentComponent::mouseDrag (const juce::MouseEvent& e) { passToTop<&juce::Component::mouseDrag> (*this, e); }
void MouseTransparentComponent::mouseUp (const juce::MouseEvent& e) { passToTop<&juce::Component::mouseUp> (*this, e); }

//==============================================================================
KQImageControl::KQImageControl (const void* imageData, int imageSize)
    : image (loadCachedImage (imageData, imageSize)), font (kFontHelveticaRegular12.getFont())
{
}

juce::Rectangle<int> KQImageControl::frameArea (int frame) const noexcept
{
    // Frame 0 is the upper half and any positive frame the lower. A 40 by 60 image gives (0, 0,
    // 40, 30) and (0, 30, 40, 30); with an odd height the last row is left out.
    const int h = image.getHeight() / 2;
    return { 0, frame > 0 ? h : 0, image.getWidth(), h };
}

void KQImageControl::drawFrame (juce::Graphics& g, juce::Rectangle<int> bounds, int frame, float opacity) const
{
    if (! image.isValid() || bounds.isEmpty())
        return;
    const auto source = frameArea (frame);
    // The saved state restores opacity and resampling on return, so a caption drawn afterwards is
    // not faded with the picture.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (opacity);
    g.drawImage (image, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), source.getX(),
                 source.getY(), source.getWidth(), source.getHeight());
}

//==============================================================================
KQClickButton::KQClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                              const juce::String& buttonText)
    : juce::Button ({}), KQImageControl (imageData, imageSize)
{
    if (listener != nullptr)
        addListener (listener);
    setButtonText (buttonText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KQClickButton::setHeldDown (bool held)
{
    // Repainting is requested only on a real change, so repeated calls with the same value cost
    // nothing.
    if (held == heldDown)
        return;
    heldDown = held;
    repaint();
}

void KQClickButton::setTextJustification (juce::Justification j)
{
    textJustification = j;
    repaint();
}

void KQClickButton::paintCaption (juce::Graphics& g, juce::Justification justification) const
{
    const auto caption = getButtonText();
    if (caption.isEmpty())
        return;
    g.setColour (textColour);
    g.setFont (fontForText (font, caption));
    // The offsets move the whole rectangle without shrinking it: on a button 100 wide, a textX of
    // 10 puts centred text around x = 60, not 50.
    g.drawText (caption, textX, textY, getWidth(), getHeight(), justification, false);
}

void KQClickButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Either a real press or the held flag shows the lower frame, so code can keep the button
    // looking pressed without the mouse.
    drawFrame (g, getLocalBounds(), down || heldDown ? 1 : 0, highlighted ? 0.75f : 1.0f);
    paintCaption (g, textJustification);
}

//==============================================================================
KQStateButton::KQStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                              const juce::String& buttonText)
    : KQImageControl (imageData, imageSize)
{
    if (listener != nullptr)
        addListener (listener);
    setButtonText (buttonText);
    setToggleState (false, juce::dontSendNotification);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KQStateButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The frame follows the toggle state alone; a press changes the picture only once it has
    // changed that state.
    drawFrame (g, getLocalBounds(), getToggleState() ? 1 : 0, highlighted ? 0.75f : 1.0f);
    const auto caption = getButtonText();
    if (caption.isNotEmpty())
    {
        g.setColour (textColour);
        g.setFont (fontForText (font, caption));
        g.drawText (caption, textX, textY, getWidth(), getHeight(), juce::Justification::centred, false);
    }
}

//==============================================================================
KQTabButton::KQTabButton (juce::Button::Listener* listener, const juce::String& buttonText)
{
    if (listener != nullptr)
        addListener (listener);
    setButtonText (buttonText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KQTabButton::paintButton (juce::Graphics& g, bool, bool)
{
    // A tab that is not selected paints no background, so whatever lies behind it shows through.
    if (getToggleState())
    {
        g.fillAll (juce::Colour (0xff1e1e1e));
        g.setColour (juce::Colour (0xff4b4b4b));
        g.drawRect (getLocalBounds(), 1);
    }
    g.setColour (juce::Colour (0xffdedede));
    // The font already set in the graphics context is kept, and is swapped at the same height only
    // when the caption holds Chinese.
    g.setFont (fontForText (g.getCurrentFont(), getButtonText()));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
KQKeyboardButton::KQKeyboardButton (const void* imageData, int imageSize, const juce::String& label,
                                    std::function<void (KQKeyboardButton&)> callback)
    : KQClickButton (nullptr, imageData, imageSize, label), onPressOrRelease (std::move (callback))
{
    // The member is tested, not the parameter, which has been moved from by now. Without a
    // callback the key is only a picture, so it keeps the normal cursor.
    if (! onPressOrRelease)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void KQKeyboardButton::mouseDown (const juce::MouseEvent& e)
{
    // The held state is set before the callback runs, and cleared before it in mouseUp. The same
    // callback serves both edges.
    setHeldDown (true);
    juce::Button::mouseDown (e);
    if (onPressOrRelease)
        onPressOrRelease (*this);
}

void KQKeyboardButton::mouseUp (const juce::MouseEvent& e)
{
    setHeldDown (false);
    juce::Button::mouseUp (e);
    // JUCE sends the release to the component that took the press, even when the pointer has left
    // it, so a press is still followed by its release call.
    if (onPressOrRelease)
        onPressOrRelease (*this);
}

void KQKeyboardButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! image.isValid())
        return;
    if (! onPressOrRelease)
    {
        // A key without a callback has a single-frame image, drawn whole; splitting it in halves
        // would show only its upper part. The label is not painted in either case.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, getLocalBounds().toFloat());
        return;
    }
    drawFrame (g, getLocalBounds(), down || heldDown ? 1 : 0, highlighted ? 0.75f : 1.0f);
}

//==============================================================================
KQComboBox::KQComboBox (juce::ComboBox::Listener* listener)
    : juce::ComboBox (juce::String()),
      background (loadCachedImage (TessaryPictures::ComboBox_png, TessaryPictures::ComboBox_pngSize))
{
    if (listener != nullptr)
        addListener (listener);
    setJustificationType (juce::Justification::centred);
    setLookAndFeel (&getHostLookAndFeel());
}

void KQComboBox::paint (juce::Graphics& g)
{
    if (background.isValid())
    {
        const bool open = isPopupActive();
        const int h = background.getHeight() / 2;
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Only a closed box fades under the mouse. Passing true counts child components as well,
        // so the fade stays while the pointer is over the box's text label.
        g.setOpacity (! open && isMouseOver (true) ? 0.7f : 1.0f);
        g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, open ? h : 0, background.getWidth(), h);
    }
    // JUCE paints on top of the background, after the saved state has restored full opacity.
    juce::ComboBox::paint (g);
}

void KQComboBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);
    // The hover fade is worked out in paint, so entering and leaving must each ask for a repaint.
    repaint();
}

void KQComboBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);
    repaint();
}

//==============================================================================
KQTableListBox::KQTableListBox (juce::TableListBoxModel* tableModel, const juce::String& headerName)
    : juce::TableListBox (juce::String(), tableModel)
{
    getHeader().setName (headerName);
    setMultipleSelectionEnabled (false);
    getHeader().setPopupMenuActive (false);
    setOutlineThickness (1);
    setRowHeight (140);
    // The vertical step equals the row height of 140, so one step scrolls by one whole row; the
    // two numbers should change together.
    getViewport()->setSingleStepSizes (20, 140);
    // A height of 0 hides the header, but the header object still holds the table's columns.
    setHeaderHeight (0);
    setColour (juce::ListBox::outlineColourId, juce::Colour (0xff4b4b4b));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff1e1e1e));
    auto& bar = getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff3c3c3c));
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff1e1e1e));
}

//==============================================================================
KQTextEditor::KQTextEditor (const juce::String& name) : juce::TextEditor (name, 0)
{
    // In JUCE the font and text colour apply to text added later, so they are set here while the
    // editor is still empty.
    setFont (getBaseFont (18.0f));
    setJustification (juce::Justification::centredLeft);
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3c3c3c));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xff787878));
    setLookAndFeel (&getHostLookAndFeel());
}
} // namespace tessary
