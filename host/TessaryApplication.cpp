/*
 * Brings the host program up and down and runs the optional first-sound measurement. initialise
 * makes each object from those before it: the store, the command manager, the menu model on that
 * manager, then the window on the menu model and the store. shutdown resets them in reverse,
 * because the window keeps a plain reference to the menu model and was handed a plain pointer to
 * the store. The static accessors go through JUCE's application instance, so callers need no
 * object passed in.
 */
#include "host/TessaryApplication.h"

#include "host/KQProperty.h"

#include <iostream>

namespace tessary
{
HostPropertiesFile::Options TessaryApplication::appPropertiesOptions()
{
    HostPropertiesFile::Options o;
    o.applicationName = "Quorl Dariv Host";
    o.filenameSuffix = "settings";
    o.folderName = "Quorl Dariv";
    o.millisecondsBeforeSaving = 3000;
    return o;
}

// Precondition: a TessaryApplication is the running instance, since the cast's result is
// dereferenced directly. getAppProperties copes with there being none.
TessaryApplication& TessaryApplication::getApp()
{
    return *dynamic_cast<TessaryApplication*> (juce::JUCEApplication::getInstance());
}

// Null when another kind of application or none is running, and also before initialise has made
// the store and after shutdown has dropped it.
HostPropertiesFile* TessaryApplication::getAppProperties()
{
    auto* app = dynamic_cast<TessaryApplication*> (juce::JUCEApplication::getInstance());
    return app != nullptr ? app->appProperties.get() : nullptr;
}

void TessaryApplication::applyLanguageSetting()
{
    const auto language = KQPropertyV3().get ("info", "Tessary", "Language").toString();
    // The match is exact and case-sensitive: "chinese" gives English.
    if (language != "Chinese")
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return;
    }
    // Two levels up: for a settings file A/B/x the translation is
    // A/Localisation/Translation_CN.txt. When that file is missing or too large, the current
    // mappings stay as they are.
    const auto configs = KQPropertyV3::getFile ("info", "Tessary").getParentDirectory();
    const auto file = configs.getSiblingFile ("Localisation").getChildFile ("Translation_CN.txt");
    // A translation is a small text; anything larger is not one.
    if (file.existsAsFile() && file.getSize() < 4 * 1024 * 1024)
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
}

void TessaryApplication::initialise (const juce::String&)
{
    appProperties = std::make_unique<HostPropertiesFile> (appPropertiesOptions());
    // Before the window: its constructor registers the Quit command, and the TRANS texts in
    // getCommandInfo are looked up at that moment.
    applyLanguageSetting();
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    menuBarModel = std::make_unique<KQMenuBarModel> (*commandManager);
    mainWindow = std::make_unique<TessaryMainWindow> (*menuBarModel, appProperties.get());
    mainWindow->onQuit = [this] { systemRequestedQuit(); };

    // A measuring aid for the benchmarks: load the named library at once, play one note, report the first
    // sound, stay idle for TESSARY_PROBE_IDLE_SECONDS and quit.
    const auto probePath = juce::SystemStats::getEnvironmentVariable ("TESSARY_FIRST_SOUND_PROBE", {});
    if (probePath.isNotEmpty())
        startFirstSoundProbe (probePath);
}

void TessaryApplication::startFirstSoundProbe (const juce::String& pluginPath)
{
    // A small state machine on a timer: wait until the plug-in is attached, send notes until a
    // sound is recorded, report it, idle, quit. It ticks every 5 ms up to the first sound and
    // every 100 ms afterwards.
    struct Probe : juce::Timer
    {
        Probe (TessaryApplication& a, const juce::String& path) : app (a)
        {
            juce::PluginDescription d;
            describePluginFile (juce::File (path), d);
            main().loadPlugin (d);
            startTimer (5);
        }
        KQHostMainComponent& main() { return app.mainWindow->getMainComponent(); }
        void timerCallback() override
        {
            auto& m = main();
            if (! noteSent)
            {
                if (! m.isPluginAttached())
                    return;
                if (m.getPluginInstance() == nullptr)
                {
                    std::cout << "first sound: the plug-in could not be loaded" << std::endl;
                    stopTimer();
                    app.systemRequestedQuit();
                    return;
                }
                m.getPlayer().resetFirstSound();
                noteSent = true;
            }
            // Notes until the instrument answers: it may still be loading its samples.
            if (m.getPlayer().getFirstSoundTime() == 0)
            {
                // True at ticks 1, 21, 41 and so on, so at 5 ms a tick the note is repeated about
                // every 100 ms.
                if (++ticks % 20 == 1)
                {
                    auto on = juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100);
                    m.injectMidiMessage (on);
                }
                return;
            }
            if (idleUntil == 0)
            {
                // A reading of the millisecond counter at the tick that noticed the sound, not a
                // duration.
                std::cout << "first sound: " << juce::Time::getMillisecondCounter() << std::endl;
                const int idleSeconds = juce::SystemStats::getEnvironmentVariable ("TESSARY_PROBE_IDLE_SECONDS", "0").getIntValue();
                // idleUntil also marks that the sound was reported, so the added 1 keeps it off 0
                // when the counter reads 0. With 2 seconds asked for, it is the counter plus 2001.
                idleUntil = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jlimit (0, 600, idleSeconds) * 1000u + 1u;
                // Idle: the note is let go and nothing more is asked of the host.
                auto off = juce::MidiMessage::noteOff (1, 40);
                m.injectMidiMessage (off);
                startTimer (100);
                return;
            }
            if (juce::Time::getMillisecondCounter() < idleUntil)
                return;
            std::cout << "idle done" << std::endl;
            // Without this, later ticks would report and ask to quit again until the message loop
            // ends.
            stopTimer();
            app.systemRequestedQuit();
        }
        TessaryApplication& app;
        bool noteSent = false;
        int ticks = 0;
        juce::uint32 idleUntil = 0;
    };
    probe = std::make_unique<Probe> (*this, pluginPath);
}

void TessaryApplication::shutdown()
{
    // The window and the menu model listen to the command manager: they go first.
    probe.reset();
    mainWindow.reset();
    menuBarModel.reset();
    commandManager.reset();
    // After the window, which was given a plain pointer to this store.
    appProperties.reset();
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
} // namespace tessary
