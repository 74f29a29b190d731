#pragma once

// The name buttons of the preset bars: a dark pill that shows the current preset's name. The global bar's
// button also shows how far the riff player has gone through the riff, as a blue stroke running clockwise
// around the pill from the middle of its top edge. Neither handles its click: the owning bar listens.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class KQRiffer;

namespace zev::presets
{
inline constexpr int kNameButtonWidth = 200;
inline constexpr int kNameButtonHeight = 26;
inline constexpr float kNameButtonRadius = 13.0f;
/** One end's half circle: 13 pi. */
inline constexpr float kNameButtonArc = 40.840706f;
/** Two ends and the two straight edges of 200 - 2 x 13. */
inline constexpr float kNameButtonOutline = 2.0f * kNameButtonArc + 2.0f * (kNameButtonWidth - 2.0f * kNameButtonRadius);

/** The outline length covered at `position` of a riff `length` ticks long; 0 for a riff without length. */
float progressLengthFor (int position, int length) noexcept;
/** Whether a new progress is worth a repaint: half a pixel of movement, or any change that reaches an end. */
bool isProgressWorthDrawing (float shown, float next) noexcept;
} // namespace zev::presets

/** The name button of the effect preset bars: the name centred, shortened with an ellipsis when too long. */
class PresetLoadButton : public juce::TextButton
{
public:
    PresetLoadButton() = default;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The pill's background (and hover) that both name buttons draw. */
    static void paintBackground (juce::Graphics&, juce::Rectangle<int> area, bool highlighted);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLoadButton)
};

/** The name button of the global preset bar, with the riff player's progress around its outline. A modified
    name ("*" at the end) that does not fit keeps its "*" visible after the ellipsis. */
class PresetMenuButton : public juce::TextButton,
                         private juce::Timer
{
public:
    /** `riffer` may be null (no progress); it outlives every editor. Starts its 100 ms timer. */
    PresetMenuButton (juce::Button::Listener* listener, KQRiffer* riffer);
    ~PresetMenuButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    float getProgressLength() const noexcept { return progressLength; }
    /** One timer tick: reads the player's position and repaints when the stroke moved enough. */
    void updateProgress();
    /** The stroke for an outline length, in the button's 200 x 26 frame. */
    static void paintProgress (juce::Graphics&, float length);

private:
    void timerCallback() override { updateProgress(); }

    KQRiffer* riffer;
    float progressLength = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuButton)
};
