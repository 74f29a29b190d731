/*
 * Shows the display settings as check boxes and drop-down lists and applies each change as it is
 * made. The constructor fills the controls without notifications, so that filling them does not
 * count as a change. Afterwards buttonClicked() and comboBoxChanged() carry a change outwards:
 * first into the list's uiSettings where the setting has a field there, then into the
 * SettingsStore, and last, for some settings, to the controller or a callback. The language goes
 * through setLanguage() instead.
 */
#include "core/ZUNParameterList.h"
#include "core/base/KQPluginController.h"
#include "core/base/Language.h"
#include "tables/KeyboardTables.h"
#include "ui/editor/SettingsPages.h"

#include <ZevPictures.h>

// The list and the controller may be null. Without a list the page shows the defaults of
// SavedUiSettings, and changes still reach the store.
DisplayPage::DisplayPage (juce::Component* settingsWindow, KQPluginExtAPI* processorToUse, ZUNParameterList* listToUse,
                          KQPluginController* controllerToUse)
    : SettingsPage (settingsWindow), processor (processorToUse), list (listToUse), controller (controllerToUse)
{
    const SavedUiSettings fallback;
    const auto& ui = list != nullptr ? list->uiSettings : fallback;

    addAndMakeVisible (makeCheckBox (onTopBox, this));
    onTopBox->setToggleState (ui.dialogsAlwaysOnTop, juce::dontSendNotification);
    onTopBox->setTitle (translateKey ("DlgOnTop"));

    addAndMakeVisible (makeCheckBox (noAnimationBox, this));
    noAnimationBox->setToggleState (ui.animationOff, juce::dontSendNotification);
    noAnimationBox->setTooltip (translateKey ("DisableAniC"));
    noAnimationBox->setTitle (translateKey ("DisableAni"));

    addAndMakeVisible (makeCheckBox (noTooltipBox, this));
    noTooltipBox->setToggleState (ui.tooltipsOff, juce::dontSendNotification);
    noTooltipBox->setTooltip (translateKey ("DisableTtC"));
    noTooltipBox->setTitle (translateKey ("DisableTt"));

    // Returns the box, owned by its slot, so that the caller can add the items before selecting
    // one by index.
    auto choiceBox = [this] (ComponentSlot<KQSimpleComboBox>& slot, const char* title) {
        auto* box = slot.emplace (this, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
        styleChoiceBox (*box);
        box->setTitle (translateKey (title));
        addAndMakeVisible (box);
        return box;
    };

    auto* skins = choiceBox (skinBox, "KBSkin");
    // Item ids start at 1 because juce::ComboBox keeps 0 for no selection; the handlers work with
    // the index, which starts at 0.
    for (int i = 0; i < 3; ++i)
        skins->addItem (translateKey (kKeyboardSkinNames[i]), i + 1);
    skins->setSelectedItemIndex (ui.keyboardSkin, juce::dontSendNotification);

    addAndMakeVisible (makeCheckBox (noOpenGlBox, this));
    // Ticked means off: the stored text "false", in any letter case, ticks the box, and any other
    // text leaves it clear.
    noOpenGlBox->setToggleState (SettingsStore::get().read ("GLEnabled").equalsIgnoreCase ("false"), juce::dontSendNotification);
    noOpenGlBox->setTooltip (translateKey ("DisableGLC"));
    noOpenGlBox->setTitle (translateKey ("DisableGL"));

    auto* scales = choiceBox (scaleBox, "UIScalingOpt");
    for (int i = 0; i < SavedUiSettings::kNumScales; ++i)
        scales->addItem (juce::String (SavedUiSettings::kScalePercents[i]), i + 1);
    scales->setSelectedItemIndex (ui.interfaceScale, juce::dontSendNotification);

    auto* languages = choiceBox (languageBox, "Lan");
    for (int i = 0; i < kUiLanguages.size(); ++i)
        languages->addItem (translateKey (kUiLanguages[i]), i + 1);
    const int language = getLanguageIndex();
    // An index outside the table leaves the list without a selection.
    if (language >= 0 && language < kUiLanguages.size())
        languages->setSelectedItemIndex (language, juce::dontSendNotification);

    resized();
}

DisplayPage::~DisplayPage()
{
    // A LookAndFeel must not be destroyed while components still use it, so the lists let go of
    // theirs before the members are destroyed.
    for (auto* box : { skinBox.get(), scaleBox.get(), languageBox.get() })
        if (box != nullptr)
            box->setLookAndFeel (nullptr);
}

void DisplayPage::resized()
{
    // Each control is centred on the caption paint() draws for it: the first box spans y 29 to 44
    // and its caption 22 to 52, both centred at about 37. Move a row in both places.
    onTopBox->setBounds (32, 29, 15, 15);
    noAnimationBox->setBounds (32, 59, 15, 15);
    noOpenGlBox->setBounds (32, 89, 15, 15);
    noTooltipBox->setBounds (32, 119, 15, 15);
    languageBox->setBounds (120, 144, 200, 26);
    skinBox->setBounds (120, 174, 200, 26);
    scaleBox->setBounds (120, 204, 200, 26);
}

void DisplayPage::paint (juce::Graphics& g)
{
    drawGroupFrames (g, { { 17.5f, 16.5f, 543.0f, 226.0f } });
    drawCaptions (g, { { "DlgOnTop", { 57, 22, 300, 30 } },
                       { "DisableAni", { 57, 52, 200, 30 } },
                       { "DisableGL", { 57, 82, 200, 30 } },
                       { "DisableTt", { 57, 112, 200, 30 } },
                       { "Language", { 32, 142, 200, 30 } },
                       { "KBSkin", { 32, 172, 200, 30 } },
                       { "UIScaling", { 32, 202, 200, 30 } } });
}

void DisplayPage::buttonClicked (juce::Button* button)
{
    const bool on = button->getToggleState();
    const auto& store = SettingsStore::get();
    if (button == onTopBox.get())
    {
        if (list != nullptr)
            list->uiSettings.dialogsAlwaysOnTop = on;
        store.writeFlag ("DlgAlwaysOnTop", on);
        // The window around the page follows at once; a drag target that is the page itself is
        // left alone.
        if (auto* window = getDragTarget(); window != nullptr && window != this)
            window->setAlwaysOnTop (on);
        if (controller != nullptr)
            controller->postUpdate (EditorUpdateCode::alwaysOnTopChanged);
    }
    else if (button == noAnimationBox.get())
    {
        if (list != nullptr)
            list->uiSettings.animationOff = on;
        // The stored key has the opposite sense: ticking the box sets animationOff to true and
        // writes false here.
        store.writeFlag ("AnimationEnabled", ! on);
    }
    else if (button == noTooltipBox.get())
    {
        if (list != nullptr)
            list->uiSettings.tooltipsOff = on;
        store.writeFlag ("TooltipEnabled", ! on);
        if (controller != nullptr)
            controller->postUpdate (EditorUpdateCode::displaySettingChanged);
    }
    else if (button == noOpenGlBox.get())
    {
        // Goes to the store alone; nothing is posted, and the box reads it back when the page is
        // next built.
        store.writeFlag ("GLEnabled", ! on);
    }
}

void DisplayPage::comboBoxChanged (juce::ComboBox* box)
{
    const int index = box->getSelectedItemIndex();
    if (index < 0)
        return;
    if (box == skinBox.get() && index < 3)
    {
        if (list != nullptr)
            list->uiSettings.keyboardSkin = index;
        // The table's own name, so the next start recognises it in any language.
        SettingsStore::get().write ("KBSkin", kKeyboardSkinNames[index]);
        if (controller != nullptr)
            controller->postUpdate (EditorUpdateCode::keyboardSkinChanged);
    }
    else if (box == scaleBox.get() && index < SavedUiSettings::kNumScales)
    {
        if (list != nullptr)
            list->uiSettings.interfaceScale = index;
        // Stores the percentage as shown, while uiSettings keeps its index.
        SettingsStore::get().write ("ScalingFactor", box->getText());
        if (onScaleChanged)
            onScaleChanged();
    }
    else if (box == languageBox.get())
    {
        // Choosing the current language again neither sets it nor runs the callback.
        if (index == getLanguageIndex())
            return;
        setLanguage (index);
        if (onLanguageChanged)
            onLanguageChanged();
    }
}
