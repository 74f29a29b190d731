#pragma once

#include "core/ZUNParameterList.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The object a host creates for every instance of the instrument. Construction and the host's plain questions
    run on the message thread; processBlock on the host's audio thread. */
class Zev2AudioProcessor : public juce::AudioProcessor
{
public:
    Zev2AudioProcessor();
    ~Zev2AudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override;
    bool isOutputChannelStereoPair (int) const override;
    bool silenceInProducesSilenceOut() const override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    /** The rate of the last prepareToPlay, as its integer part; 44100 before. */
    double getHostSampleRate() const noexcept { return hostSampleRate; }

    /** The instrument's parameters. Message thread for anything but values. */
    ZUNParameterList& getParameterList() noexcept { return paramList; }

private:
    double hostSampleRate = 44100.0;
    ZUNParameterList paramList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zev2AudioProcessor)
};
