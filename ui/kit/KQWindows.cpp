/*
 * Draws the dialog frames and handles their dragging, hiding and resizing. A press is recorded in
 * the drag target's coordinates and later drags move that target, so a panel can carry the whole
 * window it sits in. The white panel builds its band outlines when it is resized and only fills
 * them when it paints. The floating window is hidden instead of destroyed, which leaves its
 * lifetime to its owner.
 */
#include "ui/kit/KQWindows.h"

#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

DraggableComponent::DraggableComponent (juce::Component* target) : dragTarget (target != nullptr ? target : this) {}

void DraggableComponent::mouseDown (const juce::MouseEvent& e)
{
    // The press must be recorded before the first drag, as dragComponent works from this point.
    // Both events are converted to the target's coordinates, because the target may be another
    // component than the one pressed.
    dragger.startDraggingComponent (dragTarget, e.getEventRelativeTo (dragTarget));
}

void DraggableComponent::mouseDrag (const juce::MouseEvent& e)
{
    // No constrainer is given, so nothing here keeps the target within the screen.
    dragger.dragComponent (dragTarget, e.getEventRelativeTo (dragTarget), nullptr);
}

//==============================================================================
WhiteComponent::WhiteComponent (juce::Component* target, bool footer) : DraggableComponent (target), showFooter (footer)
{
    headerPath.setUsingNonZeroWinding (true);
    footerPath.setUsingNonZeroWinding (true);
}

void WhiteComponent::resized()
{
    // Both bands lie one pixel inside the body, which starts at 10: they span 11 to W - 11. The
    // header covers y from 11 to 59, the footer H - 60 to H - 11. The curves soften the outer
    // corners only; the edge facing the middle stays straight.
    const float W = (float) getWidth(), H = (float) getHeight();
    // Without clearing, each resize would add another outline to the old ones.
    headerPath.clear();
    headerPath.startNewSubPath (11, 59);
    headerPath.lineTo (11, 14);
    headerPath.quadraticTo (13, 13, 14, 11);
    headerPath.lineTo (W - 14, 11);
    headerPath.quadraticTo (W - 13, 13, W - 11, 14);
    headerPath.lineTo (W - 11, 59);
    headerPath.closeSubPath();

    footerPath.clear();
    if (showFooter)
    {
        footerPath.startNewSubPath (11, H - 60);
        footerPath.lineTo (11, H - 14);
        footerPath.quadraticTo (14, H - 13, 14, H - 11);
        footerPath.lineTo (W - 14, H - 11);
        footerPath.quadraticTo (W - 13, H - 13, W - 11, H - 14);
        footerPath.lineTo (W - 11, H - 60);
        footerPath.closeSubPath();
    }
}

void WhiteComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // A panel narrower or lower than 20 pixels gets an empty body instead of a negative size.
    const juce::Rectangle<int> body (10, 10, juce::jmax (0, W - 20), juce::jmax (0, H - 20));
    dropShadow.drawForRectangle (g, body);
    g.setColour (bodyColour);
    g.fillRoundedRectangle (body.toFloat(), 8.0f);
    // The component's name selects this look, in any letter case. The inner panel lies 4 pixels
    // inside the body on each side.
    if (getName().equalsIgnoreCase ("settings"))
    {
        g.setColour (juce::Colour (0xfff6f4f0));
        g.fillRoundedRectangle (14.0f, 14.0f, (float) juce::jmax (0, W - 28), (float) juce::jmax (0, H - 28), 4.0f);
    }
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffe8e8e8), 1.0f, juce::Colour (0xffd0d0d0), 49.0f));
    g.fillPath (headerPath);
    if (showFooter)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffe8e8e8), (float) (H - 50),
                                                           juce::Colour (0xffd0d0d0), (float) (H - 1)));
        g.fillPath (footerPath);
    }
}

//==============================================================================
KQWindowWhite::KQWindowWhite (const juce::String& title, bool onDesktop)
    : juce::DocumentWindow (title, juce::Colour (0x00ffffff),
                            juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton, onDesktop)
{
    setLookAndFeel (getLookAndFeelWhite());
    setResizable (true, false);
    // setResizable has just made the border; kept on top, it is not covered by content added later
    // and still gets the mouse at the edges.
    if (resizableBorder != nullptr)
        resizableBorder->setAlwaysOnTop (true);
    // Must come before the window is put on the desktop again below, since the native window takes
    // its transparency when it is created.
    setOpaque (false);
    setDropShadowEnabled (false);
    // The window went to the desktop opaque when it was built; its native window must be made again to show
    // the panel's shadow margin as transparent.
    if (isOnDesktop())
    {
        removeFromDesktop();
        addToDesktop();
    }
}

KQWindowWhite::~KQWindowWhite() { setLookAndFeel (nullptr); }

bool KQWindowWhite::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        closeButtonPressed();
        return true;
    }
    // Other keys are left unconsumed, so they can travel on to other handlers.
    return false;
}

// The order is top, left, bottom, right, so only the bottom and right edges can be gripped for
// resizing, in a strip of 11 pixels.
juce::BorderSize<int> KQWindowWhite::getBorderThickness() { return { 0, 0, 11, 11 }; }

// Without a border the content fills the whole window, and the panel draws its own margin and
// header.
juce::BorderSize<int> KQWindowWhite::getContentComponentBorder() { return {}; }

void KQWindowWhite::closeButtonPressed()
{
    // The modal state is ended only when this window is the frontmost modal one; otherwise it is
    // just hidden.
    if (juce::Component::getCurrentlyModalComponent() == this)
        exitModalState (0);
    setVisible (false);
}

//==============================================================================
CornerResizer::CornerResizer (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* boundsConstrainer)
    : juce::ResizableCornerComponent (componentToResize, boundsConstrainer),
      image (loadCachedImage (ZevPictures::RiffButtonResize_png, ZevPictures::RiffButtonResize_pngSize))
{
}

void CornerResizer::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    // The picture holds two states one above the other: in an image 40 high, rows 0 to 19 are the
    // normal state and 20 to 39 the hover state. The mouse position is asked for at each paint.
    const bool over = getLocalBounds().contains (getMouseXYRelative());
    const int half = image.getHeight() / 2;
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, over ? half : 0, image.getWidth(), half);
}

//==============================================================================
KQSimpleImageComponent::KQSimpleImageComponent (const juce::Image& picture) : image (picture)
{
    // The component takes its size from the picture: 200 by 60 gives 100 by 30, and an odd pixel
    // is dropped.
    setSize (image.getWidth() / 2, image.getHeight() / 2);
    setInterceptsMouseClicks (false, false);
}

void KQSimpleImageComponent::paint (juce::Graphics& g) { drawImageHalfSize (g, 0, 0, image); }
