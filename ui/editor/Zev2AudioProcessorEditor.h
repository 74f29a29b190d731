#pragma once

// The plug-in's window as far as the processor needs it: it shows the sample loading state and the result
// of the last load, and ends the loading state on the processor's change message. The instrument pages
// come with their own work.

#include "core/Zev2AudioProcessor.h"
#include "core/base/EditorUpdateCodes.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Zev2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                 public Zev2EditorHooks,
                                 public KQEditorUpdateTarget,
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

    // The controller's update codes: the pages and windows they reach come with their own work.
    MainPanel* getMainPanel() override { return nullptr; }
    RiffPage* getRiffPage() override { return nullptr; }
    TabPage* getTabPage() override { return nullptr; }
    EffectPage* getEffectPage() override { return nullptr; }
    SettingsWindow* getSettingsWindow() override { return nullptr; }
    SampleEditorWindow* getSampleEditorWindow() override { return nullptr; }
    void closeSampleEditorWindow() override {}
    void setStringPlayState (int, bool) override {}
    void repaintInstrumentBody() override {}
    void setAnimationEnabled (bool) override {}

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Zev2AudioProcessor& owner;
    bool loading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zev2AudioProcessorEditor)
};
