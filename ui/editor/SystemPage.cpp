/*
 * Builds a settings page of parameter controls, two polled read-outs and a folder chooser. Edits
 * travel from a control through its binding, while the read-outs are pulled from the instrument
 * and the sample memory by a timer. A folder choice comes back later through a callback, and the
 * processor must accept it before the label changes. The constructor makes every control before it
 * lays out, refreshes and starts the timer, because those steps dereference the controls.
 */
#include "core/ZUNParameterList.h"
#include "core/base/KQParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/KQInstrument.h"
#include "engine/SampleRegion.h"
#include "ui/editor/SettingsPages.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

namespace P = ZevPictures;

SystemPage::FolderPicker& SystemPage::folderPicker()
{
    // Empty until someone assigns to it, and an empty picker makes buttonClicked open the system's
    // dialog.
    static FolderPicker picker;
    return picker;
}

SystemPage::SystemPage (juce::Component* settingsWindow, KQPluginExtAPI* processorToUse, ZUNParameterList* listToUse,
                        KQInstrument* instrumentToUse)
    : SettingsPage (settingsWindow), bindings (processorToUse), processor (processorToUse), list (listToUse),
      instrument (instrumentToUse)
{
    const auto bodyFont = getFont (kFontHelveticaRegular14);

    browseButton.emplace (this, P::WhiteControlButton01_png, P::WhiteControlButton01_pngSize);
    addAndMakeVisible (browseButton.get());
    browseButton->setLookAndFeel (getLookAndFeelWhite());
    browseButton->setButtonText (translateKey ("Browse"));
    browseButton->setTextColour (juce::Colour (0xff000000));
    browseButton->setTooltip (translateKey ("instPathBrowseC"));

    // The label's text is also the page's record of the folder: browseStart reads it back, so a
    // text that names no existing folder sends the dialog to the documents folder.
    pathLabel.emplace ("library path", readConfigValue ("inst", getAppInfo().getProductCode(), "InstDir").toString());
    addAndMakeVisible (pathLabel.get());
    pathLabel->setJustificationType (juce::Justification::centredLeft);
    pathLabel->setFont (bodyFont);
    pathLabel->setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    pathLabel->setTitle (translateKey ("__libPath"));
    // A minimum scale of 1 keeps the label from squeezing the letters of a long path together to
    // fit its 300 pixels.
    pathLabel->setMinimumHorizontalScale (1.0f);

    // Makes a slider with a binding of its own. The binding is added first because the slider
    // takes its address when built; attach then ties the two together.
    auto bar = [&] (ComponentSlot<KQSliderH>& slot, ParamId id, const char* title) {
        auto& b = bindings.add();
        auto* s = &b.attach (*slot.emplace (&b, 1.0f, list, paramIndex (id)));
        s->setTooltip (juce::String());
        s->setTitle (translateKey (title));
        // JUCE reads this as the pixels of a full-range drag; 290 is also the width resized gives
        // each bar.
        s->setMouseDragSensitivity (290);
        addAndMakeVisible (s);
        return s;
    };
    // Does for a text field what bar does for a slider, and returns it so that the caller can
    // chain a unit label, as the modulation fields do.
    auto field = [&] (ComponentSlot<KQTextSlider>& slot, ParamId id, const juce::String& name, const char* title) {
        auto& b = bindings.add();
        auto* f = &b.attach (*slot.emplace (&b, 1.0, nullptr, -1, list, paramIndex (id), name, false));
        f->setTooltip (juce::String());
        f->setTitle (translateKey (title));
        f->setTextColour (juce::Colour (0xff000000));
        addAndMakeVisible (f);
        return f;
    };

    // A bar and the field beside it hold no reference to each other; what links them is the
    // parameter id both are given.
    bar (masterTuneSlider, ParamId::masterTune, "__masterTune");
    field (masterTuneField, ParamId::masterTune, "Master Tune", "__masterTune");
    bar (maxVoicesSlider, ParamId::maxVoices, "__maxVoices");
    field (maxVoicesField, ParamId::maxVoices, "Max Voices", "__maxVoices");

    // Loops over addresses because the slots themselves are to be filled. Their labels start empty
    // and get their text from refreshReadouts at the end of the constructor.
    for (auto* slot : { &voicesReadout, &memoryReadout })
    {
        slot->emplace (juce::String(), juce::String());
        (*slot)->setFont (bodyFont);
        (*slot)->setJustificationType (juce::Justification::centredLeft);
        (*slot)->setColour (juce::Label::textColourId, juce::Colour (0xff000000));
        addAndMakeVisible (slot->get());
    }
    voicesReadout->setTitle (translateKey ("__curVoices"));
    memoryReadout->setTitle (translateKey ("__curMem"));

    bar (bendRangeSlider, ParamId::bendRange, "__bendRng");
    field (bendRangeField, ParamId::bendRange, "Bend Range", "__bendRng");

    auto& polyBinding = bindings.add();
    polyBinding.setToggleValues (1.0f, -1.0f);
    polyBinding.attach (*polyBendBox.emplace (&polyBinding, P::WhiteControlCheckbox_png, P::WhiteControlCheckbox_pngSize, list,
                                              paramIndex (ParamId::polyBenderTog)));
    polyBendBox->setTooltip (translateKey ("PolyBendC"));
    polyBendBox->setTitle (translateKey ("PolyBend"));
    addAndMakeVisible (polyBendBox.get());

    addAndMakeVisible (envelope.emplace (processor, list, paramIndex (ParamId::sModStartTime), paramIndex (ParamId::sModSustain)));

    field (modTimeField, ParamId::sModTime, "Mod Time", "__modTime")->setLabelText ("ms");
    field (modPitchField, ParamId::sModPitchRange, juce::String(), "__modPitchRng")->setLabelText ("cents");
    field (modGainField, ParamId::sModVolumeRange, juce::String(), "__modVolRng")->setLabelText ("db");

    auto& autoBinding = bindings.add();
    autoBinding.setToggleValues (1.0f, -1.0f);
    autoBinding.attach (*autoModBox.emplace (&autoBinding, P::WhiteControlCheckbox_png, P::WhiteControlCheckbox_pngSize, list,
                                             paramIndex (ParamId::sAutoModToggle)));
    autoModBox->setTooltip (translateKey ("AutoModC"));
    autoModBox->setTitle (translateKey ("AutoMod"));
    addAndMakeVisible (autoModBox.get());

    // Grows the page from the base height of 493 to 523. The size change itself calls resized, so
    // it has to wait until every control exists.
    setSize (kWidth, kTallHeight);
    resized();
    // Fills the read-outs at once instead of leaving them blank until the first timer tick.
    refreshReadouts();
    startTimer (500);
}

