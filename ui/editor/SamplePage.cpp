/*
 * Builds a settings page whose check box and radio boxes write parameters through bindings, whose
 * envelope gets the processor and list directly, and whose button acts on the instrument. The
 * constructor creates all the controls before it lays them out, because resized dereferences each
 * of them. Control positions in resized and caption positions in paint are separate literals in
 * the same coordinates, so moving a control means moving its caption too.
 */
#include "core/ZUNParameterList.h"
#include "core/base/KQParameterList.h"
#include "core/base/Language.h"
#include "engine/KQInstrument.h"
#include "ui/editor/SettingsPages.h"
#include "ui/kit/KQFonts.h"

#include <ZevPictures.h>

namespace P = ZevPictures;

//==============================================================================
SamplePage::SamplePage (juce::Component* settingsWindow, KQPluginExtAPI* processorToUse, ZUNParameterList* listToUse,
                        KQInstrument* instrumentToUse)
    : SettingsPage (settingsWindow), bindings (processorToUse), processor (processorToUse), list (listToUse),
      instrument (instrumentToUse)
{
    // Every bound control here writes without a source, so the clicked one refreshes from the parameter too.
    auto& extra = bindings.add();
    extra.setToggleValues (1.0f, -1.0f);
    // The lambda keeps a reference to the binding, so bindings must hold its elements at fixed
    // addresses while the loop below adds more.
    extra.onUserChange = [&extra] (float v) { extra.writeAndRefreshWidget (v); };
    extra.attach (*extraCyclesBox.emplace (&extra, P::WhiteControlCheckbox_png, P::WhiteControlCheckbox_pngSize, list,
                                           paramIndex (ParamId::cyclePlusTog)));
    extraCyclesBox->setTooltip (translateKey ("CycleX3C"));
    extraCyclesBox->setTitle (translateKey ("CycleX3"));
    addAndMakeVisible (extraCyclesBox.get());

    cycleResetButton.emplace (this, P::WhiteControlButton01_png, P::WhiteControlButton01_pngSize);
    cycleResetButton->setButtonText (translateKey ("CycleReset"));
    cycleResetButton->setTextColour (juce::Colour (0xff000000));
    addAndMakeVisible (cycleResetButton.get());

    const char* titles[3] = { "SeparateCycle", "RoundRobinCycle", "RandomCycle" };
    const char* tips[3] = { "SeparateCycleC", "RoundRobinC", "RandomC" };
    for (int i = 0; i < 3; ++i)
    {
        auto& b = bindings.add();
        // The value passed in is ignored. The three boxes have separate bindings to one parameter,
        // and each writes the number the shared group holds as selected.
        b.onUserChange = [this, &b] (float) { b.writeAndRefreshWidget ((float) cycleGroup.selectedValue); };
        auto* box = &b.attach (*cycleBoxes.add (&b, &cycleGroup, i, P::WhiteControlRatio_png, P::WhiteControlRatio_pngSize, list,
                                                paramIndex (ParamId::cycleModeSwitch), juce::String()));
        box->setTitle (translateKey (titles[i]));
        box->setTooltip (translateKey (tips[i]));
        addAndMakeVisible (box);
    }

    addAndMakeVisible (envelope.emplace (processor, list, paramIndex (ParamId::mStartTime), paramIndex (ParamId::mReleaseTime)));

    // The base constructor set the size before these controls existed, when the call could not
    // reach this class's resized, so they are placed here.
    resized();
}

void SamplePage::resized()
{
    extraCyclesBox->setBounds (32, 89, 15, 15);
    cycleResetButton->setBounds (356, 56, 90, 20);
    // Boxes land at x = 56, 156 and 256, each 21 left of its caption in paint.
    for (int i = 0; i < 3; ++i)
        cycleBoxes[i]->setBounds (56 + 100 * i, 59, 15, 15);
    envelope->setBounds (27, 174, 515, 140);
}

void SamplePage::paint (juce::Graphics& g)
{
    drawGroupFrames (g, { { 17.5f, 16.5f, 543.0f, 101.0f }, { 17.5f, 136.5f, 543.0f, 199.0f } });
    drawCaptions (g, { { "SampleCycle", { 33, 21, 100, 30 } },
                       { "SeparateCycle", { 77, 52, 100, 30 } },
                       { "RoundRobinCycle", { 177, 52, 100, 30 } },
                       { "RandomCycle", { 277, 52, 100, 30 } },
                       { "CycleX3", { 57, 82, 100, 30 } },
                       { "GlobalEnvelope", { 33, 142, 200, 30 } } });
}

void SamplePage::buttonClicked (juce::Button* button)
{
    // Without an instrument the click does nothing.
    if (button == cycleResetButton.get() && instrument != nullptr)
        instrument->resetCycleCounters();
}
