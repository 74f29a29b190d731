#pragma once

// Both note maps as the riff viewer lays them out, without the viewer: one riffer, the shared scale, selection
// and tool manager, the ruler, the two left panes and their viewports on shared scroll bars, and a plug-in
// controller whose UI MIDI queue the maps' previews fill. Gestures are driven through the maps' own mouse
// handlers, with what the viewer would do in between (the modifier keys into the tool manager).

#include "core/base/KQPluginController.h"
#include "riffer/RiffDocument.h"
#include "riffer/ZUNRiffer.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/riffer/PianoRollMap.h"
#include "ui/riffer/ScoreHeadComponent.h"
#include "ui/riffer/StringMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zev::test
{
/** The real controller queue; the test takes what the audio thread would drain. */
class QueueController final : public KQPluginController
{
public:
    QueueController() : KQPluginController (nullptr) {}

    std::vector<UiMidiMessage> take()
    {
        std::vector<UiMidiMessage> out;
        UiMidiMessage m;
        while (uiMidiMessages.pop (m))
            out.push_back (m);
        return out;
    }

    /** "on 60 80", "off 60 65", one per message. */
    std::vector<std::string> takeText()
    {
        std::vector<std::string> out;
        for (const auto& m : take())
            out.push_back ((m.status == 0x90 ? "on " : m.status == 0x80 ? "off " : "? ") + std::to_string (m.data1) + " "
                           + std::to_string (m.data2));
        return out;
    }
};

struct NoteMapRig
{
    static constexpr int viewWidth = 800;
    static constexpr int stringHeight = 222;

    std::unique_ptr<KQRiffer> ownedRiffer;
    KQRiffer& riffer = *ownedRiffer;
    RiffEditController& edits = riffer.getEditController();
    RiffHorizontalScale scale;
    NoteMapShared shared;
    QueueController controller;
    std::vector<std::string> calls;
    std::vector<int> menuCommands, chosenTools, dotClicks, pitchSelects;
    std::vector<std::string> keyPreviews;
    NoteEditToolManager tools { [] {}, [] {} };
    SortedSelectedElements selection { {}, {}, {} };
    juce::ScrollBar hbar { false }, vbar { true };
    ScoreHeadComponent head { riffer, scale, 0.08f, nullptr, nullptr, &shared.playTick, [] {} };
    KQViewport headView { &head, &hbar, nullptr };
    StringViewLeftPane stringPane { riffer, [this] (int s) { dotClicks.push_back (s); } };
    StringMap stringMap { riffer, scale, shared, tools, selection, &head, stringPane };
    KQViewport stringView { &stringMap, &hbar, nullptr };
    float verticalZoom = 1.0f;
    PianoRollViewLeftPane pianoPane { riffer, &verticalZoom,
                                      [this] (int n, int v, bool on) { keyPreviews.push_back ((on ? "on " : "off ") + std::to_string (n) + " " + std::to_string (v)); },
                                      [this] (int p) { pitchSelects.push_back (p); } };
    KQViewport paneView { &pianoPane, nullptr, &vbar };
    PianoRollMap pianoMap { riffer, scale, shared, tools, selection, &head, pianoPane };
    KQViewport pianoView { &pianoMap, &hbar, &vbar };

    /** On the instrument's riffer, or on `other` (a riffer whose overrides a test looks at). */
    explicit NoteMapRig (int measures = 8, int pianoViewHeight = 300, std::unique_ptr<KQRiffer> other = nullptr)
        : ownedRiffer (other != nullptr ? std::move (other) : std::make_unique<ZUNRiffer>())
    {
        riffer.getContent().setMeasureCount (measures);
        riffer.contentChanged();
        riffer.setGeneratorHeld (true);
        shared.controller = &controller;
        shared.onNotesChanged = [this] { calls.push_back ("notes"); };
        shared.performMenuCommand = [this] (int id) { menuCommands.push_back (id); };
        shared.setEditTool = [this] (int t) { chosenTools.push_back (t); };
        for (auto* v : { &headView, &stringView, &pianoView })
            hbar.addListener (v);
        vbar.addListener (&paneView);
        vbar.addListener (&pianoView);
        stringPane.setSize (89, stringHeight);
        stringView.setSize (viewWidth, stringHeight);
        paneView.setSize (89, pianoViewHeight);
        pianoView.setSize (viewWidth, pianoViewHeight);
        hbar.setSize (viewWidth, 14);
        vbar.setSize (14, pianoViewHeight);
        headView.setSize (viewWidth, MapHeadComponent::headHeight);
        pianoPane.updateSize();
        stringMap.updateWidth();
        pianoMap.updateWidth();
        head.setSize (stringMap.getWidth(), MapHeadComponent::headHeight);
        head.updateBarLines();
    }

    ~NoteMapRig() { riffer.setGeneratorHeld (false); }

    float xOf (int tick) const { return scale.tickToX (tick); }
    /** The centre of a string's bar, and of a key row. */
    float stringY (int s) const { const auto r = stringMap.getRowBounds (s); return (float) ((r.getStart() + r.getEnd()) / 2); }
    float keyY (int pitchIndex) const { const auto r = pianoMap.getRowBounds (pitchIndex); return (float) ((r.getStart() + r.getEnd()) / 2); }

    /** A tone note in the riff (its own history entry). */
    RiffNotePtr tone (int string, int fret, int begin, int end, int velocity = 80)
    {
        auto n = riffer.makeToneNote (begin, velocity, string, fret);
        n->end = end;
        n->buildMidiMessages();
        edits.beginTransaction ("Add Note", true);
        edits.addNote (n);
        return n;
    }
    RiffNotePtr other (int lane, int begin, int end)
    {
        edits.beginTransaction ("Add Note", true);
        auto n = edits.addNewNote (lane, begin);
        edits.setNoteEnd (n, end);
        return n;
    }

    void setTool (int tool, juce::ModifierKeys mods = {})
    {
        tools.setChosenTool (tool);
        tools.setModifierKeys (mods);
    }

    /** Move, press, drags to each point, release: one gesture. Modifiers are the keys held throughout. */
    void gesture (RiffMapBase& map, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                  juce::ModifierKeys keys = {}, bool release = true)
    {
        tools.setModifierKeys (keys);
        const auto mods = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        map.mouseMove (mouseEvent (map, from, keys));
        map.mouseDown (mouseEvent (map, from, mods));
        juce::Point<float> last = from;
        for (auto p : path)
        {
            map.mouseDrag (mouseEvent (map, p, mods, from));
            last = p;
        }
        if (release)
            map.mouseUp (mouseEvent (map, last, mods, from));
    }
    void click (RiffMapBase& map, juce::Point<float> at, juce::ModifierKeys keys = {}) { gesture (map, at, {}, keys); }

    juce::String document() const { return writeRiffXml (riffer.getContent())->toString(); }
    std::vector<juce::String> history() const
    {
        std::vector<juce::String> out;
        for (int i = 0; i < edits.getNumTransactions(); ++i)
            out.push_back (edits.getTransactionName (i));
        return out;
    }
    int notesInRiff() const
    {
        int n = 0;
        for (int lane = kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
            n += riffer.getContent().getLane (lane).size();
        return n;
    }
};
} // namespace zev::test
