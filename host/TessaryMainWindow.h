#pragma once

// The host's one window: fixed in size by its content (the user cannot drag its edges), with a maximise
// button that fills the display's user area and gives back the bounds it had, the "Quit" command, and the
// menu bar. It owns the main component. Message thread only.

#include "host/KQHostMainComponent.h"
#include "host/KQMenuBarModel.h"

namespace tessary
{
class TessaryMainWindow : public juce::DocumentWindow,
                          public juce::ApplicationCommandTarget,
                          public juce::ApplicationCommandManagerListener,
                          public juce::ComponentPeer::ScaleFactorListener
{
public:
    /** Builds the host inside it and shows it, centred, at most 1569 x 742. `applicationSettings` may be null. */
    TessaryMainWindow (KQMenuBarModel& model, HostPropertiesFile* applicationSettings);
    ~TessaryMainWindow() override;

    KQHostMainComponent& getMainComponent() noexcept { return *mainComponent; }

    void setMinimumContentSize (int width, int height);
    /** The main component's resize request: its minimum and requested sizes. */
    void applyContentSizeRequest();

    /** Called by the close button and the Quit command; the application quits. */
    std::function<void()> onQuit;

    bool isMaximisedByButton() const noexcept { return maximised; }
    juce::Rectangle<int> getSavedBounds() const noexcept { return savedBounds; }
    juce::Point<int> getMinimumSize() const noexcept { return { minimumSize.first, minimumSize.second }; }

    /** The start size on a display of this user area: 1569 x 742 at most. */
    static juce::Rectangle<int> startSizeFor (juce::Rectangle<int> userArea);

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override { return true; }
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override;
    void applicationCommandListChanged() override {}

    void closeButtonPressed() override;
    void maximiseButtonPressed() override;
    void visibilityChanged() override;
    void moved() override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    void paint (juce::Graphics&) override;
    void nativeScaleFactorChanged (double newScaleFactor) override;

private:
    KQHostMainComponent* mainComponent = nullptr;
    std::pair<int, int> minimumSize { 0, 0 };
    bool maximised = false;
    juce::Rectangle<int> savedBounds;
    KQMenuBarModel& menuBarModel;
    juce::ComponentPeer* scalePeer = nullptr;

    juce::Rectangle<int> userArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryMainWindow)
};
} // namespace tessary
