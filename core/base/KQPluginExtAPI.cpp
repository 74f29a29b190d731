#include "core/base/KQPluginExtAPI.h"

KQPluginExtAPI::KQPluginExtAPI() = default;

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
