#pragma once

// The editor's Tab page: the tab viewer above one row of controls: drag the tab out as MIDI, swing and
// velocity humanisation, the track list, open and reload a Guitar Pro file, first bar, previous marker,
// play, next marker, last bar, loop, host playback, tempo sync, turn the tab into a riff, velocity and
// duration proportions. Transport goes to the audio thread as control messages; loading, reloading and
// exporting call the player here. Keys: Space plays or stops, Left and Right step a bar, Home and End go
// to the first and last bar, L loops. Message thread only.

#include "riffer/RiffMidiImport.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQEditorUpdateTarget.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQTextSlider.h"
#include "ui/tab/KQTabViewer.h"

#include <functional>
#include <memory>

class KQPluginExtAPI;
class ZUNParameterList;

/** What the tab page asks of the editor. */
class KQTabPanelHost
{
public:
    virtual ~KQTabPanelHost() = default;
    /** Shows the riff page, as its tab button does. */
    virtual void showRiffPage() = 0;
};

class KQTabPanelV1 : public juce::Component,
                     public juce::ChangeListener,
                     public juce::Button::Listener,
                     public KQEditorUpdateTarget::TabPage
{
public:
    /** `background`: the page's picture, drawn at half its size (1280 x 310). */
    KQTabPanelV1 (const juce::Image& background, KQTabPlayer& player, KQPluginExtAPI& processor,
                  ZUNParameterList& parameterList, KQPluginController& controller, KQTabPanelHost& host);
    ~KQTabPanelV1() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Refills the track list from the player's song: one item per track, the unplayable ones disabled. */
    void refreshTrackList();
    /** After a load elsewhere (state restore, reload): header, buttons, track list and score. */
    void refreshAfterTabLoad() override;
    /** The play position moved: the score follows. */
    void followPlayPosition() override;

    /** The file chooser's answer: loads the file, keeps its path and folder; a failure says so. */
    void openChosenFile (const juce::String& path);
    /** Loads the tab file again; a failure says so. Nothing without a tab path. */
    void reload();
    /** The selected track's MIDI as a riff (after asking when the riff has unsaved changes); a tab with no
        notes keeps the riff and says so. True when a riff was made (installed now or after the answer). */
    bool convertToRiff();
    /** A choice of the track list (its item id). */
    void chooseTrack (int itemId);

    /** The transport buttons' commands (types 18 to 26 of the player's transport). */
    void postTransport (int type);

    KQTabViewer& getViewer() noexcept { return *viewer.get(); }
    KQExportClickButton& getExportButton() noexcept { return *exportButton.get(); }
    FXComboBox& getTrackList() noexcept { return *trackList.get(); }
    FXClickButton& getLoadButton() noexcept { return *loadButton.get(); }
    FXClickButton& getReloadButton() noexcept { return *reloadButton.get(); }
    FXClickButton& getFirstBarButton() noexcept { return *firstBarButton.get(); }
    FXClickButton& getPreviousMarkerButton() noexcept { return *previousMarkerButton.get(); }
    FXStateButton& getPlayButton() noexcept { return *playButton.get(); }
    FXClickButton& getNextMarkerButton() noexcept { return *nextMarkerButton.get(); }
    FXClickButton& getLastBarButton() noexcept { return *lastBarButton.get(); }
    FXStateButton& getLoopButton() noexcept { return *loopButton.get(); }
    FXStateButton& getHostPlaybackButton() noexcept { return *hostPlaybackButton.get(); }
    FXStateButton& getSyncButton() noexcept { return *syncButton.get(); }
    FXClickButton& getConvertButton() noexcept { return *convertButton.get(); }
    KQTextSlider& getSwingSlider() noexcept { return *swingSlider.get(); }
    KQTextSlider& getVelocityHumanisationSlider() noexcept { return *velHumSlider.get(); }
    KQTextSlider& getVelocityProportionSlider() noexcept { return *velPropSlider.get(); }
    KQTextSlider& getDurationProportionSlider() noexcept { return *durPropSlider.get(); }

    /** The folder the open dialog starts in: the setting "TabPath", else the product's tab folder. */
    static juce::File dialogFolder();

    static constexpr int kWidth = 1280, kHeight = 310;

protected:
    /** Shows a message (one OK button) or a question (OK and Cancel; `onResult` gets 1 for OK). Tests
        answer it themselves. */
    virtual void showNotice (const juce::String& title, const juce::String& message, bool question,
                             std::function<void (int)> onResult);
    /** Opens the "Load Tab" dialog. */
    virtual void launchFileChooser();

private:
    void refreshEnabling();
    void installConvertedRiff();
    bool running() const noexcept;

    juce::Image background;   // at the size it is drawn
    juce::Image icons[4];
    KQTabPlayer& player;
    KQPluginExtAPI& processor;
    ZUNParameterList& parameterList;
    KQPluginController& controller;
    KQTabPanelHost& host;

    KQParameterBindings bindings;
    ComponentSlot<KQTabViewer> viewer;
    ComponentSlot<KQTextSlider> swingSlider, velHumSlider, velPropSlider, durPropSlider;
    ComponentSlot<FXComboBox> trackList;
    ComponentSlot<KQExportClickButton> exportButton;
    ComponentSlot<FXClickButton> loadButton, reloadButton, firstBarButton, previousMarkerButton, nextMarkerButton,
        lastBarButton, convertButton;
    ComponentSlot<FXStateButton> playButton, loopButton, hostPlaybackButton, syncButton;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::MidiFile conversionMidiFile;
    std::unique_ptr<MidiFileRiff> convertedRiff;
    juce::String convertedName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTabPanelV1)
};
