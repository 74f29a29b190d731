/*
 * Builds the riff editor out of a ruler, chord lane, two note maps (string view and piano roll),
 * controller lane and scroll bars, and routes input between them. layOut() derives the bounds from
 * the settings, and the horizontal scroll bar's moves are passed on by scrollBarMoved() to the
 * lanes, which share one scale so that a tick has the same x in each. Children report back through
 * callbacks set in buildChildren(). The maps read copies of the settings, so syncSharedState() has
 * to run after a setting changes. Build and teardown order matter, since the children hold
 * pointers to one another.
 */
#include "ui/riffer/RiffViewer.h"

#include "ui/kit/KQLookAndFeels.h"
#include <ZevPictures.h>

#include <cmath>

namespace
{
// scale.zoom and scale.pixelsPerTick are two forms of one value. Code here that sets pixelsPerTick
// directly divides it by this constant to keep zoom in step; changing only one of them would leave
// the zoom limits and the drawing in disagreement.
constexpr float kPixelsPerTickAtZoom1 = RiffHorizontalScale::pixelsPerTickAtZoom1;

/** The cursor marker above the lanes: a square with its lower half folded to a point, 11 px wide. */
juce::Path makeCursorMarker()
{
    // The tip lies at x = 5.5, in pixel column 5. updateCursorMarker() subtracts 5 from the
    // cursor's x and the frame draws its line at x + 5, so this width and those two offsets have
    // to change together.
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (11.0f, 0.0f);
    p.lineTo (11.0f, 5.5f);
    p.lineTo (5.5f, 11.0f);
    p.lineTo (0.0f, 5.5f);
    p.closeSubPath();
    return p;
}
} // namespace

//==============================================================================
/** The bar between the note area and the controller lane: it reports vertical drags to the viewer. */
class RiffViewer::LaneResizer final : public juce::Component
{
public:
    explicit LaneResizer (RiffViewer& v) : viewer (v)
    {
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        setTitle (juce::translate ("__riffLaneResizer"));
        // Without keyboard focus keyPressed() would not be called, and the bar could be moved with
        // the mouse only.
        setWantsKeyboardFocus (true);
    }

    // The drag distance counts from the press, not from the previous event, so it is added to the
    // Y noted here. Updating the start during a drag would add the same distance again and again.
    void mouseDown (const juce::MouseEvent&) override { viewer.resizerStartY = getY(); }
    void mouseDrag (const juce::MouseEvent& e) override { viewer.onResizerDrag (e.getDistanceFromDragStartY()); }

    /** Up and Down move the bar by 10 px, as a drag would. */
    bool keyPressed (const juce::KeyPress& key) override
    {
        const int code = key.getKeyCode();
        if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
            return false;
        // The start is taken anew for each key press, so repeated presses add up: a bar at 556
        // goes to 546, then to 536.
        viewer.resizerStartY = getY();
        viewer.onResizerDrag (code == juce::KeyPress::upKey ? -10 : 10);
        return true;
    }

private:
    RiffViewer& viewer;
};

//==============================================================================
RiffViewer* findParentRiffViewer (const juce::Component* component)
{
    // The search begins at the parent and looks at four ancestors at most. The component itself is
    // not tested, and one nested deeper than that gets null, as does a null argument.
    auto* c = component != nullptr ? component->getParentComponent() : nullptr;
    for (int level = 0; level < 4 && c != nullptr; ++level, c = c->getParentComponent())
        if (auto* v = dynamic_cast<RiffViewer*> (c))
            return v;
    return nullptr;
}

//==============================================================================
RiffViewerFrame::RiffViewerFrame (RiffViewer& v) : viewer (v), marker (makeCursorMarker())
{
    // The frame covers the whole viewer and lies above the lanes, so it has to let mouse clicks
    // through to them.
    setInterceptsMouseClicks (false, false);
}

// Repeats the geometry of layOut() rather than asking for it, so the two have to be changed
// together. With a height of 800 and a controller lane of 200, layOut() puts the note area's
// bottom at 556 and the lane at 560 to 760; the frames drawn here run from 2 to 558 and from 558
// to 762.
void RiffViewerFrame::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const bool right = viewer.rightPaneVisible();
    const bool cc = viewer.ccVisible();
    const auto& rulerView = viewer.getRulerViewport();
    const auto& noteView = viewer.getNoteViewport();
    const auto& chordView = viewer.getChordViewport();
    const auto& ccView = viewer.getControllerViewport();
    const int ccHeight = ccView.getHeight();
    const int w = right ? W - RiffViewer::rightPaneWidth : W;

    g.setColour (juce::Colours::black);
    if (cc)
    {
        g.drawRoundedRectangle (juce::Rectangle<int> (2, 2, w - 4, H - 44 - ccHeight).toFloat(), 9.0f, 4.0f);
        g.drawRoundedRectangle (juce::Rectangle<int> (2, H - 42 - ccHeight, w - 4, ccHeight + 4).toFloat(), 9.0f, 4.0f);
    }
    else
        g.drawRoundedRectangle (juce::Rectangle<int> (2, 2, w - 4, noteView.getBottom()).toFloat(), 9.0f, 4.0f);
    if (right)
        g.drawRoundedRectangle (juce::Rectangle<int> (W - 162, 2, 160, H - 4).toFloat(), 9.0f, 4.0f);

    // These lines go around the lanes: x = 93 is where the left panes end (4 + 89), and without
    // the right pane w - 31 is the right edge of the note area in layOut().
    const int lineTop = rulerView.getY() + 25;
    const int lineBottom = cc ? H - 36 : noteView.getBottom();
    g.fillRect (0, lineTop, w, 1);
    g.fillRect (w - 31, lineTop, 1, lineBottom - lineTop);
    g.fillRect (93, lineTop, 1, lineBottom - lineTop);
    if (viewer.topPaneVisible())
        g.fillRect (0, 266, w, 4);
    g.fillRect (4, chordView.getBottom() - 1, chordView.getX() - 4, 1);

    // A negative x means that the cursor is outside the ruler's view; neither marker nor line is
    // drawn then.
    const int x = viewer.getMarkerX();
    if (x >= 0)
    {
        // Both values are 43 px below the ruler's top, which layOut() puts at 270 with the top
        // pane and at 4 without it.
        const int top = viewer.topPaneVisible() ? 313 : 47;
        g.setColour (juce::Colour (0xffec0038));
        g.fillPath (marker, juce::AffineTransform::translation ((float) x, (float) top));
        const int bottom = cc && ccView.isVisible() ? ccView.getBottom() : noteView.getBottom();
        g.fillRect (x + 5, top, 1, juce::jmax (0, bottom - top));
    }
}

