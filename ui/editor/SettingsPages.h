#pragma once

// The five pages of the settings window. Display: always on top, the settings window's fade-in, OpenGL,
// tooltips, language, keyboard skin and interface scale, all stored settings. Sample: the cycle mode, the
// extra cycles, the cycle reset and the global envelope. MIDI: MIDI out, the export mode, MIDI guitar with a
// channel per string, the velocity layers, the velocity sensitivity and the automatic note-off velocity.
// About: the version, the credits and the maker's links. System: the library folder, master tune, voices,
// bend range, poly bend and the automatic modulation with its envelope, and the sounding voices and sample
// memory as read-outs. Controls that stand for a parameter are bound to it through the kit's parameter
// binding; the others stand for a setting and store it at once. Message thread only.

#include "ui/editor/KQEnvelopeCurves.h"
#include "ui/editor/SettingsPageConventions.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTextSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class KQInstrument;
class KQPluginController;
class KQPluginExtAPI;
class ZUNParameterList;

//==============================================================================
class DisplayPage : public SettingsPage,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener
{
public:
    DisplayPage (juce::Component* settingsWindow, KQPluginExtAPI* processor, ZUNParameterList* list, KQPluginController* controller);
    ~DisplayPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** After a language or scale change was stored: the open editor follows it. */
    std::function<void()> onLanguageChanged, onScaleChanged;

    ComponentSlot<KQSimpleStateButton> onTopBox, noAnimationBox, noTooltipBox;
    ComponentSlot<KQSimpleComboBox> skinBox;
    ComponentSlot<KQSimpleStateButton> noOpenGlBox;
    ComponentSlot<KQSimpleComboBox> scaleBox, languageBox;

private:
    KQPluginExtAPI* processor;
    ZUNParameterList* list;
    KQPluginController* controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayPage)
};

//==============================================================================
class SamplePage : public SettingsPage,
                   public juce::Button::Listener,
                   public juce::ChangeListener
{
public:
    SamplePage (juce::Component* settingsWindow, KQPluginExtAPI* processor, ZUNParameterList* list, KQInstrument* instrument);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

private:
    KQParameterBindings bindings;
    KQRadioGroup cycleGroup;

public:
    ComponentSlot<FXStateButton> extraCyclesBox;
    ComponentSlot<FXClickTextButton> cycleResetButton;
    ComponentArray<KQRadioButton, 3> cycleBoxes;
    ComponentSlot<KQADSRCurve> envelope;

private:
    KQPluginExtAPI* processor;
    ZUNParameterList* list;
    KQInstrument* instrument;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePage)
};

//==============================================================================
class MidiPage : public SettingsPage,
                 public juce::Button::Listener,
                 public juce::ComboBox::Listener,
                 public juce::ChangeListener
{
public:
    static constexpr int kMaxStrings = 4;

    MidiPage (juce::Component* settingsWindow, KQPluginExtAPI* processor, ZUNParameterList* list, KQInstrument* instrument,
              int numStrings, KQPluginController* controller);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    int getNumChannelBoxes() const noexcept { return channelBoxes.size(); }
    /** The velocity-layer thresholds the editor shows (the instrument takes every change). */
    const std::vector<int>& getVelocityLayers() const noexcept { return velocityLayers; }

private:
    KQParameterBindings bindings;
    std::vector<int> velocityLayers;

public:
    ComponentSlot<KQSimpleStateButton> midiOutBox, byChannelBox, byKeySwitchBox, midiGuitarBox;
    ComponentSlot<FXClickTextButton> invertButton;
    ComponentArray<KQSimpleComboBox, kMaxStrings> channelBoxes;
    ComponentSlot<FXStateButton> autoOffVelocityBox;
    ComponentSlot<KQMultipleSlidersV1> velocityLayerEditor;
    ComponentSlot<KQSliderH> velocitySlider;
    ComponentSlot<KQTextSlider> velocityField;

private:
    void exportModeChosen (bool byChannel);

    KQPluginExtAPI* processor;
    ZUNParameterList* list;
    KQInstrument* instrument;
    KQPluginController* controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPage)
};

//==============================================================================
class AboutPage : public SettingsPage,
                  public juce::Button::Listener
{
public:
    static constexpr int kNumLinks = 6;
    static constexpr const char* kVersion = "4.1.0";

    AboutPage (juce::Component* settingsWindow, KQPluginExtAPI* processor);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The address of link button i (Facebook, SoundCloud, YouTube, Twitter, KVR, the maker's home page). */
    static juce::String linkAddress (int i);
    /** Hands an address to the system's browser; tests put their own. Process-wide. */
    static std::function<void (const juce::String&)>& linkOpener();

    ComponentArray<FXClickButton, kNumLinks> links;

private:
    KQPluginExtAPI* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPage)
};

//==============================================================================
class SystemPage : public SettingsPage,
                   public juce::Button::Listener,
                   public juce::ChangeListener,
                   private juce::Timer
{
public:
    SystemPage (juce::Component* settingsWindow, KQPluginExtAPI* processor, ZUNParameterList* list, KQInstrument* instrument);
    ~SystemPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    /** The read-outs and the voice-count lock, as the 500 ms timer does them. */
    void refreshReadouts();
    /** The memory read-out's text: two decimals, then "MB" without a space. */
    static juce::String memoryText (double megabytes);
    /** What follows a closed folder dialog: a chosen folder goes to the processor; the label shows it once
        the processor took it. A cancelled dialog (an empty path) changes nothing. */
    void folderChosen (const juce::File& folder);
    /** The folder the Browse dialog starts in. */
    juce::File browseStart() const;

    /** Opens the folder dialog at a start folder and calls back with the choice (an empty File when
        cancelled); tests put their own. Process-wide; null gives the system's dialog. */
    using FolderPicker = std::function<void (const juce::File& start, std::function<void (const juce::File&)> chosen)>;
    static FolderPicker& folderPicker();

private:
    KQParameterBindings bindings;

public:
    ComponentSlot<FXClickTextButton> browseButton;
    ComponentSlot<KQSimpleLabel> pathLabel;
    ComponentSlot<KQSliderH> masterTuneSlider;
    ComponentSlot<KQTextSlider> masterTuneField;
    ComponentSlot<KQSliderH> maxVoicesSlider;
    ComponentSlot<KQTextSlider> maxVoicesField;
    ComponentSlot<KQSimpleLabel> voicesReadout, memoryReadout;
    ComponentSlot<KQSliderH> bendRangeSlider;
    ComponentSlot<KQTextSlider> bendRangeField;
    ComponentSlot<FXStateButton> polyBendBox;
    ComponentSlot<KQAHDSCurve> envelope;
    ComponentSlot<KQTextSlider> modTimeField, modPitchField, modGainField;
    ComponentSlot<FXStateButton> autoModBox;

private:
    void timerCallback() override { refreshReadouts(); }

    KQPluginExtAPI* processor;
    ZUNParameterList* list;
    KQInstrument* instrument;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemPage)
};
