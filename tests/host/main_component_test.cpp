// The host's main component on a real device (JACK's dummy back end) under a private X server: the saved
// device set-up and tempo at start, loading a test plug-in and our VST2 build on the loader, the editor
// panel and the window size that follow the editor, notes from the keyboard reaching the plug-in, one load
// at a time, a plug-in that cannot be created, and the settings written on the way out.
#include "host/KQHostMainComponent.h"
#include "host/TessaryMainWindow.h"
#include "tests/host/HostAudioFixtures.h"
#include "tests/host/HostFixtures.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/XvfbSession.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::JackDummyServer;
using tessary::test::pumpMessages;
using tessary::test::pumpUntil;
using tessary::test::TestPlugin;
using tessary::test::TestPluginFormat;

namespace
{
// Registered while the program's statics are set up, before GoogleTest runs its tests. GoogleTest
// takes ownership of the environment, so nothing here may delete it. The screen's 1600 x 900 is
// what the maximised window is measured against below.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment ("1600x900x24"));

// Started by the first call and shared by the tests after it, since a function-local static lives
// until the program ends. Its 48000 Hz and 128 samples are the rate and block size the tests
// expect from the host.
JackDummyServer& jack()
{
    static JackDummyServer server (48000, 128);
    return server;
}

// Gives each test its own temporary home, and in it settings that name the dummy JACK device and a
// tempo of 87. Tests get a host from makeHost, start plug-ins with load and watch the counters
// while pumping messages, because loads finish asynchronously. `home` is a member, so it outlasts
// a host made in the test body, and that host can still write its settings on the way out.
class HostMainComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        if (! jack().isRunning())
            GTEST_SKIP() << jack().getProblem();
        // The host reads its settings while it is constructed, so they have to be on disk before
        // makeHost.
        writeHostSettings (JackDummyServer::deviceSetupXml(), "87");
    }

    // Uses the same options as the host, so both mean the same file, and closes its own copy
    // before a host opens one. The values replace what SetUp wrote, which lets a test start from
    // another device or tempo.
    void writeHostSettings (const juce::String& setup, const juce::String& bpm)
    {
        HostPropertiesFile settings (KQHostMainComponent::hostSettingsOptions());
        settings.setValue ("audioSetup", setup);
        settings.setValue ("BPM", bpm);
        ASSERT_TRUE (settings.save());
    }

    // Builds a host that can also create the test plug-ins. The format has to be registered before
    // a load asks for one. The format manager takes ownership, so `format` is valid only as long
    // as the host that was returned.
    std::unique_ptr<KQHostMainComponent> makeHost()
    {
        auto host = std::make_unique<KQHostMainComponent>();
        format = new TestPluginFormat();
        host->getPluginManager().getFormatManager().addFormat (format);
        return host;
    }

    // Returns null when no plug-in is loaded and also when the loaded one is not a TestPlugin, so
    // callers check the result before using it.
    static TestPlugin* testPlugin (KQHostMainComponent& host) { return dynamic_cast<TestPlugin*> (host.getPluginInstance()); }

    // Starts a load and pumps messages until it has ended. attachesBefore is the attach count at
    // the time of the call, 0 for a fresh host and 1 after one load. A load that fails also raises
    // the count, so true means finished, not that there is a plug-in; the instance tells that.
    static bool load (KQHostMainComponent& host, const juce::PluginDescription& d, int attachesBefore, int ms = 10000)
    {
        host.loadPlugin (d);
        return pumpUntil ([&] { return host.getAttachCount() > attachesBefore && ! host.isLoading(); }, ms);
    }

    zev::test::TempHome home;
    TestPluginFormat* format = nullptr;
};
} // namespace

