/*
 * Builds the riff editing page and connects its controls to the riffer. The base constructor
 * creates the controls and the viewer, and the derived class adds the view buttons, the layout and
 * the refresh methods. A user's change arrives through a listener method or a binding, becomes a
 * transaction of the riffer's edit controller, and the title and inspector are then read back from
 * the riff. Callbacks handed to edits look the panel up again through getRiffPanel(), since the
 * panel can be closed while the riff lives on. File commands pass through an unsaved-changes
 * question before they replace the riff.
 */
#include "ui/editor/KQRiffPanel.h"

#include "core/ZUNParameterList.h"
#include "core/WQLocalPluginController.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/MusicHelpers.h"
#include "core/base/Settings.h"
#include "platform/Folders.h"
#include "platform/XmlFiles.h"
#include "presets/KQPresetManager.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffScale.h"
#include "tables/EditorTables.h"
#include "tables/FontTables.h"
#include "tables/RiffEditTables.h"
#include "tables/RiffNoteTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/presets/PresetBars.h"
#include "ui/riffer/RifferRightPane.h"

#include <ZevPictures.h>

namespace
{
namespace P = ZevPictures;

// kRow is the y of the inspector row and kControl the side of its square controls. paint() fills
// the band behind that row from 58 to 90, so the two have to move together.
constexpr int kRow = 57, kControl = 26;

juce::String productCode() { return juce::String (getAppInfo().getProductCode()); }

// Natural harmonics: the string and fret positions that sound each pitch.
struct HarmonicPositions
{
    int pitch;
    int positions[2][2];
    // Number of valid pairs in positions, each pair being string then fret. Rows with one pair
    // leave the second zero-initialised, which would read as string 0, fret 0 if the count were
    // ignored.
    int count;
};
constexpr HarmonicPositions kHarmonicTable[] = {
    { 39, { { 0, 0 } }, 1 },           { 40, { { 0, 12 } }, 1 },          { 45, { { 1, 12 } }, 1 },
    { 47, { { 0, 7 } }, 1 },           { 50, { { 2, 12 } }, 1 },          { 52, { { 1, 7 }, { 0, 5 } }, 2 },
    { 55, { { 3, 12 } }, 1 },          { 56, { { 0, 9 }, { 0, 4 } }, 2 }, { 57, { { 2, 7 }, { 1, 5 } }, 2 },
    { 59, { { 0, 3 } }, 1 },           { 61, { { 1, 9 }, { 1, 4 } }, 2 }, { 62, { { 3, 7 }, { 2, 5 } }, 2 },
    { 64, { { 1, 3 } }, 1 },           { 66, { { 2, 9 }, { 2, 4 } }, 2 }, { 67, { { 3, 5 } }, 1 },
    { 69, { { 2, 3 } }, 1 },           { 71, { { 3, 9 }, { 3, 4 } }, 2 }, { 74, { { 3, 3 } }, 1 },
};

// The strings a natural harmonic of pitch index 2..36 may be played on (-1: none).
constexpr int kHarmonicStringA[37] = { -1, -1, 0, 0, 0, 1, 1, 1, 0, 0, 2, 2, 2, 1, 1, 3, 3, 3, 0,
                                       2, 0, 0, 1, 1, 3, 1, 1, 2, 2, 3, 2, 2, 3, 3, 3, 3, 3 };
// The second string on which the same pitch index can be played. Index p stands for MIDI note p +
// 38: index 14 is note 52, for which the two arrays give strings 1 and 0, matching the two
// positions in the row for 52 above.
constexpr int kHarmonicStringB[37] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, 0,
                                       1, -1, -1, -1, 1, 2, -1, -1, -1, 2, -1, -1, -1, -1, 3, -1, -1, -1 };

// Takes the top left 52 by 52 pixels of the picture. The size is limited to the picture's own, so
// a smaller one comes back whole, and an invalid image is returned untouched rather than clipped.
juce::Image icon52 (const void* data, int size)
{
    const auto image = loadCachedImage (data, size);
    return image.isValid() ? image.getClippedImage ({ 0, 0, std::min (52, image.getWidth()), std::min (52, image.getHeight()) })
                           : image;
}

juce::String toolTooltip (int tool)
{
    const auto key = kEditToolIds[tool];
    // juce::translate() returns its argument when it finds no translation, so a result equal to
    // the key means the plain key is absent. The key with "Win" appended is then tried instead.
    const auto text = juce::translate (key);
    return text == key ? juce::translate (key + "Win") : text;
}

// What the drag-out button asks for: the riff's MIDI file, written by the processor.
class RiffDragExporter final : public KQFileExporter
{
public:
    explicit RiffDragExporter (Zev2AudioProcessor& p) : processor (p) {}
    // The kind goes straight to the processor and the MIDI file argument is ignored. Just the path
    // is handed on, so the error text of the export result does not reach the drag button.
    juce::String exportToFile (int kind, juce::MidiFile*) override { return processor.exportRiff (kind).path; }

private:
    Zev2AudioProcessor& processor;
};

} // namespace

//==============================================================================
KQRiffPanel* getRiffPanel (KQPluginExtAPI* processor)
{
    // Finds the panel through the editor that is open at the moment of the call. Callbacks stored
    // with edits use this instead of a panel pointer: they may run after the editor was closed, or
    // after another was opened, and then get null or the new panel.
    if (processor == nullptr)
        return nullptr;
    if (auto* editor = dynamic_cast<Zev2AudioProcessorEditor*> (processor->getActiveEditor()))
        return editor->getRiffPanel();
    return nullptr;
}

bool isAcceptedTimeSignatureText (const juce::String& text, int& numerator, int& denominator)
{
    // The outputs are written only on success, so the caller's values survive a refusal.
    // Surrounding blanks are accepted, while "4" fails for lack of a slash and "a/4" for its
    // letter, both before the text is parsed.
    const auto t = text.trim();
    // Every character a digit or the slash, and a slash with digits on both sides.
    if (t.isEmpty() || ! t.containsOnly ("0123456789/") || ! t.containsChar ('/'))
        return false;
    const auto parsed = parseTimeSignature (t);
    if (! isValidTimeSignature (parsed.first, parsed.second))
        return false;
    numerator = parsed.first;
    denominator = parsed.second;
    return true;
}

bool isHarmonicPosition (int pitch, int string, int fret) noexcept
{
    // Looks up the row for the pitch and compares its valid pairs. For pitch 52, string 1 at fret
    // 7 and string 0 at fret 5 are accepted, while string 0 at fret 12 is not, because that
    // position belongs to pitch 40.
    for (const auto& h : kHarmonicTable)
        if (h.pitch == pitch)
        {
            for (int i = 0; i < h.count; ++i)
                if (h.positions[i][0] == string && h.positions[i][1] == fret)
                    return true;
            // A pitch has a single row in the table, so there is no point in searching further.
            return false;
        }
    return false;
}