//==============================================================================
RiffViewer::RiffViewer (KQRiffer& r, RiffViewerSetup s)
    : riffer (r),
      setup (std::move (s)),
      noteToolManager ([this] { if (stringMap && pianoRollMap) getActiveMap().moveControllersAndChordsWithNotes(); },
                       [this] {
                           // The tool manager and the selection are made before the maps and
                           // outlive them in the destructor, so a callback that reaches for a map
                           // tests for both first.
                           if (! (stringMap && pianoRollMap))
                               return;
                           auto& map = getActiveMap();
                           map.updateMouseCursor();
                           map.buildContextMenu();
                           selection.sendSelectionChanged();
                           repaint();
                       }),
      selection ([this] { repaintActiveMap(); repaintHead(); },
                 [this] { if (chordLane) chordLane->repaint(); },
                 [this] { repaintControllerLane(); })
{
    // Settings the panel did not give live here.
    settings = setup.settings;
    // A pointer the panel gave stays shared with the panel, so writing through it changes the
    // panel's own value. A null one is pointed at the viewer's copy, which lets the rest of the
    // code dereference these settings without a test.
    auto fill = [] (auto*& pointer, auto& local) { if (pointer == nullptr) pointer = &local; };
    fill (settings.noteDisplay, own.noteDisplay);
    fill (settings.ccVisible, own.ccVisible);
    fill (settings.rightPaneVisible, own.rightPaneVisible);
    fill (settings.topPaneVisible, own.topPaneVisible);
    fill (settings.rightPaneIndex, own.rightPaneIndex);
    fill (settings.ccHeight, own.ccHeight);
    fill (settings.pianoHeight, own.pianoHeight);
    fill (settings.tabHeight, own.tabHeight);
    fill (settings.stringView, own.stringView);
    fill (settings.connectNotes, own.connectNotes);
    fill (settings.colourByString, own.colourByString);
    riffPlaying = setup.riffPlaying != nullptr ? setup.riffPlaying : &ownPlaying;
    autoScroll = setup.autoScroll != nullptr ? setup.autoScroll : &ownAutoScroll;
    toolChangedCallback = std::move (setup.toolChangedCallback);
    loadRiffFileCallback = std::move (setup.loadRiffFileCallback);
    instrumentView = setup.instrumentView;
    darkMode = setup.darkMode ? 1 : 0;

    auto& content = riffer.getContent();
    laneShared.activeSlot = content.getTopSlot();
    laneShared.currentLane = content.getTopSlotLane();

    // A loaded riff starts unselected.
    for (int lane = 0; lane < kRiffLaneCount; ++lane)
        for (const auto& n : content.getLane (lane).getNotes())
            n->selected = false;
    for (const auto& b : content.getChordBlocks())
        b->selected = false;
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
        if (auto* c = content.getControllerLane (lane))
            for (const auto& p : c->getPoints())
                p->selected = false;

    setLookAndFeel (getLookAndFeelV1());
    scale = RiffHorizontalScale();
    if (setup.selectionListener != nullptr)
        selection.addChangeListener (setup.selectionListener);

    // The children have to exist before the next calls: requestRebuild() goes to the scroll bar,
    // and setPlaying() does no more than store flags while there is no ruler. If the riff is
    // playing already, that call starts the ruler's position polling.
    buildChildren();

    horizontalScrollBar->requestRebuild();
    setPlaying (*riffPlaying);
    setWantsKeyboardFocus (true);
    setTitle (juce::translate ("__riffViewer"));
}

