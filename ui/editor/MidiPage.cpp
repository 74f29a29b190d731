/*
 * Shows the MIDI settings and passes each change on as it is made. The switches and channel boxes
 * start from the list's saved settings; their handlers write the settings store first and then the
 * list's copy, and the export mode also goes to the instrument. Velocity sensitivity and the
 * auto-off switch are parameters instead, tied to their controls by bindings, so the handlers here
 * do not deal with them. The velocity thresholds take a third way, straight between the page's
 * vector and the instrument.
 */
#include "core/ZUNParameterList.h"
#include "core/base/KQParameterList.h"
#include "core/base/Language.h"
#include "engine/KQInstrument.h"
#include "ui/editor/SettingsPages.h"

#include <ZevPictures.h>

namespace P = ZevPictures;

MidiPage::MidiPage (juce::Component* settingsWindow, KQPluginExtAPI* processorToUse, ZUNParameterList* listToUse,
                    KQInstrument* instrumentToUse, int numStrings, KQPluginController* controllerToUse)
    : SettingsPage (settingsWindow), bindings (processorToUse), processor (processorToUse), list (listToUse),
      instrument (instrumentToUse), controller (controllerToUse)
{
    // Default settings fill the controls when there is no list. Since ui is only a reference, this
    // object has to stay in scope to the end of the constructor.
    const SavedUiSettings fallback;
    const auto& ui = list != nullptr ? list->uiSettings : fallback;

    addAndMakeVisible (makeCheckBox (midiOutBox, this));
    // Starting states are set without notification here and below, so that opening the page does
    // not write the settings back.
    midiOutBox->setToggleState (ui.midiOut, juce::dontSendNotification);
    midiOutBox->setTooltip (translateKey ("__MidiOut"));
    midiOutBox->setTitle (translateKey ("MIDIOut"));

    addAndMakeVisible (makeRoundBox (byChannelBox, this));
    byChannelBox->setToggleState (ui.midiExportByChannel, juce::dontSendNotification);
    byChannelBox->setTooltip (translateKey ("MIDIChannelModeC"));
    byChannelBox->setTitle (translateKey ("MIDIChannelMode"));

    addAndMakeVisible (makeRoundBox (byKeySwitchBox, this));
    // The two round boxes show one flag from opposite sides, so exactly one of them starts on.
    byKeySwitchBox->setToggleState (! ui.midiExportByChannel, juce::dontSendNotification);
    byKeySwitchBox->setTooltip (translateKey ("MIDIKeySWModeC"));
    byKeySwitchBox->setTitle (translateKey ("MIDIKeySWMode"));

    addAndMakeVisible (makeCheckBox (midiGuitarBox, this));
    midiGuitarBox->setToggleState (ui.midiGuitarMode, juce::dontSendNotification);
    midiGuitarBox->setTooltip (translateKey ("MIDIGuitarModeSwitchC"));
    midiGuitarBox->setTitle (translateKey ("MIDIGuitarModeSwitch"));

    invertButton.emplace (this, P::WhiteControlButton01_png, P::WhiteControlButton01_pngSize);
    invertButton->setButtonText (translateKey ("MIDIInvert"));
    invertButton->setTextColour (juce::Colour (0xff000000));
    addAndMakeVisible (invertButton.get());

    // The count is held between 0 and kMaxStrings; a negative count gives no channel boxes.
    const int strings = juce::jlimit (0, kMaxStrings, numStrings);
    for (int i = 0; i < strings; ++i)
    {
        auto* box = channelBoxes.add (this, P::WhiteIconSelection_png, P::WhiteIconSelection_pngSize, false);
        styleChoiceBox (*box);
        // Item ids run from 1 because a JUCE combo box keeps id 0 for "nothing selected". The
        // saved channel counts from 0, so a saved 9 selects id 10, shown as "10".
        for (int channel = 1; channel <= 16; ++channel)
            box->addItem (juce::String (channel), channel);
        box->setSelectedId (ui.midiChannelPerString[(size_t) i] + 1, juce::dontSendNotification);
        // Box i is string 4 - i, as the players count them.
        box->setTitle (translateKey ("__stringChannel") + " " + juce::String (4 - i));
        addAndMakeVisible (box);
    }

    // The binding is made before its control because the control's constructor takes the binding's
    // address; only then can the two be attached. The box's two states stand for 1 and -1 here,
    // not 1 and 0.
    auto& offBinding = bindings.add();
    offBinding.setToggleValues (1.0f, -1.0f);
    offBinding.attach (*autoOffVelocityBox.emplace (&offBinding, P::WhiteControlCheckbox_png, P::WhiteControlCheckbox_pngSize, list,
                                                    paramIndex (ParamId::autoOffVelocity)));
    autoOffVelocityBox->setTooltip (translateKey ("AutoOffVelC"));
    autoOffVelocityBox->setTitle (translateKey ("AutoOffVel"));
    addAndMakeVisible (autoOffVelocityBox.get());

    if (instrument != nullptr)
    {
        const auto layers = instrument->getVelocityThresholds();
        velocityLayers.assign (layers.begin(), layers.end());
    }
    velocityLayerEditor.emplace (&velocityLayers);
    // The editor was given the address of velocityLayers, and each change hands that whole vector
    // to the instrument. Nothing is written to the settings store or the list on this path.
    velocityLayerEditor->onValuesChanged = [this] {
        if (instrument != nullptr)
            instrument->setVelocityThresholds (velocityLayers);
    };
    velocityLayerEditor->setTooltip (translateKey ("VelLayThresC"));
    velocityLayerEditor->setTitle (translateKey ("VelLayThres"));
    addAndMakeVisible (velocityLayerEditor.get());

    auto& sliderBinding = bindings.add();
    sliderBinding.attach (*velocitySlider.emplace (&sliderBinding, 1.0f, list, paramIndex (ParamId::velSensitivity)));
    // JUCE takes this as the drag distance in pixels for the full range; it equals the slider's
    // width in resized(), so the two should change together.
    velocitySlider->setMouseDragSensitivity (290);
    velocitySlider->setTooltip (translateKey ("VelSensC"));
    velocitySlider->setTitle (translateKey ("VelSens"));
    addAndMakeVisible (velocitySlider.get());

    // Slider and field each have their own binding to the same parameter. No code here copies a
    // value from one to the other.
    auto& fieldBinding = bindings.add();
    fieldBinding.attach (*velocityField.emplace (&fieldBinding, 1.0, nullptr, -1, list, paramIndex (ParamId::velSensitivity),
                                                 "Velocity Sensitivity", false));
    velocityField->setTooltip (translateKey ("VelSensC"));
    velocityField->setTitle (translateKey ("VelSens"));
    velocityField->setTextColour (juce::Colour (0xff000000));
    addAndMakeVisible (velocityField.get());

    // The layout reads no page size, so it can run before the settings window gives the page its
    // bounds, but it needs every control above to exist.
    resized();
}

