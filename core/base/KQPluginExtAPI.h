#pragma once

// What the editor, the engine and the dispatcher reach of the processor without knowing the product.

#include "core/base/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class KQMidiKeyboardState;
class KQAutomationControl;
class KQFxPresetTarget;

class KQPluginExtAPI : public juce::AudioProcessor
{
public:
    KQPluginExtAPI();
    ~KQPluginExtAPI() override;

    /** The on-screen keyboard's state, owned by the processor for its whole life. Any thread. */
    virtual KQMidiKeyboardState* getKeyboardState() const noexcept = 0;

    /** The integer part of the last prepareToPlay's rate; 44100 before. Any thread. */
    double getHostSampleRate() const noexcept { return hostSampleRate.load (std::memory_order_relaxed); }

    /** A widget's change: the dispatcher, then every bound control but `source` is marked for refresh.
        Message thread. */
    virtual void setParameterFromControl (int index, float value, KQAutomationControl* source) = 0;
    void setParameterFromControl (ParamId id, float value, KQAutomationControl* source)
    {
        setParameterFromControl (paramIndex (id), value, source);
    }
    /** Any other change (audio thread, key switches, the editor): every bound control is marked. */
    virtual void setParameterNotifyingHost (int index, float value, bool updateModified) = 0;
    void setParameterNotifyingHost (ParamId id, float value, bool updateModified)
    {
        setParameterNotifyingHost (paramIndex (id), value, updateModified);
    }
    /** Moves the sample library to `folder` and reloads; false (and a warning) when it cannot. Message thread. */
    virtual bool setSamplePath (juce::String folder) = 0;
    virtual void saveStateToFile (juce::File file) = 0;
    virtual bool loadStateFromFile (juce::File file) = 0;

    /** Suspends (true) or resumes (false) processing. The calls nest: processing resumes when every
        suspension has been given back, so a voice-count change inside a load cannot resume audio under the
        loader. Any thread but the audio thread; takes the callback lock. */
    virtual void setProcessingSuspended (bool suspended) = 0;
    /** The host renders off-line: streaming voices wait for their data. Any thread. */
    virtual bool isNonRealtimeRender() = 0;
    /** Renders `buffer` from `midi` alone, with processing suspended for the host meanwhile and streaming
        voices waiting for their data. The riff's audio export; message thread. */
    virtual void renderBlockWithMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    /** Applies a ZUN_STATE tree as the state and the global presets do (waits for a running load; nothing
        renders meanwhile). False, nothing changed, for another root. Message thread. */
    virtual bool applyStateTree (const juce::XmlElement& state) = 0;
    /** The effect rack's preset framing for effect preset files. Message thread. */
    virtual KQFxPresetTarget* getFxPresetTarget() = 0;

protected:
    std::atomic<double> hostSampleRate { 44100.0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPluginExtAPI)
};

/** Suspends a processor for its lifetime: the nesting form when the processor is ours, JUCE's flag
    otherwise (a test's processor). Null does nothing. */
class KQScopedSuspension
{
public:
    explicit KQScopedSuspension (juce::AudioProcessor* p);
    ~KQScopedSuspension();
    KQScopedSuspension (const KQScopedSuspension&) = delete;
    KQScopedSuspension& operator= (const KQScopedSuspension&) = delete;

private:
    juce::AudioProcessor* processor;
};
