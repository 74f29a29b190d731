/*
 * Keeps one plug-in at a time connected to an audio device through a player, and shows its editor
 * among the host's panels. A load passes through stages: loadPlugin removes the old instance and
 * asks for a new one, the callback starts the loader thread, run gives the instance to the player
 * and raises pluginLoaded, and a timer on the message thread then connects the player and builds
 * the editor. A device change takes the player off the device and puts it back with the same
 * plug-in. For layout, layoutPanels works out the size wanted and resized places the panels in the
 * size given.
 */
#include "host/KQHostMainComponent.h"

#include "host/KQLookAndFeel.h"

namespace tessary
{
namespace
{
constexpr const char* kAudioSetupKey = "audioSetup";
constexpr const char* kTempoKey = "BPM";
} // namespace

HostPropertiesFile::Options KQHostMainComponent::hostSettingsOptions()
{
    HostPropertiesFile::Options o;
    o.applicationName = "Tessary";
    o.filenameSuffix = "xml";
    o.folderName = "Quorl Dariv";
    o.millisecondsBeforeSaving = 0;
    return o;
}

KQHostMainComponent::KQHostMainComponent (HostPropertiesFile* applicationSettings)
    : juce::Thread ("loader"), pluginManager (applicationSettings)
{
    setWantsKeyboardFocus (true);
    // The component is not showing yet, so this measures the display at the origin or, failing
    // that, the primary one.
    maximumWidth = juce::jmax (2048, displayUserArea().getWidth());

    menuBar = std::make_unique<MenuBar>();
    addAndMakeVisible (*menuBar);

    deviceManager = std::make_unique<juce::AudioDeviceManager>();
    // Registered before initialise opens a device, so that the player is told when that device
    // starts.
    deviceManager->addAudioCallback (&player);
    deviceManager->addMidiInputDeviceCallback ({}, &player);

    hostSettings = std::make_unique<HostPropertiesFile> (hostSettingsOptions());
    const auto savedSetup = hostSettings->getXmlValueBounded (kAudioSetupKey);
    // A missing value reads as 0 and fails the range test, which leaves the menu bar's own tempo;
    // 1 is refused and 999 accepted. The player takes the value back from the menu bar, so the two
    // agree.
    const double savedTempo = hostSettings->getDoubleValue (kTempoKey, 0.0);
    // The stored tempo presets the tempo field, which every load hands to the player.
    if (savedTempo > 1.0 && savedTempo <= 999.0)
    {
        menuBar->setTempo (savedTempo);
        player.tempo = menuBar->getTempo();
    }

    // XML with another root tag counts as no saved setup. The device is asked for no inputs and
    // two outputs, and the last argument allows a fall back to the default device.
    const bool usable = savedSetup != nullptr && savedSetup->hasTagName ("DEVICESETUP");
    deviceError = deviceManager->initialise (0, 2, usable ? savedSetup.get() : nullptr, true);
    // The keyboard, browser and panels do not exist yet, so whatever the dialog calls on this
    // component may use only the menu bar, the player, the device manager and the settings.
    // changeAudioDevice keeps to that.
    if (deviceError.isNotEmpty())
        showDeviceDialog();

    // Read after the dialog, which may have changed the device. Without a device both fields keep
    // the values they had.
    if (auto* device = deviceManager->getCurrentAudioDevice())
    {
        sampleRate = device->getCurrentSampleRate();
        blockSize = device->getCurrentBufferSizeSamples();
    }
    // The keyboard's notes need the collector's clock even before a device has started it.
    player.getMidiMessageCollector().reset (sampleRate);

    keyboard = std::make_unique<KQHostKeyboard> (player.getMidiMessageCollector());
    keyboard->onEnableChanged = [this] (bool on) { listenToKeys (on); };
    addAndMakeVisible (*keyboard);

    browser = std::make_unique<KQPluginSelector> (this, pluginManager);
    addAndMakeVisible (*browser);

    infoPanel = std::make_unique<PluginInfo>();
    addAndMakeVisible (*infoPanel);

    settingsPanel = std::make_unique<SettingsPanel> (*this, *deviceManager);
    addChildComponent (*settingsPanel);

    editorPanel = std::make_unique<PluginEditorPanel>();
    editorPanel->onEditorResized = [this] { layoutPanels(); };
    addChildComponent (*editorPanel);
    // The position here is the tab index: 0 the editor, 1 the settings. The pointers do not own
    // the panels, so the destructor clears the list before deleting them.
    views = { editorPanel.get(), settingsPanel.get() };
    views[(size_t) currentView]->setVisible (true);

    menuBar->onViewTab = [this] (int index) { setCurrentTab (index); };
    menuBar->onTempoChanged = [this] (double bpm)
    {
        // With nothing loaded the new tempo stays in the menu bar, and connectPlayer hands it over
        // after the next load.
        if (player.getCurrentProcessor() != nullptr)
            player.tempo = bpm;
    };
    menuBar->onVolumeChanged = [this] (float gain) { player.outputGain = juce::jlimit (0.0f, 1.0f, gain); };
    menuBar->onRecordChanged = [this] (bool on)
    {
        player.setRecording (on);
        // After the save dialog the computer keys play on (the plug-in's own window may have taken the
        // system's key focus).
        if (listeningToKeys)
            takeKeyFocus();
    };
    menuBar->onBrowserToggled = [this]
    {
        browser->setVisible (! browser->isVisible());
        layoutPanels();
    };
    menuBar->onKeyboardToggled = [this]
    {
        // The info panel and the keyboard share the bottom strip and are shown or hidden together.
        // The info panel's visibility stands for both, here and in layoutPanels and resized.
        const bool show = ! infoPanel->isVisible();
        infoPanel->setVisible (show);
        keyboard->setVisible (show);
        layoutPanels();
    };

    minimumSize = { 1250, 714 };
    // Setting the size calls resized(), which uses every panel, so it has to follow their
    // creation.
    setSize (1250, 714);
    setLookAndFeel (&getHostLookAndFeel());
    pluginManager.startScan();
}

KQHostMainComponent::~KQHostMainComponent()
{
    // A load under way finishes first: the loader writes the instance and hands it to the player.
    waitForThreadToExit (-1);
    stopTimer();
    listenToKeys (false);
    if (hostSettings != nullptr && deviceManager != nullptr)
    {
        // Saved while the device manager and the menu bar still exist, as the values are read from
        // them.
        auto state = deviceManager->createStateXml();
        hostSettings->setValue (kAudioSetupKey, state != nullptr ? state->toString() : juce::String());
        hostSettings->setValue (kTempoKey, menuBar->getTempo());
        hostSettings->save();
    }
    // The player lets go of the plug-in before anything the plug-in or the device could call is deleted.
    player.setProcessor (nullptr);
    if (deviceManager != nullptr)
    {
        deviceManager->removeMidiInputDeviceCallback ({}, &player);
        deviceManager->removeAudioCallback (&player);
        deviceManager->closeAudioDevice();
    }
    // An editor must be gone before its processor. The processor first forgets the editor, then
    // the panel lets go of it, and only then is the instance deleted.
    if (auto* editor = editorPanel->getEditor(); editor != nullptr && pluginInstance != nullptr)
        pluginInstance->editorBeingDeleted (editor);
    editorPanel->removeEditor();
    pluginInstance.reset();
    // The settings page listens to the device manager.
    views.clear();
    settingsPanel.reset();
    deviceManager.reset();
    menuBar.reset();
    hostSettings.reset();
    keyboard.reset();
    infoPanel.reset();
    editorPanel.reset();
    browser.reset();
    setLookAndFeel (nullptr);
}

// Tries the display under the component's centre, or under (0, 0) while it is not showing, then
// the primary display, and ends with a fixed size so that callers get a usable area even without a
// display.
juce::Rectangle<int> KQHostMainComponent::displayUserArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto centre = isShowing() ? getScreenBounds().getCentre() : juce::Point<int>();
    if (const auto* d = displays.getDisplayForPoint (centre))
        return d->userArea;
    if (const auto* d = displays.getPrimaryDisplay())
        return d->userArea;
    return { 0, 0, 1920, 1080 };
}

