#include "core/base/KQPluginExtAPI.h"

// The input bus stays as JUCE makes it (stereo, off); the output is on from the start, so a host that never
// switches buses on still gets two channels to hear.
KQPluginExtAPI::KQPluginExtAPI()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

KQPluginExtAPI::~KQPluginExtAPI() = default;

KQScopedSuspension::KQScopedSuspension (juce::AudioProcessor* p) : processor (p)
{
    if (auto* ours = dynamic_cast<KQPluginExtAPI*> (processor))
        ours->setProcessingSuspended (true);
    else if (processor != nullptr)
        processor->suspendProcessing (true);
}

KQScopedSuspension::~KQScopedSuspension()
{
    if (auto* ours = dynamic_cast<KQPluginExtAPI*> (processor))
        ours->setProcessingSuspended (false);
    else if (processor != nullptr)
        processor->suspendProcessing (false);
}
