#pragma once

// The editor's effect tab: four page buttons down the left edge and one page at a time (0 compressor,
// 1 equaliser, 2 echo, 3 reverb) over one OpenGL context. The page shown lives in the effect rack, so a reopened
// editor shows it again. A page this build does not have shows a plain panel that says so.
// Message thread, except the GL callbacks (the context's render thread).

#include "ui/fx/CompressorPage.h"
#include "ui/fx/EqualiserPage.h"
#include "ui/fx/GLViews.h"
#include "ui/fx/EchoPage.h"
#include "ui/fx/ReverbPage.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXWidgets.h"
#include "ui/kit/KQEditorUpdateTarget.h"

#include <atomic>

class KQPluginExtAPI;
class ZUNParameterList;

/** A page this build does not have: its background and a line that says so. */
class FXUnavailablePage : public juce::Component
{
public:
    FXUnavailablePage (const juce::String& titleKey, const juce::Image& background);
    void paint (juce::Graphics&) override;

private:
    juce::String titleKey;
    juce::Image background;
};

class KQFXPanelV1 : public OpenGLComponent,
                    public juce::Button::Listener
{
public:
    static constexpr int kNumPages = 4;

    KQFXPanelV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background);
    ~KQFXPanelV1() override;

    /** Makes page 0 to 3 visible and returns it; null for any other value. Does not hide the others. */
    juce::Component* showPage (int page);
    void hideAllPages();
    void setTooltipsEnabled (bool on) noexcept { tooltipsEnabled = on; }
    bool areTooltipsEnabled() const noexcept { return tooltipsEnabled; }

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void renderOpenGL() override;
    void setAlternateImage (const juce::Image&) override;
    void setUseAlternate (bool) override;

    int getShownPage() const noexcept;
    juce::Component* getPage (int page) const noexcept;
    FXRadioButton* getPageButton (int page) const noexcept { return buttons[page]; }
    /** Null without an effect rack (the panel alone). */
    KQDelayUIV1* getEchoPage() const noexcept { return echoPage.get(); }
    KQCompUIV1* getCompressorPage() const noexcept { return compressor.get(); }
    KQReverbUIV1* getReverbPage() const noexcept { return reverb.get(); }
    /** Null without an effect rack (the panel alone). */
    KQEQUIV1* getEqualiserPage() const noexcept { return equaliserPage.get(); }

    juce::Component* currentPage = nullptr;

private:
    juce::Image compositeFor (const juce::Image& background, int page) const;

    KQPluginExtAPI* api;
    ZUNParameterList* list;
    ComponentSlot<KQCompUIV1> compressor;
    ComponentSlot<KQDelayUIV1> echoPage;
    ComponentSlot<FXUnavailablePage> echo, equaliser;
    ComponentSlot<KQEQUIV1> equaliserPage;
    ComponentSlot<KQReverbUIV1> reverb;
    ComponentArray<FXRadioButton, kNumPages> buttons;
    juce::Rectangle<int> pageBounds;
    bool tooltipsEnabled = true;
    std::atomic<int> glPage { 1 };   // the page the render thread draws
    int fallbackPage = 1;            // without a rack (tests of the panel alone)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQFXPanelV1)
};

/** The effect tab's component: the panel over the page background. */
class FXPanelWrapped : public juce::Component,
                       public KQEditorUpdateTarget::EffectPage
{
public:
    FXPanelWrapped (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background);
    ~FXPanelWrapped() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void hideAllPages();
    /** The host tempo changed: the echo page's tempo field follows while it is synced. */
    void updateEchoTempoDisplay() override;

    KQFXPanelV1& getPanel() noexcept { return *panel.get(); }

private:
    ComponentSlot<KQFXPanelV1> panel;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXPanelWrapped)
};