TEST_F (HostMainComponent, ItOpensTheSavedDeviceAndPresetsTheStoredTempo)
{
    auto host = makeHost();
    EXPECT_TRUE (host->getDeviceError().isEmpty()) << host->getDeviceError();
    auto* device = host->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (host->getDeviceManager().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (host->getSampleRate(), 48000.0);
    EXPECT_EQ (host->getBlockSize(), 128);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0) << "no audio goes in";
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    // SetUp stored the tempo as the text "87", and the field has to hold it as a number before any
    // plug-in is loaded.
    EXPECT_EQ (host->getMenuBar().getTempo(), 87.0) << "the stored tempo presets the tempo field";
    EXPECT_EQ (host->getBounds().getWidth(), 1250);
    EXPECT_EQ (host->getBounds().getHeight(), 714);
    EXPECT_EQ (host->getCurrentTab(), 0);
}

TEST_F (HostMainComponent, ALoadedPlugInPlaysWithThePlayHeadAndKeyboardAndItsEditorSizesThePanel)
{
    auto host = makeHost();
    host->layoutPanels();
    ASSERT_TRUE (load (*host, TestPluginFormat::describe ("A", 0.5f), 0));
    auto* plugin = testPlugin (*host);
    ASSERT_NE (plugin, nullptr);
    // The plug-in is prepared with the device's real values, the ones the JACK server was started
    // with.
    EXPECT_EQ (plugin->preparedRate, 48000.0);
    EXPECT_EQ (plugin->preparedBlock, 128);
    EXPECT_EQ (host->getPlayer().getRecordSampleRate(), 48000.0) << "the record buffer follows the device rate";

    auto& panel = host->getEditorPanel();
    ASSERT_TRUE (panel.isEditorAttached());
    // The test plug-in's editor is 1000 x 600 by default, plus 4 pixels of frame on each side.
    EXPECT_EQ (panel.getWidth(), 1008);
    EXPECT_EQ (panel.getHeight(), 608);
    // 1010 is the panel's 1008 plus 2. A gap of 7 and the browser's present width follow, so the
    // request changes with the browser.
    EXPECT_EQ (host->requestedSize.width, 1010 + 7 + host->getBrowser().getWidth());
    EXPECT_EQ (host->minimumSize.width, 1010 + 300);
    EXPECT_EQ (host->minimumSize.height, 608 + 82 + 89);

    // The device plays it: blocks arrive with the host's tempo on the play head.
    const int blocks = plugin->blocks.load();
    // Blocks are counted on the audio thread. Waiting for more than 20 new ones, at about 2.7 ms
    // each, makes sure the values read next come from running playback.
    ASSERT_TRUE (pumpUntil ([&] { return plugin->blocks.load() > blocks + 20; }));
    EXPECT_EQ (plugin->seenTempo.load(), 87.0);
    EXPECT_FALSE (plugin->seenPlaying.load());

    // A computer key reaches the plug-in in a following block.
    host->getKeyboard().keyNoteOn (0);
    host->getKeyboard().keyNoteOff (0);
    // The events are written on the audio thread, so they may be read only once the count says
    // that both have arrived.
    ASSERT_TRUE (pumpUntil ([&] { return plugin->eventCount.load() >= 2; }));
    EXPECT_EQ (plugin->events[0].status, 0x90);
    // Key 0 of the lower row in the starting octave 2 is note 48.
    EXPECT_EQ (plugin->events[0].data1, 48);
    EXPECT_EQ (plugin->events[1].status, 0x80);

    // And the recorder takes what the device plays.
    host->getPlayer().outputGain = 0.5f;
    // The gain is set before recording starts, so the whole recording has it: the plug-in's level
    // of 0.5 times the gain of 0.5 gives the 0.25 checked below.
    host->getPlayer().setRecording (true);
    ASSERT_TRUE (pumpUntil ([&] { return host->getPlayer().getRecordedSamples() > 48000 / 10; }));
    EXPECT_NEAR (host->getPlayer().getRecordBuffer().getSample (0, 100), 0.25f, 1.0e-6f);

    // An editor that resizes itself takes the panel with it.
    panel.getEditor()->setSize (700, 400);
    EXPECT_EQ (panel.getWidth(), 708);
    // The new panel width of 708 plus 2 replaces 1010; the gap and the browser count as before.
    EXPECT_EQ (host->requestedSize.width, 710 + 7 + host->getBrowser().getWidth());

    // Unloading has to clear three places together: the instance, the editor in the panel and the
    // processor in the player. One left behind would point at a destroyed plug-in.
    host->unloadPlugin();
    EXPECT_EQ (host->getPluginInstance(), nullptr);
    EXPECT_EQ (panel.getEditor(), nullptr);
    EXPECT_EQ (host->getPlayer().getCurrentProcessor(), nullptr);
}

