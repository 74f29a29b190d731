#include "core/Zev2AudioProcessor.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

// The one factory every JUCE wrapper (VST3, VST2) calls to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (p);
    });
    return new Zev2AudioProcessor();
}
