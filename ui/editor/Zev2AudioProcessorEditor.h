#pragma once

// The plug-in's window: a strip of tab buttons and the product title, the instrument picture with its
// fretboard in the upper 570 pixels, and one page in the lower 310. Pages are built the first time they are
// shown and kept until the window closes; pages whose work has not landed in this build show a plain page
// that says so. The window follows the controller's update codes and polls what the audio thread leaves for
// it (sounding notes, string states, the playing state) on a timer, so it never waits on the audio thread
// and never depends on a wake-up from it. Message thread only.

#include "core/Zev2AudioProcessor.h"
#include "core/base/KQAutomationControl.h"
#include "ui/editor/InstrumentBody.h"
#include "ui/editor/KQRiffPanel.h"
#include "ui/editor/KQSettingsPanel.h"
#include "ui/editor/KQSampleEditor.h"
#include "ui/editor/ZUNMainPanel.h"
#include "ui/fx/FXRackPage.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQEditorUpdateTarget.h"
#include "ui/kit/KQSpinner.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTooltipWindow.h"
#include "ui/kit/KQWindows.h"
#include "ui/presets/PresetBars.h"
#include "ui/tab/KQTabPanelV1.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plain page shown in place of a page this build does not have. */
class UnavailablePage : public juce::Component
{
public:
    explicit UnavailablePage (const juce::String& pageName);
    void paint (juce::Graphics&) override;

private:
    juce::String name;
};

