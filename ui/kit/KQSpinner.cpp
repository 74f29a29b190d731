/*
 * Draws a static ring of petals and, on a timer, lights the next place with a highlight that
 * fades. Showing the component starts the timer and hiding it stops it; each tick advances the
 * phase and builds a short-lived petal whose destructor starts the fade. Ring and highlight share
 * one path and its stored measures, so buildPetalPath must run before getPetalTransform yields a
 * usable pivot.
 */
#include "ui/kit/KQSpinner.h"

namespace
{
constexpr int kStepMs = 75;
constexpr int kFadeMs = 500;
}

// One highlight petal. It lives only for a moment: its destructor hands a snapshot of itself to the desktop's
// animator, which fades the snapshot out; the fading snapshots form the trail.
class KQSpinner::ProgressPetal : public juce::Component
{
public:
    ProgressPetal (const juce::Path& path, juce::AffineTransform t) : petal (path), transform (t)
    {
        setInterceptsMouseClicks (false, false);
    }

    ~ProgressPetal() override
    {
        // Only a petal on screen gets a snapshot. It is taken here, while the petal is still a
        // child of the spinner, so the snapshot joins the same parent.
        if (isShowing())
            juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, kFadeMs, true, 1.0, 1.0);
        setVisible (false);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0xcc));
        g.fillPath (petal, transform);
    }

private:
    juce::Path petal;
    juce::AffineTransform transform;
};

KQSpinner::KQSpinner (bool round) : roundPetals (round)
{
    // Steps of 0.0833 give 13 phases, from 0 to 0.9996; the last lies almost on the first, so
    // twelve places are distinct.
    for (float v = 0.0f; v <= 1.0f; v += 0.0833f)
        phases.add (v);
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

KQSpinner::~KQSpinner()
{
    stopTimer();
}

KQSpinner::Geometry KQSpinner::petalGeometry() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto pw = w / 11.0f, ph = h / 3.8f;
    return { pw, ph, w * 0.5f - pw * 0.5f, h - ph };
}

juce::AffineTransform KQSpinner::getPetalTransform (int index) const noexcept
{
    const auto phase = juce::isPositiveAndBelow (index, phases.size()) ? phases.getUnchecked (index) : 0.0f;
    // For 110 by 76 pixels the petal is 10 wide and 20 high at (50, 56), so the pivot is (55,
    // 37.8), nearly the centre.
    return juce::AffineTransform::rotation (phase * 2.0f * 3.1415927f, petalX + petalWidth * 0.5f,
                                            petalY - petalHeight / 1.1f);
}

void KQSpinner::buildPetalPath()
{
    const auto geometry = petalGeometry();
    petalWidth = geometry.width;
    petalHeight = geometry.height;
    petalX = geometry.x;
    petalY = geometry.y;

    petalPath.clear();
    const auto h = (float) getHeight();
    if (roundPetals)
    {
        const auto d = (float) getWidth() * 0.02f + petalWidth;
        petalPath.addEllipse (petalX, h - petalHeight * 0.5f, d, d);
    }
    else
    {
        petalPath.addRoundedRectangle (petalX, petalY, petalWidth, petalHeight, h / 40.0f, h / 40.0f,
                                       true, true, true, true);
    }
}

void KQSpinner::paint (juce::Graphics& g)
{
    buildPetalPath();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd4));
    for (int i = 0; i < phases.size() - 1; ++i)
        g.fillPath (petalPath, getPetalTransform (i));
}

void KQSpinner::visibilityChanged()
{
    if (isVisible())
        startTimer (kStepMs);
    else
        stopTimer();
}

void KQSpinner::step()
{
    // Runs from 1 to 12 and back to 1. Phase 0 is left out because it shows the same place as 12,
    // where the highlight would pause.
    phaseIndex = phaseIndex < phases.size() - 1 ? phaseIndex + 1 : 1;

    // Built from the geometry of the current size, also before the first paint.
    if (petalPath.isEmpty())
        buildPetalPath();

    ProgressPetal petal (petalPath, getPetalTransform (phaseIndex));
    petal.setVisible (true);
    addAndMakeVisible (petal);
    petal.setBounds (getLocalBounds());
    // Deleted at once: its destructor starts the fade of its snapshot.
}
