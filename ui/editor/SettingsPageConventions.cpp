/*
 * Keeps one process-wide settings store and supplies the pages' drawing helpers and control
 * builders. The builders fill a slot that the page owns and return a plain pointer into it, so the
 * pointer lasts only as long as the slot keeps that control.
 */
#include "ui/editor/SettingsPageConventions.h"

#include "core/base/Language.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

namespace
{
SettingsStore productStore()
{
    return { SavedUiSettings::infoSettingsReader(), SavedUiSettings::infoSettingsWriter() };
}
} // namespace

SettingsStore& SettingsStore::get()
{
    // Built on the first call and returned by reference, so assigning through get() swaps the
    // reader and writer for every page.
    static SettingsStore store = productStore();
    return store;
}

// Assigns into the existing object, so references already taken from get() stay valid and see the
// product's functions again.
void SettingsStore::useProductSettings() { get() = productStore(); }

//==============================================================================
SettingsPage::SettingsPage (juce::Component* settingsWindow) : DraggableComponent (settingsWindow)
{
    setSize (kWidth, kHeight);
}

void SettingsPage::drawGroupFrames (juce::Graphics& g, std::initializer_list<juce::Rectangle<float>> frames)
{
    g.setColour (juce::Colour (0xffd4d4d4));
    for (const auto& r : frames)
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void SettingsPage::drawCaptions (juce::Graphics& g, std::initializer_list<SettingsCaption> captions)
{
    g.setColour (juce::Colour (0xff000000));
    // Font and translations are looked up at each paint, so a language change shows at the next
    // repaint.
    g.setFont (getLanguageFont());
    for (const auto& c : captions)
        g.drawText (translateKey (c.key), c.area, c.rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft,
                    true);
}

KQSimpleStateButton* SettingsPage::makeCheckBox (ComponentSlot<KQSimpleStateButton>& slot, juce::Button::Listener* listener)
{
    auto* b = slot.emplace (listener, ZevPictures::WhiteControlCheckbox_png, ZevPictures::WhiteControlCheckbox_pngSize, false);
    // A JUCE button does not toggle on a click by default; with this, its state has already
    // flipped when the listener hears of the click.
    b->setClickingTogglesState (true);
    return b;
}

KQSimpleStateButton* SettingsPage::makeRoundBox (ComponentSlot<KQSimpleStateButton>& slot, juce::Button::Listener* listener)
{
    auto* b = slot.emplace (listener, ZevPictures::WhiteControlRatio_png, ZevPictures::WhiteControlRatio_pngSize, false);
    b->setClickingTogglesState (true);
    return b;
}

void SettingsPage::styleChoiceBox (KQSimpleComboBox& box)
{
    box.setLookAndFeel (getLookAndFeelWhite());
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTooltip (juce::String());
}

juce::File folderChooserStart (const juce::String& storedText)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Tested before a File is built, because juce::File expects an absolute path; an empty text
    // fails the test too.
    if (storedText.contains ("NotFound") || ! juce::File::isAbsolutePath (storedText))
        return documents;
    const juce::File folder (storedText);
    return folder.isDirectory() ? folder : documents;
}