//==============================================================================
KQRiffPanelBase::KQRiffPanelBase (KQRiffer& r, Zev2AudioProcessor& p, ZUNParameterList& list, WQLocalPluginController& c,
                                  Zev2AudioProcessorEditor* e, const KQPerformanceSources& performance)
    : riffer (&r), processor (&p), parameterList (&list), controller (&c), owningEditor (e), bindings (&p)
{
    setTitle ("Riffer");
    // Read before the viewer is built, because the viewer receives the address of this flag and
    // the constructor of the derived class passes its value to setPlaying().
    riffPlaying = list.getParameterValue (paramIndex (ParamId::rPlayToggle)) > 0.5f;
    onAutoScrollChanged.following = autoScroll;
    // The viewer gets a pointer to this object. When it changes the following flag and calls
    // onChange, the new state is copied into autoScroll and shown on the button.
    onAutoScrollChanged.onChange = [this]
    {
        autoScroll = onAutoScrollChanged.following;
        // The button is created by the derived class's constructor, so it does not exist yet while
        // this constructor runs.
        if (autoScrollButton.get() != nullptr)
            autoScrollButton->setToggleState (autoScroll, juce::dontSendNotification);
    };
    setLookAndFeel (getLookAndFeelV1());

    // Copies of the two pointers are captured instead of this. The callback is handed to edits of
    // the measure count, which belong to the riffer and can outlive the panel.
    auto* rifferPtr = riffer;
    auto* processorPtr = processor;
    onMeasuresChanged = [rifferPtr, processorPtr] (int measures)
    {
        rifferPtr->resizeMeasures (measures);
        if (auto* panel = getRiffPanel (processorPtr))
        {
            panel->getViewer().refreshTimeline();
            // Shows the count the riff holds after the resize rather than the number asked for.
            // Without dontSendNotification the slider would report the value as a new edit of the
            // measure count.
            panel->measuresSlider->setValue (rifferPtr->getContent().measures, juce::dontSendNotification);
        }
    };

    // The instrument view and its frame are built before the viewer, which takes the frame as a
    // raw pointer in its setup. Positions picked on the fretboard come back through
    // actionListenerCallback().
    instrumentBody.emplace (list, &p, c, performance, false);
    instrumentBody->addFretboardListener (this);
    instrumentFrame = std::make_unique<InstrumentBodyContainer> (*instrumentBody.get());

    {
        auto& ui = list.uiSettings;
        RiffViewerSetup setup;
        setup.selectionListener = this;
        setup.controller = &c;
        setup.darkMode = ui.riffInDark;
        setup.previewOnEdit = list.getParameterValue (paramIndex (ParamId::rFeedback)) > 0.5f;
        setup.riffPlaying = &riffPlaying;
        setup.autoScroll = &onAutoScrollChanged;
        setup.instrumentView = instrumentFrame.get();
        // The settings are passed as addresses within the parameter list's uiSettings, so the
        // viewer and this panel share one set of variables. That is why the view buttons further
        // down change a variable first and tell the viewer afterwards.
        setup.settings.noteDisplay = &ui.riffNoteDisplay;
        setup.settings.ccVisible = &ui.riffControllerLanesVisible;
        setup.settings.rightPaneVisible = &ui.riffRightPaneVisible;
        setup.settings.topPaneVisible = &ui.riffTopPaneVisible;
        setup.settings.rightPaneIndex = &ui.riffRightPanePage;
        setup.settings.ccHeight = &ui.riffControllerLaneHeight;
        setup.settings.pianoHeight = &ui.riffPianoRollHeight;
        setup.settings.tabHeight = &ui.riffTabViewHeight;
        setup.settings.stringView = &ui.riffStringView;
        setup.settings.connectNotes = &ui.riffConnectNotesOfSameString;
        setup.settings.colourByString = &ui.riffNoteColourByString;
        setup.toolChangedCallback = [this] { syncToolButtons(); };
        setup.loadRiffFileCallback = [this] (juce::String path) { loadRiffPreset (path); };
        viewer.emplace (r, std::move (setup));
    }
    viewer->setAfterEditCallback ([this] { updateArticulationEnabled(); });
    // The import's success is returned to the viewer, so importChosenMidiFile() must report a
    // refusal during playback as false.
    viewer->setLoadMidiFileCallback ([this] (juce::String path) { return importChosenMidiFile (juce::File (path)); });
    viewer->setNoticeCallback ([this] (const juce::String& text) { showNotice (translateKey ("Info"), text); });
    addAndMakeVisible (viewer.get());

    // Questions and notices go through these two replaceable members rather than straight to the
    // alert windows. The callers depend on the result convention: 1 means the first button, Yes or
    // OK.
    askQuestion = [this] (const juce::String& title, const juce::String& message, bool yesNo, std::function<void (int)> onResult)
    {
        showAlertQuestion (title, message, yesNo, std::move (onResult));
    };
    showNotice = [this] (const juce::String& title, const juce::String& message)
    {
        showAlertAsync (this, juce::MessageBoxIconType::WarningIcon, title, message, translateKey ("OK"), {}, nullptr);
    };

    // Sets the translated text as the tooltip where the control supports one, and as the
    // component's title in every case, which is the name that accessibility clients read out.
    const auto tip = [] (juce::Component& control, const juce::String& key)
    {
        const auto text = translateKey (key);
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&control))
            client->setTooltip (text);
        control.setTitle (text);
    };
    const auto image = [this] (ComponentSlot<KQSimpleImageComponent>& slot, const void* data, int size, bool visible)
    {
        auto* picture = slot.emplace (loadCachedImage (data, size));
        picture->setSize (kControl, kControl);
        // Hidden pictures belong to the inspector. They become children now but stay invisible
        // until updateInspector() shows them for a selection.
        if (visible)
            addAndMakeVisible (picture);
        else
            addChildComponent (picture);
    };
    const auto customBox = [&] (ComponentSlot<KQSimpleCustomComboBox>& slot, const char* key, bool skin)
    {
        auto* b = slot.emplace (this, skin ? P::IconSelection_png : nullptr, skin ? P::IconSelection_pngSize : 0);
        b->setColour (juce::ComboBox::textColourId, juce::Colours::white);
        if (key != nullptr)
            tip (*b, key);
        addChildComponent (b);
        return b;
    };
    const auto textSlider = [&] (ComponentSlot<KQTextSlider>& slot, const char* name, const char* key, double minimum,
                                 double maximum, double interval)
    {
        // The -1 and null arguments leave the slider without a parameter, so its changes reach the
        // riff through this panel's slider methods. It starts hidden, and a caller that wants it
        // on view from the beginning makes it visible itself.
        auto* s = slot.emplace (this, interval, nullptr, -1, nullptr, -1, juce::String (name), false);
        s->setRange (minimum, maximum, interval);
        s->setWheelStep (1.0f);
        s->setTextColour (juce::Colours::white);
        if (key != nullptr)
            tip (*s, key);
        addChildComponent (s);
        return s;
    };
    const auto click = [&] (ComponentSlot<FXClickButton>& slot, const void* data, int size, const char* key, bool listen)
    {
        // With listen set, clicks arrive in buttonClicked(). Without it the button has no listener
        // and the caller assigns onClick, so that one click does not lead to two actions.
        auto* b = slot.emplace (listen ? this : nullptr, data, size);
        b->overlayUnderImage = false;
        tip (*b, key);
        addAndMakeVisible (b);
        return b;
    };
    auto* kqList = static_cast<KQParameterList*> (&list);
    const auto toggle = [&] (ComponentSlot<FXStateButton>& slot, const void* data, int size, ParamId id, const char* key)
    {
        // Makes a binding that listens to the button in place of the panel and ties it to the
        // parameter. The binding is returned so that callers can add onUserChange and
        // onWidgetChanged; the button itself is reached through its slot.
        auto& b = bindings.add();
        auto* s = &b.attach (*slot.emplace (&b, data, size, kqList, paramIndex (id)));
        tip (*s, key);
        addAndMakeVisible (s);
        return &b;
    };
    const auto unboundToggle = [&] (ComponentSlot<FXStateButton>& slot, const void* data, int size, const char* key)
    {
        // For state that lives in the riff or the riffer instead of a parameter: the panel is the
        // listener, and buttonClicked() stores the new toggle state.
        auto* s = slot.emplace (this, data, size, nullptr, -1);
        s->setClickingTogglesState (true);
        tip (*s, key);
        addAndMakeVisible (s);
        return s;
    };

    // The title line and the inspector row.
    titleLabel.emplace (juce::String(), juce::String());
    titleLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel->setJustificationType (juce::Justification::centred);
    titleLabel->setFont (getLanguageIndex() == 1 ? getFont (kFontFzHeiRegular14).withHeight (18.0f) : juce::Font (18.0f));
    titleLabel->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel.get());

    image (stringIcon, P::RiffIconString_png, P::RiffIconString_pngSize, false);
    stringBox.emplace (this, P::IconSelection_png, P::IconSelection_pngSize, false);
    // Item ids run against the string numbers: string = 4 - id, so item 1 is string 3 and item 4
    // is string 0. onStringChosen() and updateInspector() rely on this.
    for (int i = 1; i <= 4; ++i)
        stringBox->addItem (juce::String (i), i);
    stringBox->setColour (juce::ComboBox::textColourId, juce::Colours::white);
    tip (*stringBox.get(), "RiffNoteString");
    addChildComponent (stringBox.get());
    image (pitchIcon, P::RiffIconPitch_png, P::RiffIconPitch_pngSize, false);
    customBox (pitchBox, "RiffNotePitch", true);
    image (velocityIcon, P::RiffIconVel_png, P::RiffIconVel_pngSize, false);
    textSlider (velocitySlider, "velocity", "__RiffVel", 0.0, 127.0, 0.0);
    image (offVelocityIcon, P::RiffIconVelOff_png, P::RiffIconVelOff_pngSize, false);
    textSlider (offVelocitySlider, "offVelocity", "__RiffOffVel", 0.0, 127.0, 0.0);

    customBox (articulationBox, "RiffNoteArt", true);
    articulationBox->setCustomText (translateKey ("__articulationLegato"));
    // Ids are the value plus one because a combo box reserves id 0 for no selection. The selected
    // index therefore equals the property value, which comboBoxChanged() writes unchanged. The
    // other option boxes follow the same rule.
    for (int i = 0; i < 5; ++i)
        articulationBox->addItem (translateKey (kArticulationIds[i]), i + 1);
    customBox (fxArticulationBox, "RiffNoteArt", true);
    for (int i = 0; i < 14; ++i)
        fxArticulationBox->addItem (translateKey (kFxNoteIds[i]), i + 1);
    customBox (slideOutBox, "RiffNoteLeg", true);
    for (int i = 0; i < 3; ++i)
        slideOutBox->addItem (translateKey (kLegatoTypeIds[i]), i + 1);
    slideOutBox->setCustomText (translateKey (kLegatoTypeIds[0]));
    customBox (legatoTypeBox, "RiffNoteLeg", true);
    for (int i = 0; i < kLegatoExtraIds.size(); ++i)
        legatoTypeBox->addItem (translateKey (kLegatoExtraIds[i]), i + 1);

    // The transport row.
    dragExporter = std::make_unique<RiffDragExporter> (p);
    exportButton.emplace (dragExporter.get(), P::TabButtonDrag_png, P::TabButtonDrag_pngSize, juce::String());
    tip (*exportButton.get(), "RiffExport");
    exportButton->onExportFailed = [this] { showNotice (translateKey ("Warning"), translateKey ("RiffExportNothing")); };
    addAndMakeVisible (exportButton.get());

    {
        // Indexed by menu id, which starts at 1 as a popup menu uses 0 for a dismissed menu. The
        // empty first entry keeps picture and id aligned.
        const std::pair<const void*, int> icons[8] = { { nullptr, 0 },
                                                        { P::WhiteIconNew_png, P::WhiteIconNew_pngSize },
                                                        { P::WhiteIconLoad_png, P::WhiteIconLoad_pngSize },
                                                        { P::WhiteIconSave2_png, P::WhiteIconSave2_pngSize },
                                                        { P::WhiteIconSaveAs_png, P::WhiteIconSaveAs_pngSize },
                                                        { P::WhiteIconImport_png, P::WhiteIconImport_pngSize },
                                                        { P::WhiteIconExport_png, P::WhiteIconExport_pngSize },
                                                        { P::WhiteIconExport_png, P::WhiteIconExport_pngSize } };
        fileMenu.setLookAndFeel (getLookAndFeelV1());
        for (int id = 1; id <= 7; ++id)
        {
            // Ids 1 and 2 use the translation keys that end in "Win", the others the plain ones.
            // The same ids select the command in performFileMenuCommand(), so a change of order
            // has to be made in both places.
            juce::PopupMenu::Item item (juce::translate (kRiffFileMenuIds[id] + (id <= 2 ? "Win" : "")));
            item.itemID = id;
            item.setImage (std::make_unique<juce::DrawableImage> (icon52 (icons[id].first, icons[id].second)));
            fileMenu.addItem (std::move (item));
        }
    }
    fileButton.emplace (this, P::RiffButtonFile_png, P::RiffButtonFile_pngSize, nullptr, 0);
    fileButton->menu = &fileMenu;
    fileButton->onChoice = [this] (int id) { performFileMenuCommand (id); };
    fileButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    tip (*fileButton.get(), "File");
    addAndMakeVisible (fileButton.get());

    click (previousRiffButton, P::RiffButtonPre_png, P::RiffButtonPre_pngSize, "__prevRiff", true);
    click (nextRiffButton, P::RiffButtonNext_png, P::RiffButtonNext_pngSize, "__nextRiff", true);
    {
        const std::pair<const void*, int> tools[6] = { { P::RiffButtonSelect_png, P::RiffButtonSelect_pngSize },
                                                        { P::RiffButtonMute_png, P::RiffButtonMute_pngSize },
                                                        { P::RiffButtonDraw_png, P::RiffButtonDraw_pngSize },
                                                        { P::RiffButtonErase_png, P::RiffButtonErase_pngSize },
                                                        { P::RiffButtonSplit_png, P::RiffButtonSplit_pngSize },
                                                        { P::RiffButtonGlue_png, P::RiffButtonGlue_pngSize } };
        for (int i = 0; i < 6; ++i)
        {
            auto* b = toolButtons.add (this, tools[i].first, tools[i].second, nullptr, -1);
            b->setClickingTogglesState (true);
            // The group makes the six tools exclusive: switching one on switches the others off.
            // The position in this array is the button index that chooseTool() and
            // syncToolButtons() translate to a tool.
            b->setRadioGroupId (30, juce::dontSendNotification);
            b->setTooltip (toolTooltip (kToolButtonTools[i]));
            b->setTitle (b->getTooltip());
            addAndMakeVisible (b);
        }
    }
    toggle (feedbackButton, P::RiffButtonAcoustic_png, P::RiffButtonAcoustic_pngSize, ParamId::rFeedback, "RiffFeedback")
        ->onWidgetChanged = [this] { viewer->setPreviewOnEdit (feedbackButton->getToggleState()); };
    toggle (metronomeButton, P::RiffButtonMetro_png, P::RiffButtonMetro_pngSize, ParamId::rMetronome, "RiffMetro");
    // Starts from the riffer's current snapping. As there is no binding, a later click is copied
    // back to the riffer in buttonClicked().
    unboundToggle (snapButton, P::RiffButtonGrid_png, P::RiffButtonGrid_pngSize, "snap2grid")
        ->setToggleState (r.snapToGrid, juce::dontSendNotification);
    image (insertIcon, P::RiffIconInsert_png, P::RiffIconInsert_pngSize, true);
    {
        auto& b = bindings.add();
        // This slider is bound to its own parameter. fixVelocities() takes its value and applies
        // it to the selected notes.
        auto* s = &b.attach (*insertVelocitySlider.emplace (&b, 1.0, nullptr, -1, kqList, paramIndex (ParamId::rInsertVel),
                                                            juce::String ("insertVelocity"), false));
        s->setWheelStep (1.0f);
        s->setTextColour (juce::Colours::white);
        tip (*s, "RiffInsVel");
        addAndMakeVisible (s);
    }
    click (fixVelocityButton, P::RiffButtonFixed_png, P::RiffButtonFixed_pngSize, "RiffQuanVel", true);
    click (firstBarButton, P::TabButtonFirst_png, P::TabButtonFirst_pngSize, "Go2FirstBarWin", false)->onClick = [this] { goToFirstBar(); };

    playBinding = toggle (playButton, P::RiffButtonPlay_png, P::RiffButtonPlay_pngSize, ParamId::rPlayToggle, "RiffPlay");
    // The flag and the viewer are brought up to date before the parameter is written, so whatever
    // reacts to the write already finds the panel in the new state.
    playBinding->onUserChange = [this] (float value)
    {
        riffPlaying = playButton->getToggleState();
        afterPlayStateChanged();
        playBinding->write (value);
    };
    // The same update without a write: here the button has followed the parameter, and writing it
    // again would send the value back to where it came from.
    playBinding->onWidgetChanged = [this]
    {
        riffPlaying = playButton->getToggleState();
        afterPlayStateChanged();
    };
    syncBinding = toggle (syncButton, P::RiffButtonTempo_png, P::RiffButtonTempo_pngSize, ParamId::rSyncToggle, "RiffSync");
    // Replaces the plain parameter write by a transaction, so that changing the sync state becomes
    // part of the riff's history. The parameter is then set by the callback given to
    // setSyncState().
    syncBinding->onUserChange = [this] (float)
    {
        const bool on = syncButton->getToggleState();
        auto& edits = riffer->getEditController();
        edits.beginTransaction (juce::String ("Change Sync State to ") + (on ? "true" : "false"), true);
        auto* proc = processor;
        // The callback takes the state as an argument and captures the processor alone, so it
        // works for either state and without an open panel.
        edits.setSyncState (on, [proc] (bool state)
        {
            proc->setParameterFromControl (ParamId::rSyncToggle, state ? 1.0f : 0.0f, nullptr);
            if (auto* panel = getRiffPanel (proc))
                panel->refreshTransportControls();
        });
    };
    syncBinding->onWidgetChanged = [this]
    {
        // The position editors and the ruler are refreshed along with the tempo and time
        // signature, because their display depends on the metre in force.
        refreshTransportControls();
        noteBeginEditor->refresh();
        noteEndEditor->refresh();
        viewer->refreshTimeline();
    };
    hostSyncBinding = toggle (hostSyncButton, P::TabButtonHost_png, P::TabButtonHost_pngSize,
                              ParamId::rSyncHostPlaybackToggle, "RiffSyncHostPlayback");
    hostSyncBinding->onUserChange = [this] (float value)
    {
        // Written first, then the controls are adapted. While host sync is on, the separate sync
        // button is disabled, and refreshTransportControls() locks the tempo as well.
        hostSyncBinding->write (value);
        syncButton->setEnabled (! hostSyncButton->getToggleState());
        viewer->setRulerTimer2 (hostSyncButton->getToggleState());
        refreshTransportControls();
    };
    hostSyncBinding->onWidgetChanged = [this]
    {
        syncButton->setEnabled (! hostSyncButton->getToggleState());
        viewer->setRulerTimer2 (hostSyncButton->getToggleState());
        refreshTransportControls();
    };
    // Setting up the binding does not run the handlers above, so the state that the button starts
    // with is applied once by hand.
    syncButton->setEnabled (! hostSyncButton->getToggleState());
    viewer->setRulerTimer2 (hostSyncButton->getToggleState());

    // The value stays readable while the slider is disabled, which it is whenever either sync
    // button is on. The helper creates sliders hidden, hence the next call.
    textSlider (tempoSlider, "tempo", "RiffBpm", 1.0, 300.0, 0.0)->setShowValueWhenDisabled (true);
    tempoSlider->setVisible (true);
    timeSignatureLabel = std::make_unique<TimeSignatureLabel>();
    tip (*timeSignatureLabel, "RiffTS");
    timeSignatureLabel->onTextChange = [this] { onTimeSignatureTextChanged(); };
    addAndMakeVisible (timeSignatureLabel.get());
    customBox (quantizeBox, "RiffQuan", true);
    for (int i = 0; i < kNoteValueNames.size(); ++i)
        quantizeBox->addItem (kNoteValueNames[i], i + 1);
    quantizeBox->setVisible (true);
    // No listener is attached, so onClick is the one path for this button; the empty argument
    // leaves the choice of grid to the viewer.
    click (quantizeOnButton, P::RiffButtonQon_png, P::RiffButtonQon_pngSize, "RiffQuanOn", false)
        ->onClick = [this] { viewer->quantizeSelection ({}); };
    click (quantizeOffButton, P::RiffButtonQoff_png, P::RiffButtonQoff_pngSize, "RiffQuanOffWin", false)
        ->onClick = [this] { viewer->quantizeNoteEnds(); };
    unboundToggle (loopButton, P::TabButtonLoop_png, P::TabButtonLoop_pngSize, "RiffLoop")
        ->setToggleState (r.getContent().loopEnabled, juce::dontSendNotification);

    // The inspector's position editors and the control-point row.
    image (noteOnIcon, P::RiffIconNoteOn_png, P::RiffIconNoteOn_pngSize, false);
    image (noteOffIcon, P::RiffIconNoteOff_png, P::RiffIconNoteOff_pngSize, false);
    // The callback receives the tick the user entered and returns the tick the note really got.
    // The edit methods may limit the move, and the editor is given the true position in return.
    // The other two position editors work alike.
    noteBeginEditor = std::make_unique<NotePositionEditor> (r, [this] (int t) { return onNoteBeginEdited (t); },
                                                           NotePositionEditor::noteBegin);
    noteBeginEditor->setTooltip (translateKey ("NoteBeginEd"));
    addChildComponent (noteBeginEditor.get());
    noteEndEditor = std::make_unique<NotePositionEditor> (r, [this] (int t) { return onNoteEndEdited (t); },
                                                         NotePositionEditor::noteEnd);
    noteEndEditor->setTooltip (translateKey ("NoteEndEd"));
    addChildComponent (noteEndEditor.get());
    pointPositionEditor = std::make_unique<NotePositionEditor> (r, [this] (int t) { return onControlPointTickEdited (t); },
                                                               NotePositionEditor::pointPosition);
    addChildComponent (pointPositionEditor.get());
    laneBox.emplace (this, P::IconSelection_png, P::IconSelection_pngSize, false);
    // 129 lanes, 0 to 128, with id lane + 1, so the item index is the lane number.
    // updateInspector() uses this when it selects by lane.
    for (int lane = 0; lane <= 128; ++lane)
        laneBox->addItem (getControllerLaneName (lane), lane + 1);
    laneBox->setColour (juce::ComboBox::textColourId, juce::Colours::white);
    // The box only displays the lane of the selected point; comboBoxChanged() has no branch for
    // it.
    laneBox->setEnabled (false);
    addChildComponent (laneBox.get());
    customBox (curveTypeBox, nullptr, true);
    for (int i = 0; i < kCcCurveTypeIds.size(); ++i)
        curveTypeBox->addItem (translateKey (kCcCurveTypeIds[i]), i + 1);
    {
        auto* s = pointValueSlider.emplace (this, 1.0, nullptr, -1, nullptr, -1, juce::String ("ccValue"), false);
        // A provisional range. updateInspector() replaces it with the limits of the lane when the
        // riff has data for that lane.
        s->setRange (0.0, 127.0, 1.0);
        s->textOffset = { 0, -1 };
        s->setWheelStep (1.0f);
        s->setTextColour (juce::Colours::white);
        addChildComponent (s);
    }
    {
        auto* s = measuresSlider.emplace (this, 1.0, nullptr, -1, nullptr, -1, juce::String ("measures"), false);
        s->setRange (1.0, 256.0, 1.0);
        s->textOffset = { 0, -1 };
        s->setWheelStep (1.0f);
        // The count is reported once, when the mouse is released. Dragging from 4 to 16 would
        // otherwise resize the riff for the values passed on the way.
        s->setChangeNotificationOnlyOnRelease (true);
        s->setTextColour (juce::Colours::white);
        tip (*s, "Measures");
        addAndMakeVisible (s);
    }
    customBox (keyBox, "__riffKey", false);
    for (int i = 0; i < kKeyNames.size(); ++i)
        keyBox->addItem (kKeyNames[i], i + 1);
    // Selected without notification, because comboBoxChanged() treats a change of this box as a
    // request for a new key and may open a question.
    keyBox->setSelectedItemIndex (r.getContent().keyIndex, juce::dontSendNotification);
    keyBox->setVisible (true);

    viewer->setMeasureCountHandler (onMeasuresChanged);
    // The right pane is built on its first show; its options write into the parameter list's variables.
    viewer->setRightPaneFactory ([&ui = list.uiSettings] (RiffViewer& v) -> std::unique_ptr<RiffViewerRightPane> {
        // The options are addresses within the parameter list, which the factory captures by
        // reference. The list must therefore outlive the viewer, since the pane can be built long
        // after this constructor has returned.
        const RifferOptionPanel::Values options { &ui.riffExportMode,     &ui.riffInfoBarFeedback,   &ui.riffNoteDisplay,
                                                  &ui.riffMetronomeSound, &ui.riffMetronomeVelocity, &ui.riffStaysAtStopPosition };
        return RifferRightPane::forViewer (v, &ui.riffRightPanePage, options);
    });
    // The title's "*" follows every change of the history, whoever made it.
    r.getEditController().addHistoryListener (this);
    setWantsKeyboardFocus (true);
    setOpaque (true);
}

