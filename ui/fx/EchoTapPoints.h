#pragma once

// The echo's six taps as coloured points on a half-disc: a point's distance from the centre is its delay time
// (one of eight rings, one per step of the note value), its angle its pan (left end of the base line full left,
// straight up centre, right end full right). Hovering a point chooses its tap, dragging moves it, a
// double-click adds a tap where it lands; the keyboard does the same (keyPressed). Only active taps show a
// point; the rings are in the page's picture.
// Message thread only.

#include "ui/kit/FXWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class KQEchoModule;
class KQPluginExtAPI;
class ZUNParameterList;

/** The half-disc's geometry in grid coordinates: a point's top-left corner inside the panel less half a point
    on each side (420 x 219 on the page). */
struct TapGrid
{
    static constexpr int kSteps = 8;

    int width = 402, height = 201;
    float centreX = 201.0f, centreY = 200.0f;
    std::array<int, kSteps> radii { { 24, 49, 74, 100, 125, 150, 175, 200 } };
    float ringSpacing = 25.0f;

    /** Where a tap of this time step (0 to 7) and pan (-100 to 100) sits. */
    juce::Point<int> positionOf (int timeStep, float pan) const noexcept;

    /** The nearest ring and the pan of `p`, and `p` moved onto that ring; false below the base line. */
    bool snap (juce::Point<int>& p, int& timeStep, float& pan) const noexcept;
};

class PointsPanel : public juce::Component,
                    public juce::ChangeBroadcaster
{
public:
    static constexpr int kNumTaps = 6;

    PointsPanel (KQPluginExtAPI* api, ZUNParameterList* list);
    ~PointsPanel() override;

    int getSelectedTap() const noexcept { return selectedTap; }
    /** "L" or "R" by the tap's pan (0 counts as left) and the tap's number; empty for no tap. */
    juce::String getTapName (int tap) const;
    /** Chooses the highest-numbered active tap, or none. Sends no change message. */
    void selectLastActive();
    /** What the tap's point says to the pointer and the screen reader: name, time in note values, pan. */
    juce::String describeTap (int tap);
    /** Reads the tap's time and pan again and shows or hides its point. */
    void updatePoint (int tap);
    /** Activates the first free tap at this time step and pan; its index, or -1 when all six exist. */
    int addTap (int timeStep, float pan);
    int getActiveTapCount() const noexcept;
    bool isTapActive (int tap) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** Page Up / Page Down choose the next or previous active tap, Left / Right move its pan by 5 (1 with
        Shift), Up / Down its time by a step, Insert adds a tap, Delete removes the chosen one. */
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    struct TapPoint
    {
        int index = 0;
        std::shared_ptr<FXRoundPoint> point;
        int timeStep = 0;
        float pan = 0.0f;
        juce::Point<int> position;
    };

    std::vector<TapPoint> taps;
    TapGrid grid;
    int pointSize = 19, pointOffset = 9;

    /** The tap a press landed on and is being dragged, or -1. */
    int getDraggedTap() const noexcept { return draggedTap; }

private:
    int tapAt (juce::Point<int> panelPosition) const;
    /** One keyboard edit of the chosen tap: its own gesture, so one undo step. */
    void writeByKey (int index, float value);
    void choose (int tap);
    void endDrag();

    KQPluginExtAPI* api;
    ZUNParameterList* list;
    KQEchoModule* echo;
    int selectedTap = -1;
    int draggedTap = -1;
    bool timeGestureOpen = false, panGestureOpen = false;
    juce::Point<int> lastDragOffset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PointsPanel)
};
