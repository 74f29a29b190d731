/*
 * Builds and runs the settings page: plug-in folder, MIDI inputs, audio device and update notice.
 * The constructor creates the controls and fills them from the device manager. A choice in an
 * audio list goes through comboBoxChanged to one of the chosen methods, which prepares a setup and
 * hands it to applyDevice; that asks the owner to switch and then refills the lists from the
 * device really open. Folder and update clicks arrive in buttonClicked. resized places the
 * controls and paint draws the captions relative to them, so the fixed heights in both belong
 * together.
 */
#include "host/SettingsPanel.h"

#include "host/HostFonts.h"
#include "host/HostSystem.h"
#include "host/KQLookAndFeel.h"
#include "host/ProductTable.h"

#include <TessaryPictures.h>

#include <iostream>
#include <limits>

namespace tessary
{
namespace
{
constexpr juce::uint32 kCaptionColour = 0xffd2d2d2;

// Draws one line, vertically centred and cut with an ellipsis when the area is too narrow. The
// font is chosen from the text itself, so a translated caption is passed in already translated.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height)
{
    g.setColour (juce::Colour (kCaptionColour));
    g.setFont (fontForText (getBaseFont (height), text));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

// The title is for accessibility: the visible caption is painted by the panel and is not a
// component that a screen reader could connect with the list.
void setUpCombo (KQComboBox& combo, const juce::String& title)
{
    combo.setJustificationType (juce::Justification::centredLeft);
    combo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    combo.setTitle (title);
}

// The default for chooseFolder. It blocks until the dialog closes; a cancelled dialog gives
// nullopt, and so does a build without modal loops, so callers treat both as no choice.
std::optional<juce::File> browseForFolder (const juce::File& start)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser chooser (TRANS ("Choose a path where the plugins are located:"), start, "*");
    if (chooser.browseForDirectory())
        return chooser.getResult();
   #else
    juce::ignoreUnused (start);
   #endif
    return std::nullopt;
}
} // namespace

// Returns an error text, empty on success. An empty type keeps the current one; a given setup is
// applied as it stands, and without one a default output is looked for only if no device is open.
juce::String openAudioDevice (juce::AudioDeviceManager& dm, const juce::String& type,
                              const juce::AudioDeviceManager::AudioDeviceSetup* setup)
{
    // The type is switched first because the device names in a setup belong to a type.
    if (type.isNotEmpty() && type != dm.getCurrentAudioDeviceType())
        dm.setCurrentAudioDeviceType (type, true);
    if (setup != nullptr)
        return dm.setAudioDeviceSetup (*setup, true);
    // Switching the type can make the manager open a device by itself, in which case there is
    // nothing left to do.
    if (dm.getCurrentAudioDevice() != nullptr)
        return {};
    auto* deviceType = dm.getCurrentDeviceTypeObject();
    if (deviceType == nullptr)
        return TRANS ("No device of this type could be opened.");
    // JUCE needs a scan before the device names of a type may be asked for.
    deviceType->scanForDevices();
    const auto names = deviceType->getDeviceNames (false);
    if (names.isEmpty())
        return TRANS ("No device of this type could be opened.");
    auto wanted = dm.getAudioDeviceSetup();
    // A default index of -1 becomes 0, the first name; the list is known not to be empty here. The
    // lines below ask for output only, with no input device and no input channels.
    wanted.outputDeviceName = names[juce::jmax (0, deviceType->getDefaultDeviceIndex (false))];
    wanted.inputDeviceName = {};
    wanted.useDefaultOutputChannels = true;
    wanted.useDefaultInputChannels = false;
    wanted.inputChannels.clear();
    return dm.setAudioDeviceSetup (wanted, true);
}

//==============================================================================
UpgradeButton::UpgradeButton() : juce::TextButton (juce::String()) {}

// Paints the caption alone, without background or frame, so the button looks like a link.
void UpgradeButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto caption = getButtonText();
    if (caption.isEmpty())
        return;
    // 191 of 255 is about 75 % opacity while hovered. The cast picks the overload that takes 0 to
    // 255 rather than the float one that takes 0 to 1.
    g.setColour (juce::Colour (0xff00b0ec).withAlpha ((juce::uint8) (highlighted ? 191 : 255)));
    g.setFont (fontForText (getLookAndFeel().getTextButtonFont (*this, getHeight()), caption));
    g.drawText (caption, getLocalBounds(), juce::Justification::centredLeft, false);
}

//==============================================================================
juce::String SettingsPanel::rateText (double rate) { return juce::String (rate / 1000.0, 1) + " khz"; }