SystemPage::~SystemPage()
{
    // The juce::Timer base is destroyed after the controls, so the timer is stopped here while
    // they still exist.
    stopTimer();
    // The look is shared and not owned by the button, so the button lets go of it before it is
    // destroyed.
    browseButton->setLookAndFeel (nullptr);
}

void SystemPage::resized()
{
    browseButton->setBounds (390, 27, 90, 20);
    pathLabel->setBounds (62, 24, 300, 26);
    // Bars end at x = 401 and their fields start at 410, in the same row and with the same height.
    masterTuneSlider->setBounds (111, 54, 290, 26);
    masterTuneField->setBounds (410, 54, 30, 26);
    maxVoicesSlider->setBounds (111, 84, 290, 26);
    maxVoicesField->setBounds (410, 84, 30, 26);
    voicesReadout->setBounds (93, 119, 25, 16);
    memoryReadout->setBounds (184, 119, 80, 16);
    bendRangeSlider->setBounds (111, 174, 290, 26);
    bendRangeField->setBounds (410, 174, 30, 26);
    polyBendBox->setBounds (32, 209, 15, 15);
    envelope->setBounds (27, 294, 515, 140);
    modTimeField->setBounds (99, 443, 60, 26);
    // Across the row the order is time at x = 99, gain at 271 and pitch at 442, which is the
    // caption order in paint, not the order of these lines.
    modPitchField->setBounds (442, 443, 60, 26);
    modGainField->setBounds (271, 443, 60, 26);
    autoModBox->setBounds (458, 270, 15, 15);
}