TEST_F (HostMainComponent, LoadRequestsWhileTheLoaderRunsWaitAndTheNewestOneWins)
{
    auto host = makeHost();
    host->loadPlugin (TestPluginFormat::describe ("A", 0.1f));
    // No messages are pumped between the three requests, so A cannot be finished yet when B and C
    // come in. One request can wait, and C takes B's place: two attaches and two plug-ins created
    // instead of three.
    host->loadPlugin (TestPluginFormat::describe ("B", 0.2f));
    host->loadPlugin (TestPluginFormat::describe ("C", 0.3f));
    ASSERT_TRUE (pumpUntil ([&] { return host->getAttachCount() == 2 && ! host->isLoading(); }));
    // Gives a request that was wrongly kept the time to start, which a check straight after the
    // wait would miss.
    pumpMessages (300);
    EXPECT_EQ (host->getAttachCount(), 2);
    EXPECT_EQ (format->created.load(), 2) << "B was replaced by C before it started";
    ASSERT_NE (testPlugin (*host), nullptr);
    EXPECT_FLOAT_EQ (testPlugin (*host)->level, 0.3f);
    EXPECT_EQ (host->getPlayer().getCurrentProcessor(), host->getPluginInstance());
}

TEST_F (HostMainComponent, APlugInWithoutAnEditorLeavesThePanelEmptyAndOneThatCannotBeMadeSaysSo)
{
    auto host = makeHost();
    // The last argument makes a plug-in without an editor. The load still counts as finished, with
    // an instance and an empty panel.
    ASSERT_TRUE (load (*host, TestPluginFormat::describe ("plain", 0.5f, false), 0));
    EXPECT_NE (host->getPluginInstance(), nullptr);
    EXPECT_EQ (host->getEditorPanel().getEditor(), nullptr);

    juce::PluginDescription nothing;
    nothing.pluginFormatName = "NoSuchFormat";
    nothing.fileOrIdentifier = "/nowhere/plugin.so";
    // The first plug-in raised the attach count to 1, so that is the value to get past. The failed
    // load reaches 2, and it also removes the plug-in that was there.
    ASSERT_TRUE (load (*host, nothing, 1));
    EXPECT_EQ (host->getPluginInstance(), nullptr);
    EXPECT_EQ (host->getPlayer().getCurrentProcessor(), nullptr);
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }))
        << "the \"Couldn't create plugin\" box";
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // Closing a modal box finishes in the message loop, so messages are pumped before the test
    // goes on.
    pumpMessages (50);

    // A path the scan did not find is ignored.
    host->loadPluginByName ("/not/found.so");
    EXPECT_FALSE (host->isLoading());
}

TEST_F (HostMainComponent, QuittingWritesTheDeviceSetUpAndTheTempo)
{
    {
        // The inner block destroys the host, and that is when the settings are written. Reading
        // them inside it would show the values from SetUp.
        auto host = makeHost();
        host->getMenuBar().setTempo (133);
    }
    HostPropertiesFile settings (KQHostMainComponent::hostSettingsOptions());
    EXPECT_EQ (settings.getDoubleValue ("BPM"), 133.0);
    const auto xml = settings.getXmlValueBounded ("audioSetup");
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
}

TEST_F (HostMainComponent, QuittingWhileAPlugInLoadsWaitsForTheLoaderAndLeavesNothingBehind)
{
    // The pauses move the moment of destruction, from a loader that has barely started to one that
    // is further along. There is nothing to compare: the test holds if the destructor returns each
    // time without a crash or a hang.
    for (int wait : { 0, 5, 30 })
    {
        auto host = makeHost();
        host->loadPlugin (TestPluginFormat::describe ("A", 0.5f));
        pumpMessages (wait);
        host.reset();
    }
    SUCCEED() << "clean under AddressSanitizer";
}