// 128 samples at 44100 Hz last 128 * 1000 / 44100 = 2.9 ms. A rate of zero or less shows 0.0 ms
// instead of dividing by it.
juce::String SettingsPanel::bufferText (int samples, double rate)
{
    const double ms = rate > 0.0 ? samples * 1000.0 / rate : 0.0;
    return juce::String (samples) + " " + TRANS ("Samples") + "(" + juce::String (ms, 1) + " ms)";
}

// The order matters: controls are created before the methods that fill them, and the size is set
// last. The folder chooser and the link opener are replaceable functions that start with the real
// ones.
SettingsPanel::SettingsPanel (SettingsPanelOwner& o, juce::AudioDeviceManager& dm)
    : chooseFolder (browseForFolder), openUrl (openInWebBrowser), owner (o), deviceManager (dm)
{
    pathButton = std::make_unique<KQClickButton> (this, TessaryPictures::TextField_png, TessaryPictures::TextField_pngSize,
                                                  owner.getPluginManager().getPluginsPath());
    pathButton->setTextJustification (juce::Justification::centredLeft);
    pathButton->textX = 8;
    pathButton->textY = 0;
    pathButton->font = getBaseFont (16.0f);
    pathButton->textColour = juce::Colour (kCaptionColour);
    pathButton->setTitle (TRANS ("Plugins") + " " + TRANS ("Path:"));
    pathButton->setTooltip (TRANS ("Choose a path where the plugins are located:"));
    addAndMakeVisible (*pathButton);

    typeCombo = std::make_unique<KQComboBox> (this);
    setUpCombo (*typeCombo, TRANS ("Type:"));
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // Item ids start at 1, because a JUCE combo box uses id 0 for no selection. The index in the
    // list is therefore the id minus 1.
    for (int i = 0; i < types.size(); ++i)
        typeCombo->addItem (types[i]->getTypeName(), i + 1);
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            typeCombo->setSelectedId (i + 1, juce::dontSendNotification);
    addAndMakeVisible (*typeCombo);

    deviceCombo = std::make_unique<KQComboBox> (this);
    setUpCombo (*deviceCombo, TRANS ("Device:"));
    fillDeviceCombo();
    addAndMakeVisible (*deviceCombo);
    if (deviceManager.getCurrentAudioDevice() == nullptr && types.size() > 0)
    {
        // Without a device the first type is tried once the panel is up (the combo may already show it, so
        // its own notification would not come).
        typeCombo->setText (types[0]->getTypeName(), juce::dontSendNotification);
        // The panel may be deleted before the message is delivered; the safe pointer is then null
        // and the call does nothing.
        juce::Component::SafePointer<SettingsPanel> self (this);
        juce::MessageManager::callAsync ([self]
        {
            // The device is checked again because one may have been opened in the meantime.
            // typeChosen goes on even when the type is already current, as it stops for an equal
            // type only while a device is open.
            if (self != nullptr && self->deviceManager.getCurrentAudioDevice() == nullptr)
                self->typeChosen();
        });
    }

    rateCombo = std::make_unique<KQComboBox> (this);
    setUpCombo (*rateCombo, TRANS ("Rate:"));
    bufferCombo = std::make_unique<KQComboBox> (this);
    setUpCombo (*bufferCombo, TRANS ("Buffer:"));
    // Fills both lists in one go, so both must exist by now.
    fillRateAndBufferCombos();
    addAndMakeVisible (*rateCombo);
    addAndMakeVisible (*bufferCombo);

    midiSelector = std::make_unique<MidiDevicesSelector> (deviceManager);
    midiSelector->setTitle (TRANS ("MIDI") + " " + TRANS ("Inputs:"));
    addAndMakeVisible (*midiSelector);

    upgradeButton = std::make_unique<UpgradeButton>();
    upgradeButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*upgradeButton);
    // The check runs inside the constructor, which waits for its result. It needs upgradeButton to
    // exist.
    showUpdateResult (checkForUpdate (readUpdateServers()));

    setLookAndFeel (&getHostLookAndFeel());
    setTitle (TRANS ("Settings"));
    // Setting the size calls resized, which uses the controls without null checks, so this stays
    // after their creation.
    setSize (1250, 580);
}

SettingsPanel::~SettingsPanel()
{
    // The look-and-feel is shared and not owned by the panel, so it is detached before the panel
    // goes. The controls are then released in the reverse of their creation order.
    setLookAndFeel (nullptr);
    upgradeButton.reset();
    midiSelector.reset();
    bufferCombo.reset();
    rateCombo.reset();
    deviceCombo.reset();
    typeCombo.reset();
    pathButton.reset();
}