void MidiPage::resized()
{
    midiOutBox->setBounds (32, 29, 15, 15);
    byChannelBox->setBounds (124, 59, 15, 15);
    byKeySwitchBox->setBounds (275, 59, 15, 15);
    midiGuitarBox->setBounds (32, 89, 15, 15);
    for (int i = 0; i < channelBoxes.size(); ++i)
        channelBoxes[i]->setBounds (57 + 70 * i, 114, 60, 26);
    invertButton->setBounds (56, 114 + 33, 90, 20);
    // From here down each top edge is worked out from an earlier control: the invert button at 147
    // puts the layer editor at 233, the slider at 264 and the last check box at 299. The captions
    // in paint() have fixed positions and must be moved by hand with them.
    velocityLayerEditor->setBounds (56, invertButton->getY() + 86, 412, 26);
    velocitySlider->setBounds (117, velocityLayerEditor->getY() + 31, 290, 26);
    velocityField->setBounds (413, velocitySlider->getY(), 30, 26);
    autoOffVelocityBox->setBounds (32, velocitySlider->getY() + 35, 15, 15);
}

void MidiPage::paint (juce::Graphics& g)
{
    drawGroupFrames (g, { { 17.5f, 16.5f, 543.0f, 161.0f }, { 17.5f, 196.5f, 543.0f, 131.0f } });
    // Each caption is 30 high and centred on its control by number: "MIDIOut" spans 22 to 52, and
    // its 15 pixel box starts at 29.
    drawCaptions (g, { { "MIDIOut", { 57, 22, 100, 30 } },
                       { "MIDIExportMode", { 32, 52, 100, 30 } },
                       { "MIDIChannelMode", { 124 + 18, 52, 150, 30 } },
                       { "MIDIKeySWMode", { 275 + 18, 52, 150, 30 } },
                       { "MIDIGuitarModeSwitch", { 56, 82, 100, 30 } },
                       { "VelLayThres", { 32, 202, 200, 30 } },
                       { "VelSens", { 32, 262, 100, 30 } },
                       { "AutoOffVel", { 56, 292, 250, 30 } } });
}