TEST_F (HostMainComponent, ASavedDeviceThatIsGoneFallsBackToTheDefaultDevice)
{
    // Replaces the settings from SetUp with a device name that does not exist and a tempo of 0.
    // The host must still end up with an open device, and the field keeps its own 60.
    writeHostSettings ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"gone\"/>", "0");
    auto host = makeHost();
    EXPECT_NE (host->getDeviceManager().getCurrentAudioDevice(), nullptr) << host->getDeviceError();
    EXPECT_EQ (host->getMenuBar().getTempo(), 60.0) << "a stored 0 leaves the tempo field as it was";
}

TEST_F (HostMainComponent, APlugInDraggedOverTheEditorPanelLightsItsRingAndOnlyADropOnItLoads)
{
    auto host = makeHost();
    // Lays the host out first, because the centre of the panel is read from its bounds.
    host->resized();
    auto& panel = host->getEditorPanel();
    juce::Component source;
    auto details = [&] (juce::Point<int> at, const juce::String& path)
    { return juce::DragAndDropTarget::SourceDetails (path, &source, at); };
    // Both points are in the host's coordinates, the ones a drop target is given. (2, 2) lies
    // outside the panel.
    const auto inside = panel.getBounds().getCentre(), outside = juce::Point<int> (2, 2);

    // "x" is not the path of a found plug-in and the ring lights up all the same: during the drag
    // the position alone decides, and the path matters at the drop.
    host->itemDragMove (details (inside, "x"));
    EXPECT_TRUE (panel.isHighlighted());
    host->itemDragMove (details (outside, "x"));
    EXPECT_FALSE (panel.isHighlighted());
    host->itemDragMove (details (inside, "x"));
    // Leaving must switch the ring off even though the last position reported is still inside the
    // panel.
    host->itemDragExit (details (inside, "x"));
    EXPECT_FALSE (panel.isHighlighted());

    // Drops of a path the scan did not find, inside or out, load nothing.
    host->itemDropped (details (outside, "/somewhere/Quorl Zev.so"));
    host->itemDropped (details (inside, "/somewhere/Quorl Zev.so"));
    EXPECT_FALSE (panel.isHighlighted());
    EXPECT_FALSE (host->isLoading());
    EXPECT_TRUE (host->isInterestedInDragSource (details (inside, "x")));
}

TEST_F (HostMainComponent, ADropOnTheSettingsPageLoadsNothingEvenWhereTheEditorPanelWouldBe)
{
    // A found plug-in, so that only the place of the drop decides.
    const auto library = home.home().getChildFile (".vst").getChildFile ("Quorl Zev.so");
    // Has to be written before the host exists, so that its first scan finds the file. It carries
    // enough for the scan to list it but cannot really be loaded.
    ASSERT_TRUE (zev::test::writeLibrary (library, "Copyright (c) Quorl Dariv"));
    auto host = makeHost();
    // The scan publishes its result later, so the paths are read after the count has moved.
    ASSERT_TRUE (pumpUntil ([&] { return host->getPluginManager().getPublishedScanCount() > 0; }));
    ASSERT_TRUE (host->getPluginManager().getFoundPaths().contains (library.getFullPathName()));
    host->resized();
    // Taken while the editor page shows. The same point is used for both drops, so the page is the
    // one thing that differs between them.
    const auto inside = host->getEditorPanel().getBounds().getCentre();
    juce::Component source;
    const juce::DragAndDropTarget::SourceDetails drop (library.getFullPathName(), &source, inside);
    host->setCurrentTab (1);
    ASSERT_FALSE (host->getEditorPanel().isVisible());
    host->itemDropped (drop);
    EXPECT_FALSE (host->isLoading());
    EXPECT_TRUE (host->getCurrentPluginPath().isEmpty());

    host->setCurrentTab (0);
    host->itemDropped (drop);
    // The path is set as soon as the drop is accepted, before the load has ended.
    EXPECT_EQ (host->getCurrentPluginPath(), library.getFullPathName()) << "on the editor page it loads";
    // Not a real library: the load ends in the "Couldn't create plugin" box.
    ASSERT_TRUE (pumpUntil ([&] { return host->getAttachCount() == 1; }));
    // The box may come after the attach was counted. The result is ignored because this is tidying
    // up: a box left open would stay in the way of later tests.
    pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 2000);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (50);
}

