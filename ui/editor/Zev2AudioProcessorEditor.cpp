#include "ui/editor/Zev2AudioProcessorEditor.h"

#include "core/Zev2AudioProcessor.h"

Zev2AudioProcessorEditor::Zev2AudioProcessorEditor (Zev2AudioProcessor& p)
    : juce::AudioProcessorEditor (p), owner (p)
{
    owner.addChangeListener (this);
    loading = owner.isLoading();
    setSize (640, 240);
}

Zev2AudioProcessorEditor::~Zev2AudioProcessorEditor()
{
    if (owner.getController().getEditor() == this)
        owner.getController().attachEditor (nullptr);
    owner.removeChangeListener (this);
}

void Zev2AudioProcessorEditor::beginLoadingState()
{
    loading = true;
    setEnabled (false);
    repaint();
}

void Zev2AudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    loading = false;
    setEnabled (true);
    repaint();
}

void Zev2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1f22));
    g.setColour (juce::Colours::white);
    g.setFont (22.0f);
    g.drawText (owner.getName(), getLocalBounds().removeFromTop (80), juce::Justification::centred);

    g.setFont (15.0f);
    juce::String line;
    if (loading || owner.isLoading())
        line = "...";   // the spinner's place until the editor pages come
    else if (owner.getStatusText() != "Success")
        line = TRANS ("LoadSamplesFailed");
    g.drawText (line, getLocalBounds().reduced (20), juce::Justification::centred);
}