// Can be called again with a new result: the listener, the texts and the note are brought in line
// with it. Only a newer version makes the button react to clicks.
void SettingsPanel::showUpdateResult (const UpdateCheckResult& result)
{
    // Kept because buttonClicked tests the outcome again before it opens the page.
    updateResult = result;
    upgradeButton->removeListener (this);
    if (result.outcome == UpdateCheckResult::Outcome::newerVersion)
    {
        upgradeButton->setButtonText (TRANS ("Need Update"));
        upgradeButton->setTooltip (TRANS ("Version") + " " + result.serverVersion);
        upgradeButton->addListener (this);
    }
    else
    {
        upgradeButton->setButtonText (TRANS ("Already Up to Date"));
        if (result.outcome == UpdateCheckResult::Outcome::noAnswer)
        {
            // The link keeps its text, but the page says that no server gave an answer, and why.
            upgradeButton->setTooltip (TRANS ("The update check got no answer") + ": " + result.problem);
            updateNote = result.serverSet ? TRANS ("The update server did not answer") : TRANS ("No update server is set");
            std::cout << "Tessary: the update check got no answer: " << result.problem << std::endl;
        }
        else
            upgradeButton->setTooltip ({});
    }
    // Clears a note left by an earlier check that got no answer; otherwise it would stay beside a
    // valid result.
    if (result.outcome != UpdateCheckResult::Outcome::noAnswer)
        updateNote.clear();
    // The note is drawn by the panel's own paint, not by the button, so the panel needs repainting
    // too.
    repaint();
    upgradeButton->setTitle (upgradeButton->getButtonText());
    upgradeButton->setHelpText (upgradeButton->getTooltip());
    upgradeButton->repaint();
}

//==============================================================================
void SettingsPanel::fillDeviceCombo()
{
    // Refilling is silent, so comboBoxChanged is not triggered and no device is switched by it.
    // Without a current type the list stays empty.
    deviceCombo->clear (juce::dontSendNotification);
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    type->scanForDevices();
    const auto names = type->getDeviceNames (false);
    for (int i = 0; i < names.size(); ++i)
        deviceCombo->addItem (names[i], i + 1);
    // Selects the device that is really open, by name. If none is open or its name is not listed,
    // nothing is selected.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        for (int i = 0; i < names.size(); ++i)
            if (names[i] == device->getName())
                deviceCombo->setSelectedId (i + 1, juce::dontSendNotification);
}

// Keeps rates and bufferSizes in the same order as the items, since rateOrBufferChosen turns an id
// back into an index of these arrays. Without a device, 44100 Hz and 128 samples stand in as
// single entries.
void SettingsPanel::fillRateAndBufferCombos()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    rates = device != nullptr ? device->getAvailableSampleRates() : juce::Array<double> { 44100.0 };
    bufferSizes = device != nullptr ? device->getAvailableBufferSizes() : juce::Array<int> { 128 };
    const double currentRate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
    const int currentBuffer = device != nullptr ? device->getCurrentBufferSizeSamples() : 128;

    rateCombo->clear (juce::dontSendNotification);
    int chosen = 0;
    for (int i = 0; i < rates.size(); ++i)
    {
        rateCombo->addItem (rateText (rates[i]), i + 1);
        if (std::abs (rates[i] - currentRate) <= std::numeric_limits<double>::epsilon())
            chosen = i + 1;
    }
    // chosen is still 0 when the current rate is not among the offered ones, and the list then
    // shows no selection.
    rateCombo->setSelectedId (chosen, juce::dontSendNotification);

    bufferCombo->clear (juce::dontSendNotification);
    chosen = 0;
    for (int i = 0; i < bufferSizes.size(); ++i)
    {
        // The milliseconds depend on the rate, so the texts must be rebuilt after a rate change:
        // 512 samples are 11.6 ms at 44100 Hz but 10.7 ms at 48000 Hz.
        bufferCombo->addItem (bufferText (bufferSizes[i], currentRate), i + 1);
        if (bufferSizes[i] == currentBuffer)
            chosen = i + 1;
    }
    bufferCombo->setSelectedId (chosen, juce::dontSendNotification);
}

void SettingsPanel::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo == typeCombo.get())
        typeChosen();
    else if (combo == deviceCombo.get())
        deviceChosen();
    else if (combo == rateCombo.get())
        rateOrBufferChosen (true);
    else if (combo == bufferCombo.get())
        rateOrBufferChosen (false);
}

