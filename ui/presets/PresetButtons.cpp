/*
 * Paints the preset name buttons and, on the menu button, the riff's play position as a line that
 * grows clockwise along the outline from the top centre. `updateProgress` turns the player's tick
 * into a length in pixels and repaints only when the change would show; `paintProgress` then draws
 * that stored length piece by piece under the name.
 */
#include "ui/presets/PresetButtons.h"

#include "riffer/KQRiffer.h"

namespace zev::presets
{
float progressLengthFor (int position, int length) noexcept
{
    // An empty riff has no progress, and the test keeps the division below away from zero.
    if (length <= 0)
        return 0.0f;
    // The cast comes before the division, which would otherwise drop the fraction: tick 480 of
    // 1920 gives a quarter of the outline.
    return (float) position / (float) length * kNameButtonOutline;
}

bool isProgressWorthDrawing (float shown, float next) noexcept
{
    if (next == shown)
        return false;
    // Less than half a pixel is skipped. The caller keeps the old length then, so small steps add
    // up: from 10.0, 10.3 is skipped but 10.6 is drawn.
    if (std::abs (next - shown) >= 0.5f)
        return true;
    // Both ends are drawn however small the step, so that going from 0.3 to 0 still erases the
    // rest of the line.
    return next <= 0.0f || next >= kNameButtonOutline;
}
} // namespace zev::presets

using namespace zev::presets;

//==============================================================================
void PresetLoadButton::paintBackground (juce::Graphics& g, juce::Rectangle<int> area, bool highlighted)
{
    g.setColour (juce::Colour (0x40000000));
    g.fillRoundedRectangle (area.toFloat(), kNameButtonRadius);
    if (highlighted)
    {
        g.setColour (juce::Colour (0x1affffff));
        g.fillRoundedRectangle (area.toFloat(), kNameButtonRadius);
    }
}

void PresetLoadButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    paintBackground (g, getLocalBounds(), highlighted);
    const auto shown = getButtonText();
    if (shown.isEmpty())
        return;
    g.setFont (getLookAndFeel().getTextButtonFont (*this, getHeight()));
    g.setColour (juce::Colours::white);
    g.drawText (shown, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
PresetMenuButton::PresetMenuButton (juce::Button::Listener* listener, KQRiffer* r) : juce::TextButton (juce::String()), riffer (r)
{
    if (listener != nullptr)
        addListener (listener);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (100);
    setSize (kNameButtonWidth, kNameButtonHeight);
}

PresetMenuButton::~PresetMenuButton() { stopTimer(); }

void PresetMenuButton::updateProgress()
{
    if (riffer == nullptr)
        return;
    const auto& player = riffer->getPlayer();
    const float next = progressLengthFor (player.getCurrentTick(), player.getLengthInTicks());
    if (! isProgressWorthDrawing (progressLength, next))
        return;
    progressLength = next;
    repaint();
}

void PresetMenuButton::paintProgress (juce::Graphics& g, float L)
{
    if (L <= 0.0f)
        return;
    g.setColour (juce::Colour (0xff006088));
    if (L >= kNameButtonOutline)
    {
        g.drawRoundedRectangle (0.5f, 0.5f, 199.0f, 25.0f, kNameButtonRadius, 2.0f);
        return;
    }
    constexpr float pi = juce::MathConstants<float>::pi;
    // The path runs 87 pixels right, the right arc, 174 pixels left along the bottom, the left arc
    // and 87 pixels back to the centre. These numbers fit a button of 200 by 26, and
    // `kNameButtonOutline` must equal 348 plus two arcs for the pieces to join.
    constexpr float rightEnd = 87.0f, bottomStart = 87.0f + kNameButtonArc, leftStart = bottomStart + 174.0f;
    constexpr float topLeftStart = kNameButtonOutline - 87.0f;
    auto arc = [&g] (float startX, float startY, float centreX, float from, float to) {
        juce::Path p;
        p.startNewSubPath (startX, startY);
        p.addCentredArc (centreX, 13.0f, 12.0f, 12.0f, 0.0f, from, to);
        g.strokePath (p, juce::PathStrokeType (2.0f));
    };

    g.fillRect (100, 0, (int) juce::jmin (L, rightEnd), 2);
    if (L <= rightEnd)
        return;
    // JUCE measures arc angles clockwise from the top, so 0 to pi runs down the right side; a
    // partly covered arc gets its share of pi.
    arc (187.0f, 0.0f, 187.0f, 0.0f, L <= bottomStart ? (L - rightEnd) / kNameButtonArc * pi : pi);
    if (L <= bottomStart)
        return;
    if (L <= leftStart)
    {
        // The bottom line grows leftwards: 100 pixels past `bottomStart`, x is 13 + 174 - 100 = 87
        // and the width 100.
        const int x = (int) (13.0f + leftStart - L);
        g.fillRect (x, 24, 187 - x, 2);
        return;
    }
    g.fillRect (13, 24, 174, 2);
    // The left arc climbs from pi to 2 pi, computed back from its end at `topLeftStart`.
    arc (13.0f, 26.0f, 13.0f, pi, L <= topLeftStart ? (2.0f - (topLeftStart - L) / kNameButtonArc) * pi : 2.0f * pi);
    if (L > topLeftStart)
        g.fillRect (13, 0, (int) (L - topLeftStart), 2);
}

void PresetMenuButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    PresetLoadButton::paintBackground (g, getLocalBounds(), highlighted);
    paintProgress (g, progressLength);
    const auto shown = getButtonText();
    if (shown.isEmpty())
        return;
    const auto font = getLookAndFeel().getTextButtonFont (*this, getHeight());
    g.setFont (font);
    g.setColour (juce::Colours::white);
    const int w = getWidth(), h = getHeight();
    // A name too wide for the button would lose its trailing star, so the star gets its own strip
    // on the right and the name is shortened in the rest. With a width of 200 and a star of 6, the
    // name has 0 to 192 and the star 192 to 200.
    if (shown.endsWithChar ('*') && font.getStringWidthFloat (shown) > (float) w)
    {
        const float s = font.getStringWidthFloat ("*") + 2.0f;
        g.drawText (shown.dropLastCharacters (1), juce::Rectangle<int> (0, 0, (int) ((float) w - s), h), juce::Justification::centred, true);
        g.drawText ("*", juce::Rectangle<float> ((float) w - s, 0.0f, s, (float) h), juce::Justification::centred, false);
        return;
    }
    g.drawText (shown, getLocalBounds(), juce::Justification::centred, false);
}