// The order follows what each child is handed. The scroll bars come first because the viewports
// take their pointers, then the left panes and the ruler, which both maps take, then the viewports
// around the maps. The frame is added last so that it lies on top.
void RiffViewer::buildChildren()
{
    // The maps made below receive noteShared, so it is filled from the settings before they are
    // constructed.
    syncSharedState();
    noteShared.controller = setup.controller;
    noteShared.previewOnClick = setup.previewOnEdit;
    noteShared.follow = autoScroll;
    noteShared.onNotesChanged = [this] { afterEdit(); };
    noteShared.onWidthChanged = [this] { onMapResized(); };
    noteShared.performMenuCommand = [this] (int id) { performMenuCommand (id); };
    noteShared.setEditTool = [this] (int tool) { setEditTool (tool); };
    noteShared.refreshVelocityLane = [this] { repaintVelocityLane(); };
    laneShared.onSetSelectedCCValue = [this] (int v) { setSelectedCCValue (v); };
    laneShared.onSetSelectedNotesVelocity = [this] (int v) {
        // The lane's wheel steps name no entry themselves: successive steps join one.
        riffer.getEditController().beginTransaction ("Change Note Velocity", false);
        setSelectedNotesVelocity (v);
    };
    laneShared.onRepaintHead = [this] { repaintHead(); };
    laneShared.onRepaintNoteMap = [this] { repaintActiveMap(); };
    laneShared.onAfterEdit = [this] { afterEdit(); };

    // The edge callback says which edge was dragged, while the handlers want to know whether the
    // start stays put, hence the negation. The arrow step is one measure in pixels: 1920 ticks at
    // 0.1 px per tick make 192 px.
    horizontalScrollBar.emplace (riffer, riffPlaying, autoScroll, [this] (int, int, int) { onHorizontalReset(); },
                                 [this] (juce::Range<float> r, bool startEdge) { onHorizontalRange (r, ! startEdge); },
                                 [this] (const juce::KeyPress&) { return (float) riffer.getTicksPerMeasure() * scale.pixelsPerTick; });
    verticalScrollBar.emplace (riffPlaying, autoScroll, [this] (int, int, int) { onVerticalReset(); },
                               [this] (juce::Range<float> r, bool startEdge) { onVerticalRange (r, ! startEdge); });
    addAndMakeVisible (*horizontalScrollBar);
    addChildComponent (*verticalScrollBar);
    verticalScrollBar->setVisible (! isStringView());

    // The thumbnail bar follows the edit controller's ranges itself (a listener): a range callback here would
    // queue every block twice and every whole-riff change as two rebuilds.

    pianoRollLeftPane.emplace (
        riffer, &verticalZoom,
        [this] (int note, int velocity, bool on) {
            // Clicks on the keys become three-byte MIDI messages on the first channel, 0x90 for
            // note on and 0x80 for note off. Data bytes have seven bits, so pitch and velocity are
            // limited to 0..127; a larger value would read as a status byte. Without a controller
            // the keys are silent.
            if (setup.controller == nullptr)
                return;
            UiMidiMessage m;
            m.byteCount = 3;
            m.status = (std::uint8_t) (on ? 0x90 : 0x80);
            m.data1 = (std::uint8_t) juce::jlimit (0, 127, note);
            m.data2 = (std::uint8_t) juce::jlimit (0, 127, velocity);
            setup.controller->postUiMidiMessage (m);
        },
        [this] (int pitchIndex) {
            // The lane's notes replace the note selection instead of adding to it. Selected
            // control points are left alone, since only the notes are cleared.
            selection.clearNotes();
            const auto& notes = riffer.getContent().getLane (pitchIndex).getNotes();
            selection.getSelectedNotes().addAll (RiffNoteList (notes.begin(), notes.end()));
            selection.sendSelectionChanged();
            if (pianoRollMap)
                pianoRollMap->repaint();
        });
    stringLeftPane.emplace (riffer, [this] (int string) {
        selection.clearNotes();
        // String lanes follow the pitch lanes in the riff's lane numbering, so the string number
        // is an offset from the first string lane.
        const auto& notes = riffer.getContent().getLane (kRiffFirstStringLane + string).getNotes();
        selection.getSelectedNotes().addAll (RiffNoteList (notes.begin(), notes.end()));
        selection.sendSelectionChanged();
        if (stringMap)
            stringMap->repaint();
    });
    leftPaneViewport.emplace (pianoRollLeftPane.get(), nullptr, verticalScrollBar.get());
    addChildComponent (*leftPaneViewport);
    addChildComponent (*stringLeftPane);
    stringLeftPane->setVisible (isStringView());
    leftPaneViewport->setVisible (! isStringView());

    // The ruler gets the address of noteShared.playTick and the maps get noteShared itself, so
    // there is one cursor tick for all of them. The callback moves the marker, which the frame
    // draws and not the ruler.
    ruler.emplace (riffer, scale, 0.08f, setup.autoScrollAllowed, autoScroll, &noteShared.playTick, [this] { updateCursorMarker(); });
    rulerViewport.emplace (ruler.get(), horizontalScrollBar.get(), nullptr);
    addAndMakeVisible (*rulerViewport);
    ruler->setSize (ruler->getWidth(), MapHeadComponent::headHeight);

    if (instrumentView != nullptr)
    {
        addChildComponent (instrumentView.getComponent());
        instrumentView->setVisible (topPaneVisible());
    }

    // Both switches act on the piano roll alone, so they start hidden in string view;
    // setViewMode() shows and hides them later.
    auto makeSwitch = [this] (ComponentSlot<KQSimpleStateButton>& slot, const char* image, bool state, const char* tip) {
        int size = 0;
        const auto* data = ZevPictures::getNamedResource (image, size);
        slot.emplace (nullptr, data, size, true);
        slot->setToggleState (state, juce::dontSendNotification);
        slot->setTooltip (juce::translate (tip));
        slot->setTitle (juce::translate (tip));
        addChildComponent (*slot);
        slot->setVisible (! isStringView());
    };
    makeSwitch (connectNotesButton, "RiffSwitchStrings_png", *settings.connectNotes, "__RiffConnectNoteInStr");
    makeSwitch (stringColourButton, "RiffSwitchColor_png", *settings.colourByString, "__RiffNoteInStrColour");
    connectNotesButton->onClick = [this] {
        *settings.connectNotes = connectNotesButton->getToggleState();
        noteShared.connectNotes = *settings.connectNotes;
        pianoRollMap->repaint();
    };
    stringColourButton->onClick = [this] {
        *settings.colourByString = stringColourButton->getToggleState();
        noteShared.colourByString = *settings.colourByString;
        // The roll is repainted directly because repaintActiveMap() passes over it while colouring
        // by string is on and the note display is not 3. Turning this switch on through that
        // method could leave the old picture standing.
        pianoRollMap->repaint();
    };

    chordLane.emplace (riffer, scale, &noteToolManager, &selection);
    chordViewport.emplace (chordLane.get(), horizontalScrollBar.get(), nullptr);
    addAndMakeVisible (*chordViewport);

    stringMap.emplace (riffer, scale, noteShared, noteToolManager, selection, ruler.get(), *stringLeftPane);
    pianoRollMap.emplace (riffer, scale, noteShared, noteToolManager, selection, ruler.get(), *pianoRollLeftPane);
    if (! isStringView())
        pianoRollLeftPane->updateSize();
    // One viewport serves both maps: setViewMode() exchanges its content, and the other map stays
    // alive without being shown.
    noteViewport.emplace (&getActiveMap(), horizontalScrollBar.get(), verticalScrollBar.get());
    addAndMakeVisible (*noteViewport);
    getActiveMap().updateWidth();

    controllerLeftPane.emplace (riffer, laneShared, selection, [this] { onSlotChanged(); });
    addChildComponent (*controllerLeftPane);
    controllerMap.emplace (riffer, scale, ruler.get(), selection, laneShared);
    controllerViewport.emplace (controllerMap.get(), horizontalScrollBar.get(), nullptr);
    addChildComponent (*controllerViewport);
    ccPresets.emplace ([this] (int preset) { onCCPresetChosen (preset); });
    addChildComponent (*ccPresets);
    resizer = std::make_unique<LaneResizer> (*this);
    addChildComponent (*resizer);
    // Dereferences the left pane, the viewport, the presets and the resizer, so it can run only
    // once all four are made.
    setCCLaneVisibleFlags();

    frame = std::make_unique<RiffViewerFrame> (*this);
    addAndMakeVisible (*frame);

    horizontalScrollBar->addListener (this);
    verticalScrollBar->addListener (this);
    for (juce::Component* c : { (juce::Component*) pianoRollLeftPane.get(), (juce::Component*) stringLeftPane.get(),
                                (juce::Component*) pianoRollMap.get(), (juce::Component*) stringMap.get() })
        c->addComponentListener (this);
    // With nested children included, a press inside a map or lane also reaches mouseDown() of the
    // viewer, with the pressed child as eventComponent. The loop covers the children present now;
    // the right pane, made later, is registered in updateRightPane().
    for (auto* child : getChildren())
        if (child != frame.get())
            child->addMouseListener (this, true);
}

RiffViewer::~RiffViewer()
{
    // The outside callbacks are emptied first, so nothing that happens while the children go down
    // can call into the owner.
    historyChangedCallback = {};
    toolChangedCallback = {};
    loadRiffFileCallback = {};
    afterEditCallback = {};
    for (auto* child : getChildren())
        child->removeMouseListener (this);
    if (setup.selectionListener != nullptr)
        selection.removeChangeListener (setup.selectionListener);
    chordLane.reset();
    chordSelector.reset();
    resizer.reset();
    ccPresets.reset();
    controllerLeftPane.reset();
    // This viewport goes before the map it shows, and the note, ruler and left pane viewports
    // below likewise go before their content.
    controllerViewport.reset();
    controllerMap.reset();
    measureCountHandler = {};
    frame.reset();
    stringColourButton.reset();
    connectNotesButton.reset();
    // The instrument view was handed in by the owner, so it is only taken out of the child list
    // and not deleted. The pointer is tested because the view can be gone already.
    if (instrumentView != nullptr)
        removeChildComponent (instrumentView.getComponent());
    rightPane.reset();
    noteViewport.reset();
    chordViewport.reset();
    rulerViewport.reset();
    leftPaneViewport.reset();
    // The maps were given references to the left panes and the ruler, so they are destroyed before
    // those.
    stringMap.reset();
    pianoRollMap.reset();
    ruler.reset();
    stringLeftPane.reset();
    pianoRollLeftPane.reset();
    // The scroll bars go last among the children because the viewports were given their pointers.
    // Resetting the horizontal one also stops its thumbnail thread, which reads the riff.
    horizontalScrollBar.reset();
    verticalScrollBar.reset();
    setLookAndFeel (nullptr);
}

// noteShared holds copies of the settings, so a value the panel writes through its pointer reaches
// the maps only when this runs. layOut() calls it too, which means that a resize also picks up
// changed settings.
void RiffViewer::syncSharedState()
{
    noteShared.darkTheme = darkMode != 0;
    noteShared.labelMode = *settings.noteDisplay;
    noteShared.colourByString = *settings.colourByString;
    noteShared.connectNotes = *settings.connectNotes;
    noteShared.playing = *riffPlaying;
}

//==============================================================================
// Layout and view

