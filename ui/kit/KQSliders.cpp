/*
 * Implements picture-drawn knobs, faders, flat sliders and tuning pegs, and a bar with several
 * value handles. The single-value controls build on KQSliderAndKnob: a user's move goes through
 * JUCE's slider to the listener, and a changed parameter comes back through parameterChanged,
 * which waits while a drag is running. Both paths end in valueChanged, which updates the value
 * label and, in a knob, moves the linked sliders. KQMultipleSlidersV1 stands apart: it edits the
 * caller's vector in place and reports through onValuesChanged. Knob, fader and handle pictures
 * hold twice the drawn resolution, hence the doubled source coordinates.
 */
#include "ui/kit/KQSliders.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQStateButtons.h"

#include <ZevPictures.h>

#include <cmath>
#include <cstdio>

// Picks the decimals from the step size, so that neighbouring steps read differently: a step of
// 0.005 shows 3 decimals, 0.05 shows 2 and 0.5 shows 1. An interval of 0, which JUCE uses for a
// continuous slider, also gets 3.
juce::String kqFormatSliderValue (double value, double interval)
{
    if (interval < 0.01)
        return juce::String (value, 3);
    if (interval < 0.1)
        return juce::String (value, 2);
    if (interval < 1.0)
        return juce::String (value, 1);
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value); // six significant digits, no point for whole values
    return text;
}

//==============================================================================
KQSliderAndKnob::KQSliderAndKnob (juce::Slider::Listener* listener, double interval, const void* imageData,
                                  int imageSize, KQParameterList* list, int index, const juce::String& title,
                                  const juce::String& text)
    : KQImageControl (imageData, imageSize),
      KQBoundWidget (list, index, dynamic_cast<juce::ChangeListener*> (listener)),
      infoTitle (title),
      infoText (text)
{
    if (listener != nullptr)
        addListener (listener);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // In this rotary style a drag of 100 pixels covers the whole range, whatever the size of the
    // control.
    setMouseDragSensitivity (100);
    if (auto* p = getParameter())
    {
        // The range must be set before the value, because setValue limits the value to the current
        // range. Without a parameter the slider keeps JUCE's default range.
        setRange (p->minimum, p->maximum, interval);
        // Silent, so that building the widget does not write the value back to its parameter.
        setValue (list->getParameterValue (index), juce::dontSendNotification);
        setTooltip (p->displayName);
    }
    setTitle (kqAccessibleTitle (*this, {}, "Knob"));
}

// Handles the modifier clicks, then sends a change message if the control has both an info title
// and an info text. The modifier actions need a parameter; the message does not.
void KQSliderAndKnob::pressSteps (const juce::MouseEvent& e)
{
    if (auto* p = getParameter())
    {
        switch (mouseActionFor (e.mods))
        {
            case MouseAction::openAutomationWindow: showAutomationWindow(); break;
            case MouseAction::resetToDefault: setValue (p->defaultValue, juce::sendNotificationAsync); break;
            case MouseAction::none: break;
        }
    }
    if (infoTitle.isNotEmpty() && infoText.isNotEmpty())
        sendChangeMessage();
}

void KQSliderAndKnob::mouseDown (const juce::MouseEvent& e)
{
    // Runs before JUCE's own handling, so that after a reset the drag starts from the default
    // value and not from the old one.
    pressSteps (e);
    juce::Slider::mouseDown (e);
}

void KQSliderAndKnob::showValueInLabel()
{
    if (valueLabel != nullptr)
        valueLabel->setValueText (kqFormatSliderValue (getValue(), getInterval()), juce::dontSendNotification);
}

void KQSliderAndKnob::valueChanged() { showValueInLabel(); }

juce::String KQSliderAndKnob::getTextFromValue (double v)
{
    return kqFormatSliderValue (v, getInterval()) + getTextValueSuffix();
}

void KQSliderAndKnob::startedDragging() { userDragging = true; }

// Catches up on a refresh held back during the drag. Several held refreshes end in one, which
// reads the parameter's latest value. userDragging has to be cleared first, or parameterChanged
// would only postpone the refresh again.
void KQSliderAndKnob::stoppedDragging()
{
    userDragging = false;
    if (refreshPending)
    {
        refreshPending = false;
        parameterChanged();
    }
}

void KQSliderAndKnob::parameterChanged()
{
    // Setting the value now would pull the control away from the user's mouse, so the refresh is
    // only noted here and done in stoppedDragging.
    if (userDragging)
    {
        refreshPending = true;
        return;
    }
    if (auto* list = getParameterList())
    {
        setValue (list->getParameterValue (getParameterIndex()), juce::dontSendNotification);
        // JUCE does not call valueChanged for a silent setValue, so it is called by hand. In a
        // knob this also updates lastValue and carries the linked sliders along.
        valueChanged();
    }
    sendChangeMessage();
}