// Outside a window there is no peer to ask, and the desktop scale factor answers instead.
float KQHostMainComponent::getPlatformScaleFactor() const
{
    for (auto* c = (const juce::Component*) this; c != nullptr; c = c->getParentComponent())
        if (auto* peer = c->getPeer())
            return (float) peer->getPlatformScaleFactor();
    return getDesktopScaleFactor();
}

void KQHostMainComponent::showDeviceDialog()
{
    // Without a display no one could close it.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;
    // The panel lives on the stack and the dialog does not own it, which works because runModal
    // returns only when the dialog has closed. Where modal loops are not permitted, no dialog
    // appears.
    SettingsPanel panel (*this, *deviceManager);
    panel.setSize (1250, 580);
    juce::DialogWindow::LaunchOptions options;
    options.content.setNonOwned (&panel);
    options.dialogTitle = TRANS ("Select Audio Device");
    options.dialogBackgroundColour = juce::Colours::white;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
   #if JUCE_MODAL_LOOPS_PERMITTED
    options.runModal();
   #endif
}

void KQHostMainComponent::listenToKeys (bool on)
{
    // Repeating the present state does nothing, so the listener is added and removed in pairs.
    if (on == listeningToKeys)
        return;
    listeningToKeys = on;
    if (on)
    {
        addKeyListener (this);
        takeKeyFocus();
    }
    else
        removeKeyListener (this);
}

