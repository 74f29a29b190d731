#pragma once

// The busy indicator the editor shows over its pages: a ring of twelve light petals with a grey highlight that
// steps one place every 75 ms and fades out behind itself, so a short trail circles the ring.

#include <juce_gui_basics/juce_gui_basics.h>

class KQSpinner : public juce::Component,
                  private juce::Timer
{
public:
    /** `roundPetals` draws elliptical petals instead of rounded rectangles. Message thread. */
    explicit KQSpinner (bool roundPetals);
    ~KQSpinner() override;

    /** The rotation of phase `index` about the pivot near the centre, from the last painted geometry. */
    juce::AffineTransform getPetalTransform (int index) const noexcept;

    int getPhaseIndex() const noexcept { return phaseIndex; }
    const juce::Array<float>& getPhases() const noexcept { return phases; }
    const juce::Path& getPetalPath() const noexcept { return petalPath; }

    /** The geometry of one petal for the current size (what paint computes first). */
    struct Geometry
    {
        float width, height, x, y;
    };
    Geometry petalGeometry() const noexcept;

    /** Whether the 75 ms timer runs (exactly while the spinner is visible). */
    bool isAnimating() const noexcept { return isTimerRunning(); }

    /** One timer step: moves the highlight and starts its fade. Message thread (tests call it directly). */
    void step();

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

private:
    class ProgressPetal;

    void timerCallback() override { step(); }
    void buildPetalPath();

    juce::Path petalPath;
    float petalWidth = 0.0f, petalHeight = 0.0f, petalX = 0.0f, petalY = 0.0f;
    int phaseIndex = 0;
    const bool roundPetals;
    juce::Array<float> phases;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSpinner)
};