//==============================================================================
KQKnob::KQKnob (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
                KQParameterList* list, int index, const juce::String& title, const juce::String& text)
    : KQSliderAndKnob (listener, interval, imageData, imageSize, list, index, title, text)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The group moves by the change from the value shown, so it starts from the value shown.
    lastValue = getValue();
}

void KQKnob::mouseDown (const juce::MouseEvent& e) { KQSliderAndKnob::mouseDown (e); }

// Chooses the picture frame for the current value. Two knobs are recognised by their component
// name and use fixed frames, so renaming them would drop them to the general mapping over the
// whole strip.
int KQKnob::currentFrame() const
{
    const int frames = KQFrames::countFor (image.getHeight(), getHeight());
    const auto name = getName();
    if (name == "SVT4 Freq Select Knob")
    {
        static const int list[] = { 9, 12, 15, 18, 21 };
        // Values 1 to 5 select the entries in order, so 3 gives frame 15. The limit keeps any
        // other value inside the table.
        return list[juce::jlimit (1, 5, (int) getValue()) - 1];
    }
    if (name == "JC120 Chorus Knob")
        return (int) getValue() >= 1 ? 18 : 12;
    return KQFrames::frameForValue (getValue(), getMinimum(), getMaximum(), frames);
}

void KQKnob::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setOpacity (! isEnabled() || isMouseOver() ? 0.75f : 1.0f);
    const int w = getWidth(), h = getHeight();
    // The frames are stacked downwards, each 2 * h high: with a height of 40, frame 3 starts at
    // row 240. The component must therefore be exactly half a frame in size, or the cut would run
    // across two frames.
    g.drawImage (image, 0, 0, w, h, 0, currentFrame() * 2 * h, 2 * w, 2 * h);
}

// Moves the linked sliders by the same amount as this knob, and holds the knob back when one of
// them would leave its range. lastValue is the value up to which the group has already followed.
void KQKnob::valueChanged()
{
    const double delta = getValue() - lastValue;
    if (! clampingGroup)
    {
        for (auto* s : linkedSliders)
        {
            const double moved = s->getValue() + delta;
            const double bound = moved < s->getMinimum() ? s->getMinimum() : moved > s->getMaximum() ? s->getMaximum() : moved;
            if (bound != moved)
            {
                // Move the group only as far as its tightest member allows; the re-entered call applies it.
                const juce::ScopedValueSetter<bool> once (clampingGroup, true);
                // Example: the knob goes from 5 to 9 while a linked slider stands at 8 with a
                // maximum of 10. That slider has room for only 2, so the knob is set to 7. The
                // nested valueChanged skips the check because of clampingGroup and moves the group
                // by 2. A linked slider already at its limit sends the knob back to lastValue.
                setValue (lastValue + (bound - s->getValue()), juce::sendNotificationSync);
                // The nested call has done the work, and delta no longer matches the knob's value.
                return;
            }
        }
    }
    const double applied = getValue() - lastValue;
    lastValue = getValue();
    // Notifies, so that the listeners of the linked sliders hear of the move as well.
    for (auto* s : linkedSliders)
        s->setValue (s->getValue() + applied, juce::sendNotificationAsync);
    showValueInLabel();
}

//==============================================================================
KQSlider::KQSlider (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
                    KQParameterList* list, int index)
    : KQSliderAndKnob (listener, interval, imageData, imageSize, list, index)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTitle (kqAccessibleTitle (*this, {}, "Fader"));
}

// Gives the top-left corner of the thumb. The picture holds two double-size frames, one above the
// other, so the drawn thumb is a quarter of its height and half its width.
juce::Point<int> KQSlider::thumbPosition() const
{
    const double range = getMaximum() - getMinimum();
    // An empty range would divide by zero; the thumb then rests at the minimum end.
    const double p = range > 0.0 ? (getValue() - getMinimum()) / range : 0.0;
    // Inverted because y grows downwards and the maximum belongs at the top. With a picture 160
    // high and a slider 140 high the thumb is 40 high, so the middle value puts it at y = 50.
    if (vertical)
        return { 0, (int) ((getHeight() - image.getHeight() / 4) * (1.0 - p)) };
    return { (int) ((getWidth() - image.getWidth() / 2) * p), 0 };
}

