#pragma once

// The controller lane under the note map: the riff's controller curves (pitch bend, MIDI controllers 0 to 127)
// drawn as points joined by stairs, lines or curves, and the note velocities drawn as bars. Up to five slots
// show at once; the active slot lies on top and is the one edited. Every change goes through the edit
// controller under a named history entry. A group drag moves copies that belong to no lane until the drag is
// committed: a move takes its source points out of the lane as the first edit of its entry, so the MIDI
// generator only ever reads whole lanes, changed under their locks. One canvas; message thread only.

#include "ui/kit/KQViewport.h"
#include "ui/riffer/CCDrawStroke.h"
#include "ui/riffer/DragToSelectFeature.h"
#include "ui/riffer/EditTools.h"
#include "ui/riffer/MapHeadComponent.h"
#include "ui/riffer/RiffHorizontalComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

/** Slot colours, by slot index; the lane buttons use them too. */
inline constexpr std::array<juce::uint32, 5> kControllerSlotColours { 0xffecb000, 0xff00b0ec, 0xff38ec00, 0xffec0038, 0xff00ecb0 };

/** The lane's mapping between ticks, values and pixels. */
namespace ControllerLaneGeometry
{
inline constexpr int margin = 6;
/** Half away from zero. */
inline double rounded (double v) noexcept { return std::round (v); }
inline int usableHeight (int height) noexcept { return (int) ((double) height - 12.0); }
inline float xOfTick (double tick, float pixelsPerTick) noexcept { return (float) (tick * pixelsPerTick + 10.0); }
inline int tickOfX (float x, float pixelsPerTick) noexcept { return pixelsPerTick > 0.0f ? (int) ((x - 10.0f) / pixelsPerTick) : 0; }
int yOfValue (float value, juce::Range<float> range, int height) noexcept;
float valueAtY (float y, juce::Range<float> range, int height) noexcept;
} // namespace ControllerLaneGeometry

/** What the riff viewer shares with its controller lane: the slot state it owns and what it does for the lane. */
struct ControllerLaneShared
{
    /** -1: no slot active. */
    int activeSlot = -1;
    /** The active slot's lane, or -1. */
    int currentLane = -1;
    /** Set by the note maps on a press, cleared by the lane on its own. */
    bool lastClickInNoteMap = false;

    std::function<void (int)> onSetSelectedCCValue;
    std::function<void (int)> onSetSelectedNotesVelocity;
    std::function<void()> onRepaintHead;
    std::function<void()> onRepaintNoteMap;
    std::function<void()> onAfterEdit;
};

