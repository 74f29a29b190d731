// The busy spinner: petal geometry, the highlight's sequence, and the timer only while visible.
#include "ui/kit/KQSpinner.h"

#include <gtest/gtest.h>

TEST (Spinner, PetalGeometryOfASmallSpinner)
{
    KQSpinner spinner (false);
    spinner.setSize (110, 38);
    const auto g = spinner.petalGeometry();
    EXPECT_FLOAT_EQ (g.width, 10.0f);
    EXPECT_FLOAT_EQ (g.height, 10.0f);
    EXPECT_FLOAT_EQ (g.x, 50.0f);
    EXPECT_FLOAT_EQ (g.y, 28.0f);

    // Paint builds the petal: a rounded rectangle of corner 0.95 turning about (55, 18.909).
    juce::Image image (juce::Image::ARGB, 110, 38, true);
    juce::Graphics gc (image);
    spinner.paint (gc);
    EXPECT_EQ (spinner.getPetalPath().getBounds(), juce::Rectangle<float> (50.0f, 28.0f, 10.0f, 10.0f));
    const auto half = spinner.getPetalTransform (6); // half a turn (0.4998)
    float px = 55.0f, py = 38.0f;
    half.transformPoint (px, py);
    EXPECT_NEAR (px, 55.0f, 0.05f);
    EXPECT_NEAR (py, 18.909f - (38.0f - 18.909f), 0.05f) << "the bottom of the petal swings to the top";
    // The ring is drawn: the bottom petal and the one opposite it leave ink.
    EXPECT_GT (image.getPixelAt (55, 33).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (55, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

TEST (Spinner, ThirteenPhasesAndTheHighlightSequence)
{
    KQSpinner spinner (true);
    spinner.setSize (60, 60);
    ASSERT_EQ (spinner.getPhases().size(), 13);
    EXPECT_FLOAT_EQ (spinner.getPhases().getLast(), 12 * 0.0833f);
    EXPECT_EQ (spinner.getPhaseIndex(), 0);

    std::vector<int> seen;
    for (int i = 0; i < 26; ++i)
    {
        spinner.step();
        seen.push_back (spinner.getPhaseIndex());
    }
    std::vector<int> expected;
    for (int round = 0; round < 2; ++round)
        for (int k = 1; k <= 12; ++k)
            expected.push_back (k);
    expected.push_back (1);
    expected.push_back (2);
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (spinner.getNumChildComponents(), 0) << "highlight petals never stay";
}

TEST (Spinner, AnimatesOnlyWhileVisible)
{
    KQSpinner spinner (false);
    spinner.setSize (110, 38);
    EXPECT_FALSE (spinner.isVisible());
    spinner.setVisible (true);
    EXPECT_TRUE (spinner.isAnimating());
    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isAnimating());

    // A hidden spinner keeps its place: shown again it goes on from there.
    spinner.step();
    spinner.step();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (spinner.getPhaseIndex(), 2) << "no timer step while hidden";
}
