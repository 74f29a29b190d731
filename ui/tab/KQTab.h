#pragma once

// The tab score: one track of the loaded song drawn as a four-line bass tablature with its rhythm underneath,
// as wide as the whole track inside the viewer's viewport, which does the scrolling. Horizontal places are the
// readers' layout (measure and beat x, the track's width, beams and tuplet runs); every vertical place is a
// constant here. The beat at the play position is marked and followed; a click near a beat seeks there
// through the controller's queue. Message thread only; the play position is read from the player as one word.

#include "tab/KQTabPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KQPluginController;

class KQTab : public juce::Component
{
public:
    KQTab (KQTabPlayer& player, juce::Viewport& viewport, KQPluginController& controller);
    ~KQTab() override;

    /** Takes the player's track and play position, sizes itself to the track and scrolls the play position
        to the middle of the view. */
    void updateLayout();
    /** Moves the play-position mark (repainting only the old and new beat strips) and scrolls when it comes
        within 40 pixels of an edge. Nothing without a play position. */
    void followPlayPosition();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    const TabTrack* getShownTrack() const noexcept { return shownTrack; }
    const TabBeat* getHighlightedBeat() const noexcept { return highlightedBeat; }

    /** The first beat (in measure order) whose x lies within 7 pixels of `x`; false when none does. */
    static bool findBeatNear (const TabTrack& track, int x, int& measure, int& beat) noexcept;
    /** A model text as shown: without its leading character. */
    static juce::String shownText (const juce::String& modelText);
    /** No byte of the first 500 of the text's UTF-8 form is 0x80 or above. */
    static bool isPlainText (const juce::String& text) noexcept;
    /** The colour of a fret number of this velocity. */
    static juce::Colour velocityColour (int velocity) noexcept;

    /** The triplet-feel marks (eighths, sixteenths); empty slots draw nothing. */
    juce::Image tripletFeelImages[2];

    static constexpr int kFirstStringY = 43, kStringGap = 16, kHighlightHalfWidth = 7;

private:
    /** The shown track is still the player's (same song, same track): the pointers kept are good. */
    bool showsPlayersTrack() const noexcept;
    /** The beat at the play position of the shown track, or null. */
    const TabBeat* playPositionBeat() const noexcept;
    int trackWidth() const noexcept { return shownTrack != nullptr ? shownTrack->layoutWidth : 0; }

    void drawMeasureHeader (juce::Graphics&, const TabMeasure&, int index) const;
    void drawBeat (juce::Graphics&, const TabBeat&, const TabBeat* previous) const;
    void drawNote (juce::Graphics&, const TabNote&, int x) const;
    void drawEffectLines (juce::Graphics&, const TabMeasure&) const;
    void drawBeamsAndTuplets (juce::Graphics&, const TabMeasure&) const;

    KQTabPlayer& player;
    juce::Viewport& viewport;
    KQPluginController& controller;
    const TabTrack* shownTrack = nullptr;
    const TabBeat* highlightedBeat = nullptr;
    std::uint32_t shownGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTab)
};
