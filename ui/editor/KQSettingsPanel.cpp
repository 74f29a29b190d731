/*
 * Builds the five settings pages up front, hidden, and keeps one of them visible at a time through
 * currentPage. Page changes go through showPage, which swaps the visible page and brings the
 * header buttons into line. A click on a page button reaches it by way of the radio group and
 * buttonClicked. Closing has one path too: Escape clicks the close button, whose handler hides the
 * panel and notifies the owner.
 */
#include "ui/editor/KQSettingsPanel.h"

#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

namespace P = ZevPictures;

namespace
{
struct PageButton
{
    const char* picture;
    int size;
    const char* tooltip;
    // Left edge within the panel. The shared top (21) and size (27 x 27) are set in resized(), so
    // a step of 47 leaves gaps of 20.
    int x;
};

// The rows must stay in the order of the Page enum, because a row's index is cast to a Page when
// its button is clicked and when it is laid out. The tooltip text is a translation key and also
// serves as the button's title.
const PageButton kPageButtons[KQSettingsPanelV1::kNumPages] = { { P::WhiteMenuSystem_png, P::WhiteMenuSystem_pngSize, "System", 129 },
                                                                 { P::WhiteMenuMIDI_png, P::WhiteMenuMIDI_pngSize, "MIDI", 176 },
                                                                 { P::WhiteMenuSample_png, P::WhiteMenuSample_pngSize, "Sample", 223 },
                                                                 { P::WhiteMenuDisplay_png, P::WhiteMenuDisplay_pngSize, "Display", 270 },
                                                                 { P::WhiteMenuAbout_png, P::WhiteMenuAbout_pngSize, "About", 317 } };
constexpr int kPageRadioGroup = 10;
} // namespace

KQSettingsPanelV1::KQSettingsPanelV1 (KQPluginExtAPI* processor, ZUNParameterList* list, KQInstrument* instrument,
                                      KQPluginController* controller, int numStrings)
    : WhiteComponent (this, false)
{
    tooltipWindow.emplace (this, 700);
    setName ("settings");
    setLookAndFeel (getLookAndFeelWhite());
    icon = loadCachedImage (P::WhiteTitleSettings_png, P::WhiteTitleSettings_pngSize);

    addChildComponent (systemPage.emplace (this, processor, list, instrument));
    addChildComponent (midiPage.emplace (this, processor, list, instrument, numStrings, controller));
    addChildComponent (samplePage.emplace (this, processor, list, instrument));
    addChildComponent (displayPage.emplace (this, processor, list, controller));
    addChildComponent (aboutPage.emplace (this, processor));
    currentPage = systemPage.get();

    // The order of adding fixes each button's index, which buttonClicked turns back into a page.
    for (const auto& b : kPageButtons)
    {
        auto* button = pageButtons.add (this, b.picture, b.size, nullptr, -1, juce::String(), false);
        button->setTooltip (translateKey (b.tooltip));
        button->setTitle (translateKey (b.tooltip));
        button->setRadioGroupId (kPageRadioGroup, juce::dontSendNotification);
        addAndMakeVisible (button);
    }
    // All five pages and buttons must exist by now, since showPage writes the toggle state of
    // every button.
    pageButtons[system]->setToggleState (true, juce::sendNotificationSync);
    // The button's state notification alone does not reach buttonClicked: show the page as its click would.
    showPage (system);

    closeButton.emplace (this, P::WhiteIconClose_png, P::WhiteIconClose_pngSize);
    closeButton->setButtonText (translateKey ("__close"));
    closeButton->setTitle (translateKey ("__close"));
    addAndMakeVisible (closeButton.get());

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    // Without a parameter list the panel stays on top and shows its tooltips.
    setAlwaysOnTop (list != nullptr ? list->uiSettings.dialogsAlwaysOnTop : true);
    setTooltipsShown (list == nullptr || ! list->uiSettings.tooltipsOff);
    // Comes last because the size change calls resized(), which uses the page buttons and the
    // close button without checking for null.
    setSize (kWidth, kHeight);
}

