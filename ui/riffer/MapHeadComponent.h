#pragma once

// The riff editor's ruler: 56 pixels above the lanes, scrolling with them. For the visible part of the riff it
// works out where bar lines, grid lines and beat marks fall (the maps and lanes draw their vertical lines from
// these lists), lets the user draw and resize the loop range in its loop row and move the play position in its
// locate row, polls the player's position while the riff plays and scrolls to keep the position, or an edge
// being dragged, in sight. Where its two rows lie and how it looks is the concrete ruler's (ScoreHeadComponent).
//
// Every list is computed from the viewer's scale and the riffer's metre and grid at the time of the call; the
// ruler keeps no copy of the riff. Message thread only; a locate hands the tick to the player through its
// seek request, which the audio thread takes at its next slice.

#include "ui/kit/KQViewport.h"
#include "ui/riffer/RiffHorizontalComponent.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

class MapHeadComponent : public KQViewPortContentComponent, public RiffHorizontalComponent, public juce::MultiTimer
{
public:
    static constexpr int headHeight = 56;

    enum TimerId
    {
        dragScrollTimer = 0,
        positionPollTimer = 1,
        locateWatchTimer = 2
    };

    /** `autoScrollEnabled` and `follow` are the riff panel's (either may be null); `position` is the viewer's play
        position in ticks, which is also where a paste lands. */
    MapHeadComponent (KQRiffer& riffer, RiffHorizontalScale& scale, float markerZoomThreshold, const bool* autoScrollEnabled,
                      AutoScrollSwitch* follow, int* position, std::function<void()> onPositionChanged);
    ~MapHeadComponent() override;

    /** The y ranges of the two rows. */
    virtual juce::Range<int> getLoopRowRange() const = 0;
    virtual juce::Range<int> getLocateRowRange() const = 0;

    //==============================================================================
    /** After resizing, scrolling, zooming and metre changes; ends with updateBeatLines. */
    void updateBarLines();
    /** After a grid change. */
    void updateBeatLines();

    const std::vector<float>& getBarXs() const noexcept { return barXs; }
    const std::vector<float>& getBeatMarkXs() const noexcept { return beatMarkXs; }
    const std::vector<float>& getGridXs() const noexcept { return gridXs; }
    const std::vector<int>& getBarNumbers() const noexcept { return barNumbers; }
    const std::vector<int>& getBeatLabels() const noexcept { return beatLabels; }
    const std::vector<int>& getGridTicks() const noexcept { return gridTicks; }
    int getBarLabelSpacing() const noexcept { return barLabelSpacing; }
    bool areBeatLabelsShown() const noexcept { return showBeatLabels; }
    int getVisibleStartTick() const noexcept { return visibleStartTick; }
    int getVisibleEndTick() const noexcept { return visibleEndTick; }

    //==============================================================================
    /** Moves the play position to `tick`; unless it came from the player, switches following on (when the panel
        allows automatic scrolling) and moves the player there. */
    void locateTo (int tick, bool fromPlayer);
    /** Takes the player's position when it moved, scrolling to it when stopped or following. */
    void pollPlayPosition();
    /** Scrolls so that `tick` is not within 40 px of either edge of the view. */
    void scrollToShowTick (int tick);
    /** On: polls the player every 20 ms while it plays. Off: stops, and polls once more. */
    void setPositionPolling (bool on);
    /** Watches for the player's position jumps (host jumps, seeks) every 20 ms. */
    void setLocateWatching (bool on);

    /** Snapped; within 0 .. the loop's end. */
    void setLoopStart (int tick);
    /** Snapped; within the loop's start .. the riff's end. */
    void setLoopEnd (int tick);
    /** Takes the riffer's loop range (after a load or a refresh). */
    void copyLoopRangeFromRiffer();
    int getLoopStart() const noexcept { return loopStart; }
    int getLoopEnd() const noexcept { return loopEnd; }

    /** Runs onPositionChanged and repaints. */
    void refreshPosition();
    int getPlayTick() const noexcept { return position != nullptr ? *position : 0; }
    int getPositionX() const noexcept;
    static int getHeadHeight() noexcept { return headHeight; }
    float getMarkerZoomThreshold() const noexcept { return markerZoomThreshold; }

    /** The mouse is over the loop row (the row is highlighted). */
    bool isLoopRowHovered() const noexcept { return loopRowHovered; }
    bool isNearLoopStart() const noexcept { return nearLoopStart; }
    bool isNearLoopEnd() const noexcept { return nearLoopEnd; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void timerCallback (int timerID) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    /** With snapping on, the nearest grid line. */
    int snap (int tick) const noexcept;
    int tickAt (float x) const noexcept { return scale.xToTick (x); }
    int viewportWidth() const noexcept;
    int viewStart() const noexcept;
    /** Moves the shared horizontal bar so the view starts at x (never below 0, length kept). */
    void setViewStart (int x);
    /** Playing under the host's transport: the ruler does not react to the mouse. */
    bool isLockedToHost() const noexcept;

    std::vector<float> barXs, beatMarkXs, gridXs;
    std::vector<int> barNumbers, beatLabels, gridTicks;
    int barLabelSpacing = 0;
    float markerZoomThreshold;
    bool overLoopRow = false, overLocateRow = false, pressedInLocateRow = false, nearLoopStart = false,
         nearLoopEnd = false, draggedSinceDown = false, loopRowHovered = false, showBeatLabels = false;
    const bool* autoScrollEnabled;
    AutoScrollSwitch* follow;
    int* position;
    juce::MouseCursor resizeCursor { juce::MouseCursor::LeftRightResizeCursor };
    juce::MouseCursor arrowCursor { juce::MouseCursor::NormalCursor };
    juce::Point<int> dragPoint, pressPoint;
    std::function<void()> onPositionChanged;
    int visibleStartTick = 0, visibleEndTick = 0;
    float cursorScale = 1.0f;
    int loopStart = 0, loopEnd = 0;

private:
    bool autoScrollAllowed() const noexcept { return autoScrollEnabled != nullptr && *autoScrollEnabled; }
    void setFollowing (bool on);
    void setPosition (int tick);
    void updateHover (juce::Point<int> p);
    void dragScrollStep();
    /** Keeps x in view after a drag step: past the right end the view ends 10 px after it, before the left end
        it starts 10 px before it. */
    void keepXVisible (int x);
    void writeLoopRangeToRiffer();

    juce::MouseCursor moveCursor, drawCursor;
    bool toolCursorsMade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapHeadComponent)
};
