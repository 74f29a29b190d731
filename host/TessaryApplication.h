#pragma once

// The Tessary program: its settings store, command manager, menu model and main window, made in that order
// at start and taken down at the end. Message thread only.

#include "host/HostPropertiesFile.h"
#include "host/KQMenuBarModel.h"
#include "host/TessaryMainWindow.h"

#include <memory>

namespace tessary
{
class TessaryApplication : public juce::JUCEApplication
{
public:
    TessaryApplication() = default;

    const juce::String getApplicationName() override { return "Tessary"; }
    const juce::String getApplicationVersion() override { return "1.1.9"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    bool backButtonPressed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override { quit(); }

    static TessaryApplication& getApp();
    static HostPropertiesFile* getAppProperties();

    /** The options of the program-wide store ("Quorl Dariv Host.settings"). */
    static HostPropertiesFile::Options appPropertiesOptions();

    /** Loads the translation the host's language setting names ("Language" of Tessary's "info" section):
        Translation_CN.txt for "Chinese" from Tessary's "Localisation" folder; English otherwise. */
    static void applyLanguageSetting();

private:
    std::unique_ptr<HostPropertiesFile> appProperties;
    std::unique_ptr<TessaryMainWindow> mainWindow;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<KQMenuBarModel> menuBarModel;
    std::unique_ptr<juce::Timer> probe;

    void startFirstSoundProbe (const juce::String& pluginPath);
};
} // namespace tessary
