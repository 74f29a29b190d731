/*
 * Builds and runs the tab page: a score viewer above one row of controls that load a tab, drive
 * playback and turn the song into a riff. Sliders, switches and the track list are tied to
 * parameters through bindings, while plain buttons arrive in buttonClicked and mostly become
 * numbered commands posted to the controller. What may be pressed follows from two facts read from
 * the player, whether a song is loaded and whether it runs, and is worked out again after loads,
 * switch changes and play-position updates. Conversion exports the song to MIDI, builds a riff
 * from it and installs that at once or after a question.
 */
#include "ui/tab/KQTabPanelV1.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQPluginController.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "riffer/KQRiffer.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

namespace
{
namespace P = ZevPictures;

// The row starts 36 pixels above the bottom edge and is 26 high, which leaves 10 pixels below it.
// paint and resized both use these, so the icons stay level with the controls.
constexpr int kRowFromBottom = 36, kControlHeight = 26;

juce::String productCode() { return juce::String (getAppInfo().getProductCode()); }

// Stops at the first note-on of any track. A file holding only tempo or other meta events gives
// false, and so does one whose note-ons all have velocity 0, which JUCE counts as note-offs.
bool hasNoteOn (const juce::MidiFile& file)
{
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (e->message.isNoteOn())
                return true;
    return false;
}
} // namespace