bool RiffViewer::isStringView() const noexcept { return *settings.stringView; }

// Dereferences the map without a test. Code that can run while the children are being built or
// destroyed has to check both maps before it calls this.
RiffMapBase& RiffViewer::getActiveMap() const noexcept
{
    if (isStringView())
        return *stringMap;
    return *pianoRollMap;
}

// While layout is off, resized() changes nothing, so several settings can be changed at the cost
// of one layout: switching it on again lays everything out once.
void RiffViewer::setLayoutEnabled (bool enabled)
{
    layoutEnabled = enabled;
    if (enabled)
        resized();
}

void RiffViewer::resized() { layOut(); }

void RiffViewer::layOut()
{
    const int W = getWidth(), H = getHeight();
    // A window below the minimum keeps its last bounds, because the subtractions further down
    // would give negative sizes.
    if (! layoutEnabled || W < minimumWidth || H < minimumHeight)
        return;
    syncSharedState();
    frame->setBounds (0, 0, W, H);

    const bool right = rightPaneVisible(), top = topPaneVisible(), cc = ccVisible();
    // d is the right edge of the lanes and e their width; the 31 px to the right of d leave room
    // for the vertical scroll bar.
    const int d = right ? W - 191 : W - 31;
    const int e = d - laneLeft;
    const int length = juce::jmax (1, riffer.getRiffLengthTicks());
    // The smallest zoom is the one at which the whole riff just fits, with 20 px kept free. A lane
    // 1020 px wide and a riff of 19200 ticks give 1000 / 19200, about 0.052 px per tick, before
    // the division. The length is at least 1, so an empty riff cannot divide by zero.
    scale.minZoom = juce::jmax (RiffHorizontalScale::lowestZoom, (float) (e - 20) / (float) length / kPixelsPerTickAtZoom1);

    const int rulerHeight = MapHeadComponent::headHeight;
    const int rulerY = top ? 270 : 4;
    if (instrumentView != nullptr && top)
        instrumentView->setBounds (0, 4, juce::jmax (right ? W - rightPaneWidth : W, minimumWidth), topPaneHeight);
    // The note area begins 20 px below the ruler's bottom: 4 + 20 = 24 without the top pane, 270 +
    // 20 = 290 with it. onResizerDrag() computes the same value as c.
    const int o = rulerHeight + (top ? 290 : 24);

    rulerViewport->setBounds (laneLeft, rulerY, e, rulerHeight);
    connectNotesButton->setBounds (13, rulerY + 38, 26, 26);
    stringColourButton->setBounds (connectNotesButton->getRight() + 10, rulerY + 38, 26, 26);
    chordViewport->setBounds (laneLeft, rulerViewport->getBottom(), e, ChordComponent::laneHeight);
    horizontalScrollBar->setBounds (laneLeft, H - 31, e, 26);

    // u is where the note area should end: 556 for a height of 800 and a lane of 200, or 760 with
    // the lane hidden. v moves that down when less than the minimum note area would be left, so
    // the notes win over the controller lane.
    const int u = cc ? H - ccHeight() - 44 : H - 40;
    const int v = u - o > minimumNoteAreaHeight - 1 ? u : o + minimumNoteAreaHeight;
    // The note area's height is what the maps get, also when the window is too short for both lanes.
    if (isStringView())
    {
        *settings.tabHeight = v - o;
        stringLeftPane->setVerticalZoom ((float) *settings.tabHeight / (float) minimumNoteAreaHeight);
    }
    else
        *settings.pianoHeight = v - o;
    // A window too short for both lanes squeezes the lane but keeps the stored height sane.
    const int laneHeight = cc ? juce::jmax (0, H - v - 44) : ccHeight();
    // A lane squeezed below its minimum is not stored; otherwise making the window small for a
    // moment would lose the height the user chose.
    if (cc && laneHeight >= minimumControllerHeight)
        *settings.ccHeight = laneHeight;

    stringLeftPane->setBounds (4, o, 89, *settings.tabHeight);
    leftPaneViewport->setBounds (4, o, 89, v - o);
    noteViewport->setBounds (laneLeft, o, d - laneLeft, v - o);
    controllerViewport->setBounds (laneLeft, v + 4, d - laneLeft, laneHeight);
    ccPresets->setBounds (controllerViewport->getRight() - 235, controllerViewport->getY() + 10, 225, 32);
    resizer->setBounds (0, v, W, 4);
    verticalScrollBar->setBounds (d + 9, o, 9, v - o);
    controllerLeftPane->setBounds (4, controllerViewport->getY(), 89, laneHeight);
    if (rightPane != nullptr && right)
        rightPane->setBounds (W - rightPaneWidth, 4, 156, H - 8);

    // A riff that does not fill the lane is stretched until it does. With a lane of 1020 px, 9600
    // ticks at 0.05 px take 480 + 20 = 500 px, so the scale becomes 1000 / 9600, about 0.104. This
    // has to precede updateWidth(), which sizes the map for the scale.
    if ((float) e > (float) length * scale.pixelsPerTick + 20.0f)
    {
        scale.pixelsPerTick = (float) (e - 20) / (float) length;
        scale.zoom = scale.pixelsPerTick / kPixelsPerTickAtZoom1;
    }

    auto& map = getActiveMap();
    map.updateWidth();
    if (! isStringView())
    {
        // The roll takes its height from the piano keys beside it, so that keys and rows stay
        // aligned at each vertical zoom. The keys are therefore updated first.
        pianoRollLeftPane->updateSize();
        map.setSize (map.getWidth(), pianoRollLeftPane->getHeight());
    }
    map.repaint();
    controllerMap->setSize (map.getWidth(), controllerViewport->getHeight());

    auto& hbar = *horizontalScrollBar;
    const double barWidth = noteViewport->getWidth();
    // The first layout shows the start of the riff and the bottom of the map: a map of 1600 px in
    // a view of 500 gives 1100 to 1600. Later layouts keep both start positions and change only
    // the visible length. Synchronous notification makes scrollBarMoved() move the viewports
    // before the marker is placed below.
    if (! firstLayoutDone)
    {
        firstLayoutDone = true;
        hbar.setCurrentRange ({ 0.0, barWidth }, juce::sendNotificationSync);
        const double m = map.getHeight();
        const double barHeight = noteViewport->getHeight();
        verticalScrollBar->setCurrentRange ({ juce::jmax (0.0, m - barHeight), m }, juce::sendNotificationSync);
    }
    else
    {
        const double start = hbar.getCurrentRangeStart();
        hbar.setCurrentRange ({ start, start + barWidth }, juce::sendNotificationSync);
        if (! isStringView())
        {
            const double vs = verticalScrollBar->getCurrentRangeStart();
            verticalScrollBar->setCurrentRange ({ vs, vs + noteViewport->getHeight() }, juce::sendNotificationSync);
        }
    }
    updateCursorMarker();
}