// Takes the panel apart in the reverse direction of its dependencies. First everything that could
// still call in is stopped, then the windows close and the listeners are removed, and last the
// parts go that hold pointers to members.
KQRiffPanelBase::~KQRiffPanelBase()
{
    // A queued handleAsyncUpdate() would otherwise open the import chooser for a panel that is
    // being destroyed.
    cancelPendingUpdate();
    // Leaves the modal state before the window is deleted. The result 0 is one that
    // onSaveWindowClosed() ignores.
    if (saveWindow != nullptr && saveWindow->isCurrentlyModal())
        saveWindow->exitModalState (0);
    saveWindow.reset();
    loadWindow.reset();
    // The edit controller belongs to the riffer and goes on after the panel, so a listener left
    // behind would be a dangling pointer.
    riffer->getEditController().removeHistoryListener (this);
    fileMenu.setLookAndFeel (nullptr);
    if (instrumentBody.get() != nullptr)
        if (auto* board = instrumentBody->getFretboard())
            board->removeActionListener (this);
    // The viewer holds the addresses of riffPlaying, onAutoScrollChanged and the instrument frame.
    // Resetting it here ends their use before any member is destroyed, whatever the order of
    // declaration.
    viewer.reset();
    exportButton.reset();
    // JUCE expects a component to let go of a look and feel that was set on it before either of
    // them is deleted.
    setLookAndFeel (nullptr);
}

//==============================================================================
RiffNotePtr KQRiffPanelBase::firstSelectedNote() const { return viewer->getFirstSelectedNote(); }

int KQRiffPanelBase::laneOfControllerMap() const { return viewer->getControllerLane(); }

// Rebuilds the links between neighbouring notes on the four strings for the ticks an edit has
// touched. The edits that move notes or their ends return that range, and their callers here pass
// it on.
void KQRiffPanelBase::relinkStringLanes (TickRange range)
{
    // An empty range means that the edit changed nothing, so the lock is not taken.
    if (range.isEmpty())
        return;
    // The generator reads the notes' links while it rebuilds.
    const juce::ScopedLock edits (riffer->getContentLock());
    for (int s = 0; s < 4; ++s)
        riffer->getContent().relinkStringLane (s, range);
}

int KQRiffPanelBase::findToolButtonIndex (const juce::Button* button) const
{
    // Returns the position in the row of tools, or -1 for a button outside it, which
    // buttonClicked() uses as its test for a tool button.
    for (int i = 0; i < 6; ++i)
        if (toolButtons[i] == button)
            return i;
    return -1;
}

void KQRiffPanelBase::afterPlayStateChanged()
{
    // Starting the riff switches following on again, even if the user had turned it off during the
    // last run. Stopping leaves that choice alone.
    if (riffPlaying)
    {
        autoScroll = true;
        if (autoScrollButton.get() != nullptr)
            autoScrollButton->setToggleState (true, juce::dontSendNotification);
    }
    viewer->setPlaying (riffPlaying);
}

void KQRiffPanelBase::hideNoteInspector()
{
    // Hides the complete set of note controls, including the ones that belong to a single kind of
    // note. noteOnIcon is also in the control-point list, so callers hide one set first and show
    // the other afterwards.
    for (juce::Component* c : { (juce::Component*) noteOnIcon.get(), (juce::Component*) noteBeginEditor.get(),
                                (juce::Component*) noteOffIcon.get(), (juce::Component*) noteEndEditor.get(),
                                (juce::Component*) pitchIcon.get(), (juce::Component*) pitchBox.get(),
                                (juce::Component*) articulationBox.get(), (juce::Component*) velocityIcon.get(),
                                (juce::Component*) velocitySlider.get(), (juce::Component*) offVelocityIcon.get(),
                                (juce::Component*) offVelocitySlider.get(), (juce::Component*) fxArticulationBox.get(),
                                (juce::Component*) slideOutBox.get(), (juce::Component*) legatoTypeBox.get(),
                                (juce::Component*) stringIcon.get(), (juce::Component*) stringBox.get() })
        c->setVisible (false);
}

void KQRiffPanelBase::hideControlPointInspector()
{
    for (juce::Component* c : { (juce::Component*) pointPositionEditor.get(), (juce::Component*) laneBox.get(),
                                (juce::Component*) pointValueSlider.get(), (juce::Component*) curveTypeBox.get(),
                                (juce::Component*) noteOnIcon.get() })
        c->setVisible (false);
}

void KQRiffPanelBase::updateArticulationEnabled()
{
    // The articulation of a note that is the target of a slide is locked. The state depends on
    // neighbouring notes, so this is called again after moves and relinking. Without a selected
    // tone note the box is left as it is.
    const auto note = firstSelectedNote();
    if (auto* tone = asToneNote (note.get()))
        articulationBox->setEnabled (! riffer->isSlideTarget (*tone));
}

void KQRiffPanelBase::fillPitchBoxForString (int string)
{
    // Refills the box so that the item index equals the fret: with an open note of 40, index 0 is
    // note 40 and index 12 is note 52. comboBoxChanged() writes that index straight into the fret
    // property. Clearing must be silent, or it would be taken for a choice.
    pitchBox->clear (juce::dontSendNotification);
    // A string outside 0 to 3 falls back to an open note of 40, so the lookup is not made with a
    // number that has no string.
    const int open = string >= 0 && string <= 3 ? riffer->getOpenStringNote (string) : 40;
    const int highest = riffer->getMaxFret (string, false);
    for (int f = 0; f <= highest; ++f)
        pitchBox->addItem (getMidiNoteName (open + f), f + 1);
}

//==============================================================================
// Listener dispatch

void KQRiffPanelBase::sliderDragStarted (juce::Slider* s)
{
    // Opens the transaction for a drag under the same name that sliderValueChanged() uses for the
    // steps in between. The velocity and control-point sliders leave this to the viewer. The
    // measures slider needs nothing here, as it reports on release.
    auto& edits = riffer->getEditController();
    if (s == velocitySlider.get())
        viewer->beginVelocityEdit();
    else if (s == offVelocitySlider.get())
        edits.beginTransaction ("Change Note Off-Velocity", true);
    else if (s == pointValueSlider.get())
        viewer->beginCCValueEdit();
    else if (s == tempoSlider.get())
        edits.beginTransaction ("Change Riffer's Tempo", true);
}

void KQRiffPanelBase::sliderValueChanged (juce::Slider* s)
{
    auto& edits = riffer->getEditController();
    // Velocities, control values and the measure count are whole numbers. The tempo branch reads
    // the slider again to keep its fraction.
    const int v = juce::roundToInt (s->getValue());
    if (s == velocitySlider.get())
    {
        viewer->setSelectedNotesVelocity (v);
        // Plays the first selected note at its new velocity, and only if the info bar's feedback
        // option is on.
        if (parameterList->uiSettings.riffInfoBarFeedback)
            if (auto note = firstSelectedNote())
                viewer->getActiveMap().previewNote (note, true);
    }
    else if (s == offVelocitySlider.get())
    {
        edits.beginTransaction ("Change Note Off-Velocity", false);
        viewer->getActiveMap().setSelectedNotesProperty (RiffNoteProperty::offVelocity, v, false);
    }
    else if (s == pointValueSlider.get())
    {
        edits.beginTransaction ("Change " + getControllerLaneName (laneOfControllerMap()) + " CC Value", false);
        viewer->setSelectedCCValue (v);
    }
    else if (s == tempoSlider.get())
    {
        edits.beginTransaction ("Change Riffer's Tempo", false);
        // The tempo change stays with the edit controller, so its callback holds the riffer and
        // processor, not the panel. It sets the tempo first and then updates a panel if one is
        // open.
        auto* proc = processor;
        auto* rif = riffer;
        edits.setTempo ((float) s->getValue(), [rif, proc] (float t)
        {
            rif->setTempo (t);
            if (auto* panel = getRiffPanel (proc))
            {
                panel->refreshTitle();
                // The slider shows a rounded tempo, so 120.4 appears as 120 while the clock keeps
                // the fraction. The silent update prevents the rounded number from coming back as
                // another tempo edit.
                panel->tempoSlider->setValue (juce::roundToInt (rif->getPlayer().clock.tempo.load()), juce::dontSendNotification);
            }
        });
    }
    else if (s == measuresSlider.get())
    {
        edits.beginTransaction ("Change Number Of Bars", false);
        edits.setMeasureCount (v, onMeasuresChanged);
    }
}

