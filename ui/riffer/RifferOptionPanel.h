#pragma once

// The options page of the riff editor's right pane: the MIDI export mode, what the note labels show, the
// metronome's sound and velocity, where the cursor goes when playback stops and whether the info bar gives
// feedback. Every option lives in a variable of the parameter list that the page reaches through a pointer;
// a change goes into that variable, into the riffer where the riffer uses it and, for all but the two
// metronome values (kept in the plug-in state), at once into the "info" settings. Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQTextSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KQRiffer;

class RifferOptionPanel : public juce::Component,
                          public juce::Slider::Listener
{
public:
    /** The option variables, owned by the parameter list and outliving the page. */
    struct Values
    {
        int* exportMode = nullptr;        // position in kStringAssignModeNames, -1 for none
        bool* infoBarFeedback = nullptr;
        int* noteDisplay = nullptr;       // position in kRiffNoteDisplayIds
        int* metronomeSound = nullptr;    // 0..6, kFxNoteIds7
        int* metronomeVelocity = nullptr; // 0..127
        bool* staysAtStop = nullptr;      // cursor mode 1: the cursor stays where playback stopped
    };

    static constexpr int controlHeight = 26;
    static constexpr int firstControlY = 30, secondControlY = 88, controlStep = 58;

    /** `noteDisplayChanged` runs after the note display changed (the viewer repaints its active map). */
    RifferOptionPanel (KQRiffer& riffer, const Values& values, std::function<void()> noteDisplayChanged);

    /** The controls show the variables again (after a load replaced the metronome values), without writing. */
    void refreshFromValues();

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    KQSimpleCustomComboBox& getExportBox() { return *exportBox; }
    KQSimpleCustomComboBox& getNoteDisplayBox() { return *noteDisplayBox; }
    KQSimpleCustomComboBox& getMetronomeBox() { return *metronomeBox; }
    KQTextSlider& getVelocitySlider() { return *velocitySlider; }
    KQSimpleCustomComboBox& getCursorModeBox() { return *cursorModeBox; }
    KQSimpleCustomComboBox& getFeedbackBox() { return *feedbackBox; }

    /** The top of control 0..5 in the column. */
    static int controlTop (int control) noexcept;

private:
    KQSimpleCustomComboBox* makeBox (ComponentSlot<KQSimpleCustomComboBox>& slot, const juce::StringArray& keys,
                                     int selectedIndex, const char* titleKey);
    void exportChanged();
    void noteDisplayChosen();
    void metronomeChanged();
    void cursorModeChanged();
    void feedbackChanged();
    void rebuildMetronome();

    KQRiffer& riffer;
    Values values;
    std::function<void()> noteDisplayChanged;

    ComponentSlot<KQSimpleCustomComboBox> exportBox, noteDisplayBox, metronomeBox;
    ComponentSlot<KQTextSlider> velocitySlider;
    ComponentSlot<KQSimpleCustomComboBox> cursorModeBox, feedbackBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RifferOptionPanel)
};