void KQHostMainComponent::takeKeyFocus()
{
    // The window needs the system's focus before a component inside it can receive keys, so the
    // peer is asked first.
    if (auto* peer = getPeer())
        peer->grabFocus();
    grabKeyboardFocus();
}

bool KQHostMainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (keyboard->handleKeyPress (key))
        return true;
    // Shortcuts (Ctrl+Q) still reach the window's command keys while the computer keyboard plays.
    const auto mods = key.getModifiers();
    // A plain Q plays no note but is still reported as used, so it goes no further; with Ctrl or
    // Alt the key travels on.
    return ! (mods.isCommandDown() || mods.isAltDown());
}

bool KQHostMainComponent::keyStateChanged (bool isKeyDown, juce::Component*)
{
    keyboard->handleKeyStateChange (isKeyDown);
    return true;
}

// Changes the caller's message: it is stamped in place with the clock the keyboard's notes use, so
// that the collector can order both sources together.
void KQHostMainComponent::injectMidiMessage (juce::MidiMessage& message)
{
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    player.getMidiMessageCollector().addMessageToQueue (message);
}

//==============================================================================
void KQHostMainComponent::loadPluginByName (const juce::String& pluginPath)
{
    // The two lists run in parallel, so the position of a path picks its description. An unknown
    // path is ignored, and the second test covers lists of different lengths.
    const int index = pluginManager.getFoundPaths().indexOf (pluginPath);
    if (index < 0 || index >= (int) pluginManager.getFoundPlugins().size())
        return;
    loadPlugin (pluginManager.getFoundPlugins()[(size_t) index]);
}