// The background is halved once here, with jmax keeping a one-pixel side from becoming 0; an
// invalid image stays null and makes paint fill with a plain colour. The body must fill every
// control slot before the refresh calls and setSize at its end, because those dereference the
// slots.
KQTabPanelV1::KQTabPanelV1 (const juce::Image& backgroundImage, KQTabPlayer& p, KQPluginExtAPI& ext,
                            ZUNParameterList& list, KQPluginController& c, KQTabPanelHost& h)
    : background (backgroundImage.isValid() ? backgroundImage.rescaled (juce::jmax (1, backgroundImage.getWidth() / 2),
                                                                        juce::jmax (1, backgroundImage.getHeight() / 2),
                                                                        juce::Graphics::highResamplingQuality)
                                            : juce::Image()),
      player (p), processor (ext), parameterList (list), controller (c), host (h),
      bindings (&ext)
{
    setTitle ("Tab");
    setWantsKeyboardFocus (true);
    // The order matters: paint pairs each icon with the x at the same index of its own table.
    const std::pair<const char*, int> iconData[4] = { { P::RiffIconTimeHum_png, P::RiffIconTimeHum_pngSize },
                                                      { P::RiffIconVelHum_png, P::RiffIconVelHum_pngSize },
                                                      { P::RiffIconVel_png, P::RiffIconVel_pngSize },
                                                      { P::RiffIconDuration_png, P::RiffIconDuration_pngSize } };
    for (int i = 0; i < 4; ++i)
        icons[i] = loadCachedImage (iconData[i].first, iconData[i].second);

    viewer.emplace (this, player, controller);
    // A file the viewer loads by itself also has its path kept, so that reload() reads that file
    // and not the one opened before.
    viewer->onFileLoaded = [this] (const juce::String& path) { parameterList.tabPath = path; };
    addAndMakeVisible (viewer.get());

    auto* kqList = &parameterList;
    // One translated text serves as both the tooltip and the component title, which JUCE offers to
    // screen readers. The cast lets controls without tooltip support pass through.
    const auto tip = [] (Component& control, const char* key)
    {
        const auto text = translateKey (key);
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&control))
            client->setTooltip (text);
        control.setTitle (text);
    };

    // The helpers below capture by reference and run only inside this constructor. The binding is
    // made first because the control takes its address on construction; the control is then
    // attached to it.
    const auto slider = [&] (ComponentSlot<KQTextSlider>& slot, ParamId id, const char* name, const char* key,
                             const char* unit)
    {
        auto& b = bindings.add();
        auto* s = &b.attach (*slot.emplace (&b, 1.0, nullptr, -1, kqList, paramIndex (id), juce::String (name), false));
        tip (*s, key);
        if (unit != nullptr)
            s->setLabelText (unit);
        s->setTextColour (juce::Colours::white);
        addAndMakeVisible (s);
    };
    // These buttons get the panel as their first argument and are told apart by pointer in
    // buttonClicked, so a new one needs a branch there as well.
    const auto click = [&] (ComponentSlot<FXClickButton>& slot, const char* data, int size, const char* key)
    {
        auto* b = slot.emplace (this, data, size);
        b->overlayUnderImage = false;
        tip (*b, key);
        b->setButtonText (translateKey (key));
        addAndMakeVisible (b);
    };
    // Returns the binding so that the caller can replace a handler, as the play switch does.
    const auto toggle = [&] (ComponentSlot<FXStateButton>& slot, const char* data, int size, ParamId id, const char* key)
    {
        auto& b = bindings.add();
        auto* s = &b.attach (*slot.emplace (&b, data, size, kqList, paramIndex (id)));
        tip (*s, key);
        s->setButtonText (translateKey (key));
        b.onWidgetChanged = [this] { refreshEnabling(); };
        // Captures id and s by value, since this handler outlives the constructor's locals. The
        // parameter is set before the refresh because refreshEnabling reads tPlaybackToggle back
        // from the list.
        b.onUserChange = [this, id, s] (float value)
        {
            processor.setParameterFromControl (id, value, s);
            refreshEnabling();
        };
        addAndMakeVisible (s);
        return &b;
    };

    slider (swingSlider, ParamId::tSwing, "Tab Swing", "TabSwing", "ticks");
    slider (velHumSlider, ParamId::tVelHum, "Tab Vel Hum", "TabVelHum", nullptr);

    {
        auto& b = bindings.add();
        auto* box = &b.attach (*trackList.emplace (&b, P::IconSelection_png, P::IconSelection_pngSize, kqList,
                                                   paramIndex (ParamId::tTrackIndex)));
        tip (*box, "TabSelectTrack");
        box->setJustificationType (juce::Justification::centredLeft);
        box->setColour (juce::ComboBox::textColourId, juce::Colours::white);
        // The binding's float is ignored; the box's item id is what chooseTrack expects.
        b.onUserChange = [this] (float) { chooseTrack (trackList->getSelectedId()); };
        b.onWidgetChanged = [this]
        {
            viewer->updateCapoAndLayout();
            refreshTrackList();
        };
        addAndMakeVisible (box);
    }

    exportButton.emplace (&player, P::TabButtonDrag_png, P::TabButtonDrag_pngSize, juce::String());
    tip (*exportButton.get(), "TabExport");
    exportButton->onExportFailed = [this]
    {
        showNotice (translateKey ("Warning"), translateKey ("TabExportFailed"), false, nullptr);
    };
    addAndMakeVisible (exportButton.get());

    click (loadButton, P::TabButtonLoad_png, P::TabButtonLoad_pngSize, "TabLoad");
    click (reloadButton, P::TabButtonRefresh_png, P::TabButtonRefresh_pngSize, "TabReload");
    click (firstBarButton, P::TabButtonFirst_png, P::TabButtonFirst_pngSize, "Tab1stBar");
    click (previousMarkerButton, P::RiffButtonPre_png, P::RiffButtonPre_pngSize, "TabPrevMarker");
    // Only onUserChange is replaced below. The onWidgetChanged set by toggle stays, so the other
    // buttons are still refreshed when the switch is changed for the user.
    auto* play = toggle (playButton, P::RiffButtonPlay_png, P::RiffButtonPlay_pngSize, ParamId::tPlayToggle, "TabPlayToggle");
    // Play and stop are the player's commands: it sets the switch itself when it starts or ends.
    play->onUserChange = [this] (float) { postTransport (playButton->getToggleState() ? 18 : 19); };
    click (nextMarkerButton, P::RiffButtonNext_png, P::RiffButtonNext_pngSize, "TabNextMarker");
    click (lastBarButton, P::TabButtonLast_png, P::TabButtonLast_pngSize, "TabLastBar");
    toggle (loopButton, P::TabButtonLoop_png, P::TabButtonLoop_pngSize, ParamId::tLoopToggle, "TabLoop");
    toggle (hostPlaybackButton, P::TabButtonHost_png, P::TabButtonHost_pngSize, ParamId::tPlaybackToggle, "TabSyncHostPlayback");
    toggle (syncButton, P::TabButtonLock_png, P::TabButtonLock_pngSize, ParamId::tSyncToggle, "TabSync");
    click (convertButton, P::TabButtonRiffer_png, P::TabButtonRiffer_pngSize, "TabConvert2Riff");

    slider (velPropSlider, ParamId::tVelProp, "Tab Vel Proportion", "TabVelProp", "%");
    slider (durPropSlider, ParamId::tDuration, "Tab Duration Proportion", "TabDurProp", "%");

    refreshTrackList();
    refreshEnabling();
    setLookAndFeel (getLookAndFeelV1());
    // Must stay last: the size change calls resized(), which places every control through its
    // slot.
    setSize (kWidth, kHeight);
}

