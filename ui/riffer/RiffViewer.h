#pragma once

// The riff page's editing area: the ruler, the chord lane, the note map (string view or piano roll, each with
// its left pane), the controller lane with its pane and preset bar, the two scroll bars, the optional instrument
// view above and the optional right-hand pane. The viewer owns the editor's one selection and clipboard, the
// shared note tool manager and the view state every child reads through a reference (the horizontal scale, the
// vertical zoom, the cursor tick, the current controller lane). It fans scroll-bar moves and zoom changes out to
// the children, answers their callbacks, and is the target of the editing keys, the menu commands and dropped
// MIDI and riff files. Every change goes through the riffer's edit controller under a named history entry.
//
// The riff panel builds it, hands it the view settings it stores (pointers; a null pointer falls back to the
// viewer's own copy) and enables its layout once the page exists. Message thread only.

#include "core/base/KQPluginController.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQViewport.h"
#include "ui/riffer/ChordComponent.h"
#include "ui/riffer/ChordSelector.h"
#include "ui/riffer/ControllerLeftPane.h"
#include "ui/riffer/ControllerMap.h"
#include "ui/riffer/PianoRollMap.h"
#include "ui/riffer/RiffThumbnails.h"
#include "ui/riffer/ScoreHeadComponent.h"
#include "ui/riffer/SortedSelectedElements.h"
#include "ui/riffer/StringMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class RiffViewer;

/** The viewer's settings that the parameter list stores ("info" keys in brackets). Each pointer may be null: the
    viewer then keeps the value itself. The viewer reads them on every use and writes back what it lays out. */
struct RiffViewerSettings
{
    int* noteDisplay = nullptr;       // "riffNoteDisp", position in the note-display list; 3 = velocity
    bool* ccVisible = nullptr;        // "riffCCVisible"
    bool* rightPaneVisible = nullptr; // "riffRightPanelVisible"
    bool* topPaneVisible = nullptr;   // "riffTopPanelVisible"
    int* rightPaneIndex = nullptr;    // "riffRightPanelIndex"
    int* ccHeight = nullptr;          // "riffCCHeight"
    int* pianoHeight = nullptr;       // "riffPianoHeight"
    int* tabHeight = nullptr;         // "riffTabHeight"
    bool* stringView = nullptr;       // "riffStringView"
    bool* connectNotes = nullptr;     // "riffConnectNotesOfSameString"
    bool* colourByString = nullptr;   // "riffNoteInStringColour"
};

/** What the riff panel hands the viewer at construction. */
struct RiffViewerSetup
{
    /** Listens to the selection's asynchronous change message (the panel refreshes its inspector). */
    juce::ChangeListener* selectionListener = nullptr;
    /** The instrument's UI MIDI queue (previews, the piano keys); null plays nothing. */
    KQPluginController* controller = nullptr;
    bool darkMode = true;
    /** "R-Feedback": edits audition their notes. */
    bool previewOnEdit = true;
    /** The panel's copy of "R-Play Toggle"; null: the viewer's own flag (setPlaying). */
    const bool* riffPlaying = nullptr;
    /** The panel's follow-playback switch; null: the viewer's own. */
    AutoScrollSwitch* autoScroll = nullptr;
    /** Whether a locate may switch following back on; null: always. */
    const bool* autoScrollAllowed = nullptr;
    /** The panel's instrument picture, shown above the maps while the top pane is on; not owned, may be null. */
    juce::Component* instrumentView = nullptr;
    RiffViewerSettings settings;
    /** After every change of the effective tool (the panel syncs its tool buttons). */
    std::function<void()> toolChangedCallback;
    /** Loads a dropped riff file (".briff", ".dorev"); the panel's loader. */
    std::function<void (juce::String)> loadRiffFileCallback;
};

/** The right-hand pane as the viewer drives it; the pane itself (history, MIDI tools, options) is built by
    the factory the panel sets (RiffViewer::setRightPaneFactory). */
class RiffViewerRightPane : public juce::Component
{
public:
    /** The MIDI tools page's 100 ms timer runs only while the pane is shown. */
    virtual void setToolsTimerRunning (bool running) = 0;
    /** The MIDI tools re-read the chord block at the cursor. */
    virtual void chordAtCursorChanged() {}
    /** The options page takes the stored metronome sound and velocity (after a load). */
    virtual void refreshFromRiffer() {}
    /** A wheel over the pane while its first page shows. */
    virtual void scrollByWheel (const juce::MouseWheelDetails&) {}
};