void KQHostMainComponent::loadPlugin (const juce::PluginDescription& description)
{
    if (isLoading())
    {
        // One load at a time: the newest request waits for the running one to be attached.
        pendingDescription = description;
        // Only the latest request is kept: if B and then C are asked for while A loads, C replaces
        // B and B is never loaded.
        hasPendingDescription = true;
        return;
    }
    setMouseCursor (juce::MouseCursor::WaitCursor);
    currentDescription = description;
    infoPanel->setProduct (currentDescription.name);
    // The old plug-in goes before the new one is known to work, so a failed load leaves the host
    // without a plug-in.
    unloadPlugin();
    browser->repaint();
    loadRunning = true;
    // JUCE creates plug-in instances on the message thread whichever thread asks (a blocking request from
    // another thread posts and waits): asking here keeps a quit that waits for the loader from waiting on
    // the message loop it runs on. The loader prepares what it gets.
    juce::Component::SafePointer<KQHostMainComponent> self (this);
    pluginManager.getFormatManager().createPluginInstanceAsync (
        currentDescription, sampleRate, blockSize,
        [self] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String&)
        {
            // The component may have been deleted while the request was under way.
            if (self == nullptr)
                return;
            // A failed creation brings null, which takes the same route: run passes null to the
            // player and still sets pluginLoaded, and createPluginEditor then shows the warning.
            self->createdInstance = std::move (instance);
            self->startThread();
        });
    // Ticks that come before the instance is ready do nothing, because unloadPlugin has cleared
    // pluginLoaded.
    startTimer (100);
}

// Works on the loader thread while the player is off the device, where unloadPlugin left it, so no
// audio callback meets the half-prepared plug-in. The flag is set last because it tells the
// message thread that pluginInstance may be used.
void KQHostMainComponent::run()
{
    const double rate = sampleRate;
    pluginInstance = std::move (createdInstance);
    player.setProcessor (pluginInstance.get());
    player.prepareRecordBuffer (rate);
    pluginLoaded = true;
}

void KQHostMainComponent::timerCallback()
{
    // The flag is raised from inside run, so the thread may still be ending. Waiting for that too
    // lets the pending request below start the thread again.
    if (! pluginLoaded.load() || isThreadRunning())
        return;
    stopTimer();
    loadRunning = false;
    connectPlayer();
    createPluginEditor();
    // The editor already exists here, so the layout can use its size. setCurrentTab does not tell
    // the menu bar, hence the separate call after it.
    setCurrentTab (0);
    menuBar->showViewTab (0);
    browser->repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    attached = true;
    // A failed load is counted too, since a null instance also gets this far.
    ++attachCount;
    if (hasPendingDescription)
    {
        // Cleared before the call, so that the request is used once.
        hasPendingDescription = false;
        loadPlugin (pendingDescription);
    }
}

void KQHostMainComponent::connectPlayer()
{
    // Removing first makes the method repeatable: the player ends up registered once whether or
    // not it was on the device, and does not receive each MIDI message twice.
    deviceManager->removeAudioCallback (&player);
    deviceManager->removeMidiInputDeviceCallback ({}, &player);
    deviceManager->addAudioCallback (&player);
    deviceManager->addMidiInputDeviceCallback ({}, &player);
    if (pluginInstance != nullptr)
    {
        pluginInstance->setPlayHead (&player);
        pluginInstance->addListener (&player);
    }
    if (player.getCurrentProcessor() != nullptr)
        player.tempo = menuBar->getTempo();
}

// Leaves the instance and its editor alive, unlike unloadPlugin, so that reconnectPlayer can hand
// the same plug-in back.
void KQHostMainComponent::disconnectPlayer()
{
    player.setProcessor (nullptr);
    deviceManager->removeMidiInputDeviceCallback ({}, &player);
    deviceManager->removeAudioCallback (&player);
}

void KQHostMainComponent::reconnectPlayer()
{
    // Without a plug-in the player still goes back on the device: the recorder and the next load use it.
    if (pluginInstance != nullptr)
        player.setProcessor (pluginInstance.get());
    // Put back on the device, the player learns its rate and block size and prepares the plug-in for them.
    connectPlayer();
}