class Zev2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                 public Zev2EditorHooks,
                                 public KQEditorUpdateTarget,
                                 public KQAutomationControl,
                                 public KQTabPanelHost,
                                 private juce::ChangeListener,
                                 private juce::Button::Listener,
                                 private juce::MultiTimer
{
public:
    static constexpr int kPollTimer = 1;
    static constexpr int kPollPeriodMs = 30;
    static constexpr int kFadeTimer = 2;
    static constexpr int kFadeMs = 250;
    static constexpr int kGLTimer = 3;
    static constexpr int kGLDelayMs = 300;
    static constexpr int kWidth = 1280, kHeight = 640;

    explicit Zev2AudioProcessorEditor (Zev2AudioProcessor& processor);
    ~Zev2AudioProcessorEditor() override;

    //==============================================================================
    void beginLoadingState() override { showLoadingState(); }
    void libraryReleasing() override { closeSampleEditorWindow(); }
    void showLoadingState();
    void hideLoadingState();
    bool isInLoadingState() const noexcept { return loading; }

    void buildMainPage();
    /** Shows the page of tab 0 to 3 as the tab buttons do. */
    void showPage (int tab);
    juce::Component* getCurrentPage() const noexcept { return currentPage; }
    juce::String getCurrentPageName() const;
    ZUNMainPanel* getMainPage() noexcept { return mainPage.get(); }
    InstrumentBody* getInstrumentView() noexcept { return instrumentView.get(); }
    KQStateButton* getTabButton (int i) noexcept { return tabButtons[i]; }
    FXPanelWrapped* getEffectTab() noexcept { return fxPage.get(); }
    GlobalPresetComponent* getPresetBar() noexcept { return presetBar.get(); }

    /** Whether the effect tab draws through OpenGL when shown (the Display page's switch, "GLEnabled"). */
    void setOpenGLEnabled (bool enabled);
    bool isOpenGLEnabled() const noexcept { return openGLEnabled; }

    void setTooltipsEnabled (bool enabled);

    /** The Settings tab: opens the settings window, or closes it (fading out) when it is open. */
    void toggleSettingsWindow();
    void openSettingsWindow();
    void closeSettingsWindow (bool fadeOut);
    KQSettingsPanelV1* getSettingsPanel() const noexcept { return settingsWindow.get(); }
    /** What a language change asks of the open editor: every text built in a language is built again. */
    void languageChanged();
    /** The stored interface scale, applied at once at the host's last scale. */
    void interfaceScaleChanged() { applyScale (lastHostScale); }
    float getInterfaceScale() const noexcept { return scale; }
    bool areTooltipsEnabled() const noexcept { return tooltipsEnabled; }
    /** The editor's tooltip window while tooltips are on, else null. */
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    void setCapoDisplay (int fret);
    void refreshStringAssignmentMarker();

    /** The limits of the corner resizer for the screens' largest user areas: a maximum below the minimum
        leaves the minimum (the maximum is then the minimum). */
    struct SizeLimits
    {
        int minWidth, minHeight, maxWidth, maxHeight;
    };
    static SizeLimits sizeLimitsFor (int largestWidth, int largestHeight, bool rightPanelVisible) noexcept;
    void fitSizeLimitsToScreens();
    const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }

    /** One poll of what the audio thread left (the timer's work; tests call it directly). */
    void poll();

    //==============================================================================
    // KQEditorUpdateTarget
    MainPanel* getMainPanel() override { return mainPage.get(); }
    RiffPage* getRiffPage() override { return riffPage.get(); }
    /** The riff page once built, else null. */
    KQRiffPanel* getRiffPanel() noexcept { return riffPage.get(); }
    /** The riff page's size: the editor takes it while the page shows (and keeps it as the stored riff size). */
    void setRiffPageSize (int width, int height);
    /** The corner resizer's lowest height on the riff page (748, or 912 with the controller lane and the top
        pane shown). */
    void setRiffPageMinimumHeight (int height);
    juce::Component* getCornerResizer() noexcept { return cornerResizer.get(); }
    TabPage* getTabPage() override { return tabPage.get(); }
    KQTabPanelV1* getTabPanel() noexcept { return tabPage.get(); }
    EffectPage* getEffectPage() override { return fxPage.get(); }
    SettingsWindow* getSettingsWindow() override { return settingsWindow.get() != nullptr ? &settingsLink : nullptr; }
    SampleEditorWindow* getSampleEditorWindow() override;
    void closeSampleEditorWindow() override;
    /** The sample editor window while it is open (tab 4), else null. */
    KQSampleEditorWindowV1* getOpenSampleEditor() noexcept { return sampleEditorWindow.get(); }
    /** Tab 4: opens the sample editor, or asks the open one to close. */
    void toggleSampleEditor();
    void setChildWindowsAlwaysOnTop (bool onTop);
    void setStringPlayState (int string, bool playing) override;
    void repaintInstrumentBody() override;
    void setAnimationEnabled (bool enabled) override { setTooltipsEnabled (enabled); }

    // KQTabPanelHost
    void showRiffPage() override { showPage (1); }

    //==============================================================================
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    /** Ctrl+S (over the current preset file) and Ctrl+Shift+S (the save dialog). */
    void savePresetAndRiff (bool saveAs);
    void resized() override;
    void setScaleFactor (float newScale) override;
    void parameterChanged() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerId) override;
    juce::Component* buildPage (int tab);
    void applyScale (float hostScale);
    void destroyFadingSettingsWindow();
    void enteredEffectTab();
    void leftEffectTab();

    Zev2AudioProcessor& processor;
    ZUNParameterList& parameterList;
    KQPerformanceSources performance;
    juce::Image globalBackground;
    ComponentArray<KQStateButton, 7> tabButtons;
    ComponentSlot<KQSimpleImageComponent> title;
    ComponentSlot<GlobalPresetComponent> presetBar;
    ComponentSlot<ZUNMainPanel> mainPage;
    ComponentSlot<KQRiffPanel> riffPage;
    ComponentSlot<KQTabPanelV1> tabPage;
    ComponentSlot<FXPanelWrapped> fxPage;
    std::unique_ptr<KQSettingsPanelV1> settingsWindow;
    /** A closed settings window while it fades out, destroyed when the fade ends. */
    std::unique_ptr<KQSettingsPanelV1> fadingSettingsWindow;
    juce::Component* currentPage = nullptr;
    juce::Component* previousPage = nullptr;
    ComponentSlot<KQSampleEditorWindowV1> sampleEditorWindow;
    ComponentSlot<InstrumentBody> instrumentView;
    ComponentSlot<KQSpinner> spinner;
    // Built while tooltips are on and destroyed when they go off, so no tooltip timer runs meanwhile.
    ComponentSlot<KQTooltipWindow> tooltipWindow;
    float scale = 1.0f, lastHostScale = 1.0f;

    struct SettingsLink : SettingsWindow
    {
        explicit SettingsLink (Zev2AudioProcessorEditor& e) : editor (e) {}
        void setAlwaysOnTop (bool onTop) override;
        void repaint() override;
        Zev2AudioProcessorEditor& editor;
    } settingsLink { *this };
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<CornerResizer> cornerResizer;
    int riffMinimumHeight = 748;
    bool loading = false;
    bool tooltipsEnabled = true;
    bool openGLEnabled = true;
    int shownStringAssignment = -2;
    int shownHand = -1, shownArticulation = -1, shownCapoLogic = -1;
    std::uint64_t notesFingerprint = ~std::uint64_t {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zev2AudioProcessorEditor)
};