// Mode 1 shows the piano roll, any other value the string map. settings.stringView is not written
// here, but the callbacks this triggers read it, so the caller has to set it to the new view
// beforehand. The note area's height is carried over to the new view, which keeps the resizer
// where it was.
void RiffViewer::setViewMode (int mode)
{
    const auto& hbar = *horizontalScrollBar;
    if (mode == 1)
    {
        *settings.pianoHeight = *settings.tabHeight;
        noteViewport->setContentComponent (pianoRollMap.get());
        leftPaneViewport->setVisible (true);
        stringLeftPane->setVisible (false);
        pianoRollLeftPane->updateSize();
        pianoRollMap->updateWidth();
        pianoRollMap->repaint();
        verticalScrollBar->setVisible (true);
        connectNotesButton->setVisible (true);
        stringColourButton->setVisible (true);
    }
    else
    {
        *settings.tabHeight = *settings.pianoHeight;
        // The scroll position is noted before the content is exchanged and set again at the end,
        // so the string map opens at the same part of the riff even if the exchange moved the bar.
        const double start = hbar.getCurrentRangeStart();
        noteViewport->setContentComponent (stringMap.get());
        // The shared vertical bar is the piano roll's: the string map never scrolls vertically.
        stringMap->setTopLeftPosition (stringMap->getX(), 0);
        leftPaneViewport->setVisible (false);
        stringLeftPane->setBounds (4, noteViewport->getY(), 89, *settings.tabHeight);
        stringLeftPane->setVisible (true);
        stringLeftPane->setVerticalZoom ((float) *settings.tabHeight / (float) minimumNoteAreaHeight);
        stringLeftPane->resized();
        stringMap->updateWidth();
        stringMap->repaint();
        verticalScrollBar->setVisible (false);
        connectNotesButton->setVisible (false);
        stringColourButton->setVisible (false);
        horizontalScrollBar->setCurrentRangeStart (start, juce::sendNotificationSync);
    }
    selection.sendSelectionChanged();
    repaint();
}

void RiffViewer::setDarkMode (int value)
{
    darkMode = value != 0 ? 1 : 0;
    syncSharedState();
    // The cache of the hidden map is dropped as well, or it would come up in the old colours at
    // the next change of view.
    stringMap->invalidateStaticCache();
    pianoRollMap->invalidateStaticCache();
    repaintActiveMap();
}

void RiffViewer::setNoteDisplay (int mode)
{
    *settings.noteDisplay = mode;
    syncSharedState();
    repaintActiveMap();
}

void RiffViewer::setPreviewOnEdit (bool on) { noteShared.previewOnClick = on; }

void RiffViewer::setCCLaneVisibleFlags()
{
    const bool cc = ccVisible();
    controllerLeftPane->setVisible (cc);
    controllerViewport->setVisible (cc);
    resizer->setVisible (cc);
    // The presets write controller values, so they are offered only for a controller lane. The
    // lane number is negative for the velocity lane and when no valid slot is active.
    ccPresets->setVisible (cc && laneShared.currentLane >= 0);
}

// Applies a setting the caller has already changed. Only visibility changes here; the bounds
// follow at the next layOut(). Hiding the lane also drops its selected points, which would
// otherwise stay selected out of sight.
void RiffViewer::setCCLaneVisible()
{
    setCCLaneVisibleFlags();
    repaint();
    if (! ccVisible() && selection.clearControlPoints())
        selection.sendSelectionChanged();
}

void RiffViewer::setTopPanelVisible()
{
    if (instrumentView != nullptr)
        instrumentView->setVisible (topPaneVisible());
    repaint();
}

void RiffViewer::setRightPaneFactory (std::function<std::unique_ptr<RiffViewerRightPane> (RiffViewer&)> factory)
{
    rightPaneFactory = std::move (factory);
}

// The pane is made the first time it is to be shown and then kept: hiding it only stops its tools
// timer. A new child lands on top of the others, so the frame is brought to the front again. The
// pane's bounds are set by layOut(), not here.
void RiffViewer::updateRightPane()
{
    if (rightPaneVisible())
    {
        if (rightPane == nullptr && rightPaneFactory)
        {
            rightPane = rightPaneFactory (*this);
            if (rightPane != nullptr)
            {
                addChildComponent (*rightPane);
                rightPane->addMouseListener (this, true);
                frame->toFront (false);
            }
        }
        if (rightPane != nullptr)
        {
            rightPane->setVisible (true);
            rightPane->setToolsTimerRunning (true);
        }
    }
    else if (rightPane != nullptr)
    {
        rightPane->setVisible (false);
        rightPane->setToolsTimerRunning (false);
    }
}

bool RiffViewer::isPlaying() const noexcept { return *riffPlaying; }

void RiffViewer::setPlaying (bool playing)
{
    // With a flag shared by the panel, the panel is the one that sets it; the viewer writes only
    // its own. The timer tests below keep repeated calls with the same state from restarting the
    // polling.
    if (setup.riffPlaying == nullptr)
        ownPlaying = playing;
    noteShared.playing = playing;
    if (! ruler)
        return;
    if (playing)
    {
        if (! ruler->isTimerRunning (MapHeadComponent::positionPollTimer))
            ruler->setPositionPolling (true);
    }
    else if (ruler->isTimerRunning (MapHeadComponent::positionPollTimer))
        ruler->setPositionPolling (false);
}

void RiffViewer::setRulerTimer2 (bool on) { ruler->setLocateWatching (on); }

// The same arithmetic as in layOut(), for changes of the riff's length that come without a resize.
// The note viewport's width equals the lane width e used there.
void RiffViewer::fitZoomToRiff()
{
    const int n = noteViewport->getWidth();
    const int length = juce::jmax (1, riffer.getRiffLengthTicks());
    if ((float) n > (float) length * scale.pixelsPerTick + 20.0f)
    {
        scale.pixelsPerTick = (float) (n - 20) / (float) length;
        scale.zoom = scale.pixelsPerTick / kPixelsPerTickAtZoom1;
    }
    scale.minZoom = juce::jmax (RiffHorizontalScale::lowestZoom, (float) (n - 20) / (float) length / kPixelsPerTickAtZoom1);
}

// For a riff whose content was replaced. The zoom is fitted before the map's width is computed,
// and the width is set before scrolling to the play tick. The chord picker is closed and the
// selection cleared because both may refer to blocks and notes of the old content.
void RiffViewer::refreshFromRiffer()
{
    fitZoomToRiff();
    noteShared.playTick = riffer.getPlayer().getCurrentTick();
    auto& content = riffer.getContent();
    laneShared.activeSlot = content.getTopSlot();
    laneShared.currentLane = content.getTopSlotLane();
    ccPresets->setVisible (ccVisible() && laneShared.currentLane >= 0);
    auto& map = getActiveMap();
    map.updateWidth();
    map.scrollToShowTick (noteShared.playTick);
    map.repaint();
    controllerMap->refreshHoverState();
    controllerMap->repaint();
    controllerLeftPane->refreshFromRiff();
    ruler->setSize (map.getWidth(), ruler->getHeight());
    ruler->updateBarLines();
    ruler->copyLoopRangeFromRiffer();
    ruler->refreshPosition();
    chordLane->setSize (map.getWidth(), ChordComponent::laneHeight);
    chordLane->repaint();
    closeChordSelector();
    selection.clearAll();
    selection.sendSelectionChanged();
    if (rightPane != nullptr)
        rightPane->refreshFromRiffer();
}