juce::String KQHostMainComponent::changeAudioDevice (const juce::String& type,
                                                     const juce::AudioDeviceManager::AudioDeviceSetup* setup)
{
    // The loader hands the player its plug-in; a device change waits until that is done.
    if (isLoading())
        return TRANS ("A plug-in is loading; try again when it has loaded.");
    auto& dm = *deviceManager;
    // Type and setup are noted before anything changes, as the way back if the new device fails.
    const auto oldType = dm.getCurrentAudioDeviceType();
    const auto oldSetup = dm.getAudioDeviceSetup();
    const bool wasOpen = dm.getCurrentAudioDevice() != nullptr;
    disconnectPlayer();

    auto error = openAudioDevice (dm, type, setup);
    // An attempt that reports no error but leaves no device open counts as a failure.
    if (error.isEmpty() && dm.getCurrentAudioDevice() == nullptr)
        error = TRANS ("No device of this type could be opened.");
    // The type is restored before the setup, because a setup names devices of its own type. The
    // error is still returned when the old device opens again, so the caller learns that the
    // change failed.
    if (error.isNotEmpty() && wasOpen)
    {
        if (dm.getCurrentAudioDeviceType() != oldType)
            dm.setCurrentAudioDeviceType (oldType, true);
        dm.setAudioDeviceSetup (oldSetup, true);
    }
    if (auto* device = dm.getCurrentAudioDevice())
    {
        sampleRate = device->getCurrentSampleRate();
        blockSize = device->getCurrentBufferSizeSamples();
    }
    // Runs after a failed change as well, at whatever rate is now known, and while the player is
    // still off the device. The reconnection below then happens in both cases.
    player.prepareRecordBuffer (sampleRate);
    reconnectPlayer();
    return error;
}

// Takes the plug-in apart from the outside in: the player lets go, the device stops calling the
// player, the editor goes, the links back to the player are cut, and the instance is deleted last.
// Each step copes with an empty host, so the first load can call it too.
void KQHostMainComponent::unloadPlugin()
{
    pluginLoaded = false;
    attached = false;
    player.setProcessor (nullptr);
    deviceManager->removeMidiInputDeviceCallback ({}, &player);
    deviceManager->removeAudioCallback (&player);
    if (auto* editor = editorPanel->getEditor(); editor != nullptr && pluginInstance != nullptr)
        pluginInstance->editorBeingDeleted (editor);
    editorPanel->removeEditor();
    if (pluginInstance != nullptr)
    {
        pluginInstance->removeListener (&player);
        pluginInstance->setPlayHead (nullptr);
    }
    pluginInstance.reset();
}

void KQHostMainComponent::createPluginEditor()
{
    if (pluginInstance == nullptr)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Couldn't create plugin"),
                                                currentDescription.fileOrIdentifier);
        return;
    }
    // The caller owns the editor returned, and the panel takes it over below. A plug-in without an
    // editor gives null, which is no error and leaves the panel empty.
    auto* editor = pluginInstance->createEditorIfNeeded();
    if (editor == nullptr)
        return;
    const float scale = getPlatformScaleFactor();
    editor->setScaleFactor (scale);
    editorPanel->setEditor (std::unique_ptr<juce::AudioProcessorEditor> (editor), scale);
    layoutPanels();
}

void KQHostMainComponent::setCurrentTab (int index)
{
    // The tab already shown is refused too, so picking it again causes no new layout.
    if (index < 0 || index >= (int) views.size() || index == currentView)
        return;
    views[(size_t) currentView]->setVisible (false);
    views[(size_t) index]->setVisible (true);
    if (auto* parent = getParentComponent())
        parent->repaint();
    currentView = index;
    layoutPanels();
    // layoutPanels may only ask the window for a size, and a size that stays the same brings no
    // resized() call. The page just shown is therefore placed here.
    resized();
}

