#pragma once

// The plug-in interface an engine test builds its instrument with: suspension follows JUCE's own flag (so a
// test's audio loop can skip suspended blocks under the callback lock), off-line rendering is JUCE's
// non-realtime flag or the plug-in's own off-line switch, and the rest answers nothing.

#include "core/base/KQPluginExtAPI.h"
#include "tests/support/StubProcessor.h"

#include <atomic>

namespace zev::test
{
struct StubHost final : StubProcessorBase<KQPluginExtAPI>
{
    KQMidiKeyboardState* getKeyboardState() const noexcept override { return nullptr; }
    void setParameterFromControl (int, float, KQAutomationControl*) override {}
    void setParameterNotifyingHost (int, float, bool) override {}
    bool setSamplePath (juce::String) override { return false; }
    void saveStateToFile (juce::File) override {}
    bool loadStateFromFile (juce::File) override { return false; }

    void setProcessingSuspended (bool shouldSuspend) override
    {
        (shouldSuspend ? suspensions : resumptions).fetch_add (1);
        suspendProcessing (shouldSuspend);
    }
    /** The host's off-line flag, or the plug-in's own off-line render (`offline`). */
    bool isNonRealtimeRender() override { return offline.load() || isNonRealtime(); }

    void renderBlockWithMidi (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool applyStateTree (const juce::XmlElement&) override { return false; }
    KQFxPresetTarget* getFxPresetTarget() override { return nullptr; }

    std::atomic<bool> offline { false };
    std::atomic<int> suspensions { 0 }, resumptions { 0 };
};
} // namespace zev::test
