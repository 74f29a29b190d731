#pragma once

// The preset bars: one-line strips through which the user steps through, loads and saves the presets of one
// kind without opening a browser (previous, the current name that opens the loading window, next, save).
// `PresetComponent` is the effect pages' bar, `GlobalPresetComponent` the editor's bar for whole-instrument
// presets with a riff play switch, and `KQPresetLoadingWindow` the floating window that hosts a browser.
// Stepping skips presets that do not load and names them. Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQWindows.h"
#include "ui/presets/PresetButtons.h"
#include "ui/presets/PresetContent.h"
#include "ui/presets/PresetSaveDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KQPluginExtAPI;
class KQPresetManager;
class ZUNParameterList;

namespace zev::presets
{
/** Loads the neighbour of the current preset (previous or next, wrapping), and when it does not load the one
    after it, until one loads or every entry was tried; the paths that did not load are added to `skipped`.
    True when a preset loaded. */
bool stepToLoadablePreset (KQPresetManager& manager, bool previous, juce::StringArray& skipped);

/** Shows `window` as the preset dialogs are shown: on top when `onTop`, centred on the primary display's user
    area, in front with focus. Nothing without a display. */
void showCentredOnPrimaryDisplay (juce::Component& window, bool onTop, int desktopStyle);
} // namespace zev::presets

/** The floating window that shows the browser of one kind (0 global, 1 to 4 an effect). A preset loaded in it
    makes it send a change message to its listener. Closing only hides it. */
class KQPresetLoadingWindow : public KQWindowWhite,
                              public juce::ChangeBroadcaster
{
public:
    KQPresetLoadingWindow (juce::ChangeListener* listener, ZUNParameterList* params, int kind);
    ~KQPresetLoadingWindow() override;

    PresetContent* getContent() const noexcept { return content.get(); }

    std::unique_ptr<PresetContent> content;
    juce::TooltipWindow tooltipWindow;

private:
    juce::ChangeListener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPresetLoadingWindow)
};

/** The four buttons of a bar in one of two looks: dark (effect pages) or white (the sample editor). */
class PresetComponentBase : public juce::Component,
                            public juce::Button::Listener
{
public:
    /** `databaseName` (the instrument's sample database) only for the sample set-up kind (6). */
    PresetComponentBase (ZUNParameterList* params, int kind, const juce::String& databaseName, bool whiteStyle);
    ~PresetComponentBase() override;

    void setNameText (const juce::String& text);
    juce::String getNameText() const { return nameButton->getButtonText(); }
    void setNameButtonTooltip (const juce::String& key);

    void resized() override;
    void paint (juce::Graphics&) override {}

    /** A notice naming the presets a step skipped, over this bar. */
    void showSkippedNotice (const juce::StringArray& skipped);

    ComponentSlot<FXClickButton> prevButton;
    ComponentSlot<FXClickButton> nextButton;
    std::unique_ptr<juce::Button> nameButton;
    ComponentSlot<FXClickButton> saveButton;
    bool whiteStyle;
    int kind;
    ZUNParameterList* params;
    juce::String databaseName;
    KQPresetManager* manager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponentBase)
};

/** The bar of the effect pages (kinds 1 to 4): steps without asking, opens the effect browser and the effect
    save dialog. */
class PresetComponent : public PresetComponentBase,
                        public juce::ChangeListener
{
public:
    PresetComponent (ZUNParameterList* params, int kind, bool whiteStyle = false);
    ~PresetComponent() override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void step (bool previous);
    void openLoadingWindow();
    void openSaveDialog();

    std::unique_ptr<PresetSaveDialog> saveDialog;
    ComponentSlot<KQPresetLoadingWindow> loadingWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};

/** The editor's bar for whole-instrument presets: previous, riff play, the name with the riff's progress, next,
    save. Stepping asks first while there are unsaved changes. */
class GlobalPresetComponent : public juce::Component,
                              public juce::Button::Listener,
                              public juce::ChangeListener
{
public:
    GlobalPresetComponent (ZUNParameterList* params, KQPluginExtAPI* processor);
    ~GlobalPresetComponent() override;

    /** Ctrl+Shift+S and the save button: a new save dialog. */
    void openSaveDialog();
    /** Ctrl+S: saves over the current preset file with its own metadata, or opens the dialog when there is no
        such file. */
    void saveCurrentPreset();
    void openLoadingWindow();
    /** Previous or next, after the unsaved-changes question when there are unsaved changes. */
    void step (bool previous);
    void toggleRiffPlay();
    /** The setting "DlgAlwaysOnTop" changed: the open dialog and the loading window follow it. */
    void setWindowsAlwaysOnTop (bool onTop);
    /** The current name, with "*" in front while there are unsaved changes. */
    void refreshName();

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;

    juce::String getNameText() const { return menuButton->getButtonText(); }
    /** The unsaved-changes question while it is open. */
    juce::Component* getOpenQuestion() const noexcept { return question.getComponent(); }

    std::unique_ptr<GlobalPresetSaveDialog> saveDialog;
    ComponentSlot<KQPresetLoadingWindow> loadingWindow;
    ComponentSlot<FXClickButton> prevButton, nextButton, saveButton;
    ComponentSlot<FXStateButton> riffPlayButton;
    std::unique_ptr<PresetMenuButton> menuButton;
    ZUNParameterList* params;
    KQPresetManager* manager;
    KQPluginExtAPI* processor;

private:
    void stepNow (bool previous);

    juce::Component::SafePointer<juce::Component> question;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPresetComponent)
};