// For a changed length or metre with the notes kept, so unlike refreshFromRiffer() it leaves the
// selection and the chord picker alone. The thumbnail count is corrected before resized(), so new
// blocks get their place in the bar.
void RiffViewer::refreshTimeline()
{
    fitZoomToRiff();
    getActiveMap().updateWidth();
    ruler->updateBarLines();
    ruler->copyLoopRangeFromRiffer();
    horizontalScrollBar->updateThumbnailCount();
    horizontalScrollBar->resized();
}

void RiffViewer::refreshBeatLines()
{
    ruler->updateBeatLines();
    repaintActiveMap();
    controllerMap->repaint();
}

void RiffViewer::locateToStart()
{
    // While the host drives playback the position is the host's, so the request is ignored.
    if (riffer.getPlayer().isHostDrivenPlaying())
        return;
    ruler->scrollToShowTick (0);
    ruler->locateTo (0, false);
    updateCursorMarker();
}

void RiffViewer::setCursorTick (int tick)
{
    noteShared.playTick = juce::jmax (0, tick);
    updateCursorMarker();
}

void RiffViewer::updateCursorMarker()
{
    if (! ruler || ! rulerViewport)
        return;
    // Tick 0 lies 10 px inside the ruler, whose x turns negative as it scrolls. With the viewport
    // at 100, the ruler at -300 and tick 1920 at 0.25 px per tick, this gives 100 - 300 + 490 - 5
    // = 285, and 290 for the centre. A centre outside the viewport gives -1, which hides the
    // marker.
    const int x = rulerViewport->getX() + ruler->getX() + juce::roundToInt ((float) noteShared.playTick * scale.pixelsPerTick + 10.0f) - 5;
    const int centre = x + 5;
    const bool inside = centre >= rulerViewport->getX() && centre < rulerViewport->getRight();
    const int newX = inside ? x : -1;
    // The frame spans the whole viewer, so it is repainted only when the marker lands on another
    // pixel or is shown or hidden.
    if (newX != markerX)
    {
        markerX = newX;
        frame->repaint();
    }
}

TickRange RiffViewer::getLoopRange() const noexcept { return { ruler->getLoopStart(), ruler->getLoopEnd() }; }

void RiffViewer::setLoopRange (TickRange range)
{
    // The end is set again after the start, so the wanted end stands whatever setting the start
    // did to it.
    ruler->setLoopEnd (range.end);
    ruler->setLoopStart (range.start);
    ruler->setLoopEnd (range.end);
}

//==============================================================================
// Children's callbacks

void RiffViewer::onMapResized()
{
    // The maps are sized while buildChildren() is still running, so this can be called before the
    // other children exist. Ruler and chord lane take the active map's width so that they scroll
    // over the same range.
    if (! ruler || ! chordLane || ! stringMap || ! pianoRollMap)
        return;
    auto& map = getActiveMap();
    ruler->setSize (map.getWidth(), ruler->getHeight());
    chordLane->setSize (map.getWidth(), ChordComponent::laneHeight);
    ruler->updateBarLines();
    chordLane->repaint();
    updateCursorMarker();
}

void RiffViewer::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (! wasResized || ! controllerMap)
        return;
    // Zooming vertically resizes the piano keys, and the roll follows their height. A resize of
    // any other watched component passes the active map's width to the controller map. Mere moves,
    // as scrolling makes them, are ignored above.
    if (&c == pianoRollLeftPane.get())
    {
        if (! isStringView())
            pianoRollMap->setSize (pianoRollMap->getWidth(), pianoRollLeftPane->getHeight());
    }
    else
        controllerMap->setSize (getActiveMap().getWidth(), controllerViewport->getHeight());
}

// Moves no component itself: it turns the wanted Y into a stored lane height, and resized() places
// the bar from that. With a height of 800, y = 556 leaves e = 244 and stores 200, from which
// layOut() gets 800 - 200 - 44 = 556 again.
void RiffViewer::onResizerDrag (int delta)
{
    const int H = getHeight();
    const int y = resizerStartY + delta;
    const int c = MapHeadComponent::headHeight + (topPaneVisible() ? 290 : 24);
    if (y >= c + minimumNoteAreaHeight)
    {
        const int e = H - y;
        if (e >= 204)
            *settings.ccHeight = e - 44;
        else
        {
            // Once the lane is at its minimum, dragging further down changes nothing, so the
            // layout is skipped. The test on the note area below does the same for dragging too
            // far up.
            if (controllerViewport->getHeight() == minimumControllerHeight)
                return;
            *settings.ccHeight = minimumControllerHeight;
        }
    }
    else
    {
        if (noteViewport->getHeight() == minimumNoteAreaHeight)
            return;
        *settings.ccHeight = H - c - 266;
    }
    resized();
    repaint();
}

// The viewports are moved before the bar lines and the marker are updated, because
// updateCursorMarker() reads the ruler's new x. In string view the vertical bar does not move the
// notes.
void RiffViewer::scrollBarMoved (juce::ScrollBar* bar, double start)
{
    if (bar == horizontalScrollBar.get())
    {
        rulerViewport->scrollBarMoved (bar, start);
        chordViewport->scrollBarMoved (bar, start);
        chordLane->repaint();
        noteViewport->scrollBarMoved (bar, start);
        controllerViewport->scrollBarMoved (bar, start);
        ruler->updateBarLines();
        updateCursorMarker();
    }
    else if (bar == verticalScrollBar.get())
    {
        leftPaneViewport->scrollBarMoved (bar, start);
        if (! isStringView())
            noteViewport->scrollBarMoved (bar, start);
    }
}

void RiffViewer::onHorizontalReset()
{
    auto& map = getActiveMap();
    if (scale.zoom != 1.0f)
    {
        scale.setZoom (1.0f);
        map.centerViewOnTick (true);
    }
    updateCursorMarker();
}

void RiffViewer::onHorizontalRange (juce::Range<float> range, bool keepStart)
{
    // The two zoom calls take opposite flags. Dragging the start edge arrives here as keepStart =
    // false and is passed on as true, whereas onVerticalRange() hands keepStart over unchanged.
    getActiveMap().setZoomFromRange (range.getStart(), range.getEnd(), ! keepStart);
    updateCursorMarker();
}

void RiffViewer::onVerticalReset()
{
    if (isStringView() || verticalZoom == 1.0f)
        return;
    pianoRollLeftPane->resetVerticalZoom();
    repaint();
}

void RiffViewer::onVerticalRange (juce::Range<float> range, bool keepStart)
{
    if (isStringView())
        return;
    pianoRollLeftPane->setVerticalZoomFromRange (range.getStart(), range.getEnd(), keepStart);
    repaint();
}

void RiffViewer::onSlotChanged()
{
    auto& content = riffer.getContent();
    content.setTopSlot (laneShared.activeSlot);
    // The left pane has chosen the slot; this stores it in the riff and looks up its lane. A slot
    // number out of range gives -1, so the table is not read outside its bounds.
    laneShared.currentLane = laneShared.activeSlot >= 0 && laneShared.activeSlot < kControllerSlotCount
                                 ? content.getSlotLane (laneShared.activeSlot)
                                 : -1;
    ccPresets->setVisible (ccVisible() && laneShared.currentLane >= 0);
    controllerMap->repaint();
    selection.sendSelectionChanged();
}

