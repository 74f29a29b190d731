#pragma once

// The settings window: a frameless white desktop window with a header (icon, title, five page buttons and a
// close button) over one of its five pages, System first. It is built anew at each opening and keeps nothing
// between openings: every page stores its changes as they happen. The close button and Escape hide it and
// send one change message; its owner then destroys it. Message thread only.

#include "ui/editor/SettingsPages.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTooltipWindow.h"
#include "ui/kit/KQWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KQInstrument;
class KQPluginController;
class KQPluginExtAPI;
class ZUNParameterList;

class KQSettingsPanelV1 : public WhiteComponent,
                          public juce::Button::Listener,
                          public juce::ChangeBroadcaster
{
public:
    static constexpr int kWidth = 620, kHeight = 605;
    static constexpr int kNumPages = 5;
    /** The pages in the order of their buttons. */
    enum Page
    {
        system,
        midi,
        sample,
        display,
        about
    };

    KQSettingsPanelV1 (KQPluginExtAPI* processor, ZUNParameterList* list, KQInstrument* instrument,
                       KQPluginController* controller, int numStrings);
    ~KQSettingsPanelV1() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;

    /** Shows a page as its button does. */
    void showPage (Page page);
    Page getCurrentPageIndex() const noexcept;
    juce::Component* getCurrentPage() const noexcept { return currentPage; }
    juce::Component* getPage (Page page) const noexcept;

    /** Tooltips shown or not (the tooltip window stops polling when not). */
    void setTooltipsShown (bool shown);
    bool areTooltipsShown() const noexcept { return tooltipsShown; }

    /** The page button of a page, and the close button. */
    KQStateButton* getPageButton (Page page) const noexcept { return pageButtons[(int) page]; }
    FXClickButton* getCloseButton() const noexcept { return closeButton.get(); }

    ComponentSlot<KQTooltipWindow> tooltipWindow;
    juce::Image icon;
    juce::Component* currentPage = nullptr;

    // In the order of the buttons: System, MIDI, Sample, Display, About.
    ComponentSlot<SystemPage> systemPage;
    ComponentSlot<MidiPage> midiPage;
    ComponentSlot<SamplePage> samplePage;
    ComponentSlot<DisplayPage> displayPage;
    ComponentSlot<AboutPage> aboutPage;
    ComponentArray<KQStateButton, kNumPages> pageButtons;
    ComponentSlot<FXClickButton> closeButton;

private:
    bool tooltipsShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSettingsPanelV1)
};
