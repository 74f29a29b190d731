#include "host/SettingsPanel.h"

#include "host/HostFonts.h"

namespace tessary
{
SettingsPanel::SettingsPanel (juce::AudioDeviceManager& deviceManager)
{
    midi = std::make_unique<MidiDevicesSelector> (deviceManager);
    audio = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, 2, 2, false, false, true, false);
    audio->setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff1e1e1e));
    addAndMakeVisible (*midi);
    addAndMakeVisible (*audio);
    setTitle (TRANS ("Settings"));
    setSize (1250, 580);
}

SettingsPanel::~SettingsPanel()
{
    audio.reset();
    midi.reset();
}

void SettingsPanel::resized()
{
    const int w = getWidth(), h = getHeight(), half = w / 2;
    midi->setBounds (60, 90, juce::jmax (0, half - 120), juce::jmin (juce::jmax (0, h - 130), 300));
    audio->setBounds (half + 30, 60, juce::jmax (0, half - 90), juce::jmax (0, h - 100));
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff4b4b4b));
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRect (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
    g.setColour (juce::Colour (0xff4b4b4b));
    g.fillRect (3, 3, juce::jmax (0, w - 6), juce::jmax (0, h - 6));
    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRect (4, 4, juce::jmax (0, w - 8), juce::jmax (0, h - 8));
    const auto title = TRANS ("MIDI");
    g.setColour (juce::Colour (0xffd2d2d2));
    g.setFont (fontForText (getBaseFont (26), title));
    g.drawText (title, 60, 40, 200, 28, juce::Justification::centredLeft);
    const auto audioTitle = TRANS ("Audio");
    g.setFont (fontForText (getBaseFont (26), audioTitle));
    g.drawText (audioTitle, w / 2 + 30, 20, 200, 28, juce::Justification::centredLeft);
}
} // namespace tessary
