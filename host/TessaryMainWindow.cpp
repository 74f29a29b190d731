/*
 * Builds the host's window around the main component and keeps its size, its bounds and the Quit
 * command in step. A resize request from the main component comes in through onResizeRequest, sets
 * new limits, then new bounds, and records them in savedBounds. The maximise button and
 * visibilityChanged read savedBounds back. The close button and the Quit command both end in
 * closeButtonPressed. The constructor's order matters, and the destructor undoes its registrations
 * while the menu model and command manager still exist.
 */
#include "host/TessaryMainWindow.h"

#include "host/KQLookAndFeel.h"

namespace tessary
{
// Each side is limited on its own: a 1280 x 1024 area gives 1280 x 742.
juce::Rectangle<int> TessaryMainWindow::startSizeFor (juce::Rectangle<int> area)
{
    return { 0, 0, juce::jmin (1569, area.getWidth()), juce::jmin (742, area.getHeight()) };
}

TessaryMainWindow::TessaryMainWindow (KQMenuBarModel& model, HostPropertiesFile* applicationSettings)
    : juce::DocumentWindow ({}, juce::Colour (0xff000000), juce::DocumentWindow::allButtons, true),
      menuBarModel (model)
{
    setName ("Tessary");
    auto& commands = menuBarModel.getCommandManager();
    commands.registerAllCommandsForTarget (this);
    // The menu's commands reach the window wherever the focus is: in a loaded plug-in's editor, or nowhere
    // while the window is not the active one.
    commands.setFirstCommandTarget (this);
    commands.addListener (this);
    // Lets the key mappings see keys pressed in this window, which is how the Quit shortcut
    // becomes a command.
    addKeyListener (commands.getKeyMappings());
    setMenuBar (&menuBarModel, 20);

    maximised = false;
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0x00ffffff));
    setDropShadowEnabled (false);
    setBufferedToImage (true);

    // The window takes ownership through setContentOwned below, and clearContentComponent in the
    // destructor deletes the component. The member is only a plain pointer to it.
    mainComponent = new KQHostMainComponent (applicationSettings);
    mainComponent->onResizeRequest = [this] { applyContentSizeRequest(); };
    // The window has its start size before the native title bar makes its peer: a peer made at the content's
    // size and resized at once could be handed the window manager's answer to the first size afterwards, and
    // keep it.
    setContentOwned (mainComponent, false);
    // Stops the user from dragging the edges; setBounds from code still works.
    setResizable (false, false);
    const auto start = startSizeFor (userArea());
    setMinimumContentSize (start.getWidth(), start.getHeight());
    centreWithSize (start.getWidth(), start.getHeight());
    setUsingNativeTitleBar (true);
    // The native title bar makes a new peer: listen to that one.
    scalePeer = getPeer();
    if (scalePeer != nullptr)
        scalePeer->addScaleFactorListener (this);
    setLookAndFeel (&getHostLookAndFeel());
    setVisible (true);
}

TessaryMainWindow::~TessaryMainWindow()
{
    // The peer may have been replaced since the constructor, and scalePeer would then point at a
    // deleted one. Comparing it with the current peer comes before any use of it.
    if (scalePeer != nullptr && getPeer() == scalePeer)
        scalePeer->removeScaleFactorListener (this);
    auto& commands = menuBarModel.getCommandManager();
    // Cleared only while it is still this window, so a target set by someone else stays.
    if (commands.getFirstCommandTarget (kQuitCommand) == this)
        commands.setFirstCommandTarget (nullptr);
    commands.removeListener (this);
    removeKeyListener (commands.getKeyMappings());
    setMenuBar (nullptr);
    clearContentComponent();
    setLookAndFeel (nullptr);
}

// The display the window is on, else the primary one, else a fixed area of the largest start size
// when there is no display at all.
juce::Rectangle<int> TessaryMainWindow::userArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* d = displays.getDisplayForRect (getScreenBounds()))
        return d->userArea;
    if (const auto* d = displays.getPrimaryDisplay())
        return d->userArea;
    return { 0, 0, 1569, 742 };
}