void RiffViewer::onCCPresetChosen (int preset)
{
    if (laneShared.currentLane < 0)
        return;
    auto& content = riffer.getContent();
    // With no note selected the preset applies to the whole riff, and the notes stay selected
    // afterwards.
    if (selection.getSelectedNotes().isEmpty())
    {
        selection.selectAllNotes (content);
        repaintActiveMap();
    }
    selection.clearControlPoints();
    selection.sendSelectionChanged();
    controllerMap->applyCCPreset (preset, selection.getSelectedNotes().getNotes());
    // After preset 0 the view moves to lane 2. The first slot that already shows it becomes
    // active; if there is none, the active slot is given lane 2. With slot 1 active on lane 7 and
    // lane 2 in no slot, slot 1 shows lane 2 from then on.
    if (preset == 0 && laneShared.currentLane != 2)
    {
        int shown = -1;
        for (int s = 0; s < kControllerSlotCount && shown < 0; ++s)
            if (content.getSlotLane (s) == 2)
                shown = s;
        if (shown >= 0)
            laneShared.activeSlot = shown;
        else
            content.setSlotLane (laneShared.activeSlot, 2);
        content.setTopSlot (laneShared.activeSlot);
        laneShared.currentLane = 2;
        controllerLeftPane->repaint();
        controllerMap->repaint();
    }
}

//==============================================================================
// Painting and the mouse

void RiffViewer::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.setColour (juce::Colour (0xff282828));
    g.fillRect (0, 0, W, H - 36);
    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRect (0, H - 36, W, 36);
}

void RiffViewer::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff006088));
    // The half-pixel coordinates put the 1 px outline in the middle of a pixel row, which keeps it
    // sharp. It sits in the bottom strip, level with the horizontal scroll bar.
    g.drawRoundedRectangle (19.5f, (float) getHeight() - 30.5f, 59.0f, 25.0f, 3.0f, 1.0f);
}

void RiffViewer::mouseDown (const juce::MouseEvent& e)
{
    auto* source = e.eventComponent;
    if (source == stringMap.get() || source == pianoRollMap.get())
    {
        // Both flags remember which of the two areas was pressed last. Presses on other children
        // leave them as they are.
        noteMapFocused = true;
        laneShared.lastClickInNoteMap = true;
    }
    else if (source == controllerMap.get())
    {
        noteMapFocused = false;
        laneShared.lastClickInNoteMap = false;
    }

    if (source == chordLane.get())
    {
        if (e.mods.isRightButtonDown())
            return;
        // The lane has handled the press already: a double click on a block, or one that made a block, asks for
        // the picker.
        if (chordLane->openPickerRequested && chordLane->pressedBlock != nullptr)
        {
            // The request is used up here, or the next plain press on the lane would open the
            // picker again.
            chordLane->openPickerRequested = false;
            const auto block = chordLane->pressedBlock;
            if (chordSelector != nullptr && chordSelector->isVisible())
                chordSelector->setChordBlock (block);
            else
                openChordSelector (block);
            return;
        }
        // With the picker open, a single press on another block moves the picker to that block. A
        // press on an empty place only tells the right pane that the chord at the cursor may
        // differ.
        const auto block = noteToolManager.chordBlockUnderMouse;
        if (chordSelector != nullptr && chordSelector->isVisible() && block != nullptr && block != chordSelector->getChordBlock())
            chordSelector->setChordBlock (block);
        else if (block == nullptr && rightPane != nullptr)
            rightPane->chordAtCursorChanged();
        return;
    }
    if (chordSelector != nullptr && chordSelector->isVisible() && rightPane != nullptr)
        rightPane->chordAtCursorChanged();
}

void RiffViewer::openChordSelector (const ChordBlockPtr& block)
{
    if (block == nullptr)
        return;
    // The old picker goes before the new one is made, so chordSelector is null until the
    // constructor returns. The callbacks test for that and do nothing if they are called during
    // construction.
    chordSelector.reset();
    chordSelector = std::make_unique<ChordSelector> (
        &riffer, block,
        [this] (auto) {
            if (chordSelector == nullptr || ! chordSelector->isChordChanged())
                return;
            changeChordFromPicker (riffer, *chordSelector);
            if (rightPane != nullptr)
                rightPane->chordAtCursorChanged();
            chordLane->repaint();
        },
        [this] (auto) {
            if (chordSelector == nullptr || ! chordSelector->isChordChanged())
                return;
            transposeChordFromPicker (riffer, *chordSelector);
            afterEdit();
            repaintActiveMap();
            if (rightPane != nullptr)
                rightPane->chordAtCursorChanged();
        });
    addAndMakeVisible (*chordSelector);
    const int w = chordSelector->getWidth(), h = chordSelector->getHeight();
    const int cx = chordViewport->getX(), cr = chordViewport->getRight();
    int x = cx + chordLane->getX() + juce::roundToInt ((float) block->begin * scale.pixelsPerTick + 10.0f);
    // The picker opens 20 px right of the block's start, or to its left where it would not fit. A
    // start at 900 with a width of 300 and a right edge of 1000 gives 600. The limits below keep
    // it from leaving the lane on the left or the viewer at the top.
    x = x + w > cr ? x - w : x + 20;
    x = juce::jmax (cx, x);
    const int y = juce::jmax (0, chordViewport->getY() - h / 2 + 10);
    chordSelector->setTopLeftPosition (x, y);
    chordSelector->toFront (true);
}

void RiffViewer::closeChordSelector() { chordSelector.reset(); }

void RiffViewer::refreshChordSelector()
{
    if (chordSelector != nullptr)
        chordSelector->loadChord();
    chordLane->repaint();
}

// Keeps the tick under the pointer in place. With the pointer 400 px into a view scrolled by 600,
// the map x is 1000, which is tick 9900 at 0.1 px per tick. One step in gives 0.12, so the tick
// moves to 1198 and the view scrolls to 798.
void RiffViewer::zoomAt (juce::Point<int> viewerPosition, bool zoomIn)
{
    auto& map = getActiveMap();
    const float oldZoom = scale.zoom;
    const float wanted = zoomIn ? juce::jmin (RiffHorizontalScale::maxZoom, oldZoom * 1.2f) : juce::jmax (scale.minZoom, oldZoom * 0.8333333f);
    if (wanted == oldZoom)
        return;
    // Automatic scrolling would pull the view away from the pointer during playback, so zooming by
    // hand switches it off. At a zoom limit the method has returned already and the switch is left
    // alone.
    if (*riffPlaying)
        autoScroll->set (false);
    const float oldPixelsPerTick = scale.pixelsPerTick;
    const int inViewport = viewerPosition.x - noteViewport->getX();
    const int inMap = inViewport + noteViewport->getViewPositionX();
    const double tick = (inMap - 10) / (double) oldPixelsPerTick;
    scale.setZoom (wanted);
    // The new width comes before the scroll, since the limit for x is taken from it; with the old
    // width a zoom near the riff's end would stop short.
    map.updateWidth();
    const int x = (int) std::lround (tick * scale.pixelsPerTick + 10.0 - inViewport);
    map.scrollToX (juce::jlimit (0, juce::jmax (0, map.getWidth() - noteViewport->getWidth()), x));
    ruler->setSize (map.getWidth(), ruler->getHeight());
    chordLane->setSize (map.getWidth(), ChordComponent::laneHeight);
    ruler->updateBarLines();
    updateCursorMarker();
}