void KQSlider::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setOpacity (isMouseOver() ? 0.75f : 1.0f);
    const int half = image.getHeight() / 2;
    const bool pressed = pressedFrame && isMouseButtonDown();
    const auto at = thumbPosition();
    // The lower half of the picture is the pressed frame, used only when pressedFrame is set.
    g.drawImage (image, at.x, at.y, image.getWidth() / 2, half / 2, 0, pressed ? half : 0, image.getWidth(), half);
}

//==============================================================================
KQSliderH::KQSliderH (juce::Slider::Listener* listener, float interval, KQParameterList* list, int index)
    : KQKnob (listener, interval, nullptr, 0, list, index)
{
    setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    setMouseDragSensitivity (100);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setTitle (kqAccessibleTitle (*this, {}, "Slider"));
}

void KQSliderH::mouseDown (const juce::MouseEvent& e) { KQSliderAndKnob::mouseDown (e); }

void KQSliderH::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void KQSliderH::paint (juce::Graphics& g)
{
    const double range = getMaximum() - getMinimum();
    const double p = range > 0.0 ? (getValue() - getMinimum()) / range : 0.0;
    const int w = getWidth(), h = getHeight();
    // Without a usable strip a plain bar is drawn, filled up to the value: 50 of 200 pixels at a
    // quarter of the range. This branch also keeps a frameCount of 0 away from the division below.
    if (! frameStrip.isValid() || frameCount <= 0)
    {
        const int y = (h - 5) / 2;
        g.setColour (juce::Colour (0xffacacac));
        g.fillRoundedRectangle (0.0f, (float) y, (float) w, 5.0f, 2.0f);
        g.setColour (juce::Colour (0xff00b0ee));
        g.fillRoundedRectangle (0.0f, (float) y, (float) juce::roundToInt (w * p), 5.0f, 2.0f);
        return;
    }
    // Rounds to the nearest frame, so the minimum shows the first and the maximum the last. With
    // 31 frames the middle of the range gives frame 15.
    const int frame = juce::jlimit (0, frameCount - 1, (int) std::round ((frameCount - 1) * p));
    const int fh = frameStrip.getHeight() / frameCount;
    g.setOpacity (isMouseOver() ? 0.75f : 1.0f);
    g.drawImage (frameStrip, 0, 0, w, h, 0, frame * fh, frameStrip.getWidth(), fh);
}

//==============================================================================
KQTuner::KQTuner (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
                  KQParameterList* list, int index)
    : KQKnob (listener, interval, imageData, imageSize, list, index)
{
    // The whole range passes in 20 pixels, five times as fast as the other knobs.
    setMouseDragSensitivity (20);
    setTitle (kqAccessibleTitle (*this, {}, "Tuning peg"));
}

// Limits mouse hits to the visible shape by reading the alpha of the picture at double
// coordinates. The pixel comes from the top of the strip, whatever the value. Without a picture
// nothing can be hit.
bool KQTuner::hitTest (int x, int y)
{
    if (! image.isValid() || x < 0 || y < 0 || 2 * x >= image.getWidth() || 2 * y >= image.getHeight())
        return false;
    return image.getPixelAt (2 * x, 2 * y).getAlpha() != 0;
}

// After the usual knob press, shows the companion components until mouseUp hides them; null
// entries in the list are skipped. The change message goes out here even if the peg has no info
// text.
void KQTuner::mouseDown (const juce::MouseEvent& e)
{
    KQKnob::mouseDown (e);
    for (auto* c : shownWhilePressed)
        if (c != nullptr)
            c->setVisible (true);
    sendChangeMessage();
}

void KQTuner::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    for (auto* c : shownWhilePressed)
        if (c != nullptr)
            c->setVisible (false);
}

//==============================================================================
KQMultipleSlidersV1::KQMultipleSlidersV1 (std::vector<int>* values) : handleValues (values)
{
    handleImages[0] = loadCachedImage (ZevPictures::WhitePoint01_png, ZevPictures::WhitePoint01_pngSize);
    handleImages[1] = loadCachedImage (ZevPictures::WhitePoint02_png, ZevPictures::WhitePoint02_pngSize);
    handleImages[2] = loadCachedImage (ZevPictures::WhitePoint03_png, ZevPictures::WhitePoint03_pngSize);
    handleImages[3] = loadCachedImage (ZevPictures::WhitePoint04_png, ZevPictures::WhitePoint04_pngSize);
    setTitle ("Velocity layer borders");
}

