/*
 * Builds a RiffViewer on members the rig itself owns and turns what happens into plain values a
 * test can compare. The constructor prepares the riff, then build() wires the viewer to the rig
 * and must run before wheel(), press() or any other use of viewer. Calls out of the viewer land in
 * the recording members, while the note, control point and block helpers edit the riff through the
 * edit controller, with or without a viewer. The text helpers read the riff and its history back.
 */
#pragma once

// The riff viewer as the riff panel builds it, without the panel: one riffer, a plug-in controller whose UI MIDI
// queue the previews fill, the settings the panel would store, and the panel's play flag and follow switch.
// Questions, notices and the alert sound are recorded instead of shown.

#include "riffer/RiffDocument.h"
#include "riffer/ZUNRiffer.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/riffer/NoteMapRig.h"
#include "ui/riffer/RiffViewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zev::test
{
struct ViewerRig
{
    // build() passes the address of each field, so a test sets its starting values before
    // building.
    struct Stored
    {
        int noteDisplay = 1;
        bool ccVisible = false, rightPaneVisible = false, topPaneVisible = false;
        int rightPaneIndex = 0, ccHeight = 160, pianoHeight = 308, tabHeight = 222;
        bool stringView = true, connectNotes = true, colourByString = false;
    };

    ZUNRiffer riffer;
    // Bound to riffer, so riffer has to stay declared above these references.
    RiffEditController& edits = riffer.getEditController();
    RiffContent& content = riffer.getContent();
    QueueController controller;
    Stored stored;
    bool playing = false;
    AutoScrollSwitch follow;
    juce::Component instrument;
    std::vector<std::string> calls;
    std::vector<juce::String> notices;
    int alerts = 0;
    /** The answer the unsaved-changes question gets; the question is only recorded while `deferAnswer`. */
    bool answer = true;
    bool deferAnswer = false;
    // Empty until a question arrives with deferAnswer set; a second question replaces the first
    // reply.
    std::function<void (bool)> pendingAnswer;
    std::unique_ptr<RiffViewer> viewer;

    explicit ViewerRig (int measures = 8, bool stringView = true)
    {
        content.setMeasureCount (measures);
        content.setClean (true, true);
        riffer.contentChanged();
        // Held for the rig's whole life; the destructor releases it.
        riffer.setGeneratorHeld (true);
        stored.stringView = stringView;
    }

    ~ViewerRig()
    {
        // Members are destroyed only after this body, so without the reset the viewer would still
        // exist when the generator is released.
        viewer.reset();
        riffer.setGeneratorHeld (false);
    }

    // A second call replaces the viewer, and references from the first call then dangle.
    RiffViewer& build (int width = 1280, int height = 708)
    {
        RiffViewerSetup setup;
        setup.controller = &controller;
        setup.riffPlaying = &playing;
        setup.autoScroll = &follow;
        setup.instrumentView = &instrument;
        // The pointers are matched by position, and neighbours of the same type could be swapped
        // without a compile error.
        setup.settings = { &stored.noteDisplay, &stored.ccVisible, &stored.rightPaneVisible, &stored.topPaneVisible,
                           &stored.rightPaneIndex, &stored.ccHeight, &stored.pianoHeight, &stored.tabHeight,
                           &stored.stringView, &stored.connectNotes, &stored.colourByString };
        setup.toolChangedCallback = [this] { calls.push_back ("tool"); };
        setup.loadRiffFileCallback = [this] (juce::String path) { calls.push_back ("load riff " + path.toStdString()); };
        viewer = std::make_unique<RiffViewer> (riffer, setup);
        viewer->setAfterEditCallback ([this] { calls.push_back ("after edit"); });
        // The panel's handler: the riffer takes the count and the viewer's timeline follows.
        viewer->setMeasureCountHandler ([this] (int m) {
            calls.push_back ("measures " + std::to_string (m));
            riffer.resizeMeasures (m);
            viewer->refreshTimeline();
        });
        viewer->setNoticeCallback ([this] (const juce::String& text) { notices.push_back (text); });
        viewer->setAlertSound ([this] { ++alerts; });
        // "asked" is recorded either way. Without deferAnswer the reply runs inside the viewer's
        // own call; with it the test invokes pendingAnswer later.
        viewer->setUnsavedChangesQuestion ([this] (std::function<void (bool)> reply) {
            calls.push_back ("asked");
            if (deferAnswer)
                pendingAnswer = std::move (reply);
            else
                reply (answer);
        });
        viewer->setSize (width, height);
        viewer->setLayoutEnabled (true);
        return *viewer;
    }

    RiffNotePtr tone (int string, int fret, int begin, int end, int velocity = 80)
    {
        auto n = riffer.makeToneNote (begin, velocity, string, fret);
        // The end is set before the messages are built, so that they are made from the final
        // length.
        n->end = end;
        n->buildMidiMessages();
        edits.beginTransaction ("Add Note", true);
        edits.addNote (n);
        return n;
    }
    // The same lane index makes the point and adds it, so the two cannot disagree.
    ControlPointPtr point (int laneIndex, int tick, float value)
    {
        auto p = riffer.makeControlPoint (laneIndex, tick, value, 0);
        edits.beginTransaction ("Add CC", true);
        edits.addCCPoint (laneIndex, p);
        return p;
    }
    ChordBlockPtr block (int begin, int end, int root = 0)
    {
        auto b = riffer.makeChordBlock (0, root, { begin, end });
        edits.beginTransaction ("Add Chord Block", true);
        edits.addChordBlock (b);
        return b;
    }

    std::vector<juce::String> history() const
    {
        std::vector<juce::String> out;
        for (int i = 0; i < edits.getNumTransactions(); ++i)
            out.push_back (edits.getTransactionName (i));
        return out;
    }
    /** A wheel event that reaches the viewer itself, at a point of the viewer. */
    void wheel (juce::Point<int> at, float deltaY, juce::ModifierKeys mods = {})
    {
        // The braces zero the other fields, so deltaX stays 0 and only vertical movement is sent.
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        viewer->mouseWheelMove (mouseEvent (*viewer, at.toFloat(), mods), w);
    }
    // Calls the handler directly, so no keyboard focus is needed; the result tells whether the
    // viewer used the key.
    bool press (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0) { return viewer->keyPressed (juce::KeyPress (keyCode, mods, text)); }

    // Without entries this gives an empty string instead of asking for index -1.
    juce::String lastEntry() const { return edits.getNumTransactions() > 0 ? edits.getTransactionName (edits.getNumTransactions() - 1) : juce::String(); }
    juce::String document() const { return writeRiffXml (content)->toString(); }
    /** "begin-end" of every tone note on the string lanes, by begin. */
    std::string notes() const
    {
        std::string out;
        for (const auto& n : content.collectNotesFromLanes (true, false, true))
        {
            // Notes at 0 to 480 and 960 to 1440 give "0-480 960-1440"; no notes give an empty
            // string.
            if (! out.empty())
                out += ' ';
            out += std::to_string (n->begin);
            out += '-';
            out += std::to_string (n->end);
        }
        return out;
    }
};
} // namespace zev::test
