/*
 * Shows the rating as one of six frames of a picture strip and changes it by mouse. A press
 * remembers the rating it started from, a drag counts whole stars from there, and a modified press
 * clears it. Mouse changes are announced by an asynchronous change message, so a listener reads
 * the rating when the message arrives. setRating only redraws, which lets an owner show a stored
 * value without hearing it back.
 */
#include "ui/kit/KQStars.h"

#include "ui/kit/KQImageControl.h"

#include <ZevPictures.h>

#include <cmath>

KQStarsV4::KQStarsV4 (juce::ChangeListener* listener)
    : image (loadCachedImage (ZevPictures::WhiteIconSStar2_png, ZevPictures::WhiteIconSStar2_pngSize))
{
    if (listener != nullptr)
        addChangeListener (listener);
    // The strip holds six double-size frames, ratings 0 to 5 from the top, hence half the width
    // and a twelfth of the height.
    setSize (image.getWidth() / 2, image.getHeight() / 12);
    setAccessible (true);
    setWantsKeyboardFocus (true);
    setTitle ("Rating");
}

void KQStarsV4::setRating (int newRating)
{
    newRating = juce::jlimit (0, 5, newRating);
    if (newRating != rating)
    {
        rating = newRating;
        repaint();
    }
}

void KQStarsV4::mouseDown (const juce::MouseEvent& e)
{
    dragStartRating = rating;
    if ((e.mods.isRightButtonDown() || e.mods.isAltDown()) && rating != 0)
    {
        rating = 0;
        sendChangeMessage();
        repaint();
    }
}

void KQStarsV4::mouseDrag (const juce::MouseEvent& e)
{
    dragging = true;
    const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const int starWidth = image.getWidth() / 2;
    if (dx == 0 || starWidth <= 0)
        return;
    // Counted from the press, not from the last event, so dragging back undoes the steps. On a row
    // 75 pixels wide, dx 7 gives round (0.47) = 0 and dx 8 gives round (0.53) = 1.
    const int steps = (int) std::round ((double) dx * 5.0 / starWidth);
    const int newRating = juce::jlimit (0, 5, dragStartRating + steps);
    if (newRating != rating)
    {
        rating = newRating;
        sendChangeMessage();
        repaint();
    }
}

void KQStarsV4::mouseUp (const juce::MouseEvent&) { dragging = false; }

void KQStarsV4::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    const int frame = image.getHeight() / 6;
    const int x = juce::jmax (0, (getWidth() - image.getWidth() / 2) / 2);
    const int y = juce::jmax (0, (getHeight() - frame / 2) / 2);
    g.drawImage (image, x, y, image.getWidth() / 2, frame / 2, 0, frame * rating, image.getWidth(), frame);
}

namespace
{
class RatingText : public juce::AccessibilityTextValueInterface
{
public:
    explicit RatingText (KQStarsV4& s) : stars (s) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return stars.getRatingText(); }
    void setValueAsString (const juce::String&) override {}

private:
    // A plain reference is enough: the component owns the accessibility handler that holds this
    // object.
    KQStarsV4& stars;
};

class StarsAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit StarsAccessibilityHandler (KQStarsV4& s)
        : juce::AccessibilityHandler (s, juce::AccessibilityRole::label, {}, { std::make_unique<RatingText> (s) })
    {
    }
    juce::String getTitle() const override { return "Rating"; }
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> KQStarsV4::createAccessibilityHandler()
{
    return std::make_unique<StarsAccessibilityHandler> (*this);
}