class ControllerMap : public KQViewPortContentComponent,
                      public RiffHorizontalComponent,
                      public DragToSelectFeature,
                      private RiffEditController::Listener
{
public:
    ControllerMap (KQRiffer& riffer, RiffHorizontalScale& scale, MapHeadComponent* ruler, SortedSelectedElements& selection,
                   ControllerLaneShared& shared);
    ~ControllerMap() override;

    //==============================================================================
    /** After undo, redo, cut, delete and other model changes: drops hover state that no longer holds. */
    void refreshHoverState();
    /** The wheel over the lane: the selection's first value +1 or -1, given to every selected element. */
    void nudgeSelectedValue (float wheelDeltaY);
    /** Preset 0..5 of the preset bar over the given notes (the viewer's handler has chosen them). */
    void applyCCPreset (int preset, const RiffNoteList& selectedNotes);
    /** Finishes a group move (mouse-up, or the tool leaving Select or Copy-move). */
    void commitLiveMove();

    CCEditToolManager& getToolManager() noexcept { return tools; }
    CCDrawStroke& getStroke() noexcept { return stroke; }
    ControllerLaneShared& getShared() noexcept { return shared; }

    //==============================================================================
    // Geometry in lane pixels, by the current lane's range

    juce::Range<float> laneRange (int lane) const noexcept;
    float xOfTick (double tick) const noexcept { return ControllerLaneGeometry::xOfTick (tick, scale.pixelsPerTick); }
    int tickOfX (float x) const noexcept { return ControllerLaneGeometry::tickOfX (x, scale.pixelsPerTick); }
    int yOfValue (float value, int lane) const noexcept { return ControllerLaneGeometry::yOfValue (value, laneRange (lane), getHeight()); }
    float valueAtY (float y, int lane) const noexcept { return ControllerLaneGeometry::valueAtY (y, laneRange (lane), getHeight()); }
    /** Where a segment from `p` shows its handle, in lane pixels (needs a next point). */
    juce::Point<float> handlePosition (const ControlPoint& p, int lane) const noexcept;
    /** A segment that offers a handle: long and steep enough, and more than 25 px on screen. */
    bool segmentHasHandle (const ControlPoint& p, int lane) const noexcept;

    //==============================================================================
    // Hover, as the last mouse move left it

    bool isOnPoint() const noexcept { return onPoint; }
    bool isOnHandle() const noexcept { return onHandle; }
    const ControlPointPtr& getHoveredSegment() const noexcept { return hoveredSegment; }
    KQRiffElementBase* getHoveredVelocityItem() const noexcept { return hoveredVelocity; }
    /** The velocity item nearest to a mouse position by the lane's ±5 px rule; null for none. */
    KQRiffElementBase* velocityItemAt (juce::Point<float> position);
    bool isLiveMoveActive() const noexcept { return ! movingPoints.empty(); }
    const ControlPointList& getMovingPoints() const noexcept { return movingPoints; }
    /** On a screen of one pixel a point the lane paints its visible span into a picture of its own and copies it
        (on by default); off, it draws straight into the graphics context, as on other screens. */
    void setOwnPictureUsed (bool used) noexcept { ownPictureUsed = used; }
    /** Points whose screen position the last paint refreshed (how much a paint touched). */
    int getPointsPaintedLastTime() const noexcept { return pointsPainted; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void selectElementsInside() override;
    void muteElementsInside() override {}

private:
    void riffRangeChanged (TickRange range) override;
    void ensureVelocityItems();
    juce::String laneName() const { return getControllerLaneName (shared.currentLane); }
    MidiController* currentController() const noexcept;
    bool hasActiveSlot() const noexcept;
    juce::Range<int> usableXRange() const noexcept;
    int viewportWidth() const noexcept;
    void refreshScreenCache (ControlPoint& p, int lane) const noexcept;
    void repaintNoteMap() const { if (shared.onRepaintNoteMap) shared.onRepaintNoteMap(); }
    void repaintHead() const { if (shared.onRepaintHead) shared.onRepaintHead(); }
    void afterEdit() const { if (shared.onAfterEdit) shared.onAfterEdit(); }

    // Painting
    struct Span
    {
        int left = 0, right = 0;
        int tickStart = 0, tickEnd = 0;
    };
    Span visibleSpan() const noexcept;
    void paintContent (juce::Graphics& g, const Span& span);
    void paintSlot (juce::Graphics& g, int slot, bool active, const Span& span);
    void paintVelocityLane (juce::Graphics& g, const Span& span);
    /** The crowded columns' bars straight into the lane's picture; false (nothing drawn) when their colour or
        width asks for the renderer. */
    bool barsInto (juce::Image& target, juce::Colour lineColour, float strokeWidth) const;
    /** The fill under the curve (an open path, x never going back) straight into the lane's picture; false when
        the curve does not allow it. */
    bool fillUnderCurve (juce::Image& target, float firstX, float lastX, float zeroY, juce::Colour fillColour);
    void appendSegment (juce::Path& path, const ControlPoint& p, const ControlPoint& n, int lane, juce::Point<float> to) const;
    void paintMarker (juce::Graphics& g, juce::Point<float> at, juce::Colour colour, bool activeSlot, bool selected) const;
    /** Many markers at once: set straight into the lane's own picture while one is being painted, else copied
        into one picture of the view, which is then drawn once. */
    void paintMarkers (juce::Graphics& g, const std::vector<std::pair<juce::Point<float>, bool>>& markers, juce::Colour colour,
                       bool activeSlot, const Span& span);
    void stampMarkers (juce::Image& target, const std::vector<std::pair<juce::Point<float>, bool>>& markers, juce::Colour colour,
                       bool activeSlot);
    juce::Image markerSprite (float pixelScale, juce::Colour colour, bool activeSlot, bool selected) const;
    static void drawMarkerShape (juce::Graphics& g, juce::Point<float> at, juce::Colour colour, bool activeSlot, bool selected);
    void paintHandle (juce::Graphics& g, juce::Point<float> at, juce::Colour colour) const;

    // Gestures
    void velocityMouseDown (const juce::MouseEvent& e);
    void controllerMouseDown (const juce::MouseEvent& e);
    void dragPoint (juce::Point<float> position);
    void dragHandle (juce::Point<float> position);
    void drawVelocities (juce::Point<float> position);
    void dragVelocities (juce::Point<float> position);
    void deleteNoteAt (float x);
    void startLiveMove (bool copy);
    void applyLiveMove (int deltaTick, float deltaValue);
    void finishStroke();

    MapHeadComponent* ruler;
    SortedSelectedElements& selection;
    ControllerLaneShared& shared;
    RiffContent& content;
    RiffEditController& edits;
    CCDrawStroke stroke;
    CCEditToolManager tools;

    bool onPoint = false, onHandle = false;
    ControlPointPtr hoveredSegment;
    KQRiffElementBase* hoveredVelocity = nullptr;
    int hoveredTick = 0;
    float hoveredValue = 0.0f;

    juce::Point<int> mouseDownPos;
    juce::Point<int> viewAtMouseDown;
    juce::Range<int> usableX;
    bool panning = false, dragOnElement = false, copyMove = false, mouseIsDown = false;
    /** A group move committed while the button is still down (the tool changed): the rest of the drag moves
        nothing, or its steps would start again from points already moved. */
    bool moveCommittedInDrag = false;
    juce::Point<float> lastStrokePoint { -1.0f, -1.0f };
    TickRange selectionSpanAtDown;
    int grabbedIndex = -1;
    int grabbedTick = 0;
    float grabbedValue = 0.0f;
    std::pair<int, float> handleStart;
    float lastDrawnTick = 0.0f;
    int lastDrawnVelocity = 0;
    int startVelocity = 0;
    std::vector<int> recordedVelocities;
    bool velocityDragStarted = false;

    ControlPointList putAside;
    ControlPointList movingPoints;
    std::vector<std::pair<int, float>> moveStarts;
    int moveLane = -1;

    juce::Path curve, line;
    struct CurveSegment
    {
        float x1, y1, x2, y2;
    };
    std::vector<CurveSegment> curveSegments;
    std::array<std::array<juce::uint8, 256>, 3> fillTable {};
    struct MarkerSprite
    {
        juce::uint32 colour;
        int style;
        float scale;
        juce::Image image;
    };
    mutable std::vector<MarkerSprite> markerSprites;
    std::array<std::vector<juce::Point<int>>, 2> recentMarkers;
    std::vector<std::pair<juce::Point<float>, bool>> markerBatch;
    struct ColumnSpan
    {
        float x, top, bottom;
    };
    std::vector<ColumnSpan> columnSpans;
    juce::Image markerLayer;
    juce::Rectangle<int> markerLayerUsed;
    /** The lane's own picture of its visible span, painted first and then drawn at once. */
    juce::Image frame;
    /** A marker picture's visible pixel: where (also as a byte offset in the lane's picture), its premultiplied
        channels, and its table of blends (-1: opaque). */
    struct StampPixel
    {
        int dx, dy, offset;
        juce::uint8 b, g, r;
        int table;
    };
    /** The two pictures of a marker style (plain, selected) as pixels, for one picture's row length. */
    struct StampSet
    {
        juce::uint32 colour;
        bool active;
        int lineStride;
        std::array<std::vector<StampPixel>, 2> pixels;
        std::vector<std::array<juce::uint8, 768>> tables;
        std::vector<juce::uint32> tableColours;
    };
    mutable std::vector<StampSet> stampSets;
    const StampSet& stampSetFor (juce::Colour colour, bool activeSlot, int lineStride) const;
    /** The picture being painted into (null outside such a paint) and the view x of its left edge. */
    juce::Image* framePainted = nullptr;
    bool ownPictureUsed = true;
    int frameLeft = 0;
    int pointsPainted = 0;
    bool velocityItemsStale = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMap)
};
