#include "core/Zev2AudioProcessor.h"

#include <cmath>

Zev2AudioProcessor::Zev2AudioProcessor() : paramList (this, nullptr, nullptr)
{
    paramList.applyAllAndCreateHostParameters (*this);
}

Zev2AudioProcessor::~Zev2AudioProcessor() = default;

const juce::String Zev2AudioProcessor::getName() const { return "Quorl Zev"; }

void Zev2AudioProcessor::prepareToPlay (double sampleRate, int)
{
    hostSampleRate = std::floor (sampleRate);
}

void Zev2AudioProcessor::releaseResources() {}

void Zev2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

double Zev2AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool Zev2AudioProcessor::acceptsMidi() const { return true; }
bool Zev2AudioProcessor::producesMidi() const { return true; }
bool Zev2AudioProcessor::hasEditor() const { return false; }
juce::AudioProcessorEditor* Zev2AudioProcessor::createEditor() { return nullptr; }
int Zev2AudioProcessor::getNumPrograms() { return 1; }
int Zev2AudioProcessor::getCurrentProgram() { return 0; }
void Zev2AudioProcessor::setCurrentProgram (int) {}
const juce::String Zev2AudioProcessor::getProgramName (int) { return {}; }
void Zev2AudioProcessor::changeProgramName (int, const juce::String&) {}
const juce::String Zev2AudioProcessor::getInputChannelName (int i) const { return juce::String (i + 1); }
const juce::String Zev2AudioProcessor::getOutputChannelName (int i) const { return juce::String (i + 1); }
bool Zev2AudioProcessor::isInputChannelStereoPair (int) const { return true; }
bool Zev2AudioProcessor::isOutputChannelStereoPair (int) const { return true; }
bool Zev2AudioProcessor::silenceInProducesSilenceOut() const { return false; }
void Zev2AudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void Zev2AudioProcessor::setStateInformation (const void*, int) {}