void KQRiffPanelBase::sliderDragEnded (juce::Slider* s)
{
    // The insert velocity is a parameter and changes no note by itself, so neither the title nor
    // the note map needs a refresh.
    if (s == insertVelocitySlider.get())
        return;
    refreshTitle();
    viewer->repaintActiveMap();
    // Gives the keyboard back to the panel so that the shortcuts in keyPressed() work again after
    // a velocity drag. JUCE requires a component to be on screen when it grabs the focus, hence
    // isShowing().
    if ((s == velocitySlider.get() || s == offVelocitySlider.get()) && isShowing())
        grabKeyboardFocus();
}

void KQRiffPanelBase::comboBoxChanged (juce::ComboBox* box)
{
    auto& edits = riffer->getEditController();
    auto& map = viewer->getActiveMap();
    // Boxes whose items mirror property values pass this index on unchanged. The string box needs
    // the id instead, because its items run in the opposite direction to the string numbers.
    const int index = box->getSelectedItemIndex();
    if (box == stringBox.get())
        onStringChosen (box->getSelectedId());
    else if (box == pitchBox.get())
    {
        edits.beginTransaction ("Change Note's Pitch", true);
        map.setSelectedNotesProperty (RiffNoteProperty::fret, index, false);
    }
    else if (box == articulationBox.get())
    {
        const auto note = firstSelectedNote();
        // Read before the edit, since afterwards the note already has the new articulation and the
        // old one could not be compared.
        const int before = note != nullptr ? note->getProperty (RiffNoteProperty::articulation) : -1;
        edits.beginTransaction ("Change Notes Articulation", true);
        map.setSelectedNotesProperty (RiffNoteProperty::articulation, index, false);
        viewer->repaint();
        // Value 2 is the harmonic. Entering or leaving it changes what the pitch box lists and
        // which strings may be chosen, so the inspector is rebuilt; between other articulations
        // its layout stays valid.
        if (note != nullptr && note->isTone() && (before == 2 || index == 2))
            updateInspector (true, false);
    }
    else if (box == fxArticulationBox.get())
    {
        edits.beginTransaction ("Change Note's Articulation", true);
        map.setSelectedNotesProperty (RiffNoteProperty::fxArticulation, index, false);
    }
    else if (box == slideOutBox.get())
    {
        edits.beginTransaction ("Change Note's Legato Type", true);
        map.setSelectedNotesProperty (RiffNoteProperty::slideOutType, index, false);
    }
    else if (box == legatoTypeBox.get())
    {
        edits.beginTransaction ("Change Legato Note's Type", true);
        map.setSelectedNotesProperty (RiffNoteProperty::legatoType, index, false);
    }
    else if (box == curveTypeBox.get())
        onCurveTypeChanged();
    else if (box == quantizeBox.get())
    {
        // The index is -1 when nothing is selected. The riffer and the player's clock hold the
        // setting separately, so both have to be told.
        if (index >= 0)
        {
            riffer->setQuantize (index);
            riffer->getPlayer().clock.setQuantize (index);
        }
        refreshTitle();
        viewer->refreshBeatLines();
        viewer->repaintControllerLane();
    }
    else if (box == keyBox.get())
        keyChosen (index);
    viewer->repaintActiveMap();
}

void KQRiffPanelBase::buttonClicked (juce::Button* b)
{
    if (b == fixVelocityButton.get())
        fixVelocities();
    else if (b == previousRiffButton.get() || b == nextRiffButton.get())
        stepRiffPreset (b == nextRiffButton.get());
    else if (b == loopButton.get())
        setLoop (loopButton->getToggleState());
    else if (b == snapButton.get())
        riffer->snapToGrid = snapButton->getToggleState();
    else if (const int i = findToolButtonIndex (b); i >= 0)
    {
        // Switching one tool on can also produce a click message from the group's button that went
        // off. Only the one that is now on selects a tool.
        if (b->getToggleState())
            chooseTool (i);
    }
}

void KQRiffPanelBase::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // One callback serves three broadcasters: the edit history affects the title, the load window
    // means that the riff may be a different one, and the selection decides what the inspector
    // shows.
    if (source == &riffer->getEditController().getHistory())
        refreshTitle();
    else if (loadWindow != nullptr && source == loadWindow.get())
    {
        // refreshFromRiffer() belongs to the derived panel, so the base class has to ask whether
        // it is one.
        if (auto* panel = dynamic_cast<KQRiffPanel*> (this))
            panel->refreshFromRiffer();
    }
    else if (source == &viewer->getSelection())
    {
        // The focused map decides which kind of selection is tried first; updateInspector() falls
        // back to the other kind when that one is empty.
        updateInspector (viewer->isNoteMapFocused(), false);
        refreshTitle();
        viewer->repaintVelocityLane();
    }
}

void KQRiffPanelBase::modifierKeysChanged (const juce::ModifierKeys& mods) { viewer->modifierKeysChanged (mods); }

//==============================================================================
// The inspector's edits

void KQRiffPanelBase::fixVelocities()
{
    if (firstSelectedNote() == nullptr)
        return;
    // Gives all selected notes the insert velocity as one transaction. The velocity slider is then
    // set silently, as a notification would start a second velocity edit.
    const int velocity = juce::roundToInt (insertVelocitySlider->getValue());
    riffer->getEditController().beginTransaction ("Change Notes' Velocity", true);
    viewer->getActiveMap().setSelectedNotesProperty (RiffNoteProperty::velocity, velocity, true);
    viewer->repaintActiveMap();
    viewer->repaintVelocityLane();
    velocitySlider->setValue (velocity, juce::dontSendNotification);
}

void KQRiffPanelBase::onStringChosen (int itemId)
{
    const auto first = firstSelectedNote();
    if (first == nullptr || ! first->isTone() || itemId < 1 || itemId > 4)
        return;
    auto& edits = riffer->getEditController();
    edits.beginTransaction ("Change Note's String", true);
    // Item 1 gives string 3 and item 4 gives string 0, the same reversal as in the constructor.
    const int target = 4 - itemId;
    // Remembered now because the first note may be a harmonic, whose string changes in the step
    // below. The shift for the other notes must be measured from its old place.
    const int from = first->string;

    // Harmonics are placed by their own action; only the other notes move by the string difference.
    RiffNoteList harmonics, others;
    // Articulation 2 marks a harmonic. Elements that are not tones go with the ordinary notes.
    for (const auto& n : viewer->getSelectedNotes())
        (n->isTone() && n->getProperty (RiffNoteProperty::articulation) == 2 ? harmonics : others).push_back (n);

    TickRange range = TickRange::emptyRange();
    if (! harmonics.empty())
        range = edits.forceNotesStringAndFret (harmonics, { target }, { -1 });

    // The other notes keep their distance from one another and move by the same number of strings.
    // If the first is on string 1 and the target is 3, the shift is 2, and a note on string 2
    // would land on 4. One such note stops the move for the whole group, while harmonics have been
    // placed already.
    const int shift = target - from;
    bool refused = false;
    if (shift != 0 && ! others.empty())
    {
        for (const auto& n : others)
            if (n->isTone() && (n->string + shift < 0 || n->string + shift > 3))
                refused = true;
        if (! refused)
            TickRange::unite (range, edits.moveNotesAcrossStrings (others, shift, 0));
    }
    if (refused)
        showNotice (translateKey ("Info"), translateKey ("RiffStringMoveRefused"));

    // The note is read again after the move, so a refused move shows the old string and its frets.
    // A harmonic's pitch box is not filled by fret and is left alone.
    if (first->getProperty (RiffNoteProperty::articulation) != 2)
    {
        fillPitchBoxForString (first->string);
        pitchBox->setSelectedItemIndex (first->getProperty (RiffNoteProperty::fret), juce::dontSendNotification);
    }
    // Index = 3 - string. This also puts the box back when the chosen string was refused, silently
    // so that it does not count as another choice.
    stringBox->setSelectedItemIndex (3 - first->string, juce::dontSendNotification);
    relinkStringLanes (range);
    updateArticulationEnabled();
    viewer->repaintActiveMap();
}

void KQRiffPanelBase::actionListenerCallback (const juce::String& message)
{
    const auto note = firstSelectedNote();
    auto* tone = asToneNote (note.get());
    // The message has the form string:fret, so "2:7" is string 2, fret 7. It is ignored without a
    // selected tone note or without a colon.
    const int colon = message.indexOfChar (':');
    if (tone == nullptr || colon < 0)
        return;
    const int s = message.substring (0, colon).getIntValue();
    const int f = message.substring (colon + 1).getIntValue();
    if (s < 0 || s > 3)
        return;
    const bool harmonic = tone->articulation == 2;
    int fretValue = f, pitch = 0;
    if (harmonic)
    {
        // For a harmonic the place on the neck determines the pitch, and places that are not in
        // the harmonic table are ignored. Its fret property then holds the pitch counted from
        // kRiffLowestNote, not the fret that was pressed.
        pitch = riffer->naturalHarmonicNote (s, f);
        if (! isHarmonicPosition (pitch, s, f))
            return;
        fretValue = pitch - kRiffLowestNote;
    }
    else
    {
        if (! riffer->isFretAllowed (s, f, false))
            return;
        pitch = riffer->getOpenStringNote (s) + f;
    }
    // Choosing the place the note already has must not leave an empty step in the history.
    if (s == tone->string && fretValue == tone->fret)
        return;

    auto& edits = riffer->getEditController();
    edits.beginTransaction ("Update Note", true);
    // A change of string, and any change of a harmonic, replaces the note by an altered clone. A
    // different fret on the same string is changed in place by setNoteFret().
    if (s != tone->string || harmonic)
    {
        auto clone = note->clone (*riffer);
        if (auto* t = asToneNote (clone.get()))
        {
            t->setMidiNote (pitch, s);
            t->fret = fretValue;
            // The clone's messages are built after pitch, string and fret are set, because they
            // were copied from a note with the old values.
            t->buildMidiMessages();
        }
        edits.deleteNote (note);
        edits.addNote (clone);
        // The selection still refers to the deleted note. It is taken out and the clone selected,
        // so the inspector and the next click on the fretboard work on the new note.
        viewer->selectSingleNote (note, false);
        viewer->selectSingleNote (clone, true);
    }
    else
        edits.setNoteFret (note, f);
    updateInspector (true, false);
    viewer->repaint();
}

int KQRiffPanelBase::onNoteBeginEdited (int tick)
{
    const auto first = firstSelectedNote();
    if (first == nullptr)
        return tick;
    const auto& notes = viewer->getSelectedNotes();
    const int length = riffer->getRiffLengthTicks();
    // The first selected note must begin inside the riff, on tick length - 1 at the latest. The
    // outer max keeps the limits in order for a riff of length 0.
    const int begin = juce::jlimit (0, std::max (0, length - 1), tick);
    int d = begin - first->begin;

    // Nothing selected leaves the riff: notes' ends and the points of every lane stay inside it.
    int lastEnd = 0;
    for (const auto& n : notes)
        lastEnd = std::max (lastEnd, (int) n->end);
    // Cuts the distance down to the room behind the last end. In a riff of 3840 ticks, a note from
    // 960 to 1440 sent to 3600 asks for 2640 but may move 2400, and so begins at 3360.
    if (d > 0 && lastEnd + d > length)
        d = std::max (0, length - lastEnd);
    auto& selection = viewer->getSelection();
    const bool points = selection.hasSelectedPoints();
    if (points)
    {
        // Selected control points travel with the notes, so their range limits the distance as
        // well, at both ends of the riff.
        const auto span = selection.getSelectedPointsTickRange();
        if (span.start + d < 0)
            d = -span.start;
        if (span.end + d > length)
            d = length - span.end;
    }
    // Nothing is left to move, so no transaction is opened, and the editor returns to the true
    // position.
    if (d == 0)
        return first->begin;

    auto& edits = riffer->getEditController();
    edits.beginTransaction (points ? "Move Notes & CC" : "Move Notes", false);
    const auto range = notes.size() == 1 ? edits.moveNoteX (first, d) : edits.moveNotesX (notes, d);
    if (points)
        for (int lane = 0; lane <= 128; ++lane)
            if (auto& list = selection.getPointList (lane); ! list.isEmpty())
                edits.moveCCPointsInTime (lane, list.getPoints(), d);
    // The move has carried the end along, so the other editor must follow.
    noteEndEditor->setValue (first->end);
    // The links between notes depend on their order in time, which the move may have changed. This
    // has to come before updateArticulationEnabled(), which asks about slides.
    relinkStringLanes (range);
    viewer->getActiveMap().scrollToShowTick (first->begin);
    viewer->repaint();
    if (first->isTone())
        updateArticulationEnabled();
    return first->begin;
}

