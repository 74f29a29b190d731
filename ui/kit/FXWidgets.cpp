/*
 * Draws and handles the small controls of the effect pages: radio buttons, labels, level meters,
 * vertical sliders and draggable points. Pictures are mostly stored at twice their screen size,
 * which is why halved sizes recur, and state is turned into a frame or a pixel offset at paint
 * time. The slider does its own mouse handling and calls its listener directly through start,
 * change and end of a drag. The points handle no mouse events themselves but hand them to their
 * parent, which therefore controls the dragging.
 */
#include "ui/kit/FXWidgets.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "core/base/Language.h"
#include "tables/FontTables.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <cmath>

namespace
{
constexpr juce::uint32 kHoverWhite = 0x1affffff;

// Decided at paint time from the look-and-feel the component inherits or was given, so labels of
// one class can be drawn in two styles.
bool whiteLookInForce (const juce::Component& c)
{
    return dynamic_cast<const KQLookAndFeelWhite*> (&c.getLookAndFeel()) != nullptr;
}
} // namespace

//==============================================================================
FXRadioButton::FXRadioButton (juce::Button::Listener* listener, const void* imageData, int imageSize)
    : image (loadCachedImage (imageData, imageSize))
{
    if (listener != nullptr)
        addListener (listener);
    // A click is reported to the listener but does not move the mark; code outside has to set the
    // toggle state, so the mark can follow the actual choice.
    setClickingTogglesState (false);
    setToggleState (false, juce::dontSendNotification);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Replaces the button's whole paint, so hovering and pressing leave no trace; the toggle state
// alone picks the upper or lower half.
void FXRadioButton::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    const int half = image.getHeight() / 2;
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, getToggleState() ? half : 0, image.getWidth(), half);
}

//==============================================================================
FXLabel::FXLabel (const void* imageData, int imageSize, const juce::String& name, bool isFramed)
    : juce::Label (name), KQImageControl (imageData, imageSize), framed (isFramed)
{
    setLookAndFeel (getLookAndFeelV1());
    // Asks for text at full width: a long text is cut rather than squeezed.
    setMinimumHorizontalScale (1.0f);
}

// Frame of a three-frame picture: 0 normal, 1 hovered, 2 being edited, or -1 if the picture does
// not hold three frames at this height. A picture 156 high on a label 26 high gives 78 / 26 = 3.
// Editing is tested first because the mouse is often over the label then too.
int FXLabel::backgroundFrame() const
{
    if (! image.isValid() || getHeight() <= 0)
        return -1;
    if ((image.getHeight() / 2) / getHeight() != 3)
        return -1;
    if (isBeingEdited())
        return 2;
    // Passing true counts child components, so the label stays hovered while the mouse is over a
    // child.
    return isMouseOver (true) ? 1 : 0;
}

void FXLabel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto bounds = getLocalBounds().toFloat();
    if (image.isValid() && h > 0)
    {
        // The same quotient as in backgroundFrame, so in the k == 3 branch that method cannot
        // return -1 and the source row stays inside the picture. For a quotient other than 1 or 3
        // no background is drawn.
        const int k = (image.getHeight() / 2) / h;
        if (k == 1)
        {
            g.drawImage (image, bounds);
        }
        else if (k == 3)
        {
            const int third = image.getHeight() / 3;
            g.drawImage (image, 0, 0, w, h, 0, third * backgroundFrame(), image.getWidth(), third);
        }
    }
    else if (! image.isValid() && whiteLookInForce (*this))
    {
        const bool over = isMouseOver (true);
        // A framed label has a filled plate at rest and an outline while edited; an unframed one
        // is an outline in each state, filled just while hovered.
        if (framed)
        {
            if (isBeingEdited())
            {
                g.setColour (juce::Colour (0xfff6f6f6));
                g.fillRoundedRectangle (bounds, 3.0f);
                g.setColour (juce::Colour (0xff00b0ec));
                g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 3.0f, 2.0f);
            }
            else
            {
                g.setColour (over ? juce::Colours::white : juce::Colour (0xfff6f6f6));
                g.fillRoundedRectangle (bounds, 3.0f);
            }
        }
        else if (isBeingEdited())
        {
            g.setColour (juce::Colour (0xff00b0ec));
            g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 3.0f, 2.0f);
        }
        else if (over)
        {
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colour (0xff787878));
            g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
        }
        else
        {
            g.setColour (juce::Colour (0xffacacac));
            g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
        }
    }
    else if (! image.isValid() && (isEditableOnSingleClick() || isEditableOnDoubleClick()) && isMouseOver (true))
    {
        g.setColour (juce::Colour (kHoverWhite));
        g.fillRoundedRectangle (bounds, 3.0f);
    }
    // Comes last so that the text lies on top of whichever background was drawn.
    getLookAndFeel().drawLabel (g, *this);
}

