#pragma once

// Page 3 of the effect rack: the convolution reverb's room type, size, pre-delay, bass and treble with their
// switches, send level with its lock, output gain, on/off and the rack switch, its input and output meters and
// the waterfall of the impulse response it plays. Painted in software (it has no animated geometry).
//
// Size, pre-delay, bass and treble each have a knob and a value field: while one is dragged the other follows
// and the reverb is reshaped once, when the drag ends; a change without a drag (the Ctrl-click reset, a typed
// value, the wheel) is written at once. While the page shows and the reverb and the rack are on, a 50 ms
// timer takes one point a tick from the reverb's meter rings. Message thread only.

#include "ui/fx/IRSpectrum.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/presets/PresetBars.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/FXWidgets.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQTextSlider.h"

#include "core/base/KQAutomationControl.h"

class KQIRReverb;
class KQPluginExtAPI;
class ZUNParameterList;

class KQReverbUIV1 : public juce::Component,
                     public juce::Slider::Listener,
                     public juce::Button::Listener,
                     public juce::ChangeListener,
                     private juce::Timer
{
public:
    KQReverbUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background);
    ~KQReverbUIV1() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    bool isDisplayActive() const;
    void applyActivityRule();
    void resetDisplays();
    void updateRoomType();
    void updateSpectrum();
    void updatePreDelayShift();
    void timerCallback() override;
    bool isDisplayRunning() const { return isTimerRunning(); }

    void setAlternateImage (const juce::Image& image) { alternateImage = image; }
    void showAlternateImage (bool shouldShow);

    static const char* roomName (int type) noexcept;

    ComponentSlot<FXStateButton> bypass, onOff, bassSwitch, trebleSwitch, sendLock;
    ComponentSlot<KQKnob> sizeKnob, preDelayKnob, bassKnob, trebleKnob;
    ComponentArray<FXRadioButton, 4> roomButtons;
    ComponentSlot<FXLabel> nameLabel, volumeIcon, preDelayIcon;
    ComponentSlot<KQTextSlider> sizeValue, volumeValue, preDelayValue, bassValue, trebleValue, sendValue;
    ComponentSlot<FXSlider> sendSlider;
    ComponentSlot<FXMeter> inputMeter, outputMeter;
    ComponentSlot<IRSpectrumUI> spectrum;
    /** The reverb presets' bar (with a parameter list that has their manager). */
    ComponentSlot<PresetComponent> presetBar;

    float inputLeft = -60.0f, inputRight = -60.0f, outputLeft = -60.0f, outputRight = -60.0f;

    static constexpr int kTimerMs = 50;

private:
    /** The page's own binding to the room type: host automation and presets change the room buttons. */
    struct RoomTypeControl : KQAutomationControl
    {
        RoomTypeControl (KQParameterList* list, int index, KQReverbUIV1& o) : KQAutomationControl (list, index, nullptr), owner (o) {}
        void parameterChanged() override { owner.updateRoomType(); }
        KQReverbUIV1& owner;
    };

    /** The other member of a knob-and-field pair, or null. */
    juce::Slider* partnerOf (juce::Slider*) const;
    int pairIndexOf (juce::Slider*) const;
    void pairChanged (juce::Slider*);
    void scheduleSpectrumRefresh();

    /** A one-shot timer of the page's own: it dies with the page, where a pending callAfterDelay outlives it. */
    struct SpectrumRefresh final : juce::Timer
    {
        explicit SpectrumRefresh (KQReverbUIV1& o) : owner (o) {}
        void timerCallback() override
        {
            stopTimer();
            owner.updateSpectrum();
        }
        KQReverbUIV1& owner;
    };

    KQPluginExtAPI* api;
    ZUNParameterList* list;
    KQIRReverb* reverb;
    KQParameterBindings bindings;
    RoomTypeControl roomType;
    juce::Image primaryImage, alternateImage, shownImage;
    juce::Slider* draggedPair = nullptr;
    SpectrumRefresh spectrumRefresh { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQReverbUIV1)
};