int KQRiffPanelBase::onNoteEndEdited (int tick)
{
    const auto first = firstSelectedNote();
    if (first == nullptr)
        return tick;
    const auto& notes = viewer->getSelectedNotes();
    const int measureTicks = riffer->getTicksPerMeasure();
    const int ceiling = measureTicks * kRiffMaxMeasures;
    // The distance is measured at the first note's end and then applied to all selected notes, so
    // their lengths change by the same amount instead of becoming equal.
    int d = std::min (tick, ceiling) - first->end;

    // Every note keeps a tick and none ends past 256 measures.
    int largest = 0;
    for (const auto& n : notes)
    {
        // Each pass can only weaken a shortening, so d ends at what the shortest note allows. With
        // notes 0-100 and 200-210 and a new end of 50, d starts at -50; the second note must keep
        // its end at 201 or later, so d becomes -9 for both.
        const int newEnd = std::max ((int) n->begin + 1, (int) n->end + d);
        d = newEnd - n->end;
    }
    for (const auto& n : notes)
        largest = std::max (largest, (int) n->end);
    // The note that ends last sets the limit for lengthening, in the same way.
    if (largest + d > ceiling)
        d = ceiling - largest;
    if (d == 0)
        return first->end;

    auto& edits = riffer->getEditController();
    edits.beginTransaction ("Change Note's End", false);
    const auto range = notes.size() == 1 ? edits.setNoteEnd (first, first->end + d) : edits.shiftNotesEnd (notes, d);
    noteEndEditor->setValue (first->end);
    relinkStringLanes (range);
    updateArticulationEnabled();
    int e = 0;
    for (const auto& n : notes)
        e = std::max (e, (int) n->end);
    // A note may now end behind the riff, which then grows by whole bars. With 1920 ticks to a bar
    // and a last end of 4000, 4000 / 1920 + 1 gives 3 bars, capped at the maximum.
    if (riffer->getRiffLengthTicks() < e)
        edits.setMeasureCount (std::min (kRiffMaxMeasures, e / measureTicks + 1), onMeasuresChanged);
    viewer->repaintActiveMap();
    return first->end;
}

int KQRiffPanelBase::onControlPointTickEdited (int tick)
{
    const int lane = laneOfControllerMap();
    auto& selection = viewer->getSelection();
    // The lane is tested before it is used as an index, and a lane without selected points returns
    // the entered tick unchanged.
    if (lane < 0 || selection.getPointList (lane).isEmpty())
        return tick;
    auto& list = selection.getPointList (lane);
    const auto first = list.first();
    const int length = riffer->getRiffLengthTicks();
    // This clamps the first point alone. The rest of the selection is taken into account below
    // through the common tick range.
    const int n = juce::jlimit (0, std::max (0, length - 1), tick);
    const int p0 = first->tick;
    if (n == p0)
        return p0;
    int d = n - p0;

    // Every selected point and note stays inside the riff.
    auto span = selection.getSelectedPointsTickRange();
    const bool notes = ! selection.getSelectedNotes().isEmpty();
    // Selected notes move together with the points, so the range that must stay inside the riff
    // covers both.
    if (notes)
        TickRange::unite (span, selection.getSelectedNotesTickRange());
    if (span.start + d < 0)
        d = -span.start;
    // A point must lie on a tick of the riff, but a note's end may coincide with the riff's end,
    // hence the difference of one. In a riff of 1920 ticks with points at 100 and 1900, moving the
    // first to 200 asks for 100 but gets 19, because 1900 may go no further than 1919.
    if (span.end + d > length - (notes ? 0 : 1))
        d = length - (notes ? 0 : 1) - span.end;
    if (d == 0)
        return p0;

    auto& edits = riffer->getEditController();
    edits.beginTransaction (notes ? "Move Notes & CC Points" : "Move CC Points", false);
    edits.moveCCPointsInTime (lane, list.getPoints(), d);
    // The lane on display has been moved already and is skipped, otherwise its points would travel
    // twice the distance.
    for (int other = 0; other <= 128; ++other)
        if (other != lane)
            if (auto& l = selection.getPointList (other); ! l.isEmpty())
                edits.moveCCPointsInTime (other, l.getPoints(), d);
    viewer->repaintControllerLane();
    if (notes)
    {
        const auto& selected = viewer->getSelectedNotes();
        const auto range = selected.size() == 1 ? edits.moveNoteX (selected.front(), d) : edits.moveNotesX (selected, d);
        relinkStringLanes (range);
        updateArticulationEnabled();
        viewer->repaint();
    }
    // Read from the point itself, so the editor shows the position after all limits.
    return first->tick;
}

void KQRiffPanelBase::onCurveTypeChanged()
{
    const int lane = laneOfControllerMap();
    auto& list = viewer->getSelection().getPointList (lane);
    if (lane < 0 || list.isEmpty())
        return;
    auto& edits = riffer->getEditController();
    edits.beginTransaction ("Change " + getControllerLaneName (lane) + " CC Curve Type", true);
    const ControlPointList points = list.getPoints();
    // Index 1 selects curve type 1. Another index, including -1 for no selection, gives type 0.
    edits.setCCPointsCurve (lane, points, curveTypeBox->getSelectedItemIndex() == 1 ? 1 : 0);
    viewer->repaintControllerLane();
}

//==============================================================================
// Transport and riff-wide settings

void KQRiffPanelBase::refreshTransportControls()
{
    // The tempo can be edited only while neither sync button is on. The time signature depends on
    // the first of them alone and stays editable under host sync.
    const bool own = ! syncButton->getToggleState() && ! hostSyncButton->getToggleState();
    tempoSlider->setValue (juce::roundToInt (riffer->getPlayer().clock.tempo.load()), juce::dontSendNotification);
    tempoSlider->setEnabled (own);
    timeSignatureLabel->setText (riffer->getTimeSignatureText(), juce::dontSendNotification);
    timeSignatureLabel->setEnabled (! syncButton->getToggleState());
    // The clock is asked whether the metre has changed, and the timeline is redrawn only in that
    // case, as this method is also called when just the tempo or a button changed.
    if (riffer->getPlayer().clock.takeMetreChanged())
        viewer->refreshTimeline();
}

void KQRiffPanelBase::onTimeSignatureTextChanged()
{
    int n = 0, d = 0;
    if (! isAcceptedTimeSignatureText (timeSignatureLabel->getText(), n, d))
    {
        // Rejected text is replaced by the metre in force. The next check does the same for an
        // unchanged metre, which also tidies the text typed for it without opening a transaction.
        timeSignatureLabel->setText (riffer->getTimeSignatureText(), juce::dontSendNotification);
        return;
    }
    if (n == riffer->getNumerator() && d == riffer->getDenominator())
    {
        timeSignatureLabel->setText (riffer->getTimeSignatureText(), juce::dontSendNotification);
        return;
    }
    auto& edits = riffer->getEditController();
    edits.beginTransaction ("Change Timesignature to " + juce::String (n) + "/" + juce::String (d), true);
    auto* rif = riffer;
    auto* proc = processor;
    // The metre arrives as an argument, so the callback does not depend on the numbers typed here.
    // It changes the riffer first, and then an open panel redraws what is measured in bars and
    // beats.
    edits.setTimeSignature (n, d, [rif, proc] (std::pair<int, int> metre)
    {
        rif->setTimeSignature (metre.first, metre.second);
        if (auto* panel = getRiffPanel (proc))
        {
            panel->refreshTitle();
            panel->noteBeginEditor->refresh();
            panel->noteEndEditor->refresh();
            panel->getViewer().refreshTimeline();
            panel->timeSignatureLabel->setText (rif->getTimeSignatureText(), juce::dontSendNotification);
        }
    });
}

void KQRiffPanelBase::keyChosen (int key)
{
    // There are 24 keys, 0 to 23. Choosing the current one asks nothing, and -1 from an empty
    // selection is dropped here.
    if (key < 0 || key > 23 || key == riffer->getContent().keyIndex)
        return;
    auto* list = parameterList;
    auto* proc = processor;
    // The answer comes later, so the callback carries the list and processor rather than the
    // panel. Result 1 also transposes the notes; with another result the key changes without
    // transposing.
    askQuestion (translateKey ("Info"), translateKey ("RiffKeyChange"), true,
                 [key, list, proc] (int result) { changeRiffKey (key, result == 1, *list, proc); });
}

void KQRiffPanelBase::changeRiffKey (int key, bool transpose, ZUNParameterList& list, KQPluginExtAPI* proc)
{
    auto* rif = list.riffer;
    if (rif == nullptr)
        return;
    auto& edits = rif->getEditController();
    edits.beginTransaction (transpose ? "Transpose Key" : "Change Key", true);
    // Shared by both kinds of edit. It stores the key given to it and shows it silently in an open
    // panel, as a notification would bring the key question up again.
    const auto completion = [rif, proc] (int k)
    {
        rif->getContent().keyIndex = k;
        if (auto* panel = getRiffPanel (proc))
        {
            panel->keyBox->setSelectedItemIndex (k, juce::dontSendNotification);
            panel->updateArticulationEnabled();
        }
    };
    if (transpose)
        edits.transposeKey (key, completion);
    else
        edits.changeKey (key, completion);
    // Looked up again here rather than kept from before the edit. The right pane is told as well,
    // if it has been built, because its chord display depends on the key.
    if (auto* panel = getRiffPanel (proc))
    {
        panel->getViewer().repaintActiveMap();
        if (auto* pane = panel->getViewer().getRightPane())
            pane->chordAtCursorChanged();
        panel->updateArticulationEnabled();
    }
}

void KQRiffPanelBase::stepRiffPreset (bool next)
{
    auto* manager = parameterList->getRiffPresetManager();
    if (manager == nullptr)
        return;
    const int n = (int) manager->getPresets().size();
    if (n == 0)
        return;
    // Steps in a ring. With 5 presets, next after 4 gives 5 and so 0, and previous before 0 gives
    // -1 and so 4. Without a current preset, index -1, next starts at 0 and previous at 4.
    int i = manager->getCurrentIndex() + (next ? 1 : -1);
    if (next)
        i = i >= n || i < 0 ? 0 : i;
    else
        i = i >= n ? 0 : (i < 0 ? n - 1 : i);
    const auto path = manager->getPresets()[(size_t) i].path;
    if (path.isNotEmpty())
        loadRiffPresetWithUnsavedCheck (path);
}

void KQRiffPanelBase::chooseTool (int buttonIndex)
{
    // The tool is set on all maps, so it survives a change between string and piano view. The
    // buttons are then set from the active map rather than from the click.
    viewer->setEditToolOnAllMaps (getToolForButton (buttonIndex));
    syncToolButtons();
}

void KQRiffPanelBase::setLoop (bool on)
{
    auto& content = riffer->getContent();
    content.loopEnabled = on;
    // A range shorter than one tick cannot be looped, so switching the loop on selects the whole
    // riff: an empty range in a riff of 3840 ticks becomes 0 to 3840. The riffer and the viewer
    // each need the new range.
    if (on && content.loopEnd - content.loopStart < 1)
    {
        const int length = std::max (0, riffer->getRiffLengthTicks());
        riffer->setLoopRange (0, length);
        viewer->setLoopRange ({ 0, length });
    }
    // Called for both states and after the range is final, because it passes the loop settings on.
    riffer->applyRiffLoop();
    viewer->repaintHead();
}

void KQRiffPanelBase::goToFirstBar()
{
    // While the host drives playback, the position is not the panel's to change.
    if (! riffer->getPlayer().isHostDrivenPlaying())
        viewer->locateToStart();
}

//==============================================================================
// File commands

void KQRiffPanelBase::showAlertQuestion (const juce::String& title, const juce::String& message, bool yesNo,
                                         std::function<void (int)> onResult)
{
    // The yesNo flag selects the button pair, Yes and No or OK and Cancel, together with the icon.
    // The result goes to the caller unchanged.
    showAlertAsync (this, yesNo ? juce::MessageBoxIconType::QuestionIcon : juce::MessageBoxIconType::WarningIcon, title,
                    message, translateKey (yesNo ? "Yes" : "OK"), translateKey (yesNo ? "No" : "Cancel"),
                    [onResult] (int result)
                    {
                        if (onResult)
                            onResult (result);
                    });
}

void KQRiffPanelBase::askUnsaved (bool yesNo, std::function<void()> proceed)
{
    // A clean riff proceeds at once, before this method returns. Otherwise proceed runs later and
    // only for result 1, so callers must put everything that depends on it inside the callback.
    if (riffer->getContent().isClean())
    {
        proceed();
        return;
    }
    // The question does not block, so the panel may be gone when the answer arrives. The proceed
    // functions capture the bare panel pointer and rely on this check.
    juce::Component::SafePointer<KQRiffPanelBase> self (this);
    askQuestion (translateKey ("Warning"), translateKey ("RiffUnsavedWarning"), yesNo, [self, proceed] (int result)
    {
        if (self != nullptr && result == 1)
            proceed();
    });
}