// Keeps the two flags in the list opposite to each other. The choice is stored even when there is
// neither a list nor an instrument.
void MidiPage::exportModeChosen (bool byChannel)
{
    SettingsStore::get().write ("midiExportMode", byChannel ? "channel" : "strman");
    if (list != nullptr)
    {
        list->uiSettings.midiExportByChannel = byChannel;
        list->uiSettings.midiExportByStringAssignment = ! byChannel;
    }
    if (instrument != nullptr)
        instrument->setPerStringChannels (byChannel);
}

void MidiPage::buttonClicked (juce::Button* button)
{
    // JUCE changes the toggle state before it reports the click, so this is already the new state.
    // It has no meaning for the invert button.
    const bool on = button->getToggleState();
    if (button == midiGuitarBox.get())
    {
        SettingsStore::get().writeFlag ("midiGuitarMode", on);
        if (list != nullptr)
            list->uiSettings.midiGuitarMode = on;
    }
    else if (button == invertButton.get())
    {
        // The ids are all read before any is written. With 1, 2, 3, 4 the boxes end as 4, 3, 2, 1;
        // swapping in place would put 4 into the first box and then copy that 4 back into the
        // last.
        const int n = channelBoxes.size();
        std::vector<int> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back (channelBoxes[i]->getSelectedId());
        // Each box's change stores its channel, as a choice by hand does.
        for (int i = 0; i < n; ++i)
            channelBoxes[i]->setSelectedId (ids[(size_t) (n - 1 - i)], juce::sendNotificationSync);
    }
    else if (button == midiOutBox.get())
    {
        SettingsStore::get().writeFlag ("midiOut", on);
        if (list != nullptr)
            list->uiSettings.midiOut = on;
    }
    else if (button == byChannelBox.get())
    {
        // The other box takes the opposite state silently, so the mode is stored once per click
        // and one of the two stays on.
        byKeySwitchBox->setToggleState (! on, juce::dontSendNotification);
        exportModeChosen (on);
    }
    else if (button == byKeySwitchBox.get())
    {
        byChannelBox->setToggleState (! on, juce::dontSendNotification);
        exportModeChosen (! on);
    }
}

void MidiPage::comboBoxChanged (juce::ComboBox* box)
{
    for (int i = 0; i < channelBoxes.size(); ++i)
    {
        if (box != channelBoxes[i])
            continue;
        // The index is -1 when nothing is selected; such a change is dropped before it reaches the
        // list or the store.
        const int index = box->getSelectedItemIndex();
        if (index < 0 || index > 15)
            return;
        if (list != nullptr)
            list->uiSettings.midiChannelPerString[(size_t) i] = index;
        // List and store number things differently. Channel 5 chosen in box 0 is kept in the list
        // as 4 at position 0, and in the store as "5" under "midiGuitarChannel4".
        SettingsStore::get().write ("midiGuitarChannel" + juce::String (4 - i), juce::String (box->getSelectedId()));
    }
}