void FXLabel::editorShown (juce::TextEditor* ed)
{
    if (ed == nullptr)
        return;
    ed->setJustification (juce::Justification::centred);
    // The colour id covers text added later; text already in the editor keeps its old colour until
    // it is recoloured explicitly.
    ed->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    ed->applyColourToAllText (juce::Colours::black);
    const int language = getLanguageIndex();
    // Other language indexes keep the font the editor came with.
    if (language == 0)
        ed->applyFontToAllText (::getFont (kFontDinRegular16));
    else if (language == 1)
        ed->applyFontToAllText (::getFont (kFontFzHeiRegular14).withHeight (16.0f));
    ed->setIndents (0, 4);
}

void FXLabel::mouseEnter (const juce::MouseEvent& e)
{
    juce::Label::mouseEnter (e);
    // The background depends on the mouse position, so crossing the edge has to trigger a repaint.
    repaint();
}

void FXLabel::mouseExit (const juce::MouseEvent& e)
{
    juce::Label::mouseExit (e);
    repaint();
}

//==============================================================================
FXLabelWhite::FXLabelWhite (juce::Label::Listener* listener, const void* imageData, int imageSize, bool isFramed)
    : FXLabel (imageData, imageSize, {}, isFramed)
{
    if (listener != nullptr)
        addListener (listener);
    setColour (juce::Label::textColourId, juce::Colours::black);
    setFont (getLanguageIndex() == 1 ? ::getFont (kFontFzHeiRegular14) : ::getFont (kFontHelveticaRegular14));
    // Replaces the look-and-feel that the base constructor has just set, which is what makes the
    // white branch of paint apply.
    setLookAndFeel (getLookAndFeelWhite());
}

// Does not call the base version: the text is left-aligned and takes the label's own font instead
// of one chosen by language.
void FXLabelWhite::editorShown (juce::TextEditor* ed)
{
    if (ed == nullptr)
        return;
    const auto labelFont = getLookAndFeel().getLabelFont (*this);
    ed->setJustification (juce::Justification::centredLeft);
    ed->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    ed->applyColourToAllText (juce::Colours::black);
    ed->applyFontToAllText (labelFont);
    // Left indent of half a font height, and a top indent that centres one line: a 14-pixel font
    // in a label 24 high gives 7 and 5.
    ed->setIndents ((int) (labelFont.getHeight() / 2.0f), (int) (((float) getHeight() - labelFont.getHeight()) / 2.0f));
}

//==============================================================================
FXMeter::FXMeter (const juce::Image& meterImage, float initialLevel, float minimum, float maximum)
    : image (meterImage), levelLeft (initialLevel), levelRight (initialLevel), minLevel (minimum), maxLevel (maximum)
{
    // Clicks pass through to whatever lies behind the meter.
    setInterceptsMouseClicks (false, false);
}

// Distance in pixels from the top of the meter to the level, cut to whole pixels. With a range of
// -60 to 0 and a height of 100, a level of -15 gives 25. Levels above the maximum give 0. maxLevel
// must be greater than minLevel, as their difference is the divisor.
int FXMeter::unlitPixels (float level) const noexcept
{
    const int h = getHeight();
    int d;
    // Written as a negated comparison so that NaN also lands here and shows an unlit meter.
    if (! (level > minLevel))
        d = -h;
    else
        d = (int) ((level - maxLevel) * (float) h / (maxLevel - minLevel));
    return -std::min (d, 0);
}

