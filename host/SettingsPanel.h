#pragma once

// The host's settings page: the plug-in folder and the MIDI inputs on the left, the audio device (type,
// output device, sample rate, buffer size) on the right, and at the bottom right the program's version with
// the result of the update check that runs while the panel is built. Device changes go through the owner,
// which takes the plug-in off the device, applies them and plays on; a device that cannot be opened leaves
// the old one running, and the panel says so. Message thread only.

#include "host/HostWidgets.h"
#include "host/KQPluginManager.h"
#include "host/MidiDevicesSelector.h"
#include "host/UpdateCheck.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessary
{
/** What the settings panel needs of the host's main component. */
class SettingsPanelOwner
{
public:
    virtual ~SettingsPanelOwner() = default;
    virtual KQPluginManager& getPluginManager() noexcept = 0;
    /** Opens a device: the default device of `type`, or `setup` (of that type) when given. The plug-in
        leaves the device first and comes back prepared for the device's rate and block size. When the new
        device cannot be opened the old one is opened again and the error returned. */
    virtual juce::String changeAudioDevice (const juce::String& type,
                                            const juce::AudioDeviceManager::AudioDeviceSetup* setup) = 0;
};

/** Opens a device: `setup` (of `type`) when given, otherwise the type's default output device. Returns the
    error; it leaves the device manager as the failure left it. */
juce::String openAudioDevice (juce::AudioDeviceManager& deviceManager, const juce::String& type,
                              const juce::AudioDeviceManager::AudioDeviceSetup* setup);

/** The update check's result as a link: "Need Update" opens the account page, anything else does nothing. */
class UpgradeButton : public juce::TextButton
{
public:
    UpgradeButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpgradeButton)
};

class SettingsPanel : public MouseTransparentComponent,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    /** Builds the lists from the device manager and runs the update check with the servers of the
        settings file. Both must outlive the panel. */
    SettingsPanel (SettingsPanelOwner& owner, juce::AudioDeviceManager& deviceManager);
    ~SettingsPanel() override;

    /** Opens the native folder chooser starting at a folder; nothing when cancelled. Replaceable for tests. */
    std::function<std::optional<juce::File> (const juce::File& start)> chooseFolder;
    /** Opens an address in the user's web browser. Replaceable for tests. */
    std::function<void (const juce::String&)> openUrl;

    /** Takes a chosen plug-in folder as the whole folder list: stored, written and scanned when it differs
        from the current one. False when the folder cannot be written as a folder list. */
    bool usePluginFolder (const juce::File& folder);

    /** The result the panel shows. */
    const UpdateCheckResult& getUpdateResult() const noexcept { return updateResult; }
    /** The line under the link when the check got no answer; empty otherwise. */
    const juce::String& getUpdateNote() const noexcept { return updateNote; }
    /** Shows a check's result on the button. */
    void showUpdateResult (const UpdateCheckResult& result);

    /** The last device error shown; empty when the last change worked. */
    const juce::String& getDeviceProblem() const noexcept { return deviceProblem; }

    KQClickButton& getPathButton() noexcept { return *pathButton; }
    KQComboBox& getTypeCombo() noexcept { return *typeCombo; }
    KQComboBox& getDeviceCombo() noexcept { return *deviceCombo; }
    KQComboBox& getRateCombo() noexcept { return *rateCombo; }
    KQComboBox& getBufferCombo() noexcept { return *bufferCombo; }
    MidiDevicesSelector& getMidiSelector() noexcept { return *midiSelector; }
    UpgradeButton& getUpgradeButton() noexcept { return *upgradeButton; }

    /** The texts of the rate and buffer lists. */
    static juce::String rateText (double rate);
    static juce::String bufferText (int samples, double rate);

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    SettingsPanelOwner& owner;
    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<KQClickButton> pathButton;
    std::unique_ptr<KQComboBox> typeCombo, deviceCombo, rateCombo, bufferCombo;
    std::unique_ptr<MidiDevicesSelector> midiSelector;
    std::unique_ptr<UpgradeButton> upgradeButton;
    juce::Array<double> rates;
    juce::Array<int> bufferSizes;
    UpdateCheckResult updateResult;
    juce::String updateNote;
    juce::String deviceProblem;

    void fillDeviceCombo();
    void fillRateAndBufferCombos();
    void typeChosen();
    void deviceChosen();
    void rateOrBufferChosen (bool rate);
    void applyDevice (const juce::String& type, const juce::AudioDeviceManager::AudioDeviceSetup* setup);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace tessary
