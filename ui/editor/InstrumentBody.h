#pragma once

// The picture of the instrument at the top of the main page (and, narrower, of the riff page): background and
// body picture, head, four tuning pegs bound to the string tuners, the string-assignment marker, the note
// label and the fretboard. Turning a peg retunes one string and shows its new tuning in the note label.
// Message thread only.

#include "ui/editor/ZUNFretBoard.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KQParameterList;
class KQPluginController;
class KQPluginExtAPI;

class InstrumentBody : public juce::Component
{
public:
    /** The marker's y for string assignments 3 down to 0. */
    static constexpr int kStringAssignmentMarkerY[4] = { 174, 199, 224, 250 };

    /** `sources` must outlive the body. */
    InstrumentBody (KQParameterList& list, KQPluginExtAPI* processor, KQPluginController& controller,
                    const KQPerformanceSources& sources, bool mainPage);
    ~InstrumentBody() override;

    /** The note label's text for tuner 0 (lowest string) to 3 at tuning 0, -1 or -2, in the interface
        language. */
    static juce::String tunerText (int tuner, int tuning);
    /** Writes the tuning of one string into the note label. */
    void setTunerText (int tuner);
    void updateStringAssignmentMarker();
    void setStringActive (int string, bool active);
    void setCapoFret (int fret);
    void repaintFretboard();
    NoteLabel* getNoteLabel() noexcept { return noteLabel.get(); }
    ZUNFretBoard* getFretboard() noexcept { return fretboard.get(); }
    KQTuner* getTuner (int i) noexcept { return tuners[i]; }
    juce::Component* getStringAssignmentMarker() noexcept { return stringAssignmentMarker.get(); }
    void addFretboardListener (juce::ActionListener* listener);
    void setNoteLabelOutlineThickness (float thickness);

    /** Called after a peg retuned a string, so the riff's views can follow. */
    std::function<void()> onRetuned;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;

private:
    /** A peg turned by the user: retunes its string unless it already has that tuning. */
    void retune (int tuner, int newTuning);

    const bool mainPage;
    juce::Image backgroundImage;
    juce::Image bodyImage;
    KQParameterList& parameterList;
    KQPluginExtAPI* processor;
    KQPluginController& controller;
    const KQPerformanceSources& sources;
    // Before the pegs, which point to their bindings while they live.
    KQParameterBindings bindings;
    ComponentSlot<ZUNFretBoard> fretboard;
    ComponentArray<KQTuner, 4> tuners;
    ComponentSlot<NoteLabel> noteLabel;
    ComponentSlot<KQSimpleImageComponent> stringAssignmentMarker;
    ComponentSlot<KQSimpleImageComponent> head;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentBody)
};

/** The riff page's frame around its instrument body: the wide backdrop, centred, with black bars when the
    page is wider than the picture. */
class InstrumentBodyContainer : public juce::Component
{
public:
    explicit InstrumentBodyContainer (juce::Component& body);

    /** The part of the backdrop drawn for a container width, and where it goes (at half size). */
    struct Backdrop
    {
        juce::Rectangle<int> source;
        int x = 0;
        bool blackBars = false;
    };
    static Backdrop backdropFor (int width) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Component& body;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentBodyContainer)
};

/** A bar that reports vertical drags; the riff editor decides what they resize. */
class HorizontalResizer : public juce::Component
{
public:
    HorizontalResizer (std::function<void (const juce::MouseEvent&)> onMouseDown, std::function<void (int)> onDrag);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void (int)> onDrag;
};