// Works out the smallest and the wanted size from the editor, or from a 1250 x 580 page without
// one. An 800 x 600 editor with the bottom strip shown and the browser hidden gives w = 810 and h
// = 608, a wanted size of 817 x 759 and a minimum of 816 x 779.
void KQHostMainComponent::layoutPanels()
{
    auto* editor = editorPanel->getEditor();
    const int w = editor != nullptr ? editor->getWidth() + 10 : 1250;
    const int h = editor != nullptr ? editor->getHeight() + 8 : 580;
    minimumSize = { w + 6, h + 82 };
    Size wanted { w + 7, h + 62 };
    if (browser->isVisible())
    {
        wanted.width += browser->getWidth();
        // Replaces the minimum width instead of adding to it: w = 810 gives 1110.
        minimumSize.width = w + 300;
    }
    if (infoPanel->isVisible())
    {
        wanted.height += 89;
        minimumSize.height += 89;
    }
    const int userHeight = displayUserArea().getHeight();
    // A height that does not fit is cut to the display's usable height. If this component already
    // has that height, one pixel less is asked for, 1039 instead of 1040, so that the request
    // differs from the present size.
    if (wanted.height >= userHeight)
        wanted.height = userHeight == getHeight() ? userHeight - 1 : userHeight;
    requestedSize = { wanted.width, juce::jmin (wanted.height, minimumSize.height) };

    auto* top = getTopLevelComponent();
    auto* peer = top != this ? top->getPeer() : nullptr;
    // The window is asked only for an editor's sake, and not while it is full screen or minimised;
    // otherwise the panels are arranged in the present area. Both sizes are stored before the
    // request goes out.
    const bool windowAsks = onResizeRequest && editor != nullptr
                            && ! (peer != nullptr && (peer->isFullScreen() || peer->isMinimised()));
    if (windowAsks)
        onResizeRequest();
    else
        resized();
    // Called directly, because the panel's bounds may be unchanged and would then trigger nothing.
    editorPanel->resized();
}

void KQHostMainComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    menuBar->setBounds (0, 0, W, 36);
    browser->setBounds (4, 38, browser->getWidth(), juce::jmax (0, H - 42));
    const int L = browser->isVisible() ? browser->getRight() + 3 : 4;
    // The keyboard keeps its 613 pixels and the info panel takes what is left. At 1250 x 714
    // without the browser, the info panel is 1250 - 4 - 618 = 628 wide and the keyboard runs from
    // 633 to 1246, 4 short of the edge.
    infoPanel->setBounds (L, H - 91, juce::jmax (0, W - L - 618), 87);
    keyboard->setBounds (infoPanel->getRight() + 1, infoPanel->getY(), 613, 87);
    // At height 714 the page ends at 38 + 582 = 620, 3 pixels above the strip at 623; with the
    // strip hidden it ends at 710, 4 above the bottom.
    const int B = infoPanel->isVisible() ? 95 : 5;
    const juce::Rectangle<int> page (L, 38, juce::jmax (0, W - L - 4), juce::jmax (0, H - B - 37));
    settingsPanel->setBounds (page);
    if (editorPanel->isVisible())
    {
        // The editor panel keeps its editor's size; without one it fills the page.
        if (editorPanel->getEditor() != nullptr)
            editorPanel->setTopLeftPosition (page.getPosition());
        else
            editorPanel->setBounds (page);
    }
}

//==============================================================================
void KQHostMainComponent::itemDragMove (const SourceDetails& details)
{
    // The drag position and the panel's bounds are both in this component's coordinates, so they
    // compare directly.
    const bool inside = editorPanel->getBounds().contains (details.localPosition);
    if (! editorPanel->isVisible())
        return;
    // Moves arrive continually during a drag, so the highlight is changed only when the pointer
    // crosses the panel's edge.
    if (inside && ! editorPanel->isHighlighted())
    {
        if (auto* editor = editorPanel->getEditor())
            editor->setAlwaysOnTop (false);
        editorPanel->setHighlighted (true);
    }
    else if (! inside && editorPanel->isHighlighted())
        editorPanel->setHighlighted (false);
}

void KQHostMainComponent::itemDragExit (const SourceDetails&) { editorPanel->setHighlighted (false); }

void KQHostMainComponent::itemDropped (const SourceDetails& details)
{
    // itemDragExit may not follow a drop, so the highlight is cleared here, wherever the item
    // landed.
    editorPanel->setHighlighted (false);
    // The editor panel's bounds count only while it is the page shown (not behind the settings).
    if (editorPanel->isVisible() && editorPanel->getBounds().contains (details.localPosition))
        loadPluginByName (details.description.toString());
}
} // namespace tessary
