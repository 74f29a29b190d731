#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zev::test
{
/** The answers a test processor gives to the host's plain questions, over any processor base (JUCE's, or
    the plug-in's own interface). Processes nothing. */
template <class Base>
struct StubProcessorBase : Base
{
    using Base::Base;

    const juce::String getName() const override { return "stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** Just enough of a host's processor for what the engine asks of it: its callback lock, suspension and the
    non-realtime flag. Message thread for construction; no allocation after it. */
struct StubProcessor final : StubProcessorBase<juce::AudioProcessor>
{
};
} // namespace zev::test