KQTabPanelV1::~KQTabPanelV1()
{
    // JUCE does not take ownership of a look-and-feel, so the panel lets go of it before its own
    // parts are destroyed.
    setLookAndFeel (nullptr);
}

bool KQTabPanelV1::running() const noexcept { return player.isRunning(); }

//==============================================================================
void KQTabPanelV1::paint (juce::Graphics& g)
{
    // Scaled once when the page was built: the play position's strips repaint over it at every beat.
    if (background.isValid())
        g.drawImageAt (background, 0, 0);
    else
        g.fillAll (juce::Colour (0xffe4e2da));
    const int y = getHeight() - kRowFromBottom;
    // Each icon sits just left of its slider: the first covers 168 to 194 and the swing slider
    // starts at 195. Moving a slider in resized means moving its icon here.
    const int xs[4] = { 168, 265, 928, 1025 };
    for (int i = 0; i < 4; ++i)
        if (icons[i].isValid())
            g.drawImage (icons[i], xs[i], y, kControlHeight, kControlHeight, 0, 0, icons[i].getWidth(), icons[i].getHeight());
}

void KQTabPanelV1::resized()
{
    // Only the row follows the panel's height; the x places are fixed. The eleven buttons from
    // load to convert step by 36 pixels, 512 to 872, which leaves gaps of 10. The viewer is placed
    // but not sized here.
    const int y = getHeight() - kRowFromBottom;
    viewer->setTopLeftPosition (42, 40);
    const auto at = [y] (juce::Component* c, int x, int w) { c->setBounds (x, y, w, kControlHeight); };
    at (exportButton.get(), 20, 26);
    at (swingSlider.get(), 195, 60);
    at (velHumSlider.get(), 292, 60);
    at (trackList.get(), 362, 120);
    at (loadButton.get(), 512, 26);
    at (reloadButton.get(), 548, 26);
    at (firstBarButton.get(), 584, 26);
    at (previousMarkerButton.get(), 620, 26);
    at (playButton.get(), 656, 26);
    at (nextMarkerButton.get(), 692, 26);
    at (lastBarButton.get(), 728, 26);
    at (loopButton.get(), 764, 26);
    at (hostPlaybackButton.get(), 800, 26);
    at (syncButton.get(), 836, 26);
    at (convertButton.get(), 872, 26);
    at (velPropSlider.get(), 955, 60);
    at (durPropSlider.get(), 1052, 60);
}

// Returning true consumes the key, even when postTransport drops the command for lack of a song.
// Other keys return false, so JUCE offers them to the parent components.
bool KQTabPanelV1::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
    {
        // Asks the player, not the play button, whether to stop or start, so a switch that lags
        // behind cannot invert the key.
        postTransport (running() ? 19 : 18);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::homeKey
        || code == juce::KeyPress::endKey)
    {
        // Home and End send the same commands as the first-bar and last-bar buttons. Left and
        // right send 23 and 24, which no button here sends; the marker buttons use 22 and 25.
        postTransport (code == juce::KeyPress::leftKey    ? 23
                       : code == juce::KeyPress::rightKey ? 24
                       : code == juce::KeyPress::homeKey  ? 21
                                                          : 26);
        return true;
    }
    if (key.getTextCharacter() == 'l' || key.getTextCharacter() == 'L')
    {
        // The button is flipped silently, so the parameter has to be set by hand on the next line.
        loopButton->setToggleState (! loopButton->getToggleState(), juce::dontSendNotification);
        processor.setParameterFromControl (ParamId::tLoopToggle, loopButton->getToggleState() ? 1.0f : 0.0f, loopButton.get());
        return true;
    }
    return false;
}

//==============================================================================
void KQTabPanelV1::refreshEnabling()
{
    // Loading and track choice are blocked while the player runs. Play needs only a song and stays
    // enabled during playback, because the same button stops it. The sync switch is usable only
    // while tPlaybackToggle is off.
    const bool song = player.hasSong(), busy = running();
    loadButton->setEnabled (! busy);
    reloadButton->setEnabled (! busy);
    playButton->setEnabled (song);
    convertButton->setEnabled (song);
    trackList->setEnabled (song && ! busy);
    syncButton->setEnabled (parameterList.getParameterValue (ParamId::tPlaybackToggle) < 0.5f);
}