TEST_F (HostMainComponent, TheTempoFieldReachesThePlayerOnlyWithAPlugInAndTheVolumeAlways)
{
    auto host = makeHost();
    auto& bar = host->getMenuBar();
    auto& player = host->getPlayer();
    const double before = player.tempo.load();
    // With sendNotificationSync the listeners run inside setValue, so the result can be checked at
    // once without pumping messages.
    bar.getTempoField().setValue (140.0, juce::sendNotificationSync);
    EXPECT_EQ (player.tempo.load(), before) << "no plug-in: the field alone";
    bar.getVolumeField().setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (player.outputGain.load(), 0.25f);

    ASSERT_TRUE (load (*host, TestPluginFormat::describe ("A", 0.5f), 0));
    // The 140 typed before the load was kept in the field and reaches the player now.
    EXPECT_EQ (player.tempo.load(), 140.0) << "a load hands the field's tempo to the player";
    bar.getTempoField().setValue (96.0, juce::sendNotificationSync);
    EXPECT_EQ (player.tempo.load(), 96.0);
    auto* plugin = testPlugin (*host);
    ASSERT_NE (plugin, nullptr);
    // The plug-in reads the tempo from the play head in a block, so the new value shows up only
    // when the device asks for the next one.
    ASSERT_TRUE (pumpUntil ([&] { return plugin->seenTempo.load() == 96.0; }));
    EXPECT_EQ (host->getCurrentPluginPath(), "test:A");
}

