#pragma once

// The chord lane and the controller lane as the riff viewer lays them out, without the viewer: one riffer, the
// shared scale, the note tool manager and the selection, each lane in its own viewport on one horizontal scroll
// bar, the ruler whose grid the controller lane draws, and the viewer's controller state (active slot, current
// lane, last-click flag) with callbacks that record what the viewer was asked to do. Gestures are driven
// through the lanes' own mouse handlers.

#include "riffer/RiffDocument.h"
#include "riffer/ZUNRiffer.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/riffer/ChordComponent.h"
#include "ui/riffer/ChordSelector.h"
#include "ui/riffer/ControllerLeftPane.h"
#include "ui/riffer/ControllerMap.h"
#include "ui/riffer/ScoreHeadComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zev::test
{
struct LaneRig
{
    static constexpr int viewWidth = 800;
    /** 127 usable pixels: every controller value has a pixel of its own. */
    static constexpr int laneHeight = 139;

    std::unique_ptr<KQRiffer> ownedRiffer;
    KQRiffer& riffer = *ownedRiffer;
    RiffEditController& edits = riffer.getEditController();
    RiffContent& content = riffer.getContent();
    RiffHorizontalScale scale;
    std::vector<std::string> calls;
    NoteEditToolManager tools { [] {}, [] {} };
    SortedSelectedElements selection { {}, {}, {} };
    juce::ScrollBar hbar { false };
    int playTick = 0;
    ScoreHeadComponent head { riffer, scale, 0.08f, nullptr, nullptr, &playTick, [] {} };
    KQViewport headView { &head, &hbar, nullptr };
    ChordComponent chords { riffer, scale, &tools, &selection };
    KQViewport chordView { &chords, &hbar, nullptr };
    ControllerLaneShared shared;
    ControllerMap lane { riffer, scale, &head, selection, shared };
    KQViewport laneView { &lane, &hbar, nullptr };
    std::shared_ptr<ChordSelector> picker;

    /** On the instrument's riffer, or on `other` (a riffer whose overrides a test looks at). */
    explicit LaneRig (int measures = 8, std::unique_ptr<KQRiffer> other = nullptr)
        : ownedRiffer (other != nullptr ? std::move (other) : std::make_unique<ZUNRiffer>())
    {
        content.setMeasureCount (measures);
        riffer.contentChanged();
        riffer.setGeneratorHeld (true);
        shared.onSetSelectedCCValue = [this] (int v) { calls.push_back ("cc value " + std::to_string (v)); setSelectedCCValue (v); };
        shared.onSetSelectedNotesVelocity = [this] (int v) { calls.push_back ("velocity " + std::to_string (v)); setSelectedNotesVelocity (v); };
        shared.onRepaintHead = [this] { calls.push_back ("head"); };
        shared.onRepaintNoteMap = [this] { calls.push_back ("note map"); };
        shared.onAfterEdit = [this] { calls.push_back ("after edit"); };
        for (auto* v : { &headView, &chordView, &laneView })
            hbar.addListener (v);
        hbar.setSize (viewWidth, 14);
        headView.setSize (viewWidth, MapHeadComponent::headHeight);
        chordView.setSize (viewWidth, ChordComponent::laneHeight);
        laneView.setSize (viewWidth, laneHeight);
        const int width = (int) scale.tickToX (content.getLengthInTicks()) + 20;
        head.setSize (width, MapHeadComponent::headHeight);
        chords.setSize (width, ChordComponent::laneHeight);
        lane.setSize (width, laneHeight);
        hbar.setRangeLimits (0.0, (double) width);
        hbar.setCurrentRange (0.0, (double) viewWidth);
        head.updateBarLines();
    }

    ~LaneRig() { riffer.setGeneratorHeld (false); }

    float xOf (int tick) const { return scale.tickToX (tick); }

    /** The viewer's handler of a slot choice: the current lane follows the active slot. */
    void activateSlot (int slot)
    {
        shared.activeSlot = slot;
        content.setTopSlot (slot);
        shared.currentLane = slot >= 0 && content.isSlotVisible (slot) ? content.getSlotLane (slot) : -1;
    }
    /** Slot 0 shows `laneIndex` and is the active one. */
    void showLane (int laneIndex, int slot = 0)
    {
        content.setSlotLane (slot, laneIndex);
        content.setSlotVisible (slot, true);
        activateSlot (slot);
    }

    void setSelectedCCValue (int v)
    {
        const auto points = selection.getPointList (shared.currentLane).getPoints();
        if (points.empty())
            return;
        edits.beginTransaction ("Change " + getControllerLaneName (shared.currentLane) + " CC Point Value", false);
        for (const auto& p : points)
            edits.moveCCPoint (shared.currentLane, p, { p->tick, (float) v });
    }
    void setSelectedNotesVelocity (int v)
    {
        const auto& notes = selection.getSelectedNotes().getNotes();
        edits.beginTransaction ("Update Selected Note's Velocity", false);
        edits.setNotesVelocities (notes, std::vector<int> (notes.size(), v));
        for (const auto& n : notes)
            riffer.updateFromVelocity (n);
    }

    /** The viewer's preset handler: nothing on the velocity lane; every note when none is selected. */
    void applyPreset (int preset)
    {
        if (shared.currentLane == kVelocityLane)
            return;
        if (selection.getSelectedNotes().isEmpty())
            selection.selectAllNotes (content);
        selection.clearControlPoints();
        lane.applyCCPreset (preset, selection.getSelectedNotes().getNotes());
        if (preset == 0)
        {
            int shown = -1;
            for (int s = 0; s < kControllerSlotCount; ++s)
                if (content.getSlotLane (s) == 2)
                    shown = s;
            if (shown >= 0)
                activateSlot (shown);
            else
            {
                content.setSlotLane (shared.activeSlot, 2);
                activateSlot (shared.activeSlot);
            }
        }
    }

    ChordBlockPtr block (int begin, int end, int root = 0, int base = 0)
    {
        auto b = riffer.makeChordBlock (base, root, { begin, end });
        edits.beginTransaction ("Add Chord Block", true);
        edits.addChordBlock (b);
        return b;
    }
    ControlPointPtr point (int laneIndex, int tick, float value, int curveType = 0)
    {
        auto p = riffer.makeControlPoint (laneIndex, tick, value, curveType);
        edits.beginTransaction ("Add CC", true);
        edits.addCCPoint (laneIndex, p);
        return p;
    }
    RiffNotePtr tone (int string, int fret, int begin, int end, int velocity = 80)
    {
        auto n = riffer.makeToneNote (begin, velocity, string, fret);
        n->end = end;
        n->buildMidiMessages();
        edits.beginTransaction ("Add Note", true);
        edits.addNote (n);
        return n;
    }

    RiffNotePtr legato (int begin, int end, int velocity, int type = 0)
    {
        RiffNotePtr n = riffer.newLegatoNote (type, velocity, begin, end);
        n->buildMidiMessages();
        edits.beginTransaction ("Add Note", true);
        edits.addNote (n);
        return n;
    }

    void setTool (int tool, juce::ModifierKeys mods = {})
    {
        tools.setChosenTool (tool);
        tools.setModifierKeys (mods);
        lane.getToolManager().setChosenTool (tool);
        lane.getToolManager().setModifierKeys (mods);
    }

    /** Move, press, drags to each point, release: one gesture with the keys held throughout. */
    template <class Lane>
    void gesture (Lane& target, juce::Point<float> from, std::initializer_list<juce::Point<float>> path, juce::ModifierKeys keys = {},
                  bool release = true, int clicks = 1, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        tools.setModifierKeys (keys);
        lane.getToolManager().setModifierKeys (keys);
        const auto mods = keys.withFlags (button);
        target.mouseMove (mouseEvent (target, from, keys));
        target.mouseDown (mouseEvent (target, from, mods, from, clicks));
        juce::Point<float> last = from;
        for (auto p : path)
        {
            // Once moved, the mouse has been dragged, wherever it is now.
            const auto now = juce::Time::getCurrentTime();
            target.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                                now, from, now, clicks, true));
            last = p;
        }
        if (release)
            target.mouseUp (mouseEvent (target, last, mods, from, clicks));
    }
    template <class Lane>
    void click (Lane& target, juce::Point<float> at, juce::ModifierKeys keys = {}) { gesture (target, at, {}, keys); }
    template <class Lane>
    void doubleClick (Lane& target, juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        gesture (target, at, {}, keys);
        gesture (target, at, {}, keys, true, 2);
    }

    std::vector<juce::String> history() const
    {
        std::vector<juce::String> out;
        for (int i = 0; i < edits.getNumTransactions(); ++i)
            out.push_back (edits.getTransactionName (i));
        return out;
    }
    juce::String lastEntry() const { return edits.getNumTransactions() > 0 ? edits.getTransactionName (edits.getNumTransactions() - 1) : juce::String(); }
    /** "begin-end root/kind" of every block in list order. */
    std::string blocks() const
    {
        std::string out;
        for (const auto& b : content.getChordBlocks())
        {
            // Piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
            if (! out.empty())
                out += ' ';
            out += std::to_string (b->begin);
            out += '-';
            out += std::to_string (b->end);
        }
        return out;
    }
    bool blocksSorted() const
    {
        const auto& list = content.getChordBlocks();
        return std::is_sorted (list.begin(), list.end(), [] (const ChordBlockPtr& a, const ChordBlockPtr& b) { return a->begin < b->begin; });
    }
    /** "tick:value" of a lane's points. */
    std::string points (int laneIndex) const
    {
        std::string out;
        for (const auto& p : content.getControllerLane (laneIndex)->getPoints())
        {
            if (! out.empty())
                out += ' ';
            out += std::to_string (p->tick);
            out += ':';
            out += std::to_string ((int) std::lround (p->value));
        }
        return out;
    }

    /** The viewer's picker: made anew on a block, shown as the lane's sibling. */
    ChordSelector& openPicker (const ChordBlockPtr& b)
    {
        picker = std::make_shared<ChordSelector> (&riffer, b, [this] (auto) { changeChordFromPicker (riffer, *picker); },
                                                  [this] (auto) { transposeChordFromPicker (riffer, *picker); });
        picker->setVisible (true);
        return *picker;
    }
};
} // namespace zev::test