// Compares pixels, not levels, to spare repaints: in a 100-pixel meter from -60 to 0, going from
// -15 to -15.3 stays at 25 pixels. The levels are stored either way, so a later repaint uses the
// newest ones.
bool FXMeter::setLevels (float left, float right)
{
    const bool changed = unlitPixels (left) != unlitPixels (levelLeft) || unlitPixels (right) != unlitPixels (levelRight);
    levelLeft = left;
    levelRight = right;
    if (changed)
        repaint();
    return changed;
}

void FXMeter::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    const int h = getHeight(), W = image.getWidth();
    const int xs[2] = { 0, getWidth() - W / 2 };
    const float levels[2] = { levelLeft, levelRight };
    // At 100 % the bars are cut from a copy at screen size: no resampling at each update.
    const bool screenSize = g.getInternalContext().getPhysicalPixelScaleFactor() < 1.01f && h > 0;
    // The copy is remade when the meter gets another picture or height; comparing images checks
    // whether they share pixel data, not the pixels themselves.
    if (screenSize && (halfSource != image || half.getHeight() != h))
    {
        halfSource = image;
        half = image.rescaled (W / 2, h, juce::Graphics::highResamplingQuality);
    }
    for (int c = 0; c < 2; ++c)
    {
        const int unlit = std::min (unlitPixels (levels[c]), h);
        // Growing up, the lit part runs from the level to the bottom. Otherwise the bar hangs from
        // the top and is as long as the distance to the maximum: 25 pixels in the -15 example,
        // nothing at full level.
        const int top = growsUp ? unlit : 0;
        const int lit = growsUp ? h - unlit : unlit;
        if (lit < 1)
            continue;
        // The copy has the meter's height, so source and target rows agree. The original is read
        // at doubled coordinates, which requires a picture twice as high as the meter.
        if (screenSize)
            g.drawImage (half, xs[c], top, W / 2, lit, 0, top, W / 2, lit);
        else
            g.drawImage (image, xs[c], top, W / 2, lit, 0, 2 * top, W, 2 * lit);
    }
}

//==============================================================================
FXSlider::FXSlider (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
                    KQParameterList* list, int index)
    : KQSlider (listener, interval, imageData, imageSize, list, index), sliderListener (listener)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    dimOnHover = true;
}

void FXSlider::resized()
{
    KQSlider::resized();
    // Travel of the thumb's top edge. The thumb is drawn at half the picture's size, so a slider
    // 120 high with a picture 40 high has 100 pixels of travel.
    trackLength = getHeight() - image.getHeight() / 2;
}

// Top edge of the thumb: the minimum sits at trackLength, the maximum at 0. With 100 pixels of
// travel and a range of 0 to 1, a value of 0.25 gives 75. An empty range puts the thumb at the
// bottom and avoids a division by zero.
int FXSlider::thumbY() const
{
    const double lo = getMinimum(), hi = getMaximum();
    const double span = std::max (hi, lo) - lo;
    if (span <= 0.0)
        return trackLength;
    const float y = (float) trackLength - (float) ((std::max (getValue(), lo) - lo) / span) * (float) trackLength;
    return (int) std::max (y, 0.0f);
}

void FXSlider::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setOpacity (dimOnHover && isMouseOver (true) ? 0.75f : 1.0f);
    g.drawImage (image, 0, thumbY(), image.getWidth() / 2, image.getHeight() / 2, 0, 0, image.getWidth(), image.getHeight());
}

void FXSlider::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first so that the early returns below leave no drag active; mouseDrag and mouseUp
    // then ignore the rest of the gesture.
    dragging = false;
    if (auto* p = getParameter())
    {
        switch (mouseActionFor (e.mods))
        {
            case MouseAction::openAutomationWindow:
                showAutomationWindow();
                return;
            case MouseAction::resetToDefault:
                // With notification: the listener writes the reset as any other change.
                setValue (p->defaultValue, juce::sendNotificationSync);
                return;
            case MouseAction::none:
                break;
        }
    }
    const int y = thumbY(), p = juce::roundToInt (e.position.y);
    // Just the vertical position is tested. A press outside this span does not make the thumb
    // jump.
    dragging = p >= y && p < y + image.getHeight();
    if (dragging)
    {
        dragStartValue = getValue();
        if (sliderListener != nullptr)
            sliderListener->sliderDragStarted (this);
    }
}