void KQRiffPanelBase::launchChooser (std::unique_ptr<juce::FileChooser>& slot, const juce::String& title,
                                     const juce::File& initial, const juce::String& patterns, int chooserFlags,
                                     std::function<void (const juce::File&)> onChosen)
{
    juce::Component::SafePointer<KQRiffPanelBase> self (this);
    // Both ways of choosing a file end here. An empty File means that the user cancelled, and a
    // deleted panel ends the matter too, so onChosen can use the panel and the file without
    // testing them.
    auto chosen = [self, onChosen] (const juce::File& file)
    {
        if (self != nullptr && file != juce::File())
            onChosen (file);
    };
    // When chooseFile is set, it replaces the system dialog and receives the same callback.
    if (chooseFile)
    {
        chooseFile (title, patterns, (chooserFlags & juce::FileBrowserComponent::saveMode) != 0, chosen);
        return;
    }
    // An asynchronous FileChooser has to stay alive until its callback has run, so it is stored in
    // a member of the panel instead of a local variable.
    slot = std::make_unique<juce::FileChooser> (title, initial, patterns);
    slot->launchAsync (chooserFlags, [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

void KQRiffPanelBase::performFileMenuCommand (int itemId)
{
    // The ids are those given to the menu items in the constructor. An id outside 1 to 7 does
    // nothing, which covers a dismissed menu.
    switch (itemId)
    {
        case 1: newRiffWithUnsavedCheck(); break;
        case 2: showLoadWindow(); break;
        case 3: saveRiff(); break;
        case 4: showSaveWindow(); break;
        case 5: importMidiWithUnsavedCheck(); break;
        case 6: chooseMidiExportFile(); break;
        case 7: chooseAudioExportFile(); break;
        default: break;
    }
}

void KQRiffPanelBase::newRiffWithUnsavedCheck()
{
    askUnsaved (false, [this] { startNewRiff(); });
}

void KQRiffPanelBase::startNewRiff()
{
    auto& edits = riffer->getEditController();
    edits.beginTransaction ("New Riff", true);
    auto* proc = processor;
    // The callback refreshes whichever panel is open when it runs, so it captures the processor
    // and not this panel.
    edits.newRiff ([proc]
    {
        if (auto* panel = getRiffPanel (proc))
            panel->refreshFromRiffer();
    });
}

void KQRiffPanelBase::showLoadWindow()
{
    if (! chooseFile)
    {
        if (loadWindow == nullptr)
            loadWindow = std::make_unique<KQRiffLoadWindowV1> (this, parameterList);
        // The window is kept between uses, so the preset list is read again each time it is shown.
        loadWindow->getContent().rescanPresets (false);
        zev::presets::showCentredOnPrimaryDisplay (*loadWindow, parameterList->uiSettings.dialogsAlwaysOnTop, -1);
        return;
    }
    auto* manager = parameterList->getRiffPresetManager();
    // Starts in the folder of the current preset. A negative index means that there is none, and
    // then the user's documents folder is used.
    const auto folder = manager != nullptr && manager->getCurrentIndex() >= 0
                            ? juce::File (manager->getPresets()[(size_t) manager->getCurrentIndex()].path).getParentDirectory()
                            : zev::platform::getUserDocumentsFolder();
    launchChooser (riffChooser, "Load Riff", folder, "*.briff;*.dorev",
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::File& file) { loadRiffPresetWithUnsavedCheck (file.getFullPathName()); });
}

void KQRiffPanelBase::saveRiff()
{
    auto& content = riffer->getContent();
    const auto file = riffFileFor (content.path, content.name);
    // A riff that has no file yet, or whose file has disappeared, cannot simply be written again,
    // so the command turns into saving under a chosen name.
    if (file == juce::File() || ! zev::platform::isRegularFile (file))
    {
        showSaveWindow();
        return;
    }
    if (! saveRiffFile (content))
        showNotice (translateKey ("Warning"), translateKey ("RiffSaveFailed"));
    refreshTitle();
}

void KQRiffPanelBase::showSaveWindow()
{
    if (! chooseFile)
    {
        // An earlier save window may still be modal. It has to leave that state before it is
        // replaced.
        if (saveWindow != nullptr && saveWindow->isCurrentlyModal())
            saveWindow->exitModalState (0);
        saveWindow.reset();
        saveWindow = std::make_unique<KQRiffSaveWindowV1> (parameterList, riffer->getContent());
        zev::presets::showCentredOnPrimaryDisplay (*saveWindow, true, juce::ComponentPeer::windowHasCloseButton);
        juce::Component::SafePointer<KQRiffPanelBase> self (this);
        // The last argument, false, tells JUCE not to delete the window when it is dismissed,
        // since saveWindow owns it. The panel is reached through a safe pointer because it may
        // close first.
        saveWindow->enterModalState (true, juce::ModalCallbackFunction::create ([self] (int result)
        {
            if (self == nullptr)
                return;
            // Off the screen now; deleted when the next one opens or the panel goes.
            if (auto* w = self->saveWindow.get())
                w->removeFromDesktop();
            self->onSaveWindowClosed (result);
        }), false);
        return;
    }
    auto& content = riffer->getContent();
    // Offers the riff's own folder if its path is absolute and the documents folder otherwise,
    // with the current name filled in.
    const auto folder = juce::File::isAbsolutePath (content.path) ? juce::File (content.path)
                                                                   : zev::platform::getUserDocumentsFolder();
    launchChooser (riffChooser, "Save Riff", folder.getChildFile (content.name + kRiffDocumentExtension), "*.briff",
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [this] (const juce::File& file) { saveRiffAs (file); });
}

bool KQRiffPanelBase::saveRiffAs (const juce::File& chosen)
{
    auto& content = riffer->getContent();
    // The riff extension replaces the one that was typed, so "take.mid" is saved under the name
    // "take" as a riff document.
    const auto file = chosen.withFileExtension (kRiffDocumentExtension);
    const auto oldPath = content.path, oldName = content.name, oldExtension = content.extension;
    // The document is written to the place its own fields name, so these are changed before
    // saving. The old values are kept for the case that the write fails.
    content.path = file.getParentDirectory().getFullPathName();
    content.name = file.getFileNameWithoutExtension();
    content.extension = kRiffDocumentExtension;
    if (! saveRiffFile (content))
    {
        // The riff is not in that file: it keeps the file it had.
        content.path = oldPath;
        content.name = oldName;
        content.extension = oldExtension;
        showNotice (translateKey ("Warning"), translateKey ("RiffSaveFailed"));
        refreshTitle();
        return false;
    }
    // A successful save ends in the same steps as the save window closing with a positive result.
    onSaveWindowClosed (1);
    return true;
}

void KQRiffPanelBase::onSaveWindowClosed (int result)
{
    if (result <= 0)
        return;
    auto& content = riffer->getContent();
    // The document's metre and quantize setting are compared with the clock's, and the clock is
    // updated where they differ. While sync is on the clock is not set from the document.
    if (! syncButton->getToggleState())
    {
        if (content.numerator != riffer->getPlayer().clock.numerator.load() || content.denominator != riffer->getPlayer().clock.denominator.load())
            riffer->applyRiffTiming();
        if (content.quantizeIndex != riffer->getPlayer().clock.quantizeIndex)
            riffer->getPlayer().clock.setQuantize (content.quantizeIndex);
    }
    // Only a save that reached its file closes with a positive result.
    content.savedMeasures = content.measures;
    content.setClean (true, true);
    refreshTitle();
}

void KQRiffPanelBase::importMidiWithUnsavedCheck()
{
    if (riffer->getContent().isClean())
    {
        // With nothing to lose there is no question on screen, so the chooser can open directly.
        chooseMidiFileToImport();
        return;
    }
    // The chooser opens once the question has closed.
    askUnsaved (false, [this] { triggerAsyncUpdate(); });
}

void KQRiffPanelBase::handleAsyncUpdate() { chooseMidiFileToImport(); }

void KQRiffPanelBase::chooseMidiFileToImport()
{
    launchChooser (importChooser, "Import Midi", juce::File(), "*.mid;*.midi",
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::filenameBoxIsReadOnly,
                   [this] (const juce::File& file) { importChosenMidiFile (file); });
}

bool KQRiffPanelBase::importChosenMidiFile (const juce::File& file)
{
    // The panel's flag and the riffer's own state are both tested, since either can report a
    // running riff. The riff is not replaced while it plays, and false tells the caller that
    // nothing was loaded.
    if (riffPlaying || riffer->isPlaying())
    {
        showNotice (translateKey ("Info"), translateKey ("RiffStopBeforeLoad"));
        return false;
    }
    juce::String error;
    if (! processor->loadRiffFromMidiFile (file, error))
    {
        showNotice (translateKey ("Warning"), translateKey ("RiffMidiImportFailed") + "\n" + error);
        return false;
    }
    updateInspector (true, false);
    if (auto* panel = dynamic_cast<KQRiffPanel*> (this))
        panel->refreshFromRiffer();
    return true;
}

void KQRiffPanelBase::loadRiffWithUnsavedCheck (const juce::MidiFile* parsed, const juce::String& path)
{
    // The caller's parsed file may be gone by the time the question is answered, so a copy is
    // kept. It is held by a shared pointer because the std::function that carries it must be
    // copyable.
    std::shared_ptr<juce::MidiFile> copy = parsed != nullptr ? std::make_shared<juce::MidiFile> (*parsed) : nullptr;
    askUnsaved (false, [this, copy, path] { loadRiffFromMidi (copy.get(), path); });
}

bool KQRiffPanelBase::loadRiffFromMidi (const juce::MidiFile* parsed, const juce::String& path)
{
    // Without parsed data the path itself is the file to import.
    if (parsed == nullptr)
        return importChosenMidiFile (juce::File (path));
    // A parsed file is not read again: it goes through a file of its own.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile (productCode())
                          .getNonexistentChildFile (juce::File (path).getFileNameWithoutExtension().isEmpty() ? "Riff"
                                                        : juce::File (path).getFileNameWithoutExtension(), ".mid");
    temp.getParentDirectory().createDirectory();
    bool ok = false;
    {
        // The stream lives in a block of its own, so it is flushed and closed before the import
        // reads the file.
        juce::FileOutputStream out (temp);
        ok = out.openedOk() && parsed->writeTo (out, 1);
    }
    ok = ok && importChosenMidiFile (temp);
    // Deleted whether or not the import succeeded, as its contents have been read by then.
    temp.deleteFile();
    return ok;
}

void KQRiffPanelBase::loadRiffPresetWithUnsavedCheck (const juce::String& path)
{
    askUnsaved (true, [this, path] { loadRiffPreset (path); });
}

bool KQRiffPanelBase::loadRiffPreset (const juce::String& path)
{
    // Also after an unsaved-changes answer: the riff may have started meanwhile.
    if (riffPlaying || riffer->isPlaying())
    {
        showNotice (translateKey ("Info"), translateKey ("RiffStopBeforeLoad"));
        return false;
    }
    const juce::File file (path);
    auto reading = zev::platform::readXmlFile (file);
    const auto extension = file.getFileExtension().toLowerCase();
    // The file is read and its extension recognised before the riff is touched, so a failed load
    // leaves the current riff as it was. The parser's message is added only when reading was what
    // failed.
    if (! reading || RiffDocumentReader::kindForExtension (extension) == 0)
    {
        showNotice (translateKey ("Warning"), translateKey ("RiffLoadFailed") + (reading ? juce::String() : "\n" + reading.error));
        return false;
    }
    loadRiffDocument (*riffer, reading.document.get(), extension);
    auto& content = riffer->getContent();
    // These fields name the file that the plain save command writes to, so they must follow the
    // document that was loaded.
    content.path = file.getParentDirectory().getFullPathName();
    content.name = file.getFileNameWithoutExtension();
    content.extension = extension;
    content.setClean (true, true);
    // Marks the preset as current, which is where the previous and next buttons continue from.
    if (auto* manager = parameterList->getRiffPresetManager())
        manager->setCurrentPreset (path, true);
    if (auto* panel = dynamic_cast<KQRiffPanel*> (this))
        panel->refreshFromRiffer();
    return true;
}

void KQRiffPanelBase::chooseMidiExportFile()
{
    launchChooser (exportChooser, "Export Midi", zev::platform::getUserDocumentsFolder(), "*.mid",
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting
                       | juce::FileBrowserComponent::doNotClearFileNameOnRootChange,
                   [this] (const juce::File& file) { exportToChosenFile (0, file); });
}

void KQRiffPanelBase::chooseAudioExportFile()
{
    launchChooser (exportChooser, "Export Audio", zev::platform::getUserDocumentsFolder(), "*.wav",
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting
                       | juce::FileBrowserComponent::doNotClearFileNameOnRootChange,
                   [this] (const juce::File& file) { exportToChosenFile (1, file); });
}

bool KQRiffPanelBase::exportToChosenFile (int kind, const juce::File& target)
{
    // The processor first writes the export to a file of its own, and that file is then copied to
    // the chosen place. The kind is 0 for MIDI and 1 for audio.
    const auto result = processor->exportRiff (kind);
    if (! result)
    {
        showNotice (translateKey ("Warning"), translateKey (kind == 0 ? "RiffExportNothing" : "RiffExportFailed")
                                                  + (result.error.isNotEmpty() ? "\n" + result.error : juce::String()));
        return false;
    }
    const juce::File temp (result.path);
    // The user may have chosen the very file that was just written. It is finished then, and going
    // on would delete it for kind 1.
    if (temp == target)
        return true;
    // A full copy beside the target replaces it in one rename: a failed copy leaves the old file as it was.
    const auto part = target.getSiblingFile (target.getFileName() + ".part");
    // Clears the remains of an earlier attempt. For a target "take.mid" the copy is called
    // "take.mid.part".
    part.deleteFile();
    const bool ok = temp.copyFileTo (part) && part.moveFileTo (target);
    // After a successful rename there is nothing left to delete; after a failure this removes the
    // partial copy.
    part.deleteFile();
    if (kind == 1)
        temp.deleteFile();
    if (! ok)
        showNotice (translateKey ("Warning"), translateKey ("RiffExportCopyFailed") + "\n" + target.getFullPathName());
    return ok;
}

//==============================================================================
KQRiffPanel::KQRiffPanel (KQRiffer& r, Zev2AudioProcessor& p, ZUNParameterList& list, WQLocalPluginController& c,
                          Zev2AudioProcessorEditor* e, const KQPerformanceSources& performance)
    : KQRiffPanelBase (r, p, list, c, e, performance)
{
    auto& ui = list.uiSettings;
    viewer->setDarkMode (ui.riffInDark ? 1 : 0);
    const auto view = [this] (ComponentSlot<KQSimpleStateButton>& slot, const void* data, int size, const char* name,
                              bool state, std::function<void()> onClick)
    {
        // The view buttons have no listener and act through onClick. Their state is set without
        // notification, so building the panel does not run the handlers.
        auto* b = slot.emplace (nullptr, data, size, false);
        b->setName (name);
        b->setTooltip (translateKey (name));
        b->setTitle (b->getTooltip());
        b->setClickingTogglesState (true);
        b->setToggleState (state, juce::dontSendNotification);
        b->onClick = std::move (onClick);
        b->setSize (kControl, kControl);
        addAndMakeVisible (b);
    };
    // This button is on for the light look, the reverse of the dark mode value: the viewer's mode
    // 0 means on.
    view (themeBtn, P::PianoStyle_png, P::PianoStyle_pngSize, "themeBtn", viewer->getDarkMode() == 0, [this] { themeClicked(); });
    view (fullsizeBtn, P::PianoFullsize_png, P::PianoFullsize_pngSize, "fullsizeBtn", ui.riffFullSize, [this] { fullSizeClicked(); });
    view (showCCBtn, P::PianoWinbottom_png, P::PianoWinbottom_pngSize, "showCCBtn", ui.riffControllerLanesVisible,
          [this] { showControllerLaneClicked(); });
    {
        auto* b = autoScrollButton.emplace (nullptr, P::RiffButtonScroll_png, P::RiffButtonScroll_pngSize, nullptr, -1);
        b->setClickingTogglesState (true);
        b->setToggleState (autoScroll, juce::dontSendNotification);
        b->setTooltip (translateKey ("autoScrollBtn"));
        b->setTitle (b->getTooltip());
        b->onClick = [this] { autoScroll = autoScrollButton->getToggleState(); };
        addAndMakeVisible (b);
    }
    view (showRightPaneBtn, P::PianoWinright_png, P::PianoWinright_pngSize, "showRightPaneBtn", ui.riffRightPaneVisible,
          [this] { showRightPaneClicked(); });
    view (showTopPaneBtn, P::PianoWinTop_png, P::PianoWinTop_pngSize, "showTopPaneBtn", ui.riffTopPaneVisible,
          [this] { showTopPaneClicked(); });
    view (riffViewMode, P::RiffSwitchTab_png, P::RiffSwitchTab_pngSize, "riffViewMode", ui.riffStringView,
          [this] { viewModeClicked(); });

    // From here the viewer's history changes reach the panel. The calls below then fill the
    // controls for the first time; a base constructor could not do that through virtual calls, as
    // the derived part does not exist at that stage.
    viewer->setHistoryChangedCallback ([this] { onViewerChanged(); });
    viewer->updateRightPane();
    viewer->setPlaying (riffPlaying);
    refreshFromRiffer();
    refreshTransportControls();
    syncToolButtons();
    setOpaque (true);
}

KQRiffPanel::~KQRiffPanel() = default;

void KQRiffPanel::refreshTitle()
{
    const auto& content = riffer->getContent();
    // Tested against isClean(), so the mark disappears as soon as the riff is set clean again, for
    // example after a save.
    titleLabel->setText (content.name + (content.isClean() ? "" : "*"), juce::dontSendNotification);
}

void KQRiffPanel::syncToolButtons()
{
    auto& map = viewer->getActiveMap();
    // The effective tool is shown, not the button clicked last. If it is none of the six, the
    // buttons keep their state. Turning one on clears the others through their radio group.
    const int tool = (int) map.getToolManager().getEffectiveTool();
    for (int i = 0; i < 6; ++i)
        if (kToolButtonTools[i] == tool)
        {
            toolButtons[i]->setToggleState (true, juce::dontSendNotification);
            return;
        }
}

void KQRiffPanel::refreshFromRiffer()
{
    // The complete reload after the riff was replaced. The controls are set without notification,
    // because comboBoxChanged() and sliderValueChanged() would take the loaded values for edits
    // made by the user.
    const auto& content = riffer->getContent();
    refreshTitle();
    keyBox->setSelectedItemIndex (content.keyIndex, juce::dontSendNotification);
    measuresSlider->setValue (content.measures, juce::dontSendNotification);
    tempoSlider->setValue (juce::roundToInt (riffer->getPlayer().clock.tempo.load()), juce::dontSendNotification);
    timeSignatureLabel->setText (riffer->getTimeSignatureText(), juce::dontSendNotification);
    quantizeBox->setSelectedItemIndex (riffer->getQuantizeIndex(), juce::dontSendNotification);
    loopButton->setToggleState (content.loopEnabled, juce::dontSendNotification);
    viewer->refreshFromRiffer();
    updateInspector (true, false);
    viewer->repaint();
}

void KQRiffPanel::onViewerChanged()
{
    // Runs when the viewer reports a change of history. In contrast to refreshFromRiffer() the
    // viewer is not reloaded: its selection is pruned of what is gone and its parts are repainted.
    const auto& content = riffer->getContent();
    refreshTitle();
    keyBox->setSelectedItemIndex (content.keyIndex, juce::dontSendNotification);
    tempoSlider->setValue (juce::roundToInt (riffer->getPlayer().clock.tempo.load()), juce::dontSendNotification);
    timeSignatureLabel->setText (riffer->getTimeSignatureText(), juce::dontSendNotification);
    quantizeBox->setSelectedItemIndex (riffer->getQuantizeIndex(), juce::dontSendNotification);
    updateInspector (true, false);
    viewer->pruneSelection();
    viewer->repaintActiveMap();
    viewer->repaintHead();
    viewer->repaintControllerLane();
    viewer->repaint();
    updateArticulationEnabled();
}

//==============================================================================
void KQRiffPanel::updateInspector (bool noteMode, bool retried)
{
    // Shows the controls for either the selected note or the selected control point. The preferred
    // kind is tried first and the other once if it is empty. With nothing selected, the call with
    // true and false hides the note controls, calls itself with false and true, hides the point
    // controls and stops there.
    const auto note = firstSelectedNote();
    const int lane = laneOfControllerMap();
    auto& points = viewer->getSelection().getPointList (lane);
    // The title shares its band with the inspector controls, so it is visible only while neither a
    // note nor a point is selected.
    titleLabel->setVisible (note == nullptr && points.isEmpty());

    if (! noteMode)
    {
        if (points.isEmpty() || lane < 0)
        {
            hideControlPointInspector();
            if (! retried)
                updateInspector (true, true);
            return;
        }
        const auto point = points.first();
        // Hiding comes first, because noteOnIcon belongs to both sets and is switched on again
        // below.
        hideNoteInspector();
        curveTypeBox->setSelectedItemIndex (point->curveType != 0 ? 1 : 0, juce::dontSendNotification);
        curveTypeBox->setVisible (true);
        laneBox->setSelectedItemIndex (lane, juce::dontSendNotification);
        laneBox->setVisible (true);
        // The range is set before the value, which the slider would otherwise force into the
        // limits of the lane shown before.
        if (auto* c = riffer->getContent().getControllerLane (lane))
            pointValueSlider->setRange (c->minValue, c->maxValue, 1.0);
        pointValueSlider->setValue (point->value, juce::dontSendNotification);
        pointValueSlider->setVisible (true);
        pointPositionEditor->setValue (point->tick);
        pointPositionEditor->setVisible (true);
        noteOnIcon->setVisible (true);
        return;
    }
    if (note == nullptr)
    {
        hideNoteInspector();
        if (! retried)
            updateInspector (false, true);
        return;
    }

    const bool tone = note->kind == KQRiffElementBase::toneKind;
    const bool fx = note->kind == KQRiffElementBase::fxKind;
    const bool legato = note->kind == KQRiffElementBase::legatoKind;
    hideControlPointInspector();
    noteBeginEditor->setValue (note->begin);
    noteEndEditor->setValue (note->end);
    for (juce::Component* c : { (juce::Component*) noteOnIcon.get(), (juce::Component*) noteOffIcon.get(),
                                (juce::Component*) noteBeginEditor.get(), (juce::Component*) noteEndEditor.get() })
        c->setVisible (true);
    measuresSlider->setValue (riffer->getContent().measures, juce::dontSendNotification);

    // String, pitch and release velocity exist for tone notes alone; the velocity applies to all
    // kinds.
    stringIcon->setVisible (tone);
    stringBox->setVisible (tone);
    pitchBox->setVisible (tone);
    pitchIcon->setVisible (tone);
    velocityIcon->setVisible (true);
    velocitySlider->setVisible (true);
    offVelocityIcon->setVisible (tone);
    offVelocitySlider->setVisible (tone);

    // The same gaps as in resized(), repeated here because the method runs on each change of
    // selection.
    velocityIcon->setTopLeftPosition (pitchBox->getRight() + 10, kRow);
    velocitySlider->setTopLeftPosition (velocityIcon->getRight() + 1, kRow);
    legatoTypeBox->setVisible (legato);
    if (legato)
    {
        // Placed directly behind the velocity, where a tone note would show its release velocity.
        // A note has one kind, so the two are not visible together.
        legatoTypeBox->setBounds (velocitySlider->getRight() + 10, kRow, 120, kControl);
        legatoTypeBox->setSelectedItemIndex (note->getProperty (RiffNoteProperty::legatoType), juce::dontSendNotification);
    }

    const bool harmonic = tone && note->getProperty (RiffNoteProperty::articulation) == 2;
    if (tone)
    {
        pitchBox->clear (juce::dontSendNotification);
        stringBox->setSelectedItemIndex (3 - note->string, juce::dontSendNotification);
        if (harmonic)
        {
            // For a harmonic the items are pitches instead of frets: id i is MIDI note i + 37, so
            // index 2 is note 40.
            for (int i = 1; i <= 40; ++i)
                pitchBox->addItem (getMidiNoteName (i + 37), i);
            // Enables indices 2 to 36, the ones for which the string arrays hold a string.
            for (int i = 1; i <= 40; ++i)
                pitchBox->setItemEnabled (i, i >= 3 && i <= 37);
            pitchBox->setSelectedItemIndex (note->pitchIndex, juce::dontSendNotification);
            const int p = note->pitchIndex;
            for (int k = 1; k <= 4; ++k)
            {
                const int s = 4 - k;
                // The bounds on p are tested before it indexes the arrays. For index 14 the arrays
                // name strings 1 and 0, so of the four items only 3 and 4 can be enabled.
                const bool allowed = riffer->isFretAllowed (s, p, true) && p >= 2 && p <= 36
                                     && (kHarmonicStringA[p] == s || kHarmonicStringB[p] == s);
                stringBox->setItemEnabled (k, allowed);
            }
        }
        else
        {
            fillPitchBoxForString (note->string);
            pitchBox->setSelectedItemIndex (note->getProperty (RiffNoteProperty::fret), juce::dontSendNotification);
            // Items that were disabled for a harmonic would stay so for the next note, therefore
            // all four are enabled again.
            for (int k = 1; k <= 4; ++k)
                stringBox->setItemEnabled (k, true);
        }
    }

    articulationBox->setVisible (tone);
    if (tone)
    {
        articulationBox->setBounds (offVelocitySlider->getRight() + 10, kRow, 120, kControl);
        articulationBox->setEnabled (! riffer->isSlideTarget (*asToneNote (note.get())));
    }
    fxArticulationBox->setVisible (fx);
    slideOutBox->setVisible (tone);
    if (tone)
    {
        slideOutBox->setBounds (articulationBox->getRight() + 10, kRow, 120, kControl);
        // A harmonic cannot be given a slide-out type here.
        slideOutBox->setEnabled (! harmonic);
    }
    // These two follow the slide-out box, so they are placed after its bounds have been set.
    stringIcon->setTopLeftPosition (slideOutBox->getRight() + 10, kRow);
    stringBox->setBounds (stringIcon->getRight() + 1, kRow, 60, kControl);

    fixVelocityButton->setEnabled (true);
    syncToolButtons();
    tempoSlider->setValue (juce::roundToInt (riffer->getPlayer().clock.tempo.load()), juce::dontSendNotification);
    timeSignatureLabel->setText (riffer->getTimeSignatureText(), juce::dontSendNotification);
    quantizeBox->setSelectedItemIndex (riffer->getQuantizeIndex(), juce::dontSendNotification);

    if (fx)
        fxArticulationBox->setSelectedItemIndex (note->getProperty (RiffNoteProperty::fxArticulation), juce::dontSendNotification);
    // The values are set silently at the end. A notification would write the shown value to all
    // selected notes, although it is that of the first one.
    velocitySlider->setValue (note->velocity, juce::dontSendNotification);
    if (tone)
    {
        offVelocitySlider->setValue (note->getProperty (RiffNoteProperty::offVelocity), juce::dontSendNotification);
        articulationBox->setSelectedItemIndex (note->getProperty (RiffNoteProperty::articulation), juce::dontSendNotification);
        slideOutBox->setSelectedItemIndex (note->getProperty (RiffNoteProperty::slideOutType), juce::dontSendNotification);
    }
}

//==============================================================================
juce::Rectangle<int> KQRiffPanel::getFullSize() const
{
    // Takes the largest width and the largest height among the displays, starting from the
    // smallest page size. They may come from different screens: 1920 by 1040 and 1280 by 1400 give
    // 1920 by 1400.
    int w = 1280, h = 748;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
    {
        w = std::max (w, d.userArea.getWidth());
        h = std::max (h, d.userArea.getHeight());
    }
    const auto limits = Zev2AudioProcessorEditor::sizeLimitsFor (w, h, parameterList->uiSettings.riffRightPaneVisible);
    // A maximum of the largest int stands for no upper limit and cannot serve as a size, so the
    // minimum is used in that case.
    return { 0, 0, limits.maxWidth == std::numeric_limits<int>::max() ? limits.minWidth : limits.maxWidth,
             limits.maxHeight == std::numeric_limits<int>::max() ? limits.minHeight : limits.maxHeight };
}

void KQRiffPanel::resizeEditor (int width, int height)
{
    // Inside an editor the page is sized through the editor, so the window changes with it. A
    // panel without an editor sizes itself.
    if (owningEditor != nullptr)
        owningEditor->setRiffPageSize (width, height);
    else
        setSize (width, height);
}

void KQRiffPanel::setEditorMinimumHeight (int height)
{
    if (owningEditor != nullptr)
        owningEditor->setRiffPageMinimumHeight (height);
}

int KQRiffPanel::minimumHeightForPanes() const
{
    const auto& ui = parameterList->uiSettings;
    // Both the controller lanes and the top pane need 912; with at most one of them 748 is enough.
    // The callers set the visibility flags before they ask.
    return ui.riffControllerLanesVisible && ui.riffTopPaneVisible ? 912 : 748;
}

void KQRiffPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    auto& ui = parameterList->uiSettings;
    const auto full = getFullSize();
    // The size decides the state of the full-size button, so the button and the stored flag stay
    // right however the window got its size. Setting the button silently keeps its click handler
    // from resizing the window again.
    if (W == full.getWidth() && H == full.getHeight())
    {
        if (! fullsizeBtn->getToggleState())
        {
            fullsizeBtn->setToggleState (true, juce::dontSendNotification);
            ui.riffFullSize = true;
        }
    }
    else if (fullsizeBtn->getToggleState())
    {
        fullsizeBtn->setToggleState (false, juce::dontSendNotification);
        ui.riffFullSize = false;
    }

    titleLabel->setBounds (0, 50, W, 40);
    // The viewer fills the space between the upper 90 pixels and the transport row of 50. A height
    // of 748 leaves it 608.
    viewer->setBounds (0, 90, W, H - 140);

    const auto place = [] (juce::Component& c, int x, int width = kControl) { c.setBounds (x, kRow, width, kControl); };
    place (*noteOnIcon.get(), 0);
    place (*noteBeginEditor, 27, 120);
    place (*pointPositionEditor, 27, 120);
    place (*noteOffIcon.get(), 157);
    place (*noteEndEditor, 184, 120);
    // From here most positions are taken from the control to the left, so the order of these calls
    // matters: a control must have its bounds before the next one reads its right edge.
    place (*pitchIcon.get(), noteEndEditor->getRight() + 10);
    place (*pitchBox.get(), pitchIcon->getRight() + 1, 60);
    place (*velocityIcon.get(), pitchBox->getRight() + 10);
    place (*velocitySlider.get(), velocityIcon->getRight() + 1, 60);
    place (*offVelocityIcon.get(), velocitySlider->getRight() + 10);
    place (*offVelocitySlider.get(), offVelocityIcon->getRight() + 1, 60);
    // Begins where the release velocity icon stands. The two belong to different kinds of note and
    // are not shown together.
    place (*fxArticulationBox.get(), offVelocityIcon->getX(), 150);
    place (*articulationBox.get(), offVelocitySlider->getRight() + 10, 120);
    place (*slideOutBox.get(), articulationBox->getRight() + 10, 120);
    place (*stringIcon.get(), slideOutBox->getRight() + 10);
    place (*stringBox.get(), stringIcon->getRight() + 1, 60);
    place (*legatoTypeBox.get(), velocitySlider->getRight() + 10, 120);
    place (*laneBox.get(), pointPositionEditor->getRight() + 10, 100);
    place (*pointValueSlider.get(), laneBox->getRight() + 10, 60);
    place (*curveTypeBox.get(), pointValueSlider->getRight() + 10, 100);

    // The six view buttons are laid from right to left in steps of 36, so at a width of 1280 they
    // begin at x 1244, 1208 and so on.
    int x = W - 36;
    for (auto* b : { fullsizeBtn.get(), showCCBtn.get(), showRightPaneBtn.get(), showTopPaneBtn.get(), themeBtn.get(), riffViewMode.get() })
    {
        b->setBounds (x, 12, kControl, kControl);
        x -= 36;
    }
    keyBox->setBounds (W - 70, kRow, 60, kControl);

    // Keeps clear of the right pane when that is shown. showRightPaneClicked() repeats the two
    // offsets, so they must be changed together.
    autoScrollButton->setBounds (ui.riffRightPaneVisible ? W - 190 : W - 30, H - 81, kControl, kControl);
    measuresSlider->setBounds (19, H - 81, 60, kControl);

    const int y = H - 38;
    const auto at = [y] (juce::Component& c, int cx, int width = kControl) { c.setBounds (cx, y, width, kControl); };
    at (*exportButton.get(), 19);
    // Centres the transport row, which is 1048 wide: its last control begins at M + 264 + 704 and
    // is 80 wide. At a width of 1280 M is 116, and the row ends at 1164.
    const int M = (W - 1048) >> 1;
    at (*fileButton.get(), M);
    at (*previousRiffButton.get(), M + 36);
    at (*nextRiffButton.get(), M + 72);
    for (int i = 0; i < 6; ++i)
        at (*toolButtons[i], M + 119 + 29 * i);
    // The controls to the right are placed from the last tool button, so this offset moves them as
    // a group.
    const int T = toolButtons[5]->getX();
    at (*feedbackButton.get(), T + 47);
    at (*insertIcon.get(), T + 83);
    at (*insertVelocitySlider.get(), T + 110, 60);
    at (*fixVelocityButton.get(), T + 171);
    at (*quantizeOnButton.get(), T + 207);
    at (*quantizeOffButton.get(), T + 243);
    at (*firstBarButton.get(), T + 300);
    at (*playButton.get(), T + 346);
    at (*loopButton.get(), T + 392);
    at (*hostSyncButton.get(), T + 438);
    at (*syncButton.get(), T + 495);
    at (*tempoSlider.get(), T + 522, 60);
    at (*metronomeButton.get(), T + 585);
    at (*timeSignatureLabel, T + 612, 60);
    at (*snapButton.get(), T + 675);
    at (*quantizeBox.get(), T + 704, 80);
    // Run last, as it moves some inspector controls again to suit the selected note, based on the
    // bounds set above.
    updateInspector (true, false);
}

void KQRiffPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The panel is opaque, so the bands drawn here and the viewer between them have to cover it
    // completely. The gradient joins the header to the inspector band between y 50 and 58; its
    // upper part is painted over by the next fill.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101010), 0.0f, 50.0f, juce::Colour (0xff191919), 0.0f, 58.0f, false));
    g.fillRect (0, 0, W, 58);
    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRect (0, 0, W, 50);
    g.setColour (juce::Colour (0xff191919));
    g.fillRect (0, 58, W, 32);
    g.setColour (juce::Colour (0xff0f0f0f));
    g.fillRect (0, H - 50, W, 50);
    g.setColour (juce::Colour (0x40ffffff));
    for (const int x : { nextRiffButton->getX() + 36, toolButtons[5]->getX() + 36, quantizeOffButton->getX() + 36,
                         hostSyncButton->getX() + 46 })
        g.fillRect (x, H - 40, 1, 30);
}

