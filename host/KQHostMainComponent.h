#pragma once

// The content of the host's main window and the owner of everything the host does: the plug-in manager, the
// player and the audio device manager, its settings file "Tessary.xml", the menu strip, the browser, the
// product information, the keyboard, the settings page and the editor panel. It loads the chosen plug-in on
// its "loader" thread, attaches it to the player from a 100 ms message-thread timer, shows its editor and
// takes it down again; at exit it writes the audio set-up and the tempo to its settings file.

#include "host/HostPropertiesFile.h"
#include "host/KQHostKeyboard.h"
#include "host/KQPluginManager.h"
#include "host/KQPluginProcessorPlayer.h"
#include "host/KQPluginSelector.h"
#include "host/MenuBar.h"
#include "host/PluginEditorPanel.h"
#include "host/PluginInfo.h"
#include "host/SettingsPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tessary
{
class KQHostMainComponent : public juce::Component,
                            public juce::ActionBroadcaster,
                            private juce::Thread,
                            private juce::Timer,
                            private juce::KeyListener,
                            public juce::DragAndDropTarget,
                            public juce::DragAndDropContainer,
                            public PluginBrowserOwner,
                            public SettingsPanelOwner
{
public:
    struct Size
    {
        int width = 0, height = 0;
    };

    /** Builds the host (opens the audio device, which may show the device dialog when none opens) and starts
        the plug-in folder scan. `applicationSettings` (may be null) holds the known-plug-in list. Message
        thread. */
    explicit KQHostMainComponent (HostPropertiesFile* applicationSettings = nullptr);
    /** Waits for a running load, writes "audioSetup" and "BPM", closes the device and takes the plug-in
        down before anything it could call back into. Message thread. */
    ~KQHostMainComponent() override;

    Size minimumSize { 1250, 714 };
    Size requestedSize;
    /** Asks the window to apply minimumSize and requestedSize. */
    std::function<void()> onResizeRequest;
    int maximumWidth = 2560;

    /** Loads the found plug-in at `pluginPath`; a path that was not found is ignored. A request while the
        loader runs is carried out once that load has been attached (the newest request wins). Message
        thread. */
    void loadPluginByName (const juce::String& pluginPath) override;
    /** Loads a description directly (the browser's path goes through loadPluginByName). Message thread. */
    void loadPlugin (const juce::PluginDescription& description);
    /** Detaches and deletes the plug-in and its editor. Message thread. */
    void unloadPlugin();

    void connectPlayer();
    void disconnectPlayer();
    /** Gives the player back the loaded plug-in (if any) and puts it on the device and the MIDI inputs. */
    void reconnectPlayer();

    /** The file path of the plug-in being loaded or loaded. */
    juce::String getCurrentPluginPath() const override { return currentDescription.fileOrIdentifier; }
    const juce::PluginDescription& getCurrentDescription() const noexcept { return currentDescription; }

    juce::String changeAudioDevice (const juce::String& type, const juce::AudioDeviceManager::AudioDeviceSetup* setup) override;
    void createPluginEditor();
    void setCurrentTab (int index);
    int getCurrentTab() const noexcept { return currentView; }
    void layoutPanels();
    /** Stamps a message with the current time and adds it to the player's collector, as a MIDI input would. */
    void injectMidiMessage (juce::MidiMessage& message);

    /** Whether a load is running or waiting to be attached. */
    bool isLoading() const noexcept { return loadRunning; }
    bool isPluginAttached() const noexcept { return attached; }
    /** How many loads have been attached (a test's clock). */
    int getAttachCount() const noexcept { return attachCount; }

    /** The platform scale factor of the window's peer (1 without one). */
    float getPlatformScaleFactor() const;

    KQPluginManager& getPluginManager() noexcept override { return pluginManager; }
    KQPluginProcessorPlayer& getPlayer() noexcept { return player; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return *deviceManager; }
    juce::AudioPluginInstance* getPluginInstance() const noexcept { return pluginInstance.get(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    KQPluginSelector& getBrowser() noexcept { return *browser; }
    PluginInfo& getInfoPanel() noexcept { return *infoPanel; }
    KQHostKeyboard& getKeyboard() noexcept { return *keyboard; }
    PluginEditorPanel& getEditorPanel() noexcept { return *editorPanel; }
    SettingsPanel& getSettingsPanel() noexcept { return *settingsPanel; }
    MenuBar& getMenuBar() noexcept { return *menuBar; }
    HostPropertiesFile& getHostSettings() noexcept { return *hostSettings; }
    const juce::String& getDeviceError() const noexcept { return deviceError; }

    /** The file "Tessary.xml". */
    static HostPropertiesFile::Options hostSettingsOptions();

    void resized() override;
    void paint (juce::Graphics&) override {}

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    double sampleRate = 44100.0;
    int blockSize = 512;
    KQPluginManager pluginManager;
    KQPluginProcessorPlayer player { 110.0 };
    std::unique_ptr<KQPluginSelector> browser;
    std::unique_ptr<SettingsPanel> settingsPanel;
    std::unique_ptr<PluginEditorPanel> editorPanel;
    std::vector<juce::Component*> views;
    int currentView = 0;
    std::unique_ptr<PluginInfo> infoPanel;
    std::unique_ptr<KQHostKeyboard> keyboard;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    std::unique_ptr<juce::AudioPluginInstance> pluginInstance;
    std::unique_ptr<HostPropertiesFile> hostSettings;
    juce::PluginDescription currentDescription;
    std::unique_ptr<MenuBar> menuBar;
    std::atomic<bool> pluginLoaded { false };
    // Created on the message thread, taken by the loader.
    std::unique_ptr<juce::AudioPluginInstance> createdInstance;
    bool loadRunning = false;

    juce::String deviceError;
    juce::String pendingPath;
    bool hasPendingDescription = false;
    juce::PluginDescription pendingDescription;
    bool listeningToKeys = false;
    bool attached = false;
    int attachCount = 0;

    void run() override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    void listenToKeys (bool on);
    void takeKeyFocus();
    void showDeviceDialog();
    juce::Rectangle<int> displayUserArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQHostMainComponent)
};
} // namespace tessary