TEST_F (HostMainComponent, ANewRateOrBufferSizePreparesThePlugInAgainAndAFailedDeviceKeepsTheOldOne)
{
    auto host = makeHost();
    auto& devices = host->getDeviceManager();
    // Added before the settings panel is built, so that the panel can list it. The fake devices
    // give rates and sizes that can be chosen freely and one that refuses to open.
    devices.addAudioDeviceType (std::make_unique<tessary::test::FakeDeviceType>());
    SettingsPanel panel (*host, devices);
    // Picks an item by its text, as a user would. The change is notified synchronously, so the
    // device has already been switched on return. False means there is no such item, which the
    // caller's ASSERT reports instead of carrying on with the old choice.
    const auto choose = [] (juce::ComboBox& combo, const juce::String& text)
    {
        for (int i = 0; i < combo.getNumItems(); ++i)
            if (combo.getItemText (i) == text)
            {
                combo.setSelectedItemIndex (i, juce::sendNotificationSync);
                return true;
            }
        return false;
    };
    ASSERT_TRUE (choose (panel.getTypeCombo(), "Fake"));
    ASSERT_TRUE (panel.getDeviceProblem().isEmpty()) << panel.getDeviceProblem();
    ASSERT_EQ (devices.getCurrentAudioDeviceType(), "Fake");
    EXPECT_EQ (panel.getDeviceCombo().getText(), "Fake Out");
    EXPECT_EQ (host->getSampleRate(), 44100.0);
    EXPECT_EQ (host->getBlockSize(), 512);

    ASSERT_TRUE (load (*host, TestPluginFormat::describe ("A", 0.5f), 0));
    auto* plugin = testPlugin (*host);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->preparedRate, 44100.0);
    // Counts from the moment of the call, so blocks played before a device change cannot hide that
    // playback has stopped after it.
    const auto playsOn = [&]
    {
        const int blocks = plugin->blocks.load();
        return pumpUntil ([&] { return plugin->blocks.load() > blocks + 5; });
    };
    ASSERT_TRUE (playsOn());

    ASSERT_TRUE (choose (panel.getRateCombo(), "48.0 khz"));
    EXPECT_TRUE (panel.getDeviceProblem().isEmpty()) << panel.getDeviceProblem();
    EXPECT_EQ (host->getSampleRate(), 48000.0);
    EXPECT_EQ (plugin->preparedRate, 48000.0) << "prepared for the new rate";
    EXPECT_EQ (host->getPlayer().getRecordSampleRate(), 48000.0);
    // The same instance is prepared again rather than loaded anew, so the plug-in keeps its state
    // over the change.
    EXPECT_EQ (host->getPlayer().getCurrentProcessor(), plugin);
    EXPECT_TRUE (playsOn()) << "and it plays on";
    // The time in the label follows the rate: 512 / 48000 s is 10.7 ms, and 128 / 48000 s is 2.7
    // ms.
    EXPECT_EQ (panel.getBufferCombo().getText(), "512 Samples(10.7 ms)");

    ASSERT_TRUE (choose (panel.getBufferCombo(), "128 Samples(2.7 ms)"));
    EXPECT_EQ (host->getBlockSize(), 128);
    EXPECT_EQ (plugin->preparedBlock, 128);
    EXPECT_TRUE (playsOn());

    // A device that cannot be opened: the old one comes back, and the page says so.
    ASSERT_TRUE (choose (panel.getDeviceCombo(), "Broken"));
    EXPECT_TRUE (panel.getDeviceProblem().contains ("the device is broken")) << panel.getDeviceProblem();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Fake Out");
    EXPECT_EQ (panel.getDeviceCombo().getText(), "Fake Out");
    // The device comes back with the 48000 Hz and 128 samples chosen above, not with the 44100 and
    // 512 it opened with at first.
    EXPECT_EQ (host->getSampleRate(), 48000.0);
    EXPECT_EQ (host->getBlockSize(), 128);
    EXPECT_TRUE (playsOn());

    // Without a plug-in the player still goes back on the device.
    host->unloadPlugin();
    ASSERT_TRUE (choose (panel.getRateCombo(), "44.1 khz"));
    EXPECT_EQ (host->getSampleRate(), 44100.0);
    host->getPlayer().setRecording (true);
    // Samples are recorded only while the device calls the player, so a growing count shows it is
    // connected even with no plug-in.
    EXPECT_TRUE (pumpUntil ([&] { return host->getPlayer().getRecordedSamples() > 0; }));
    host->getPlayer().prepareRecordBuffer (44100.0);
}

TEST_F (HostMainComponent, TheWindowOpensAtItsStartSizeFollowsItsContentMaximisesBackAndQuitsByOneCommand)
{
    struct Case
    {
        juce::Rectangle<int> userArea, start;
    };
    // The start size is 1569 x 742 where it fits. An area of 1366 x 728 is smaller in both
    // directions, so the window takes the whole of it.
    for (const auto& c : { Case { { 0, 0, 1920, 1040 }, { 0, 0, 1569, 742 } }, Case { { 0, 0, 1366, 728 }, { 0, 0, 1366, 728 } } })
        EXPECT_EQ (TessaryMainWindow::startSizeFor (c.userArea), c.start);

    // The command manager and the menu model are declared outside the block that holds the window,
    // so they outlive it.
    juce::ApplicationCommandManager commands;
    KQMenuBarModel model (commands);
    int quits = 0;
    {
        TessaryMainWindow window (model, nullptr);
        // Counts the requests instead of ending the program, so the window stays usable after a
        // quit and a second way to quit can be tried on it.
        window.onQuit = [&] { ++quits; };
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
        EXPECT_EQ (window.getWidth(), 1569);
        EXPECT_EQ (window.getHeight(), 742);
        EXPECT_EQ (window.getName(), "Tessary");
        EXPECT_FALSE (window.isResizable());

        juce::ApplicationCommandInfo info (0);
        window.getCommandInfo (kQuitCommand, info);
        EXPECT_EQ (info.shortName, "Quit");
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0));

        // Kept for comparison: the first press fills the user area and the second must bring back
        // exactly these bounds, position included.
        const auto before = window.getBounds();
        window.maximiseButtonPressed();
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 1600, 900)) << "the user area, at the desktop's origin";
        window.maximiseButtonPressed();
        EXPECT_EQ (window.getBounds(), before);

        // Loaded, the window takes the editor, the browser and the bottom row.
        auto& main = window.getMainComponent();
        format = new TestPluginFormat();
        // The window makes its own main component, so makeHost is not used here and the test
        // format has to be registered by hand before the load.
        main.getPluginManager().getFormatManager().addFormat (format);
        ASSERT_TRUE (load (main, TestPluginFormat::describe ("A", 0.5f), 0));
        // The window manager may still answer the maximise and the restore after the load's own resize: the
        // window settles on the loaded size once it has.
        const juce::Rectangle<int> loaded (1010 + 7 + main.getBrowser().getWidth(), 608 + 62 + 89);
        // Compares the size alone, since the window manager may choose the position. The expected
        // height is 608 + 62 + 89 = 759.
        EXPECT_TRUE (pumpUntil ([&] { return window.getBounds().withZeroOrigin() == loaded; }, 5000))
            << window.getBounds().toString();
        EXPECT_EQ (window.getSavedBounds(), window.getBounds());

        window.closeButtonPressed();
        EXPECT_EQ (quits, 1);
        // false asks for the command to run before the call returns, so the count can be checked
        // on the next line.
        EXPECT_TRUE (commands.invokeDirectly (kQuitCommand, false));
        EXPECT_EQ (quits, 2) << "the menu's Quit and Ctrl+Q take the close button's road";
    }
}