// Rebuilds the menu from the parameter's range. Without a song the old items stay and the box is
// only disabled.
void KQTabPanelV1::refreshTrackList()
{
    const auto* song = player.getSong();
    if (song != nullptr)
    {
        auto& box = *trackList.get();
        box.clear (juce::dontSendNotification);
        const int last = (int) parameterList.getParameter (paramIndex (ParamId::tTrackIndex))->maximum;
        // Item ids are the track index plus 1, because a ComboBox reserves id 0 for no selection.
        // With a maximum of 7 the ids run from 1 to 8, and a parameter value of 3 selects id 4,
        // which is the player's track 3. Tracks that cannot be played are listed but disabled.
        for (int id = 1; id <= last + 1; ++id)
        {
            box.addItem (juce::String (id), id);
            box.setItemEnabled (id, player.isPlayableTrack (id - 1));
        }
        const int selected = (int) parameterList.getParameterValue (ParamId::tTrackIndex) + 1;
        box.setSelectedId (selected, juce::dontSendNotification);
        // The closed box reads "Track 4" while its menu says "4". As that text matches no item,
        // getSelectedId() gives 0 afterwards, so read the current track from the parameter and not
        // from the box.
        box.setText ("Track " + juce::String (selected), juce::dontSendNotification);
    }
    trackList->setEnabled (song != nullptr && ! running());
}

// Common last step of every load, whether it came from the viewer's change message, the file
// chooser or the reload button.
void KQTabPanelV1::refreshAfterTabLoad()
{
    viewer->updateHeaderLabels();
    refreshTrackList();
    viewer->updateCapoAndLayout();
    refreshEnabling();
}

void KQTabPanelV1::followPlayPosition()
{
    viewer->getTab().followPlayPosition();
    // The end of the song stops the player: the buttons that wait for that come back.
    if (loadButton->isEnabled() == running())
        refreshEnabling();
}

void KQTabPanelV1::chooseTrack (int itemId)
{
    // Id 0 is the ComboBox's "nothing selected" and would become track index -1 below.
    if (! player.hasSong() || itemId == 0)
        return;
    // The parameter is set before the layout is updated, so that the score is laid out for the new
    // track.
    processor.setParameterFromControl (ParamId::tTrackIndex, (float) (itemId - 1), trackList.get());
    viewer->updateCapoAndLayout();
    // Picking an item leaves its bare number in the box; this puts the longer form back.
    trackList->setText ("Track " + juce::String (itemId), juce::dontSendNotification);
}

void KQTabPanelV1::postTransport (int type)
{
    // Play goes to the player even without a song (it answers by staying off); the others need one.
    if (type != 18 && type != 19 && ! player.hasSong())
        return;
    // Only the type is set; the event's other fields keep their defaults.
    KQInstrumentEvent command;
    command.type = type;
    controller.postControlMessage (command);
}

//==============================================================================
void KQTabPanelV1::buttonClicked (juce::Button* b)
{
    // The play, loop, host playback and sync switches have no branch here because their bindings
    // handle them.
    if (b == loadButton.get())
        launchFileChooser();
    else if (b == reloadButton.get())
        reload();
    else if (b == firstBarButton.get())
        postTransport (21);
    else if (b == previousMarkerButton.get())
        postTransport (22);
    else if (b == nextMarkerButton.get())
        postTransport (25);
    else if (b == lastBarButton.get())
        postTransport (26);
    else if (b == convertButton.get())
        convertToRiff();
}

void KQTabPanelV1::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == viewer.get())
        refreshAfterTabLoad();
}

juce::File KQTabPanelV1::dialogFolder()
{
    // The folder of the last tab opened through the chooser wins; a missing or empty setting falls
    // back to the application's tab folder.
    const auto setting = readConfigValue ("info", productCode(), "TabPath");
    if (! isConfigNotFound (setting) && setting.toString().isNotEmpty())
        return juce::File (setting.toString());
    return juce::File (getAppInfo().getTabFolder());
}

void KQTabPanelV1::launchFileChooser()
{
    // Held in a member because the dialog is asynchronous: a local chooser would be destroyed on
    // return, before the user had picked anything.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Tab", dialogFolder(), "*.gp3;*.gp4;*.gp5;*.gpx;*.gp");
    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::filenameBoxIsReadOnly;
    // The panel may be deleted while the dialog is open; the safe pointer then turns null and the
    // result is dropped.
    juce::Component::SafePointer<KQTabPanelV1> self (this);
    fileChooser->launchAsync (chooserFlags, [self] (const juce::FileChooser& chooser)
    {
        if (self != nullptr)
            self->openChosenFile (chooser.getResult().getFullPathName());
    });
}