/** The first of the component's parent, grandparent and so on (at most four levels) that is a RiffViewer. */
RiffViewer* findParentRiffViewer (const juce::Component* component);

/** The outlines, separator lines and cursor marker drawn over every child; transparent to the mouse. */
class RiffViewerFrame final : public juce::Component
{
public:
    explicit RiffViewerFrame (RiffViewer& viewer);
    void paint (juce::Graphics& g) override;

private:
    RiffViewer& viewer;
    juce::Path marker;
};

class RiffViewer final : public juce::Component,
                         public juce::FileDragAndDropTarget,
                         public juce::ComponentListener,
                         public juce::ScrollBar::Listener
{
public:
    /** Sizes below which the viewer lays nothing out. */
    static constexpr int minimumWidth = 1280;
    static constexpr int minimumHeight = 608;
    /** The note area and the controller lane never get shorter. */
    static constexpr int minimumNoteAreaHeight = 222;
    static constexpr int minimumControllerHeight = 160;
    static constexpr int laneLeft = 94;
    static constexpr int rightPaneWidth = 160;
    static constexpr int topPaneHeight = 262;

    /** Menu and command ids (the maps forward their menu ids 1..10 here). */
    enum Command
    {
        undoCommand = 1,
        redoCommand = 2,
        cutCommand = 3,
        copyCommand = 4,
        duplicateCommand = 5,
        pasteCommand = 6,
        deleteCommand = 7,
        clearCommand = 8,
        selectAllCommand = 10
    };

    RiffViewer (KQRiffer& riffer, RiffViewerSetup setup);
    ~RiffViewer() override;

    //==============================================================================
    // Layout and view

    /** Nothing is laid out until the editor enables it (right after building the page). */
    void setLayoutEnabled (bool enabled);
    bool isLayoutEnabled() const noexcept { return layoutEnabled; }
    /** 1 = piano roll, anything else = string view; the caller sets the string-view setting first. */
    void setViewMode (int mode);
    bool isStringView() const noexcept;
    void setDarkMode (int value);
    int getDarkMode() const noexcept { return darkMode; }
    /** The note label mode changed ("riffNoteDisp"). */
    void setNoteDisplay (int mode);
    void setPreviewOnEdit (bool on);
    /** From the controller-lane setting: pane, viewport, resizer and preset bar; a hidden lane drops the
        selected points. */
    void setCCLaneVisible();
    /** From the top-pane setting. */
    void setTopPanelVisible();
    /** From the right-pane settings: built on first show by the factory. */
    void updateRightPane();
    void setRightPaneFactory (std::function<std::unique_ptr<RiffViewerRightPane> (RiffViewer&)> factory);
    RiffViewerRightPane* getRightPane() const noexcept { return rightPane.get(); }
    /** For the right pane: the first chord block with begin <= cursor < max (begin, end), else null. */
    ChordBlockPtr chordBlockAtCursor() const;
    /** For the right pane, after its tools edited notes: the active map, then the velocity lane. */
    void repaintAfterToolEdit();
    /** For the right pane: selected notes and points the riff no longer holds are dropped; maps repaint. */
    void refreshSelectionFromRiff();
    const std::function<void (int)>& getMeasureCountHandler() const noexcept { return measureCountHandler; }
    /** Where the cursor tick lives (the right pane's dice reads it). */
    const int* getCursorTickAddress() const noexcept { return &noteShared.playTick; }
    /** Runs the panel's after-edit callback (after the right pane's tools edited the riff). */
    void runAfterEditCallback() const { afterEdit(); }
    /** Tells the user why something was not done, as the viewer's own commands do. */
    void showNotice (const juce::String& text) const { notify (text); }
    /** The stored settings changed behind the viewer's back (the options page's note display): the maps take
        them and the active map repaints. */
    void settingsChanged();
    const std::function<void()>& getHistoryChangedCallback() const noexcept { return historyChangedCallback; }

    /** The play state: the ruler polls the play position every 20 ms while playing. */
    void setPlaying (bool playing);
    bool isPlaying() const noexcept;
    /** The ruler's locate watch (host sync). */
    void setRulerTimer2 (bool on);

    /** A short riff fills the note viewport; the lowest zoom follows the riff's length. */
    void fitZoomToRiff();
    /** After a riff or state load. */
    void refreshFromRiffer();
    /** After a tempo, metre or measure-count change. */
    void refreshTimeline();
    /** After a grid change. */
    void refreshBeatLines();
    void locateToStart();
    /** The cursor marker follows the cursor tick. */
    void updateCursorMarker();

    /** Ctrl+wheel's zoom step about a point of the note viewport (viewer coordinates): the tick under it stays
        under it. Up multiplies by 1.2 (at most 20), down by 0.8333333 (at least the lowest zoom). */
    void zoomAt (juce::Point<int> viewerPosition, bool zoomIn);

    //==============================================================================
    // Edits the panel and the children ask for

    /** On the active map's and the controller lane's tool managers, then the tool-changed callback. */
    void setEditTool (int tool);
    void setEditToolOnAllMaps (int tool);
    void repaintActiveMap();
    void repaintHead();
    void repaintControllerLane();
    void repaintVelocityLane();
    void setSelectedNotesVelocity (int velocity);
    void setSelectedCCValue (int value);
    void beginCCValueEdit();
    void beginVelocityEdit();
    void selectSingleNote (const RiffNotePtr& note, bool select);
    void transposeRiffToKey (int newKey, int oldKey);
    void refreshChordSelector();
    void openChordSelector (const ChordBlockPtr& block);
    void closeChordSelector();

    //==============================================================================
    // Commands

    /** Ids of Command; others do nothing. */
    void performMenuCommand (int id);
    /** False (and the alert sound) when there was nothing to undo or redo. */
    bool undo();
    bool redo();
    void copySelection();
    void cutSelection();
    void pasteClipboard();
    void duplicateSelection();
    void deleteSelection();
    void clearRiff();
    void selectAll();
    void stepCCPointSelection (bool left);
    /** Note starts and controller points to the grid, or to the nearest of `positions` within a beat. */
    void quantizeSelection (const std::vector<int>& positions);
    void quantizeNoteEnds();
    void swingQuantize (int amount);
    /** After undo or redo: drops what the riff no longer holds. */
    void pruneSelection();

    //==============================================================================
    // What the viewer shares

    KQRiffer& getRiffer() const noexcept { return riffer; }
    RiffMapBase& getActiveMap() const noexcept;
    StringMap& getStringMap() const noexcept { return *stringMap; }
    PianoRollMap& getPianoRollMap() const noexcept { return *pianoRollMap; }
    ControllerMap& getControllerMap() const noexcept { return *controllerMap; }
    ChordComponent& getChordLane() const noexcept { return *chordLane; }
    ScoreHeadComponent& getRuler() const noexcept { return *ruler; }
    ControllerLeftPane& getControllerLeftPane() const noexcept { return *controllerLeftPane; }
    CCPresetComponent& getPresetBar() const noexcept { return *ccPresets; }
    StringViewLeftPane& getStringLeftPane() const noexcept { return *stringLeftPane; }
    PianoRollViewLeftPane& getPianoRollLeftPane() const noexcept { return *pianoRollLeftPane; }
    ChordSelector* getChordSelector() const noexcept { return chordSelector.get(); }
    RiffThumbnailScrollBar& getHorizontalScrollBar() const noexcept { return *horizontalScrollBar; }
    RiffScrollBar& getVerticalScrollBar() const noexcept { return *verticalScrollBar; }
    KQViewport& getRulerViewport() const noexcept { return *rulerViewport; }
    KQViewport& getChordViewport() const noexcept { return *chordViewport; }
    KQViewport& getNoteViewport() const noexcept { return *noteViewport; }
    KQViewport& getLeftPaneViewport() const noexcept { return *leftPaneViewport; }
    KQViewport& getControllerViewport() const noexcept { return *controllerViewport; }
    juce::Component& getResizer() const noexcept;
    juce::Button& getConnectNotesButton() const noexcept { return *connectNotesButton; }
    juce::Button& getStringColourButton() const noexcept { return *stringColourButton; }
    RiffViewerFrame& getFrame() const noexcept { return *frame; }
    juce::Component* getInstrumentView() const noexcept { return instrumentView.getComponent(); }

    SortedSelectedElements& getSelection() noexcept { return selection; }
    bool isSelection (const SortedSelectedElements* s) const noexcept { return s == &selection; }
    const RiffNoteList& getSelectedNotes() const { return selection.getSelectedNotes().getNotes(); }
    RiffNotePtr getFirstSelectedNote() const { return selection.getSelectedNotes().first(); }
    TickRange getSelectedNotesTickRange() const { return selection.getSelectedNotesTickRange(); }
    /** The velocity lane's list for a negative lane. */
    SelectedPointList& getSelectedPoints (int lane) { return selection.getPointList (lane); }
    NoteEditToolManager& getNoteToolManager() noexcept { return noteToolManager; }

    RiffHorizontalScale& getScale() noexcept { return scale; }
    const RiffHorizontalScale& getScale() const noexcept { return scale; }
    float getVerticalZoom() const noexcept { return verticalZoom; }
    int getCursorTick() const noexcept { return noteShared.playTick; }
    /** Moves the cursor (where a paste lands) without the player; the marker follows. */
    void setCursorTick (int tick);
    int getMarkerX() const noexcept { return markerX; }
    int getControllerSlot() const noexcept { return laneShared.activeSlot; }
    /** -1 the velocity lane (or no slot), 0 pitch bend, 1..128 controllers 0..127. */
    int getControllerLane() const noexcept { return laneShared.currentLane; }
    bool isNoteMapFocused() const noexcept { return noteMapFocused; }
    /** The ruler's copy of the loop range. */
    TickRange getLoopRange() const noexcept;
    void setLoopRange (TickRange range);

    /** The settings as the viewer uses them (its own copies where the panel gave none). */
    bool ccVisible() const noexcept { return *settings.ccVisible; }
    bool rightPaneVisible() const noexcept { return *settings.rightPaneVisible; }
    bool topPaneVisible() const noexcept { return *settings.topPaneVisible; }
    int ccHeight() const noexcept { return *settings.ccHeight; }
    int pianoHeight() const noexcept { return *settings.pianoHeight; }
    int tabHeight() const noexcept { return *settings.tabHeight; }
    const RiffViewerSettings& getSettings() const noexcept { return settings; }

    //==============================================================================
    // Callbacks the panel sets

    void setMeasureCountHandler (std::function<void (int)> f) { measureCountHandler = std::move (f); }
    void setHistoryChangedCallback (std::function<void()> f) { historyChangedCallback = std::move (f); }
    void setAfterEditCallback (std::function<void()> f) { afterEditCallback = std::move (f); }
    void setToolChangedCallback (std::function<void()> f) { toolChangedCallback = std::move (f); }
    void setLoadRiffFileCallback (std::function<void (juce::String)> f) { loadRiffFileCallback = std::move (f); }
    /** Loads a dropped MIDI file under the entry the viewer opened ("Load New Riff From Midi"); unset, the viewer
        imports it with the default import settings. Returns false (the error said) when the file was not read. */
    void setLoadMidiFileCallback (std::function<bool (juce::String)> f) { loadMidiFileCallback = std::move (f); }
    /** Asks whether unsaved changes may be dropped; the answer goes to the function (true: go on). Unset, an
        asynchronous warning box asks. */
    void setUnsavedChangesQuestion (std::function<void (std::function<void (bool)>)> f) { askUnsaved = std::move (f); }
    /** Tells the user that a command clipped or refused something (a translated text); unset, a message box. */
    void setNoticeCallback (std::function<void (const juce::String&)> f) { noticeCallback = std::move (f); }
    /** The alert sound of a command that had nothing to do; unset, the look-and-feel's. */
    void setAlertSound (std::function<void()> f) { alertSound = std::move (f); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    /** The controller-lane resizer's drag, by its distance from the press. */
    void onResizerDrag (int delta);
    void onMapResized();
    void onCCPresetChosen (int preset);

private:
    class LaneResizer;
    friend class RiffViewerFrame;

    void buildChildren();
    void layOut();
    void afterEdit() const { if (afterEditCallback) afterEditCallback(); }
    void playAlert() const;
    void notify (const juce::String& text) const;
    void onSlotChanged();
    void onHorizontalReset();
    void onHorizontalRange (juce::Range<float> range, bool keepStart);
    void onVerticalReset();
    void onVerticalRange (juce::Range<float> range, bool keepStart);
    void relinkStrings (TickRange range);
    /** Grows the riff to cover `end` (at most 256 measures) through the measure-count handler. */
    void extendMeasuresToCover (int end);
    void handleDroppedFile (const juce::String& path, bool midi);
    void loadDroppedFile (const juce::String& path, bool midi);
    void syncSharedState();
    /** The first tick past the last measure a riff may have. */
    int tickLimit() const noexcept;
    /** Drops what would land at or past the limit (or before tick 0) when moved by `offset` and cuts what would
        reach past it; true when anything was dropped or cut. */
    bool clipToLimit (RiffNoteList& notes, std::vector<ControlPointList>& points, ChordBlockList& blocks, int offset) const;
    /** The quantize target of a tick, never before 0 nor at or past the limit. */
    int quantizedTick (int tick, const std::vector<int>& positions) const;
    void setCCLaneVisibleFlags();

    KQRiffer& riffer;
    RiffViewerSetup setup;

    // The viewer's own copies of the settings the panel did not give.
    struct OwnSettings
    {
        int noteDisplay = 1;
        bool ccVisible = false, rightPaneVisible = false, topPaneVisible = true;
        int rightPaneIndex = 0, ccHeight = 160, pianoHeight = 308, tabHeight = 222;
        bool stringView = false, connectNotes = true, colourByString = false;
    } own;
    RiffViewerSettings settings;
    bool ownPlaying = false;
    AutoScrollSwitch ownAutoScroll;
    const bool* riffPlaying;
    AutoScrollSwitch* autoScroll;

    NoteEditToolManager noteToolManager;
    ComponentSlot<RiffScrollBar> verticalScrollBar;
    ComponentSlot<RiffThumbnailScrollBar> horizontalScrollBar;
    bool noteMapFocused = true;
    SortedSelectedElements selection;
    int darkMode = 1;
    RiffHorizontalScale scale;
    float verticalZoom = 1.0f;
    bool layoutEnabled = false, firstLayoutDone = false;
    int markerX = -1;
    NoteMapShared noteShared;
    ControllerLaneShared laneShared;

    ComponentSlot<PianoRollViewLeftPane> pianoRollLeftPane;
    ComponentSlot<PianoRollMap> pianoRollMap;
    ComponentSlot<StringViewLeftPane> stringLeftPane;
    ComponentSlot<StringMap> stringMap;
    ComponentSlot<KQViewport> leftPaneViewport, noteViewport, rulerViewport, chordViewport, controllerViewport;
    std::unique_ptr<RiffViewerRightPane> rightPane;
    std::function<std::unique_ptr<RiffViewerRightPane> (RiffViewer&)> rightPaneFactory;
    /** The panel's; it may go before the viewer. */
    juce::Component::SafePointer<juce::Component> instrumentView;
    ComponentSlot<KQSimpleStateButton> connectNotesButton, stringColourButton;
    std::unique_ptr<RiffViewerFrame> frame;
    std::function<void (int)> measureCountHandler;
    ComponentSlot<ControllerMap> controllerMap;
    ComponentSlot<ControllerLeftPane> controllerLeftPane;
    ComponentSlot<CCPresetComponent> ccPresets;
    ComponentSlot<ScoreHeadComponent> ruler;
    std::unique_ptr<LaneResizer> resizer;
    int resizerStartY = 0;
    std::unique_ptr<ChordSelector> chordSelector;
    ComponentSlot<ChordComponent> chordLane;

    std::function<void()> historyChangedCallback;
    std::function<void()> toolChangedCallback;
    std::function<void (juce::String)> loadRiffFileCallback;
    std::function<void()> afterEditCallback;
    std::function<bool (juce::String)> loadMidiFileCallback;
    std::function<void (std::function<void (bool)>)> askUnsaved;
    std::function<void (const juce::String&)> noticeCallback;
    std::function<void()> alertSound;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffViewer)
};