void TessaryMainWindow::setMinimumContentSize (int width, int height)
{
    minimumSize = { width, height };
    // A maximum never falls below its minimum: a minimum height of 742 on a 700 high area gives
    // 742, on a 1040 high area 1040.
    const int maxWidth = juce::jmax (width, mainComponent != nullptr ? mainComponent->maximumWidth : width);
    const int maxHeight = juce::jmax (height, userArea().getHeight());
    setResizeLimits (width, height, maxWidth, maxHeight);
}

void TessaryMainWindow::applyContentSizeRequest()
{
    const auto minimum = mainComponent->minimumSize;
    const auto requested = mainComponent->requestedSize;
    setMinimumContentSize (minimum.width, minimum.height);
    // A window that grows stays on its display where it can.
    const auto area = userArea();
    // On an area from 0 to 1920, a window at 300 that grows to 1800 wide moves to 120. At 2000
    // wide the inner result is -80 and the outer limit makes it 0, so the left and top edges stay
    // visible and the excess runs off the right or bottom.
    const int x = juce::jmax (area.getX(), juce::jmin (getX(), area.getRight() - requested.width));
    const int y = juce::jmax (area.getY(), juce::jmin (getY(), area.getBottom() - requested.height));
    setBounds (x, y, requested.width, requested.height);
    savedBounds = getBounds();
}

void TessaryMainWindow::getAllCommands (juce::Array<juce::CommandID>& commands) { commands.add (kQuitCommand); }

void TessaryMainWindow::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id != kQuitCommand)
        return;
    info.setInfo (TRANS ("Quit"), TRANS ("Exit Tessary"), "General", 0);
    info.addDefaultKeypress ('q', juce::ModifierKeys::commandModifier);
}

// Quit acts here, in the manager's listener callback; perform only reports the command as handled.
// Acting in both would ask to quit twice.
void TessaryMainWindow::applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    if (info.commandID == kQuitCommand)
        closeButtonPressed();
}

void TessaryMainWindow::closeButtonPressed()
{
    if (onQuit)
        onQuit();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void TessaryMainWindow::maximiseButtonPressed()
{
    maximised = ! maximised;
    if (maximised)
    {
        // Taken before the bounds change, and only on the way in, so the second press finds the
        // old position and size.
        savedBounds = getBounds();
        const auto area = userArea();
        setBounds (0, 0, area.getWidth(), area.getHeight());
    }
    else
        setBounds (savedBounds);
}

void TessaryMainWindow::visibilityChanged()
{
    maximised = false;
    if (isFullScreen())
        setFullScreen (false);
    // Only the size is restored; the position stays. Until a resize request or the maximise button
    // has filled savedBounds it is empty, and the start size is kept.
    if (savedBounds.getWidth() > 0 && savedBounds.getHeight() > 0)
        setBounds (getX(), getY(), savedBounds.getWidth(), savedBounds.getHeight());
    repaint();
}

void TessaryMainWindow::moved()
{
    if (mainComponent != nullptr)
        mainComponent->layoutPanels();
    juce::DocumentWindow::moved();
}

void TessaryMainWindow::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff5a5a5a));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()), 1.0f);
    g.setColour (juce::Colour (0xff000000));
    // The black inside leaves the one-pixel frame free. For a window 1 wide, the limit gives 0
    // instead of -1.
    g.fillRect (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2));
}

// The factor passed in is not used: the editor gets the main component's own platform scale. With
// no editor open there is nothing to rescale.
void TessaryMainWindow::nativeScaleFactorChanged (double)
{
    if (getWidth() < 1 || getHeight() < 1 || mainComponent == nullptr)
        return;
    auto& panel = mainComponent->getEditorPanel();
    if (auto* editor = panel.getEditor())
    {
        editor->setScaleFactor (mainComponent->getPlatformScaleFactor());
        panel.repaint();
    }
}
} // namespace tessary
