#pragma once

// The common base of the riff editor's two note maps, the string view (StringMap) and the piano roll
// (PianoRollMap). It owns what the two do alike: the shared horizontal scale with zoom and scrolling, what lies
// under the mouse (note, note end, row and tick), the mouse gestures that edit notes, the numbered commands with
// their keys and the right-click menu, the preview of notes through the instrument and the helpers that paint
// notes, the grid and overlaps. The derived maps give the vertical layout and their own paint routine.
//
// A map never changes the riff itself: every edit is a command of the riff's edit controller, under a history
// entry the map names, and every change of the selection goes through the editor's one selection. A map paints
// as one canvas: only the notes inside the clip are drawn, its static grid is cached per zoom step, and a drag
// repaints only the band its notes cover. Message thread only.

#include "core/base/KQPluginController.h"
#include "ui/kit/KQViewport.h"
#include "ui/riffer/DragToSelectFeature.h"
#include "ui/riffer/EditTools.h"
#include "ui/riffer/MapHeadComponent.h"
#include "ui/riffer/NoteStamps.h"
#include "ui/riffer/RiffHorizontalComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

/** A point of a map as row and tick; {-1, -1} outside. Piano roll rows 0..39 are pitch indices, string view rows
    0..3 strings; 40 is the legato row and 41 the FX row in both. */
struct MapCell
{
    int row = -1;
    int tick = -1;

    bool isValid() const noexcept { return row >= 0 && tick >= 0; }
    bool operator== (const MapCell& o) const noexcept { return row == o.row && tick == o.tick; }
};

/** What the riff viewer shares with its note maps: settings it owns, its play state and the callbacks the maps
    run after edits. Owned by the viewer (or a test), read by the maps on every use. */
struct NoteMapShared
{
    /** The instrument's UI MIDI queue; null plays nothing. */
    KQPluginController* controller = nullptr;
    bool previewOnClick = true;
    bool darkTheme = true;
    /** "riffNoteDisp": 0 fret, 1 pitch, 2 pitch and fret, 3 velocity, 4 off-velocity, 5 grid offset, 6 none. */
    int labelMode = 0;
    /** Piano roll: tone notes in their string's colour, and the paths joining each string's notes. */
    bool colourByString = false;
    bool connectNotes = false;
    /** The riff plays, and where (also where a paste lands). */
    bool playing = false;
    int playTick = 0;
    /** Set on every press on a map. */
    bool pressFlag = false;
    AutoScrollSwitch* follow = nullptr;

    /** After every edit of notes (the riff panel refreshes). */
    std::function<void()> onNotesChanged;
    /** After a map resized itself to the riff's length. */
    std::function<void()> onWidthChanged;
    /** Menu ids 1..10 (undo, redo, cut, copy, duplicate, paste, delete, clear, select all). */
    std::function<void (int)> performMenuCommand;
    /** A tool chosen from the menu. */
    std::function<void (int)> setEditTool;
    /** After edits that change velocities, positions or the set of notes (the velocity lane draws a bar each). */
    std::function<void()> refreshVelocityLane;
};

/** The state of a selected note when a drag began: every drag step computes from it. */
struct NoteSnapshot
{
    int lane = 0;
    int string = -1;
    /** Tone notes: the fret; FX notes: the FX articulation; legato notes: -1. */
    int fretOrArticulation = -1;
    int begin = 0, end = 0;
    bool harmonic = false;
};

/** The fixed levels of the velocity command: 1..31 30, 32..63 60, 64..95 80, 96..125 100, 126 127; others stay. */
int fixedVelocityLevel (int velocity) noexcept;
/** A velocity rounded to the nearest multiple of 5 (1, 2 down; 3, 4 up; 127 to 125). */
int roundedVelocity (int velocity) noexcept;
/** The fill of a note of this velocity: red 2v, green 0x17, blue 255 - 2v. */
juce::Colour velocityColour (int velocity) noexcept;

/** Per note 40..74 (row = note - 40): sign, first string and fret, second string and fret (string -1: none) of the
    natural harmonics that sound the note. */
extern const std::array<std::array<int, 5>, 35> kNaturalHarmonicPositions;

inline constexpr std::array<juce::uint32, 4> kStringColours { 0xff4256b0, 0xff4c7eb0, 0xff6ab04c, 0xffb09c4c };