// Computes from the value at the press and the total movement, so rounding does not add up between
// events. With 100 pixels of travel and a range of 0 to 1, 20 pixels up from 0.5 gives 0.7. The
// first test also keeps a slider without travel from dividing by zero.
void FXSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || trackLength <= 0)
        return;
    const double lo = getMinimum(), hi = getMaximum();
    const double dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const double v = juce::jlimit (lo, hi, dragStartValue - dy / trackLength * (std::max (hi, lo) - lo));
    // Set silently, then reported by one direct call, so the listener hears of the drag event
    // before this method returns, even when the value stayed at a limit.
    setValue (v, juce::dontSendNotification);
    if (sliderListener != nullptr)
        sliderListener->sliderValueChanged (this);
    repaint();
}

void FXSlider::mouseUp (const juce::MouseEvent&)
{
    // Without this test a click beside the thumb would report the end of a drag that had no start.
    if (! dragging)
        return;
    dragging = false;
    if (sliderListener != nullptr)
        sliderListener->sliderDragEnded (this);
}

void FXSlider::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Paint dims the thumb under the mouse, hence the repaint on entering and leaving.
    repaint();
}

void FXSlider::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

//==============================================================================
KQTransparentComponent::KQTransparentComponent (int width, int height)
{
    setSize (width, height);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ({});
}

// This and the handlers below convert the event to the parent's coordinates before passing it on,
// so the parent can treat it as its own. Without a parent the event is dropped.
void KQTransparentComponent::mouseMove (const juce::MouseEvent& e)
{
    if (auto* p = getParentComponent())
        p->mouseMove (e.getEventRelativeTo (p));
}

void KQTransparentComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* p = getParentComponent())
        p->mouseDown (e.getEventRelativeTo (p));
}

void KQTransparentComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* p = getParentComponent())
        p->mouseDrag (e.getEventRelativeTo (p));
}

void KQTransparentComponent::mouseUp (const juce::MouseEvent& e)
{
    if (auto* p = getParentComponent())
        p->mouseUp (e.getEventRelativeTo (p));
}

void KQTransparentComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* p = getParentComponent())
        p->mouseDoubleClick (e.getEventRelativeTo (p));
}

//==============================================================================
FXRoundPoint::FXRoundPoint (const juce::Image& twoFrames)
    : KQTransparentComponent (twoFrames.getWidth() / 2, twoFrames.getWidth() / 2),
      image (twoFrames),
      diameter (twoFrames.getWidth() / 2),
      radius (twoFrames.getWidth() / 4)
{
}

void FXRoundPoint::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setOpacity (1.0f);
    const int half = image.getHeight() / 2;
    g.drawImage (image, 0, 0, diameter, diameter, 0, selected ? half : 0, image.getWidth(), half);
}

void FXRoundPoint::setSelected (bool shouldBeSelected)
{
    // Repeated calls with the same state cost no repaint.
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

//==============================================================================
const std::vector<juce::Image>& getFXPointImages()
{
    namespace P = ZevPictures;
    // Loaded on the first call and shared by later ones, so callers may keep the reference. Order
    // matters: index 0 holds picture 01 and index 8 picture 09.
    static const std::vector<juce::Image> images {
        loadCachedImage (P::FXPoint01_png, P::FXPoint01_pngSize), loadCachedImage (P::FXPoint02_png, P::FXPoint02_pngSize),
        loadCachedImage (P::FXPoint03_png, P::FXPoint03_pngSize), loadCachedImage (P::FXPoint04_png, P::FXPoint04_pngSize),
        loadCachedImage (P::FXPoint05_png, P::FXPoint05_pngSize), loadCachedImage (P::FXPoint06_png, P::FXPoint06_pngSize),
        loadCachedImage (P::FXPoint07_png, P::FXPoint07_pngSize), loadCachedImage (P::FXPoint08_png, P::FXPoint08_pngSize),
        loadCachedImage (P::FXPoint09_png, P::FXPoint09_pngSize)
    };
    return images;
}