// The common end of the audio choices. Success or failure, the lists are read back from the
// manager, so a refused choice does not stay on show.
void SettingsPanel::applyDevice (const juce::String& type, const juce::AudioDeviceManager::AudioDeviceSetup* setup)
{
    const auto error = owner.changeAudioDevice (type, setup);
    deviceProblem = error.isEmpty() ? juce::String()
                                    : TRANS ("The device could not be opened") + ": " + error + " "
                                          + TRANS ("The previous device plays on.");
    // The lists show the device that is open, the old one after a failure.
    const auto& types = deviceManager.getAvailableDeviceTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            typeCombo->setSelectedId (i + 1, juce::dontSendNotification);
    fillDeviceCombo();
    if (error.isNotEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        deviceCombo->setText (TRANS ("(Device unavailable)"), juce::dontSendNotification);
    // Comes after the switch, as another device may offer other rates and buffer sizes.
    fillRateAndBufferCombos();
    // Shows or removes deviceProblem, which paint draws.
    repaint();
}

void SettingsPanel::typeChosen()
{
    const auto type = typeCombo->getText();
    // Choosing the open type again does nothing, but without an open device the same type is a new
    // attempt.
    if (type.isEmpty() || (type == deviceManager.getCurrentAudioDeviceType() && deviceManager.getCurrentAudioDevice() != nullptr))
        return;
    // No setup is passed: the names in the current one belong to the old type.
    applyDevice (type, nullptr);
}

void SettingsPanel::deviceChosen()
{
    const auto name = deviceCombo->getText();
    // Starting from the current setup keeps the other values, such as rate and buffer size, as
    // they are.
    auto setup = deviceManager.getAudioDeviceSetup();
    if (name.isEmpty() || (name == setup.outputDeviceName && deviceManager.getCurrentAudioDevice() != nullptr))
        return;
    setup.outputDeviceName = name;
    setup.useDefaultOutputChannels = true;
    applyDevice (deviceManager.getCurrentAudioDeviceType(), &setup);
}

void SettingsPanel::rateOrBufferChosen (bool rate)
{
    auto& combo = rate ? *rateCombo : *bufferCombo;
    const int index = combo.getSelectedId() - 1;
    // No selection has id 0 and so index -1, which is turned away here along with anything past
    // the end.
    if (index < 0 || index >= (rate ? rates.size() : bufferSizes.size()))
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    if (rate)
    {
        // An unchanged value returns early, so the device is not set up again for nothing.
        if (rates[index] == setup.sampleRate)
            return;
        setup.sampleRate = rates[index];
    }
    else
    {
        if (bufferSizes[index] == setup.bufferSize)
            return;
        setup.bufferSize = bufferSizes[index];
    }
    setup.useDefaultOutputChannels = true;
    applyDevice (deviceManager.getCurrentAudioDeviceType(), &setup);
}

//==============================================================================
bool SettingsPanel::usePluginFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // One folder is the whole list; a name that reads as several is written quoted.
    const auto asList = quotePluginFolder (path);
    // An empty result means the path cannot be written as a list entry. Nothing has been changed
    // at this point, and the caller restores the button text.
    if (asList.isEmpty())
        return false;
    // The button shows the plain path while the manager gets the list form, which may be quoted.
    pathButton->setButtonText (path);
    owner.getPluginManager().setPluginsPath (asList);
    return true;
}

void SettingsPanel::buttonClicked (juce::Button* b)
{
    if (b == pathButton.get())
    {
        const auto& current = owner.getPluginManager().getPluginsPath();
        // A list of several folders starts the chooser at its first.
        const auto shown = pathButton->getButtonText();
        // An existing folder is taken whole, even if its name would read as several; only
        // otherwise is the text split and its first entry used.
        const auto first = isAbsolutePathText (shown) && juce::File (shown).isDirectory() ? shown : splitPluginFolders (shown)[0];
        // juce::File expects an absolute path, so any other text falls back to the default folder.
        const auto start = isAbsolutePathText (first) ? juce::File (first) : getDefaultPluginFolder();
        if (! chooseFolder)
            return;
        // No value means the dialog was cancelled, and the folder stays as it was.
        if (const auto chosen = chooseFolder (start))
            if (! usePluginFolder (*chosen))
                pathButton->setButtonText (current);
    }
    else if (b == upgradeButton.get() && updateResult.outcome == UpdateCheckResult::Outcome::newerVersion && openUrl)
        openUrl (getMakerSiteAddress() + "/en/account.asp");
}