void SystemPage::paint (juce::Graphics& g)
{
    drawGroupFrames (g, { { 17.5f, 16.5f, 543.0f, 131.0f }, { 17.5f, 166.5f, 543.0f, 71.0f }, { 17.5f, 256.5f, 543.0f, 221.0f } });
    // The two captions marked true are right-aligned to end just before their read-outs: "Voices"
    // ends at x = 92 with its number at 93, "Memory" at 183 with its number at 184.
    drawCaptions (g, { { "Path", { 32, 22, 30, 30 } },
                       { "MasterTune", { 32, 52, 100, 30 } },
                       { "MaxVoices", { 32, 82, 100, 30 } },
                       { "Voices", { 42, 112, 50, 30 }, true },
                       { "Memory", { 133, 112, 50, 30 }, true },
                       { "BendRange", { 32, 172, 100, 30 } },
                       { "PolyBend", { 56, 202, 100, 30 } },
                       { "Modulation", { 33, 270, 100, 15 } },
                       { "AutoMod", { 481, 270, 100, 15 } },
                       { "ModTime", { 33, 442, 100, 30 } },
                       { "ModGain", { 205, 442, 100, 30 } },
                       { "ModPitch", { 376, 442, 100, 30 } } });
}

// For example, 512.5 gives "512.50MB".
juce::String SystemPage::memoryText (double megabytes) { return juce::String (megabytes, 2) + "MB"; }

void SystemPage::refreshReadouts()
{
    // Adds the sample memory, which is not read from this page's instrument, to the instrument's
    // own streaming memory; without an instrument the second part is 0.
    const double megabytes = (double) sampleMemoryMB() + (instrument != nullptr ? (double) instrument->getStreamMemoryMB() : 0.0);
    memoryReadout->setText (memoryText (megabytes), juce::dontSendNotification);
    // No instrument counts as no voices, which leaves the voice-count controls enabled below.
    const int voices = instrument != nullptr ? instrument->getActiveVoiceCount() : 0;
    voicesReadout->setText (juce::String (voices), juce::dontSendNotification);
    // The voice count can only change while nothing sounds: the change rebuilds every voice.
    maxVoicesSlider->setEnabled (voices == 0);
    maxVoicesField->setEnabled (voices == 0);
}

juce::File SystemPage::browseStart() const { return folderChooserStart (pathLabel->getText()); }

void SystemPage::buttonClicked (juce::Button* button)
{
    // The bound controls were given their bindings instead of this page, so the browse button is
    // the one click handled here.
    if (button != browseButton.get())
        return;
    // The answer may arrive after the page has been deleted; the SafePointer then reads as null
    // and the choice is dropped.
    juce::Component::SafePointer<SystemPage> page (this);
    auto chosen = [page] (const juce::File& folder) {
        if (page != nullptr)
            page->folderChosen (folder);
    };
    // An assigned picker replaces the system's dialog entirely, hence the return.
    if (auto& picker = folderPicker())
    {
        picker (browseStart(), chosen);
        return;
    }
    // launchAsync returns at once, so the chooser is kept in a member to outlive this call;
    // another click replaces it.
    chooser = std::make_unique<juce::FileChooser> ("Select New Path", browseStart(), juce::String());
    // canSelectFiles is left out, so only folders can be chosen.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories
                              | juce::FileBrowserComponent::filenameBoxIsReadOnly,
                          [chosen] (const juce::FileChooser& c) { chosen (c.getResult()); });
}

void SystemPage::folderChosen (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path.isEmpty() || processor == nullptr)
        return;
    // The processor is asked first; if it refuses, the label goes on showing the folder still in
    // use.
    if (! processor->setSamplePath (path))
        return;
    pathLabel->setText (path, juce::dontSendNotification);
    // The Windows registry value that names the library's parent folder has no counterpart here.
}
