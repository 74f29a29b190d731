/*
 * Shows a set of on/off flags as lit segments of a circle and lets the mouse or keyboard switch
 * them. The flags belong to the caller and are read and written in place. A click is turned into a
 * segment by its angle, while the keys move a separate focus segment; both then go through the
 * same toggle, which keeps the root lit and sends the change message.
 */
#include "ui/riffer/KQCircleV4.h"

#include "tables/SharedVocabulary.h"
#include "ui/kit/KQImageControl.h"

#include <cmath>

// The count is raised to at least 1 so the divisions are defined. With 12 segments `step` is 30
// degrees and `half` is 15, both held in radians.
KQCircleV4::KQCircleV4 (const juce::Image& bg, const juce::Image& strip, int n, std::uint8_t* f, int r)
    : background (bg), noteStrip (strip), segments (juce::jmax (1, n)), flags (f), root (r),
      step (juce::MathConstants<double>::twoPi / (double) juce::jmax (1, n)), half (step / 2.0)
{
    setSize (background.getWidth() / 2, background.getHeight() / 2);
    setTitle (juce::translate ("__RiffScale"));
    setWantsKeyboardFocus (true);
}

void KQCircleV4::setRoot (int segment)
{
    // The previous root keeps its flag and merely becomes switchable. Lighting the new root sends
    // no change message.
    root = segment;
    if (flags != nullptr && segment >= 0 && segment < segments && flags[segment] == 0)
    {
        flags[segment] = 1;
        repaint();
    }
}

int KQCircleV4::segmentAt (juce::Point<float> p) const noexcept
{
    const double w = getWidth(), h = getHeight();
    // Turns the counter-clockwise angle from three o'clock into a clockwise one from twelve; y is
    // flipped because it grows downwards. The distance from the centre plays no part.
    double theta = juce::MathConstants<double>::halfPi - std::atan2 (h / 2.0 - p.y, p.x - w / 2.0);
    if (theta < 0.0)
        theta += juce::MathConstants<double>::twoPi;
    if (theta <= half || theta > juce::MathConstants<double>::twoPi - half)
        return 0;
    // Segment 0 lies on both sides of zero and is handled above. At 50 degrees with 12 segments,
    // (50 - 15) / 30 cuts to 1, plus 1 gives segment 2, which spans 45 to 75.
    return juce::jmin (segments - 1, (int) ((theta - half) / step) + 1);
}

void KQCircleV4::paint (juce::Graphics& g)
{
    drawImageHalfSize (g, 0, 0, background);
    if (flags == nullptr || ! noteStrip.isValid())
        return;
    const int h = getHeight();
    // A frame covers the whole circle, so all are drawn at the same place and only the source row
    // changes.
    for (int i = 0; i < segments; ++i)
        if (flags[i] != 0)
            g.drawImage (noteStrip, 0, 0, noteStrip.getWidth() / 2, h, 0, 2 * h * i, noteStrip.getWidth(), 2 * h);

    if (hasKeyboardFocus (false))
    {
        // A dot on the rim of the segment in focus.
        const double angle = step * focusSegment;
        const float r = (float) getWidth() * 0.47f;
        const float x = (float) getWidth() / 2.0f + r * (float) std::sin (angle);
        const float y = (float) h / 2.0f - r * (float) std::cos (angle);
        g.setColour (juce::Colours::white);
        g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
    }
}

void KQCircleV4::toggle (int segment)
{
    if (flags == nullptr || segment < 0 || segment >= segments)
        return;
    flags[segment] = flags[segment] != 0 ? 0 : 1;
    // The root goes straight back on, though the message below is still sent.
    if (segment == root && flags[segment] == 0)
        flags[segment] = 1;
    sendChangeMessage();
    repaint();
}

void KQCircleV4::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    toggle (segmentAt (e.position));
}

bool KQCircleV4::keyPressed (const juce::KeyPress& key)
{
    // Adding `segments - 1` steps back without a negative remainder: from 0 of 12 it gives 11.
    if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
        focusSegment = (focusSegment + 1) % segments;
    else if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
        focusSegment = (focusSegment + segments - 1) % segments;
    else if (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey))
    {
        if (isEnabled())
            toggle (focusSegment);
        // A disabled circle still consumes the key but leaves the flags alone.
        return true;
    }
    else
        return false;
    repaint();
    return true;
}

namespace
{
/** The circle reads out as the names of its lit pitch classes. */
class CircleAccessibility : public juce::AccessibilityHandler
{
public:
    CircleAccessibility (KQCircleV4& c, std::function<juce::String()> value)
        : juce::AccessibilityHandler (c, juce::AccessibilityRole::group, {},
                                      { std::make_unique<Value> (std::move (value)) })
    {
    }

private:
    struct Value : public juce::AccessibilityTextValueInterface
    {
        explicit Value (std::function<juce::String()> v) : text (std::move (v)) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return text(); }
        void setValueAsString (const juce::String&) override {}
        std::function<juce::String()> text;
    };
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> KQCircleV4::createAccessibilityHandler()
{
    return std::make_unique<CircleAccessibility> (*this, [this] {
        juce::StringArray lit;
        // Stops at the shorter of the segments and the note names, so neither is read past its
        // end.
        for (int i = 0; i < segments && i < kNoteNames.size(); ++i)
            if (flags != nullptr && flags[i] != 0)
                lit.add (kNoteNames[i]);
        return lit.joinIntoString (" ");
    });
}