void KQTabPanelV1::openChosenFile (const juce::String& path)
{
    // A cancelled dialog gives an empty File and therefore an empty path.
    if (path.isEmpty())
        return;
    // A failed load returns before the path and folder are stored, so reload() and the next dialog
    // still use the last good ones.
    if (! player.loadTabFile (path))
    {
        showNotice (translateKey ("Warning"), translateKey ("Failed2OpenTab"), false, nullptr);
        return;
    }
    parameterList.tabPath = path;
    writeConfigValue ("info", productCode(), "TabPath", juce::File (path).getParentDirectory().getFullPathName());
    refreshAfterTabLoad();
}

void KQTabPanelV1::reload()
{
    if (parameterList.tabPath.isEmpty())
        return;
    // The path is kept when this fails, so the user can try again once the file is readable.
    if (player.reloadTabFile (parameterList.tabPath))
        refreshAfterTabLoad();
    else
        showNotice ("Open Tab Failed", "Please convert tab to an alternative format and try again.", false, nullptr);
}

// Returns true once a riff has been built, even if the user has yet to answer the question about
// unsaved changes; true therefore does not mean that it is installed.
bool KQTabPanelV1::convertToRiff()
{
    auto* riffer = parameterList.riffer;
    // The file is a member that is used again, so tracks of an earlier conversion are removed
    // before the export fills it.
    conversionMidiFile.clear();
    const auto title = player.exportToFile (0, &conversionMidiFile);
    // A tab without notes would leave the user an empty riff in place of theirs.
    if (riffer == nullptr || title.isEmpty() || ! hasNoteOn (conversionMidiFile))
    {
        showNotice (translateKey ("Warning"), translateKey ("TabConvertNothing"), false, nullptr);
        return false;
    }

    juce::MemoryOutputStream bytes;
    // MIDI format 1 keeps the song's tracks separate. The detour through memory is needed because
    // makeRiffFromMidiFile takes raw bytes.
    conversionMidiFile.writeTo (bytes, 1);
    auto made = std::make_unique<MidiFileRiff>();
    juce::String error;
    // Having note-ons is not enough: the riff built from them can still come out without notes,
    // and that is refused as well. The result stays in a local until it passes, so a failure
    // leaves convertedRiff as it was.
    if (! makeRiffFromMidiFile (*riffer, bytes.getData(), bytes.getDataSize(), {}, false, *made, error)
        || made->content.collectNotesFromLanes (true, false, false).empty())
    {
        showNotice (translateKey ("Warning"), translateKey ("TabConvertNothing"), false, nullptr);
        return false;
    }
    convertedRiff = std::move (made);
    convertedName = title;

    // Without unsaved changes there is nothing to lose, so no question is asked.
    if (! parameterList.riffModified.load())
    {
        installConvertedRiff();
        return true;
    }
    juce::Component::SafePointer<KQTabPanelV1> self (this);
    // The riff waits in convertedRiff while the dialog is open. Result 1 installs it; any other
    // result discards it.
    showNotice (translateKey ("Warning"), translateKey ("RiffUnsavedWarning"), true, [self] (int result)
    {
        if (self == nullptr)
            return;
        if (result == 1)
            self->installConvertedRiff();
        else
            self->convertedRiff.reset();
    });
    return true;
}

void KQTabPanelV1::installConvertedRiff()
{
    auto* riffer = parameterList.riffer;
    // This can run long after the conversion, from the dialog's callback, so both pointers are
    // checked again.
    if (convertedRiff == nullptr || riffer == nullptr)
        return;
    installMidiFileRiff (*riffer, *convertedRiff, convertedName, false);
    // Released only after the install, which reads from it. The settings are applied next, before
    // the host switches to the riff page.
    convertedRiff.reset();
    parameterList.applyRiffSettings();
    host.showRiffPage();
}

// Returns at once; the answer comes later through onResult. The callback holds its own copy of
// onResult, since the parameter is gone by then.
void KQTabPanelV1::showNotice (const juce::String& title, const juce::String& message, bool question,
                               std::function<void (int)> onResult)
{
    showAlertAsync (this, juce::MessageBoxIconType::WarningIcon, title, message, translateKey ("OK"),
                    question ? translateKey ("Cancel") : juce::String(),
                    [onResult] (int result)
                    {
                        // Plain notices pass nullptr, and calling an empty std::function would
                        // throw.
                        if (onResult)
                            onResult (result);
                    });
}
