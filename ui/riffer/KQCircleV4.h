#pragma once

// The scale circle of the MIDI tools page: the twelve pitch classes around a circle, C at twelve o'clock and the
// others clockwise, each lit while it belongs to the scale. A click toggles the pitch class under it in the
// caller's flags (the root stays on) and sends an asynchronous change message. The circle keeps no copy of the
// flags, so a change made elsewhere shows at the next repaint. From the keyboard the arrow keys walk the
// segments and Space or Return toggles the one in focus. Message thread only.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class KQCircleV4 : public juce::Component,
                   public juce::ChangeBroadcaster
{
public:
    /** `background` is the whole circle at double resolution; `noteStrip` holds `segments` frames of that size
        stacked vertically, frame i showing segment i lit. `flags` (segments entries, not owned) outlives the
        circle. The component takes half the background's size. */
    KQCircleV4 (const juce::Image& background, const juce::Image& noteStrip, int segments, std::uint8_t* flags, int root);

    /** The segment that cannot be turned off; it is lit at once when it was not. */
    void setRoot (int segment);
    int getRoot() const noexcept { return root; }

    /** The segment under a point of the component: by its clockwise angle from twelve o'clock, segment 0
        centred on it. */
    int segmentAt (juce::Point<float> position) const noexcept;

    /** The segment the keys act on. */
    int getFocusSegment() const noexcept { return focusSegment; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void toggle (int segment);

    juce::Image background, noteStrip;
    const int segments;
    std::uint8_t* const flags;
    int root;
    int focusSegment = 0;
    const double step, half;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQCircleV4)
};