class RiffMapBase : public KQViewPortContentComponent,
                    public RiffHorizontalComponent,
                    public juce::MultiTimer,
                    public DragToSelectFeature
{
public:
    ~RiffMapBase() override;

    //==============================================================================
    // The layout the derived maps give

    /** Height of a note bar; the base divides vertical mouse travel by it. */
    virtual int getNoteHeight() const = 0;
    /** The vertical extent of the bars of note lane `lane` (string view 40..45, piano roll 0..41). */
    virtual juce::Range<int> getLaneNoteBounds (int lane) const = 0;
    /** Clamps the zoom, sets the scale, sizes the map to the riff and runs the width-changed callback. */
    virtual void updateWidth() = 0;
    virtual juce::Range<int> getRowBounds (int row) const = 0;
    /** The text of a tone note by the label mode. */
    virtual juce::String getNoteLabel (const KQRiffNote& note) const;
    virtual MapCell cellAt (int x, int y) const = 0;
    /** A press on the note under the mouse, by the effective tool. */
    virtual void onNoteClicked (const juce::MouseEvent& e);
    /** Creates a note at the mouse (Draw tool and double click), under "Add Note". */
    virtual void addNoteAt (int x) = 0;
    /** String view only: the selection one string up (+1) or down (-1). */
    virtual void moveSelectedNotesToString (int step) { juce::ignoreUnused (step); }
    /** Steps the selection's FX articulation by the mouse's vertical travel; true when it stepped. */
    virtual bool stepFxArticulation (int mouseY);

    /** The note lane a row shows. */
    int laneOfRow (int row) const noexcept { return ! isPianoRoll && row >= 0 && row < 4 ? row + kRiffFirstStringLane : row; }
    /** The lane whose bars show the note here (a tone note's string in the string view). */
    int displayLaneOf (const KQRiffNote& note) const noexcept { return note.getLane (! isPianoRoll); }

    //==============================================================================
    // Scale and scrolling

    void zoomIn();
    void zoomOut();
    /** Keeps the play position (or the view's centre) in the middle after a zoom change. */
    void centerViewOnTick (bool onPlayPosition);
    /** The scroll bar's thumb ends as fractions of the riff. */
    void setZoomFromRange (float start, float end, bool keepEnd);
    /** Scrolls so that the tick is not within 40 px of an edge of the view. */
    void scrollToShowTick (int tick);
    int viewX() const noexcept;
    int viewWidth() const noexcept;

    //==============================================================================
    // Hover

    /** What lies under the mouse: cell, note, note end; then the tool manager's update. */
    void updateHover (juce::Point<float> position);
    MapCell getCellUnderMouse() const noexcept { return cellUnderMouse; }
    /** The 10-pixel end test of a note at x: writes edgeNote, notOnNoteEdge and edgeIsBegin. */
    void testNoteEnds (const RiffNotePtr& note, float x);

    //==============================================================================
    // Commands

    /** Ids 10..31; every id then repaints the map and the ruler. */
    void performCommand (int id);
    void changeSelectedVelocity (int delta);
    void transposeSelectedNotes (int semitones);
    void moveSelectedNotesByGrid (int steps);
    void selectAdjacentNote (bool previous);
    /** The note inspector's changes (1 pitch, 4 velocity, 6 FX articulation, 7 legato type, 8 fret, 9 off-velocity,
        10 slide-out, 11 articulation); the caller names the history entry. */
    void setSelectedNotesProperty (int property, int value, bool absolute);
    /** The loop range becomes the selection's range (the P key). */
    void setLoopFromSelection();
    void deleteSelectedNotes();
    void splitSelectedNotes();
    void glueSelectedNotes();
    /** After a drag: selected control points and chord blocks follow the notes by their displacement. */
    void moveControllersAndChordsWithNotes();

    void buildContextMenu();
    void showContextMenu();
    /** The menu's choice: 100 + tool selects a tool, 11..99 commands, others go to the viewer. */
    void handleMenuResult (int id);
    const juce::PopupMenu& getContextMenu() const noexcept { return menu; }

    //==============================================================================
    // Preview

    /** Sounds the note through the instrument (key switches first); timed previews stop after 250 ms. */
    void previewNote (const RiffNotePtr& note, bool timed);
    /** The key the untimed preview sounds; -1 none. */
    int getSoundingPreviewKey() const noexcept { return soundingPreviewKey; }
    void timerCallback (int id) override;

    //==============================================================================
    // Painting helpers (Graphics in map coordinates)

    void paintGridLines (juce::Graphics& g, int yTop, int yBottom);
    void paintNotes (juce::Graphics& g, int tickStart, int tickEnd, int yTop, int yBottom);
    void paintSelectedNotes (juce::Graphics& g, int tickStart, int tickEnd);
    void paintOverlapBands (juce::Graphics& g, float tickStart, float tickEnd, int yTop, int yBottom);
    void paintSplitLine (juce::Graphics& g);
    void paintNote (juce::Graphics& g, const KQRiffNote& note, juce::Range<int> rows);
    void paintNoteBody (juce::Graphics& g, const KQRiffNote& note, juce::Rectangle<float> r);
    void paintNoteLabel (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h);
    /** The note's rectangle in its display lane. */
    juce::Rectangle<float> noteRect (const KQRiffNote& note) const;
    /** The next paint draws the static layer anew (a theme change; benchmarks of a first paint). */
    void invalidateStaticCache() noexcept { staticCacheScale = -1.0f; }
    /** Notes and labels from cached pictures (on) or drawn as shapes and text each time: the two look alike. */
    void setStampsAllowed (bool allowed) noexcept { stampsAllowed = allowed; }
    /** Notes painted by the last paint (how much a paint touched). */
    int getNotesPaintedLastTime() const noexcept { return notesPainted; }

    //==============================================================================
    /** The static layer, then paintAboveStatic. */
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    juce::MouseCursor getMouseCursor() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    NoteEditToolManager& getToolManager() const noexcept { return tools; }
    SortedSelectedElements& getSelection() const noexcept { return selection; }
    NoteMapShared& getShared() const noexcept { return shared; }
    const RiffNotePtr& getDragNote() const noexcept { return dragNote; }
    bool isPianoRollMap() const noexcept { return isPianoRoll; }
    bool isPanning() const noexcept { return panning; }

protected:
    RiffMapBase (KQRiffer& riffer, RiffHorizontalScale& scale, NoteMapShared& shared, NoteEditToolManager& tools,
                 SortedSelectedElements& selection, MapHeadComponent* ruler, bool isPianoRoll);

    /** Width from the riff's length, the given height, the horizontal bar's limits, then onWidthChanged. */
    void applyWidth (int height);
    /** The visible part's ticks and pixels (the clip's, at least the view). */
    struct VisibleSpan
    {
        int left = 0, right = 0, top = 0, bottom = 0;
        int tickStart = 0, tickEnd = 0;
    };
    VisibleSpan visibleSpan (juce::Graphics& g) const;
    /** Every row's lane this map shows, top first. */
    virtual std::vector<int> shownLanes() const = 0;
    /** The map's own painting below the notes (background, rows, grid); cached per zoom step by paintStatic. */
    virtual void paintRows (juce::Graphics& g, int left, int right, int top, int bottom) = 0;
    /** Background, rows and grid of the visible span, from the cache when the scale and view have not changed. */
    void paintStatic (juce::Graphics& g, const VisibleSpan& span);
    /** What a map paints over its static layer (paintDynamic unless a map adds to it). */
    virtual void paintAboveStatic (juce::Graphics& g, const VisibleSpan& span) { paintDynamic (g, span); }
    /** Everything above the static layer: notes, selected notes, overlaps, rubber band, split line. */
    void paintDynamic (juce::Graphics& g, const VisibleSpan& span);

    void relinkAndNotify (TickRange range);
    void notesChanged() const { if (shared.onNotesChanged) shared.onNotesChanged(); }
    void refreshVelocityLane() const { if (shared.refreshVelocityLane) shared.refreshVelocityLane(); }
    void repaintRuler() const { if (ruler != nullptr) ruler->repaint(); }
    /** Repaints the band the selected notes cover now and covered at the last call (a drag's damage). */
    void repaintSelectionBand();
    int gridTicks() const noexcept { return juce::jmax (1, riffer.getGridTicks()); }
    int minimumLength() const noexcept { return riffer.snapToGrid ? gridTicks() : 1; }
    /** Selects the new note (exclusive unless Ctrl or Shift), makes it the drag note, repaints and posts. */
    void finishAddedNote (const RiffNotePtr& note);

    NoteMapShared& shared;
    NoteEditToolManager& tools;
    SortedSelectedElements& selection;
    MapHeadComponent* ruler;
    RiffContent& content;
    RiffEditController& edits;
    const bool isPianoRoll;

    juce::PopupMenu menu;
    int soundingPreviewKey = -1;
    bool drawDragActive = false;
    MapCell cellUnderMouse;
    RiffNotePtr dragNote;
    int dragNoteIndex = 0;
    bool panning = false;
    bool copyMode = false;
    bool copiesMade = false;
    bool newPitchTransaction = true;
    juce::Point<int> clickPosition, pressPosition, dragPosition;
    int lastGesture = 0;
    TickRange selectionRangeAtPress;
    juce::Point<int> scrollAtPress;
    juce::Point<int> lastAppliedDelta;
    float cursorScale = 1.0f;
    juce::MouseCursor panCursor { juce::MouseCursor::DraggingHandCursor };
    juce::Font labelFont;
    std::array<int, 100> previewKeys {};
    std::vector<NoteSnapshot> dragSnapshot;
    juce::int64 pitchStepTime = 0;
    int fxReferenceY = 0;
    bool horizontalLock = true;

private:
    void moveStep (juce::Point<int> delta);
    void applyMove (int rowDelta, int tickDelta);
    void copyStep();
    void beginEndStep (float x);
    void stretchStep (juce::Point<int> delta);
    void sendNote (bool on, int key, int velocity);
    void panTo (juce::Point<int> position);
    void releasePress (const juce::MouseEvent& e);
    void fillSnapshot();
    bool isSelectedOnRow (const KQRiffNote& note, int row) const noexcept;

    juce::Image staticCache;
    juce::Rectangle<int> staticCacheArea;
    float staticCacheScale = -1.0f;
    bool staticCacheDark = false;
    int staticCacheHeight = -1;
    juce::Range<int> lastSelectionBand;
    int notesPainted = 0;
    /** Shared by the maps: both draw the same bars and labels. */
    juce::SharedResourcePointer<NoteStamps> stamps;
    bool stampsAllowed = true, stamping = false;
    juce::Image frame;
    StampTarget stampTarget;
    /** Set while the static layer is painted into an RGB picture whose pixels the grid lines are written to. */
    StampTarget gridTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffMapBase)
};
