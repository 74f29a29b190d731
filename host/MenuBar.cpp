/*
 * Builds the bar's controls, lays them out from the right edge and passes clicks and value changes
 * on through callbacks that the owner sets. Control events come in through buttonClicked and
 * sliderValueChanged, which tell the senders apart by comparing pointers with the owned controls.
 * The positions set in resized are read back in paint to place the icons and field backgrounds, so
 * the offsets in the two methods must change together.
 */
#include "host/MenuBar.h"

#include <TessaryPictures.h>

// Expands to two arguments, the picture's data and its size: TESSARY_IMAGE (Logo) gives
// TessaryPictures::Logo_png, TessaryPictures::Logo_pngSize.
#define TESSARY_IMAGE(name) TessaryPictures::name##_png, TessaryPictures::name##_pngSize

namespace tessary
{
namespace
{
juce::Image picture (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
} // namespace

MenuBar::MenuBar()
    : logo (picture (TESSARY_IMAGE (Logo))), tempoIcon (picture (TESSARY_IMAGE (TempoIcon))),
      volumeIcon (picture (TESSARY_IMAGE (VolumeIcon)))
{
    editorTab = std::make_unique<KQStateButton> (this, TESSARY_IMAGE (ViewEditor), juce::String());
    settingsTab = std::make_unique<KQStateButton> (this, TESSARY_IMAGE (ViewSettings), juce::String());
    editorTab->setTitle (TRANS ("Plug-in editor"));
    settingsTab->setTitle (TRANS ("Settings"));
    for (auto* tab : { editorTab.get(), settingsTab.get() })
    {
        tab->setRadioGroupId (100);
        tab->setClickingTogglesState (true);
        addAndMakeVisible (*tab);
    }
    editorTab->setToggleState (true, juce::dontSendNotification);

    tempoField = std::make_unique<KQRectSlider> (this, 1.0, 999.0, 1.0, nullptr, 0);
    tempoField->setTextHeight (14);
    tempoField->setValue (60, juce::dontSendNotification);
    // This is the drag distance in pixels for the whole range, so 999 pixels over a range of 998
    // change the tempo by about 1 per pixel.
    tempoField->setMouseDragSensitivity (999);
    tempoField->setTitle (TRANS ("Tempo"));
    volumeField = std::make_unique<KQRectSlider> (this, 0.0, 1.0, 0.01, nullptr, 0);
    volumeField->setTextHeight (14);
    volumeField->setValue (1.0, juce::dontSendNotification);
    volumeField->setTitle (TRANS ("Volume"));
    addAndMakeVisible (*tempoField);
    addAndMakeVisible (*volumeField);

    recordButton = std::make_unique<KQStateButton> (this, TESSARY_IMAGE (Record), juce::String());
    recordButton->setTitle (TRANS ("Record"));
    recordButton->setTooltip (TRANS ("Record what plays to a WAV file"));
    browserButton = std::make_unique<KQClickButton> (this, TESSARY_IMAGE (BrowserToggle), juce::String());
    browserButton->setTitle (TRANS ("Show or hide the plug-in list"));
    keyboardButton = std::make_unique<KQClickButton> (this, TESSARY_IMAGE (KeyboardToggle), juce::String());
    keyboardButton->setTitle (TRANS ("Show or hide the keyboard"));
    // The casts give the braced list one element type; the three pointers are of two classes and
    // would not deduce without them.
    for (juce::Component* c : { (juce::Component*) recordButton.get(), (juce::Component*) browserButton.get(),
                                (juce::Component*) keyboardButton.get() })
        addAndMakeVisible (c);
}

MenuBar::~MenuBar() = default;

// Set without notification, so onViewTab stays quiet, while the radio group still switches the
// other tab off. Any index but 0 means the settings tab.
void MenuBar::showViewTab (int index) { getViewTab (index).setToggleState (true, juce::dontSendNotification); }

void MenuBar::resized()
{
    // Positions run from right to left, so a changed offset can shift what stands further left. At
    // a width of 1000 the left edges are keyboard 964, browser 931, record 898, volume 833, tempo
    // 742, settings 683 and editor 650.
    const int w = getWidth();
    keyboardButton->setBounds (w - 36, 3, 32, 32);
    browserButton->setBounds (keyboardButton->getX() - 33, 3, 32, 32);
    recordButton->setBounds (browserButton->getX() - 33, 3, 32, 32);
    volumeField->setBounds (recordButton->getX() - 65, 3, 60, 32);
    tempoField->setBounds (volumeField->getX() - 91, 3, 60, 32);
    settingsTab->setBounds (tempoField->getX() - 59, 3, 32, 32);
    editorTab->setBounds (tempoField->getX() - 92, 3, 32, 32);
}

void MenuBar::paint (juce::Graphics& g)
{
    const int tab0 = editorTab->getX();
    g.setColour (juce::Colour (0xff4b4b4b));
    // The box fills the space left of the tabs: with the editor tab at 650 it runs from 4 to 649.
    // The clamp keeps the width from going negative in a narrow bar.
    g.drawRect (4, 3, juce::jmax (0, tab0 - 5), 32, 1);
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRect (5, 4, juce::jmax (0, tab0 - 7), 30);
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // JUCE draws images with the opacity of the current colour, so the colour in force here must
    // be opaque.
    g.drawImage (volumeIcon, juce::Rectangle<int> (recordButton->getX() - 91, 3, 90, 32).toFloat());
    g.setColour (juce::Colour (0xff505050));
    g.fillRoundedRectangle (juce::Rectangle<int> (recordButton->getX() - 64, 6, 60, 26).toFloat(), 3.0f);
    g.drawImage (tempoIcon, juce::Rectangle<int> (volumeField->getX() - 117, 3, 90, 32).toFloat());
    g.setColour (juce::Colour (0xff505050));
    g.fillRoundedRectangle (juce::Rectangle<int> (volumeField->getX() - 90, 6, 60, 26).toFloat(), 3.0f);
    g.drawImage (logo, juce::Rectangle<int> (12, 6, 128, 29).toFloat());
}

void MenuBar::mouseDoubleClick (const juce::MouseEvent&) { sendActionMessage ("max"); }

void MenuBar::buttonClicked (juce::Button* b)
{
    if (b == editorTab.get() || b == settingsTab.get())
    {
        // A radio group also switches the other tab off, so only a tab that is now on reports.
        if (b->getToggleState() && onViewTab)
            onViewTab (b == editorTab.get() ? 0 : 1);
    }
    else if (b == recordButton.get())
    {
        if (onRecordChanged)
            onRecordChanged (recordButton->getToggleState());
    }
    else if (b == browserButton.get())
    {
        if (onBrowserToggled)
            onBrowserToggled();
    }
    else if (b == keyboardButton.get() && onKeyboardToggled)
        onKeyboardToggled();
}

void MenuBar::sliderValueChanged (juce::Slider* s)
{
    if (s == tempoField.get() && onTempoChanged)
        onTempoChanged (s->getValue());
    else if (s == volumeField.get() && onVolumeChanged)
        onVolumeChanged ((float) s->getValue());
}
} // namespace tessary