#if defined(ZEV_VST2_BINARY)
// Built only when the build names a VST2 binary. It takes the whole road of a real plug-in: found
// by the scan, loaded by its path, shown, unloaded and loaded again.
TEST_F (HostMainComponent, OurVst2BuildLoadsOnTheLoaderAndShowsItsEditor)
{
    const juce::File library (ZEV_VST2_BINARY);
    ASSERT_TRUE (library.existsAsFile());
    // Installed as the host finds it.
    const auto folder = home.home().getChildFile (".vst");
    ASSERT_TRUE (folder.createDirectory());
    const auto installed = folder.getChildFile ("Quorl Zev.so");
    // A link is enough for the scan, and the path it reports is the link's own, so the checks
    // compare with `installed` and not with the library behind it. It has to be there before the
    // host is made.
    ASSERT_TRUE (library.createSymbolicLink (installed, true));

    auto host = makeHost();
    ASSERT_TRUE (pumpUntil ([&] { return host->getPluginManager().getPublishedScanCount() > 0; }));
    const auto& paths = host->getPluginManager().getFoundPaths();
    ASSERT_TRUE (paths.contains (installed.getFullPathName())) << paths.joinIntoString (", ");
    host->loadPluginByName (installed.getFullPathName());
    // A real plug-in may take far longer to start than the test one, hence the limit of two
    // minutes.
    ASSERT_TRUE (pumpUntil ([&] { return host->getAttachCount() == 1; }, 120000));
    auto* instance = host->getPluginInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->getName().contains ("Zev")) << instance->getName();
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (host->getInfoPanel().getProductName(), "Quorl Zev");

    auto& panel = host->getEditorPanel();
    ASSERT_NE (panel.getEditor(), nullptr);
    EXPECT_TRUE (panel.isEditorAttached());
    EXPECT_GT (panel.getEditor()->getWidth(), 400);
    // The editor's real size is not fixed here, so the check is on the relation: the frame adds 4
    // pixels on each side.
    EXPECT_EQ (panel.getWidth(), panel.getEditor()->getWidth() + 8);
    EXPECT_EQ (panel.getHeight(), panel.getEditor()->getHeight() + 8);

    host->unloadPlugin();
    EXPECT_EQ (panel.getEditor(), nullptr);
    // And again, as a user choosing it a second time does.
    host->loadPluginByName (installed.getFullPathName());
    // The attach count goes on over an unload, so the second load is finished at 2.
    ASSERT_TRUE (pumpUntil ([&] { return host->getAttachCount() == 2; }, 120000));
    EXPECT_NE (host->getPluginInstance(), nullptr);
}
#endif
