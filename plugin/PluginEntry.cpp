#include "core/Zev2AudioProcessor.h"

// The one factory every JUCE wrapper (VST3, VST2) calls to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Zev2AudioProcessor();
}