//==============================================================================
void SettingsPanel::resized()
{
    // Two columns, each at most 470 wide and centred in its half. At 1250 x 580, L is 625, X0 is
    // 77 and C is 470 - 96 - 63 = 311, so the controls start at 173 and 798. At a width of 800, B
    // is 400, X0 is 0 and C is 241.
    const int W = getWidth(), H = getHeight();
    const int L = W / 2;
    const int B = juce::jmin (L, 470);
    const int X0 = L > 470 ? (L - 470) / 2 : 0;
    const int C = juce::jmax (0, B - 96 - 63);
    const int left = X0 + 96, right = (W - L) + X0 + 96;
    // Rows and gaps never reach past the bottom.
    const auto row = [H] (int y, int h) { return juce::jmax (0, juce::jmin (h, H - y)); };
    pathButton->setBounds (left, 90, C, row (90, 50));
    midiSelector->setBounds (left, 250, C, row (250, juce::jmin (H - 250, 270)));
    typeCombo->setBounds (right, 90, C, row (90, 50));
    deviceCombo->setBounds (right, 170, C, row (170, 50));
    rateCombo->setBounds (right, 250, C, row (250, 50));
    bufferCombo->setBounds (right, 330, C, row (330, 50));
    // Tied to the bottom right corner, like the version text and the update note that paint puts
    // above and below it.
    upgradeButton->setBounds (W - 150, H - 54, 100, 20);
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // Sizes are held at zero or more, because the insets below would turn negative in a very small
    // panel.
    const auto fill = [&g] (juce::uint32 colour, int x, int y, int w, int h)
    {
        g.setColour (juce::Colour (colour));
        g.fillRect (x, y, juce::jmax (0, w), juce::jmax (0, h));
    };
    // Each rectangle covers the inside of the one before, so the order must stay. What remains
    // visible is a frame of 1, 2 and 1 pixels around the dark body.
    fill (0xff4b4b4b, 0, 0, W, H);
    fill (0xff3c3c3c, 1, 1, W - 2, H - 2);
    fill (0xff4b4b4b, 3, 3, W - 6, H - 6);
    fill (0xff1e1e1e, 4, 4, W - 8, H - 8);

    // Horizontal positions come from the controls, but the heights are fixed numbers matching the
    // rows in resized: the path caption at 109 sits beside the row from 90 to 140. Moving a row
    // means changing both.
    drawCaption (g, TRANS ("Plugins"), { pathButton->getX() - 50, 33, 100, 28 }, 26.0f);
    drawCaption (g, TRANS ("MIDI"), { midiSelector->getX() - 50, 198, 100, 28 }, 26.0f);
    drawCaption (g, TRANS ("Audio"), { typeCombo->getX() - 50, 33, 100, 28 }, 26.0f);

    drawCaption (g, TRANS ("Path:"), { pathButton->getX() - 50, 109, 48, 16 }, 16.0f);
    drawCaption (g, TRANS ("Inputs:"), { midiSelector->getX() - 50, 265, 57, 16 }, 16.0f);
    drawCaption (g, TRANS ("Type:"), { typeCombo->getX() - 49, 108, 49, 16 }, 16.0f);
    drawCaption (g, TRANS ("Device:"), { deviceCombo->getX() - 60, 187, 60, 16 }, 16.0f);
    drawCaption (g, TRANS ("Rate:"), { rateCombo->getX() - 47, 269, 47, 16 }, 16.0f);
    drawCaption (g, TRANS ("Buffer:"), { bufferCombo->getX() - 57, 347, 60, 16 }, 16.0f);

    if (deviceProblem.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffe0a040));
        g.setFont (fontForText (getBaseFont (14.0f), deviceProblem));
        // Starts 10 pixels below the buffer row, which ends at 330 + 50 = 380, and wraps to three
        // lines at most.
        g.drawFittedText (deviceProblem, bufferCombo->getX(), 390, bufferCombo->getWidth(), 48,
                          juce::Justification::topLeft, 3);
    }

    const auto version = TRANS ("Ver: ") + kHostVersion;
    g.setColour (juce::Colour (kCaptionColour));
    g.setFont (fontForText (getBaseFont (14.0f), version));
    // Stacked from the bottom edge: with a height of 580 the version takes 496 to 522, the button
    // 526 to 546 and the note below starts at 548.
    g.drawText (version, W - 150, H - 84, 100, 26, juce::Justification::centred, true);

    if (updateNote.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff787878));
        g.setFont (fontForText (getBaseFont (12.0f), updateNote));
        g.drawText (updateNote, W - 250, H - 32, 240, 14, juce::Justification::centredRight, true);
    }

    // A one-pixel divider between the columns, 24 pixels short of the top and bottom edges.
    fill (0xff3c3c3c, W / 2, 24, 1, H - 48);
}
} // namespace tessary