void KQRiffPanel::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, because a frame painted in paint() would lie beneath the key box.
    // The half-pixel inset places the one-pixel line exactly on a row of pixels, and the max calls
    // cover a box that has no size yet.
    const auto r = keyBox->getBounds().toFloat();
    g.setColour (juce::Colour (0xff006088));
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                            std::max (0.0f, r.getHeight() - 1.0f), 3.0f, 1.0f);
}

bool KQRiffPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown();
    const int c = key.getKeyCode();
    // Letters are compared in both cases, since the key code may be reported in either.
    const auto is = [c] (char letter) { return c == letter || c == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter); };
    if (c == juce::KeyPress::spaceKey)
    {
        // The shortcut presses the button instead of setting the state itself, so the play binding
        // runs exactly as for a mouse click.
        playButton->triggerClick();
        return true;
    }
    if (is ('F') && ! ctrl)
    {
        // Here the flag is changed directly, and the button is updated silently to match.
        autoScroll = ! autoScroll;
        autoScrollButton->setToggleState (autoScroll, juce::dontSendNotification);
        return true;
    }
    if (is ('J') && ! ctrl)
    {
        snapButton->triggerClick();
        // The key is passed on after the click, so the viewer can react to it too, and its answer
        // is returned.
        return viewer->keyPressed (key);
    }
    if (is ('N') && ctrl && shift)
    {
        newRiffWithUnsavedCheck();
        return true;
    }
    if (is ('O') && ctrl)
    {
        performFileMenuCommand (2);
        return true;
    }
    if (is ('V') && shift && ! ctrl)
    {
        fixVelocityButton->triggerClick();
        return true;
    }
    // Whatever the panel does not use itself goes to the viewer, which also decides whether the
    // key counts as handled.
    return viewer->keyPressed (key);
}

