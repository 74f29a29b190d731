#pragma once

// The "MIDI" area of the settings page: one row per MIDI input present when it is built, each with an
// on/off mark and the device's name. A click switches that input in the audio device manager; the player
// listens to every enabled input, so this decides which devices play the plug-in. Rows are tied to device
// identifiers, not names. Message thread only.

#include "host/HostWidgets.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace tessary
{
/** Where the selector lists and switches MIDI inputs: the device manager, or a test's own list. */
class MidiInputSwitch
{
public:
    virtual ~MidiInputSwitch() = default;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual bool isInputEnabled (const juce::String& identifier) = 0;
    virtual void setInputEnabled (const juce::String& identifier, bool enabled) = 0;
};

/** The system's MIDI inputs through JUCE's MIDI layer, switched in `deviceManager`. */
class DeviceManagerMidiInputs final : public MidiInputSwitch
{
public:
    explicit DeviceManagerMidiInputs (juce::AudioDeviceManager& dm) : deviceManager (dm) {}
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return juce::MidiInput::getAvailableDevices(); }
    bool isInputEnabled (const juce::String& id) override { return deviceManager.isMidiInputDeviceEnabled (id); }
    void setInputEnabled (const juce::String& id, bool on) override { deviceManager.setMidiInputDeviceEnabled (id, on); }

private:
    juce::AudioDeviceManager& deviceManager;
};

class MidiDeviceItem : public juce::Component,
                       public juce::ChangeBroadcaster
{
public:
    MidiDeviceItem (juce::ChangeListener* listener, const juce::String& name, bool on, int row);

    void setName (const juce::String&) override;
    void setOn (bool on);
    bool isOn() const noexcept { return on; }
    int getRow() const noexcept { return row; }
    void setRow (int r) noexcept { row = r; }
    const juce::String& getDisplayName() const noexcept { return displayName; }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Toggles the mark and announces it, as a click does. */
    void toggle();
    /** Whether a click waits for the selector to apply it; a table refresh then leaves the mark alone. */
    bool isChangePending() const noexcept { return changePending; }
    void changeApplied() noexcept { changePending = false; }

private:
    juce::String displayName;
    juce::Image checkImage;
    bool on = false;
    bool changePending = false;
    int row = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceItem)
};

class MidiDevicesSelector : public juce::Component,
                            public juce::TableListBoxModel,
                            public juce::ChangeListener
{
public:
    /** Lists the inputs of `inputs` once; the rows never change afterwards. */
    explicit MidiDevicesSelector (std::unique_ptr<MidiInputSwitch> inputs);
    explicit MidiDevicesSelector (juce::AudioDeviceManager& deviceManager);
    ~MidiDevicesSelector() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected,
                                              juce::Component* existing) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void resized() override;
    void paint (juce::Graphics&) override;
    /** Says so when there is no input. */
    void paintOverChildren (juce::Graphics&) override;

    KQTableListBox& getTable() noexcept { return *table; }
    const juce::StringArray& getDeviceIdentifiers() const noexcept { return deviceIdentifiers; }
    const juce::StringArray& getDeviceNames() const noexcept { return deviceNames; }
    bool isRowEnabled (int row) const { return row >= 0 && row < (int) deviceEnabled.size() && deviceEnabled[(size_t) row]; }

private:
    std::unique_ptr<MidiInputSwitch> inputs;
    std::unique_ptr<KQTableListBox> table;
    juce::StringArray deviceIdentifiers;
    juce::StringArray deviceNames;
    std::vector<bool> deviceEnabled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDevicesSelector)
};
} // namespace tessary