// currentPage is not cleared while the pages go, so nothing may use it from here on.
KQSettingsPanelV1::~KQSettingsPanelV1()
{
    tooltipWindow.reset();
    closeButton.reset();
    for (int i = kNumPages; --i >= 0;)
        pageButtons.reset (i);
    aboutPage.reset();
    displayPage.reset();
    samplePage.reset();
    midiPage.reset();
    systemPage.reset();
    setLookAndFeel (nullptr);
}

// Gives null for a value outside the enum, which showPage takes as a request to ignore.
juce::Component* KQSettingsPanelV1::getPage (Page page) const noexcept
{
    switch (page)
    {
        case system: return systemPage.get();
        case midi: return midiPage.get();
        case sample: return samplePage.get();
        case display: return displayPage.get();
        case about: return aboutPage.get();
    }
    return nullptr;
}

// Found by comparing pointers, as no index is stored; System is the answer when no page matches.
KQSettingsPanelV1::Page KQSettingsPanelV1::getCurrentPageIndex() const noexcept
{
    for (int i = 0; i < kNumPages; ++i)
        if (getPage ((Page) i) == currentPage)
            return (Page) i;
    return system;
}

void KQSettingsPanelV1::showPage (Page page)
{
    auto* next = getPage (page);
    if (next == nullptr)
        return;
    if (currentPage != nullptr)
        currentPage->setVisible (false);
    // The old page is hidden first, so asking for the page already shown hides it and shows it
    // again. The toggle states below are set without notification, which keeps this from coming
    // back through buttonClicked.
    currentPage = next;
    currentPage->setVisible (true);
    for (int i = 0; i < kNumPages; ++i)
        pageButtons[i]->setToggleState (i == (int) page, juce::dontSendNotification);
}

void KQSettingsPanelV1::setTooltipsShown (bool shown)
{
    tooltipsShown = shown;
    if (auto* t = tooltipWindow.get())
    {
        // A tooltip window that waits for ever shows nothing.
        t->setMillisecondsBeforeTipAppears (shown ? 700 : std::numeric_limits<int>::max() / 2);
        // The longer delay concerns later tips; one already on screen has to be taken down here.
        if (! shown)
            t->hideTip();
    }
}

void KQSettingsPanelV1::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
    {
        // The change message is delivered later by the message loop, so an owner that destroys the
        // panel on receiving it does so after this handler has returned.
        setVisible (false);
        sendChangeMessage();
        return;
    }
    // The button the radio group turned off reports its click as well: only the one turned on shows its page.
    const int i = pageButtons.indexOf (dynamic_cast<KQStateButton*> (button));
    // Going from System to Sample, button 0 reports with its state off and is skipped, while
    // button 2 reports on and shows page 2.
    if (i >= 0 && button->getToggleState())
        showPage ((Page) i);
}

bool KQSettingsPanelV1::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    // triggerClick posts the click, so the panel closes after this key press has been handled.
    // Other keys return false and stay available to other components.
    closeButton->triggerClick();
    return true;
}

void KQSettingsPanelV1::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    g.drawImage (icon, 22, 21, 27, 27, 0, 0, icon.getWidth(), icon.getHeight());
    g.setColour (juce::Colour (0xff3c3c3c));
    g.setFont (getLanguageTitleFont());
    g.drawText (translateKey ("Settings"), juce::Rectangle<int> (59, 26, 200, 16), juce::Justification::centredLeft, true);
}

// The layout is fixed and does not follow the window size: pages are 598 wide, which is kWidth
// less 11 on either side, and start below the header at 60.
void KQSettingsPanelV1::resized()
{
    WhiteComponent::resized();
    for (int i = 0; i < kNumPages; ++i)
    {
        pageButtons[i]->setBounds (kPageButtons[i].x, 21, 27, 27);
        if (auto* page = getPage ((Page) i))
            page->setBounds (11, 60, 598, i == system ? SettingsPage::kTallHeight : SettingsPage::kHeight);
    }
    closeButton->setBounds (578, 22, 26, 26);
}