//==============================================================================
void KQRiffPanel::themeClicked()
{
    auto& ui = parameterList->uiSettings;
    // The button being on means light, so it sets mode 0. The setting is then read back from the
    // viewer and also written to the configuration.
    viewer->setDarkMode (themeBtn->getToggleState() ? 0 : 1);
    ui.riffInDark = viewer->getDarkMode() == 1;
    writeConfigValue ("info", productCode(), "riffInDark", ui.riffInDark ? "true" : "false");
}

void KQRiffPanel::fullSizeClicked()
{
    auto& ui = parameterList->uiSettings;
    if (fullsizeBtn->getToggleState())
    {
        // The resize leads to resized(), which finds the full size and keeps the button on.
        const auto full = getFullSize();
        resizeEditor (full.getWidth(), full.getHeight());
        ui.riffFullSize = true;
        return;
    }
    // Leaving full size restores a fixed layout: top pane shown, right pane and controller lanes
    // hidden, 1280 by 748. The variables are set before the matching viewer calls, since the
    // viewer reads them through the addresses it was given.
    ui.riffFullSize = false;
    showTopPaneBtn->setToggleState (true, juce::dontSendNotification);
    ui.riffTopPaneVisible = true;
    viewer->setTopPanelVisible();
    showRightPaneBtn->setToggleState (false, juce::dontSendNotification);
    ui.riffRightPaneVisible = false;
    viewer->updateRightPane();
    showCCBtn->setToggleState (false, juce::dontSendNotification);
    ui.riffControllerLanesVisible = false;
    viewer->setCCLaneVisible();
    // Lowered before the resize, because the minimum may still be 912 from the time when both
    // panes were shown.
    setEditorMinimumHeight (748);
    resizeEditor (1280, 748);
}

void KQRiffPanel::showControllerLaneClicked()
{
    auto& ui = parameterList->uiSettings;
    ui.riffControllerLanesVisible = showCCBtn->getToggleState();
    viewer->setCCLaneVisible();
    // Computed after the flag has changed, so it is the minimum for the new arrangement.
    const int minimum = minimumHeightForPanes();
    setEditorMinimumHeight (minimum);
    ui.riffControllerLaneHeight = 160;
    // If the page is too low it is enlarged, and the layout follows from the new size. Otherwise
    // the size stays the same and the viewer has to be laid out explicitly.
    if (getHeight() < minimum)
        resizeEditor (getWidth(), minimum);
    else
        viewer->resized();
}

void KQRiffPanel::showTopPaneClicked()
{
    auto& ui = parameterList->uiSettings;
    ui.riffTopPaneVisible = showTopPaneBtn->getToggleState();
    viewer->setTopPanelVisible();
    const int minimum = minimumHeightForPanes();
    setEditorMinimumHeight (minimum);
    if (ui.riffTopPaneVisible)
    {
        // Showing the pane needs more height than there is. The lanes go to 160 before the page
        // grows to the minimum, and the method ends here because the resize does the layout.
        if (getHeight() < minimum)
        {
            if (ui.riffControllerLanesVisible)
                ui.riffControllerLaneHeight = 160;
            resizeEditor (getWidth(), minimum);
            return;
        }
        // Gives the lanes the height that the note view leaves over, at least 160. At a page
        // height of 1000 with a note view of 250, 1000 - 250 - 530 gives 220; at 900 the result of
        // 120 is raised to 160.
        if (ui.riffControllerLanesVisible)
            ui.riffControllerLaneHeight = std::max (getHeight() - (ui.riffStringView ? ui.riffTabViewHeight : ui.riffPianoRollHeight) - 530, 160);
    }
    viewer->resized();
}

void KQRiffPanel::showRightPaneClicked()
{
    auto& ui = parameterList->uiSettings;
    ui.riffRightPaneVisible = showRightPaneBtn->getToggleState();
    viewer->updateRightPane();
    // The button is moved by hand because the panel's own size does not change and its resized()
    // may not run.
    autoScrollButton->setTopLeftPosition (ui.riffRightPaneVisible ? getWidth() - 190 : getWidth() - 30, autoScrollButton->getY());
    if (owningEditor != nullptr)
        owningEditor->fitSizeLimitsToScreens();
    viewer->resized();
}

void KQRiffPanel::viewModeClicked()
{
    auto& ui = parameterList->uiSettings;
    ui.riffStringView = riffViewMode->getToggleState();
    // Mode 0 is the string view and 1 the other. The active map changes with it, so the tool
    // buttons are read again from the map that is now in front.
    viewer->setViewMode (ui.riffStringView ? 0 : 1);
    syncToolButtons();
}
