#pragma once

// The plug-in's window as far as the processor needs it: it shows the sample loading state and the result
// of the last load, and ends the loading state on the processor's change message. The instrument pages
// come with their own work.

#include "core/Zev2AudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Zev2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                 public Zev2EditorHooks,
                                 private juce::ChangeListener
{
public:
    /** Message thread. */
    explicit Zev2AudioProcessorEditor (Zev2AudioProcessor& processor);
    ~Zev2AudioProcessorEditor() override;

    /** Shows the spinner and disables the controls until the load ends. Message thread. */
    void beginLoadingState() override;
    bool isInLoadingState() const noexcept { return loading; }

    void paint (juce::Graphics&) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Zev2AudioProcessor& owner;
    bool loading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zev2AudioProcessorEditor)
};
