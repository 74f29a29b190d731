#pragma once

// The zero-to-five star rating: dragged sideways a star per 15 pixels, cleared by a right-click or Alt-click;
// it keeps and draws the rating and announces changes, and its owner keeps the rating in its own data.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class KQStarsV4 : public juce::Component,
                  public juce::ChangeBroadcaster
{
public:
    explicit KQStarsV4 (juce::ChangeListener* listener);

    /** Shows a rating held to 0..5, without a change message (a stored rating being shown). */
    void setRating (int newRating);
    int getRating() const noexcept { return rating; }

    /** The digit of the rating followed by " Stars". */
    juce::String getRatingText() const { return juce::String (rating) + " Stars"; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Image image;
    int rating = 0;
    /** Which of its owner's rows the control shows; the owner writes it. */
    int row = 0;
    int dragStartRating = 0;
    bool dragging = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQStarsV4)
};
