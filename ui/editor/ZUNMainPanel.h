#pragma once

// The editor's main page under the instrument picture: articulation buttons, the pitch-bend and vibrato
// wheels, the microphone mode, the mixer (five channel faders with solo, mute and equaliser buttons for three
// channel groups), the pan, DI delay, buzz and capo knobs with their switches, four gain faders, the fingering
// sound switch, the play mode with automatic legato, the output meter, the on-screen keyboard and the hold
// pedal. Every control but the articulation buttons is bound to one parameter and written through its
// binding; the articulation buttons play key-switch notes through the controller's queue.
// Message thread only.

#include "ui/editor/KQMidiKeyboard.h"
#include "ui/editor/KQPeakMeter.h"
#include "ui/editor/ZUNFretBoard.h"
#include "ui/fx/ChannelEqualiser.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQEditorUpdateTarget.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTextSlider.h"

#include <functional>

class KQInstrument;
class KQParameterList;
class KQPluginController;
class KQPluginExtAPI;
struct SavedUiSettings;

/** The pitch-bend wheel: springs back to the middle of its range when released. */
class KQBender : public KQKnob
{
public:
    using KQKnob::KQKnob;
    void mouseUp (const juce::MouseEvent&) override;
};

class ZUNMainPanel : public juce::Component,
                     public KQEditorUpdateTarget::MainPanel,
                     public juce::ChangeListener,
                     public juce::Button::Listener,
                     public juce::ActionListener
{
public:
    static constexpr int kArticulationKeys[6] = { 24, 25, 26, 27, 28, 29 };
    static constexpr int kArticulationStates[6] = { 62, 63, 64, 65, 66, 67 };

    ZUNMainPanel (const void* backgroundData, int backgroundSize, KQPluginExtAPI* processor, KQParameterList* list,
                  SavedUiSettings& settings, KQInstrument* instrument, KQPluginController* controller,
                  const KQPerformanceSources& performance);
    ~ZUNMainPanel() override;

    /** Called for update code 18, so the editor's instrument picture moves its marker. */
    std::function<void()> onStringAssignmentChanged;

    void startMeter();
    void stopMeter();
    bool isMeterRunning() const { return peakMeter->isTimerRunning(); }
    void refreshKeyboard();
    void updateModeControls (bool riffPlaying);

    // KQEditorUpdateTarget::MainPanel
    void reloadKeyImages() override;
    int getLowestKey() override;
    float getKeyWidth() override;
    void setKeyboardViewPosition (int x, int y) override;
    void repaintKeyboardViewport() override;
    void setPlayModeControlsEnabled (bool enabled) override;
    void updateArticulationButtons() override;
    void updateStringAssignmentMarker() override;

    /** The articulation button of position 0 (sustain) to 5 (hammer-on and pull-off). */
    KQStateButton* getArticulationButton (int i) noexcept;
    KQKnob* getChannelFader (int i) noexcept { return channelFaders[i]; }
    KQTextSlider* getChannelValue (int i) noexcept { return channelValues[i]; }
    KQKnob* getGainFader (int i) noexcept { return gainFaders[i]; }
    KQStateButton* getSoloButton (int i) noexcept { return soloButtons[i]; }
    KQStateButton* getMuteButton (int i) noexcept { return muteButtons[i]; }
    KQStateClickButton* getEqButton (int i) noexcept { return channelEqButtons[i]; }
    /** The open equaliser window of channel 0 to 2, or null. */
    ChannelEQPanel* getChannelEqWindow (int i) noexcept { return channelEqWindows[i]; }
    KQKnob* getPanKnob() noexcept { return panKnob.get(); }
    KQKnob* getBuzzKnob() noexcept { return buzzKnob.get(); }
    KQKnob* getDiDelayKnob() noexcept { return diDelayKnob.get(); }
    KQKnob* getCapoKnob() noexcept { return capoKnob.get(); }
    KQTextSlider* getBuzzValue() noexcept { return buzzValue.get(); }
    KQBender* getPitchBender() noexcept { return pitchBender.get(); }
    KQKnob* getVibratoWheel() noexcept { return vibratoWheel.get(); }
    KQStateButton* getBuzzSwitch() noexcept { return buzzSwitch.get(); }
    KQStateButton* getFingeringSoundSwitch() noexcept { return fingeringSoundSwitch.get(); }
    KQStateButton* getHoldPedalSwitch() noexcept { return holdPedalSwitch.get(); }
    KQIndexButton* getAutoLegatoButton() noexcept { return autoLegatoButton.get(); }
    KQIndexButton* getCapoLogicButton() noexcept { return capoLogicButton.get(); }
    KQComboBoxV1* getMicModeBox() noexcept { return micModeBox.get(); }
    KQComboBoxV1* getPlayModeBox() noexcept { return playModeBox.get(); }
    KQMidiKeyboardComponentV1* getKeyboardView() noexcept { return keyboard.get(); }
    KQPeakMeterV4* getPeakMeter() noexcept { return peakMeter.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void buttonClicked (juce::Button*) override;
    void actionListenerCallback (const juce::String&) override;

private:
    int articulationIndexOf (juce::Button* button);

    // Before the widgets, which point to their bindings while they live.
    KQParameterBindings bindings;
    juce::Image background;
    juce::Image labelsImage;
    ComponentSlot<KQStateButton> susButton, nhButton, pmButton, sioButton, lsButton, hpButton;
    ComponentArray<KQKnob, 5> channelFaders;
    ComponentArray<KQTextSlider, 5> channelValues;
    ComponentArray<KQStateButton, 3> soloButtons, muteButtons;
    ComponentArray<KQStateClickButton, 3> channelEqButtons;
    ComponentSlot<KQKnob> panKnob, buzzKnob, diDelayKnob, capoKnob, vibratoWheel;
    ComponentSlot<KQTextSlider> panValue, buzzValue, diDelayValue, capoValue;
    ComponentSlot<KQStateButton> buzzSwitch, fingeringSoundSwitch;
    ComponentArray<KQKnob, 4> gainFaders;
    ComponentArray<KQTextSlider, 4> gainValues;
    ComponentSlot<KQBender> pitchBender;
    ComponentSlot<KQMidiKeyboardComponentV1> keyboard;
    KQPluginExtAPI* processorApi;
    KQParameterList* parameterList;
    ComponentSlot<KQPeakMeterV4> peakMeter;
    ComponentSlot<KQStateButton> holdPedalSwitch;
    ComponentSlot<KQIndexButton> autoLegatoButton, capoLogicButton;
    ComponentSlot<KQComboBoxV1> micModeBox, playModeBox;
    KQInstrument* instrument;
    KQPluginController* controller;
    const KQPerformanceSources& performance;
    SavedUiSettings* uiSettings;
    // Last: the windows go before the widgets and bindings they edit.
    ComponentArray<ChannelEQPanel, 3> channelEqWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNMainPanel)
};
