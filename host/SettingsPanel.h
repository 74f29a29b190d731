#pragma once

// The host's settings page: the MIDI inputs on the left, the audio device on the right. Message thread only.

#include "host/HostWidgets.h"
#include "host/MidiDevicesSelector.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace tessary
{
class SettingsPanel : public MouseTransparentComponent
{
public:
    /** `deviceManager` must outlive the panel. */
    explicit SettingsPanel (juce::AudioDeviceManager& deviceManager);
    ~SettingsPanel() override;

    MidiDevicesSelector& getMidiSelector() noexcept { return *midi; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<MidiDevicesSelector> midi;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> audio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace tessary