// Places 127 at the left edge and 0 at the right, so descending values run from left to right. If
// the width less handleWidth is 254, value 95 lies at x = 64. The caller must have checked that
// handleValues is not null and i is in range.
int KQMultipleSlidersV1::handleX (int i) const
{
    const double d = getWidth() - handleWidth;
    return (int) (d - (*handleValues)[(size_t) i] / 127.0 * d);
}

// Gives n descending values spread over the range: for 3 the step is 128 / 4 = 32, which yields
// 95, 63 and 31. Four handles have their own uneven set, and n of 0 or less gives an empty list.
std::vector<int> KQMultipleSlidersV1::defaultValues (int n)
{
    if (n == 4)
        return { 95, 63, 47, 31 };
    std::vector<int> v ((size_t) juce::jmax (0, n));
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = 127 - (i + 1) * (128 / (n + 1));
    return v;
}

void KQMultipleSlidersV1::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 191));
    g.drawRect (0, 7, W - 3, 1, 1);
    g.setOpacity (1.0f);
    if (handleValues == nullptr)
        return;
    const auto font = getFont (kFontDinRegular16);
    for (int i = 0; i < (int) handleValues->size(); ++i)
    {
        const int x = handleX (i);
        // Handles beyond the four pictures show only their number.
        if (i < (int) handleImages.size() && handleImages[(size_t) i].isValid())
        {
            g.setOpacity (1.0f);
            // The selected handle uses the right-hand frame, which starts at column 30.
            g.drawImage (handleImages[(size_t) i], x, 0, 15, 15, 0, i == selectedIndex ? 30 : 0, 30, 30);
        }
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawText (juce::String ((*handleValues)[(size_t) i]), x - 2, 15, 19, 9, juce::Justification::centred, false);
    }
}

// Selects the handle under the mouse, and mouseDrag relies on this choice because it picks none
// itself. Where handles overlap, the lowest index wins. grabOffset remembers where inside the
// handle the mouse is, so that a drag does not make it jump.
void KQMultipleSlidersV1::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    const int mx = e.x;
    if (handleValues != nullptr)
    {
        for (int i = 0; i < (int) handleValues->size(); ++i)
        {
            const int x = handleX (i);
            if (mx >= x && mx <= x + handleWidth)
            {
                setMouseCursor (juce::MouseCursor::PointingHandCursor);
                selectedIndex = i;
                lastMoveX = mx;
                grabOffset = mx - x;
                repaint();
                return;
            }
        }
    }
    // Repaints only if a handle was highlighted. The painting itself happens later, when
    // selectedIndex is already -1.
    if (selectedIndex != -1)
        repaint();
    selectedIndex = -1;
}

// A click with Ctrl puts all handles back to their defaults and keeps their number.
void KQMultipleSlidersV1::mouseDown (const juce::MouseEvent& e)
{
    if (handleValues == nullptr || ! e.mods.isCtrlDown())
        return;
    *handleValues = defaultValues ((int) handleValues->size());
    repaint();
    if (onValuesChanged)
        onValuesChanged();
}

void KQMultipleSlidersV1::mouseDrag (const juce::MouseEvent& e)
{
    const int W = getWidth(), D = W - handleWidth;
    const int mx = e.x;
    // Positions outside the component are ignored, not limited to its edge. D must be positive
    // because it divides below.
    if (handleValues == nullptr || selectedIndex < 0 || selectedIndex >= (int) handleValues->size() || mx < 0
        || mx > W || mx == lastMoveX || D <= 0)
        return;
    auto& v = *handleValues;
    const int n = (int) v.size(), i = selectedIndex;
    // Turns the handle's new left edge into a value, multiplying before the integer division to
    // keep precision. With D = 254 and the edge at 127 the result is 127 - 63 = 64; at the far
    // right it is 1.
    const int candidate = 127 + ((grabOffset - mx) * 126) / D;
    bool accepted;
    // The values must stay strictly descending, so a handle can neither pass nor equal its
    // neighbour: in 95, 63, 47, 31 the second may take 48 to 94. Index 0 is tested first because a
    // single handle is also the last one and has no neighbour to read.
    if (i == 0)
        accepted = (n < 2 || candidate > v[1]) && candidate >= 1 && candidate <= 125;
    else if (i == n - 1)
        accepted = candidate >= 1 && candidate < v[(size_t) i - 1];
    else
        accepted = candidate > v[(size_t) i + 1] && candidate < v[(size_t) i - 1];
    // A refused position leaves the handle at its last accepted value.
    if (! accepted)
        return;
    v[(size_t) i] = candidate;
    repaint();
    if (onValuesChanged)
        onValuesChanged();
}