void RiffViewer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // As a mouse listener the viewer also receives the children's wheel events, with the child as
    // eventComponent. Those are dropped, and only events passed up to the viewer itself are
    // handled, so one turn of the wheel does not act twice.
    if (e.eventComponent != this)
        return;
    const auto p = e.getPosition();
    // The order of these tests sets the priority: Shift scrolls sideways wherever the pointer is
    // and wins over Ctrl, which zooms over the notes or the controller lane. Only what remains
    // changes values or scrolls vertically.
    if (horizontalScrollBar->getBounds().contains (p) || e.mods.isShiftDown())
    {
        moveScrollBarByWheel (*horizontalScrollBar, wheel);
        return;
    }
    if (! isStringView() && verticalScrollBar->getBounds().contains (p))
    {
        moveScrollBarByWheel (*verticalScrollBar, wheel);
        return;
    }
    const bool overNotes = noteViewport->getBounds().contains (p);
    const bool overLane = controllerViewport->isVisible() && controllerViewport->getBounds().contains (p);
    if (e.mods.isCtrlDown() && (overNotes || overLane))
    {
        if (wheel.deltaY != 0.0f)
            zoomAt (p, wheel.deltaY > 0.0f);
        return;
    }
    if (overLane)
    {
        controllerMap->nudgeSelectedValue (wheel.deltaY);
        return;
    }
    // Over the right pane the wheel belongs to its page (the MIDI tools scroll too), never to the maps.
    if (rightPane != nullptr && rightPane->isVisible() && rightPane->getBounds().contains (p))
    {
        if (*settings.rightPaneIndex == 0)
            rightPane->scrollByWheel (wheel);
        return;
    }
    if (! isStringView())
        moveScrollBarByWheel (*verticalScrollBar, wheel);
}

void RiffViewer::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    // Read before the managers get the new keys, since afterwards the old Shift state is gone. The
    // controller map is repainted only when Shift itself changed.
    const bool shiftBefore = controllerMap->getToolManager().isShiftDown();
    getActiveMap().getToolManager().setModifierKeys (mods);
    controllerMap->getToolManager().setModifierKeys (mods);
    if (shiftBefore != mods.isShiftDown())
        controllerMap->repaint();
    chordLane->repaint();
}

//==============================================================================
// Edits the panel and the children ask for

void RiffViewer::setEditTool (int tool)
{
    // Reports the change through toolChangedCallback. setEditToolOnAllMaps() sets the same
    // managers silently, for a caller that needs no report of its own change.
    getActiveMap().getToolManager().setChosenTool (tool);
    controllerMap->getToolManager().setChosenTool (tool);
    if (toolChangedCallback)
        toolChangedCallback();
}

void RiffViewer::setEditToolOnAllMaps (int tool)
{
    // Both note maps share one manager.
    noteToolManager.setChosenTool (tool);
    controllerMap->getToolManager().setChosenTool (tool);
}

// Does nothing until both maps exist. The piano roll is passed over while colouring by string is
// on with a note display other than 3; code that needs the roll redrawn in that state has to call
// its repaint() directly.
void RiffViewer::repaintActiveMap()
{
    if (! stringMap || ! pianoRollMap)
        return;
    if (isStringView())
        stringMap->repaint();
    else if (! (*settings.colourByString && *settings.noteDisplay != 3))
        pianoRollMap->repaint();
}

void RiffViewer::repaintHead()
{
    if (ruler)
        ruler->repaint();
}

void RiffViewer::repaintControllerLane()
{
    if (controllerMap)
        controllerMap->repaint();
}

void RiffViewer::repaintVelocityLane()
{
    if (! controllerMap || ! controllerViewport->isVisible())
        return;
    auto& content = riffer.getContent();
    // Velocity has lane number -1. The search ends at the first slot that holds it, and the lane
    // is repainted only if that slot is visible.
    for (int s = 0; s < kControllerSlotCount; ++s)
        if (content.getSlotLane (s) == -1)
        {
            if (content.isSlotVisible (s))
                controllerMap->repaint();
            return;
        }
}

// Names no undo entry itself: callers do that first, through beginVelocityEdit() or in the lane's
// callback set in buildChildren().
void RiffViewer::setSelectedNotesVelocity (int velocity)
{
    getActiveMap().setSelectedNotesProperty (4, velocity, true);
    repaintActiveMap();
    repaintVelocityLane();
}

void RiffViewer::beginCCValueEdit()
{
    riffer.getEditController().beginTransaction ("Change " + getControllerLaneName (laneShared.currentLane) + " CC Value", true);
}

void RiffViewer::beginVelocityEdit() { riffer.getEditController().beginTransaction ("Change Note Velocity", true); }

void RiffViewer::selectSingleNote (const RiffNotePtr& note, bool select)
{
    selection.selectNote (select, false, note);
    selection.sendSelectionChanged();
}

void RiffViewer::transposeRiffToKey (int newKey, int oldKey)
{
    // The riffer takes the old key first, the reverse of this method's own order. Both are plain
    // integers, so a mix-up would compile and transpose the wrong way.
    riffer.transposeToKey (oldKey, newKey);
    repaintActiveMap();
    if (rightPane != nullptr)
        rightPane->chordAtCursorChanged();
    afterEdit();
}

void RiffViewer::playAlert() const
{
    if (alertSound)
        alertSound();
    else
        getLookAndFeel().playAlertSound();
}

void RiffViewer::notify (const juce::String& text) const
{
    if (noticeCallback)
        noticeCallback (text);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, juce::translate ("Info"), text);
}

void RiffViewer::relinkStrings (TickRange range) { riffer.getContent().relinkStringNotes (range); }

juce::Component& RiffViewer::getResizer() const noexcept { return *resizer; }

//==============================================================================
// What the right pane asks of the viewer

ChordBlockPtr RiffViewer::chordBlockAtCursor() const
{
    const int tick = getCursorTick();
    for (const auto& b : riffer.getContent().getChordBlocks())
        if (b->begin <= tick && tick < juce::jmax ((int) b->begin, (int) b->end))
            return b;
    return nullptr;
}

void RiffViewer::repaintAfterToolEdit()
{
    repaintActiveMap();
    repaintVelocityLane();
}

// For edits that may have removed or replaced notes behind the selection: entries no longer in the
// riff are dropped, so later edits do not act on them. The views are repainted, but no selection
// change is sent from here.
void RiffViewer::refreshSelectionFromRiff()
{
    const auto& content = riffer.getContent();
    selection.getSelectedNotes().removeMissing (content);
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
        selection.getPointList (lane).removeMissing (content);
    repaintActiveMap();
    repaintControllerLane();
    repaintHead();
}

void RiffViewer::settingsChanged()
{
    syncSharedState();
    // Repaints the map directly, because repaintActiveMap() could pass over the roll just when
    // colouring by string was switched on.
    if (stringMap && pianoRollMap)
        getActiveMap().repaint();
}
