/*
 * Builds and runs the main control strip of the editor: mixer channels, tone and capo knobs, gain
 * faders, wheels, mode selectors, articulation buttons, peak meter and, when a keyboard state is
 * available, the on-screen keyboard. Most controls are tied to a plugin parameter through a
 * binding made just before the control, so their edits do not pass through the panel's own
 * handlers. The articulation and channel EQ buttons report to buttonClicked instead: the former
 * send short notes to the controller, the latter open or close an EQ window. The constructor must
 * create every control before it sets the size, because resized() uses nearly all of them
 * unchecked. The lit articulation is read back from the performance sources and is not stored
 * here.
 */
#include "ui/editor/ZUNMainPanel.h"

#include "core/base/KQParameterList.h"
#include "core/base/KQPluginController.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "core/SavedUiSettings.h"
#include "core/ZUNParameterList.h"
#include "engine/KQInstrument.h"
#include "tables/EditorTables.h"
#include "tables/FontTables.h"
#include "ui/editor/EditorPictures.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevInstrumentPictures.h>
#include <ZevPictures.h>

namespace P = ZevPictures;

// The wheel springs back: after the base class has ended the drag, the value jumps to the middle
// of the range, so a range of -1 to 1 would return to 0. The notification is synchronous, so
// listeners have the resting value before this returns.
void KQBender::mouseUp (const juce::MouseEvent& e)
{
    KQKnob::mouseUp (e);
    setValue ((getMinimum() + getMaximum()) / 2.0, juce::sendNotificationSync);
}

namespace
{
// One articulation button. The row number is the shared key: the same index selects the button
// slot, the state in kArticulationStates and the key in kArticulationKeys, so reordering the rows
// means reordering all of them.
struct Articulation
{
    const char* picture;
    int size;
    const char* tooltip;
    int x, y;
};
// In articulation-state order: sustain, natural harmonic, palm mute, slide in/out, legato slide, hammer/pull.
const Articulation kArticulations[6] = { { P::ArtSus_png, P::ArtSus_pngSize, "SusC_ZEV", 56, 85 },
                                         { P::ArtNH_png, P::ArtNH_pngSize, "NHC", 74, 52 },
                                         { P::ArtPM_png, P::ArtPM_pngSize, "PMC_ZEV", 92, 85 },
                                         { P::ArtSliIBOD_png, P::ArtSliIBOD_pngSize, "SIOC", 110, 52 },
                                         { P::ArtSliDR_png, P::ArtSliDR_pngSize, "LSC", 128, 85 },
                                         { P::ArtHP_png, P::ArtHP_pngSize, "HPC", 164, 85 } };

// One mixer channel, giving the parameter that both its fader and its number box edit, and the
// tooltip key they share.
struct Strip
{
    ParamId parameter;
    const char* tooltip;
    int x;
};
// The order matters beyond this table: rows 1 to 3 are the channels with solo, mute and EQ
// buttons, while the first and last rows have none. resized() relies on the same order when it
// places those buttons beside their faders.
const Strip kChannels[5] = { { ParamId::mMic1Vol, "NeckMicC", 284 }, { ParamId::mMic2Vol, "AmbMicC", 324 },
                             { ParamId::mMic3Vol, "BodyMicC", 383 }, { ParamId::mDiVol, "DI", 442 },
                             { ParamId::mMasterVol, "Master", 501 } };
// Entry g in this and the next three tables belongs to channel g + 1 of kChannels, so entry 0 goes
// with mMic2Vol.
const ParamId kSolo[3] = { ParamId::mMic2Solo, ParamId::mMic3Solo, ParamId::mDiSolo };
const ParamId kMute[3] = { ParamId::mMic2Mute, ParamId::mMic3Mute, ParamId::mDiMute };
// The index of a title is also the index of its EQ window and the number at the end of that
// window's close message.
const char* const kChannelEqTitles[3] = { "MS", "BODY", "DI" };
const ParamId kEq[3] = { ParamId::fxChannelEq1Toggle, ParamId::fxChannelEq2Toggle, ParamId::fxChannelEq3Toggle };
const int kGroupX[3] = { 350, 409, 468 };
// Left edges of the gain faders, 40 pixels apart; each number box is placed relative to these.
const int kGainX[4] = { 899, 939, 979, 1019 };

juce::String tip (const char* key) { return translateKey (key); }
} // namespace

// The list, api, instrument and controller may each be null: controls then skip their initial
// state, the keyboard is left out, the meter reads 0 and articulation clicks send nothing. The
// settings are kept by address and read again when an EQ window opens, so they must outlive the
// panel.
ZUNMainPanel::ZUNMainPanel (const void* backgroundData, int backgroundSize, KQPluginExtAPI* api, KQParameterList* list,
                            SavedUiSettings& settings, KQInstrument* instrumentToUse, KQPluginController* controllerToUse,
                            const KQPerformanceSources& performanceToUse)
    : bindings (api), processorApi (api), parameterList (list), instrument (instrumentToUse), controller (controllerToUse),
      performance (performanceToUse), uiSettings (&settings)
{
    setLookAndFeel (getLookAndFeelV1());
    background = halfSizePicture (backgroundData, backgroundSize);
    // The printed labels are part of a picture, so the language is chosen once here: index 1 takes
    // the CN picture and every other index the EN one.
    labelsImage = getLanguageIndex() == 1
                      ? halfSizePicture (ZevInstrumentPictures::MainTextZEVCN_png, ZevInstrumentPictures::MainTextZEVCN_pngSize)
                      : halfSizePicture (ZevInstrumentPictures::MainTextZEVEN_png, ZevInstrumentPictures::MainTextZEVEN_pngSize);
    const auto valueFont = getFont (kFontDinRegular16).withHeight (14.0f);

    ComponentSlot<KQStateButton>* slots[6] = { &susButton, &nhButton, &pmButton, &sioButton, &lsButton, &hpButton };
    // Palm mute is added before natural harmonic, which changes only the order of the child
    // components. The index still picks the matching slot, picture and tooltip.
    for (int i : { 0, 2, 1, 3, 4, 5 })
    {
        // With no parameter list and an index of -1 these buttons are not tied to a parameter; the
        // panel itself is passed in so that clicks arrive in buttonClicked.
        auto* b = slots[i]->emplace (this, kArticulations[i].picture, kArticulations[i].size, nullptr, -1, juce::String(), false);
        b->setTooltip (tip (kArticulations[i].tooltip));
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (b);
    }

    for (int i = 0; i < 5; ++i)
    {
        // The fader and its number box each get their own binding to the same parameter, so either
        // can edit the value. The binding has to exist first because the control's constructor
        // takes its address.
        auto& fb = bindings.add();
        auto* f = &fb.attach (*channelFaders.add (&fb, 0.01, P::Slider02_png, P::Slider02_pngSize, list, paramIndex (kChannels[i].parameter)));
        f->setTooltip (tip (kChannels[i].tooltip));
        addAndMakeVisible (f);
        auto& vb = bindings.add();
        auto* v = &vb.attach (*channelValues.add (&vb, 0.01, nullptr, -1, list, paramIndex (kChannels[i].parameter), juce::String(), false));
        v->setTooltip (tip (kChannels[i].tooltip));
        v->setFont (valueFont);
        addAndMakeVisible (v);
    }

    for (int g = 0; g < 3; ++g)
    {
        auto& sb = bindings.add();
        auto* solo = &sb.attach (*soloButtons.add (&sb, P::FXSwitchSolo2_png, P::FXSwitchSolo2_pngSize, list, paramIndex (kSolo[g]), juce::String(), true));
        addAndMakeVisible (solo);
        auto& mb = bindings.add();
        auto* mute = &mb.attach (*muteButtons.add (&mb, P::FXSwitchMute2_png, P::FXSwitchMute2_pngSize, list, paramIndex (kMute[g]), juce::String(), true));
        addAndMakeVisible (mute);
        // The EQ button takes the panel where solo and mute take a binding, because its click has
        // to open or close a window in buttonClicked.
        auto* eq = channelEqButtons.add (this, P::FXSwitchEffect2_png, P::FXSwitchEffect2_pngSize, juce::String(), list, paramIndex (kEq[g]));
        // A stored value above 0.5 counts as on. No notification is sent, since setting the
        // initial look must not act like a click.
        if (list != nullptr)
            eq->setToggleState (list->getParameterValue (kEq[g]) > 0.5f, juce::dontSendNotification);
        eq->setTitle (kChannelEqTitles[g]);
        addAndMakeVisible (eq);
    }

    // Creates a knob and its number box on one parameter, with a separate step size for each. It
    // captures constructor locals by reference, so it must not be kept beyond the constructor.
    auto knob = [&] (ComponentSlot<KQKnob>& slot, ComponentSlot<KQTextSlider>& value, ParamId id, double interval,
                     double valueInterval, const char* key) {
        auto& kb = bindings.add();
        auto* k = &kb.attach (*slot.emplace (&kb, interval, P::Knob01_png, P::Knob01_pngSize, list, paramIndex (id)));
        k->setTooltip (tip (key));
        addAndMakeVisible (k);
        auto& vb = bindings.add();
        auto* v = &vb.attach (*value.emplace (&vb, valueInterval, nullptr, -1, list, paramIndex (id), juce::String(), false));
        v->setTooltip (tip (key));
        v->setFont (valueFont);
        addAndMakeVisible (v);
    };
    knob (panKnob, panValue, ParamId::mPan, 1.0, 1.0, "PAN");

    for (int i = 0; i < 4; ++i)
    {
        auto& fb = bindings.add();
        // The parameter is found by counting i places from mRelGain, so the four gain parameters
        // must stay in the order of kMainPanelControlIds and kGainX.
        auto* f = &fb.attach (*gainFaders.add (&fb, 0.01, P::Slider02_png, P::Slider02_pngSize, list, paramIndex (paramIdAt (ParamId::mRelGain, i))));
        f->setTooltip (translateKey (kMainPanelControlIds[i]));
        addAndMakeVisible (f);
        auto& vb = bindings.add();
        auto* v = &vb.attach (*gainValues.add (&vb, 0.01, nullptr, -1, list, paramIndex (paramIdAt (ParamId::mRelGain, i)), juce::String(), false));
        v->setTooltip (translateKey (kMainPanelControlIds[i]));
        v->setFont (valueFont);
        addAndMakeVisible (v);
    }

    // These switches write -1 for off.
    auto& fingeringBinding = bindings.add();
    fingeringBinding.setToggleValues (1.0f, -1.0f);
    fingeringBinding.attach (*fingeringSoundSwitch.emplace (&fingeringBinding, P::FXSwitch01_png, P::FXSwitch01_pngSize, list, paramIndex (ParamId::mFretDariv),
                                                            juce::String(), false));
    fingeringSoundSwitch->setTooltip (tip ("FingeringSoundC"));
    addAndMakeVisible (fingeringSoundSwitch.get());
    knob (diDelayKnob, diDelayValue, ParamId::mDiDelay, 1.0, 1.0, "DIDelay");
    knob (capoKnob, capoValue, ParamId::mCapo, 1.0, 1.0, "Capo");

    auto& benderBinding = bindings.add();
    benderBinding.attach (*pitchBender.emplace (&benderBinding, 0.01, P::Wheel01_png, P::Wheel01_pngSize, list, paramIndex (ParamId::mPitchBend)));
    pitchBender->setTooltip (tip ("PitchBend"));
    addAndMakeVisible (pitchBender.get());
    auto& vibratoBinding = bindings.add();
    vibratoBinding.attach (*vibratoWheel.emplace (&vibratoBinding, 0.01, P::Wheel01_png, P::Wheel01_pngSize, list, paramIndex (ParamId::mVibrato)));
    vibratoWheel->setTooltip (tip ("ManualVibratoWheel"));
    addAndMakeVisible (vibratoWheel.get());

    // The keyboard is the one optional child: without an api or a keyboard state its slot stays
    // empty, which is why the later methods test the slot before using it.
    if (auto* state = api != nullptr ? api->getKeyboardState() : nullptr)
    {
        keyboard.emplace (*state, settings.keyboardSkin);
        addAndMakeVisible (keyboard.get());
    }

    // The meter pulls its level through this callback, which captures the panel, so its timer must
    // not run once the panel is being destroyed. It stays idle until startMeter() is called.
    peakMeter.emplace ([this] (int channel) { return instrument != nullptr ? instrument->getOutputPeak (channel) : 0.0f; },
                       13, 12, 1, 7, 6, 0.0f, -60.0f);
    peakMeter->setColours (0xff585b5c, 0xff039a50, 0xffdaa503, 0xffd93a03);
    addAndMakeVisible (peakMeter.get());

    auto& holdBinding = bindings.add();
    holdBinding.setToggleValues (1.0f, -1.0f);
    holdBinding.attach (*holdPedalSwitch.emplace (&holdBinding, P::ButtonHoldpedal_png, P::ButtonHoldpedal_pngSize, list, paramIndex (ParamId::holdPedalTog),
                                                  juce::String(), false));
    holdPedalSwitch->setTooltip (tip ("HoldPedalC"));
    addAndMakeVisible (holdPedalSwitch.get());

    auto& playModeBinding = bindings.add();
    playModeBinding.attach (*playModeBox.emplace (&playModeBinding, nullptr, -1, list, paramIndex (ParamId::playMode)));
    playModeBox->setName ("PlayMode");
    const char* playItems[3] = { "instMode", "kbMode", "soloMode" };
    const auto modes = loadCachedImage (P::ButtonModes_png, P::ButtonModes_pngSize);
    // Item ids start at 1 because a JUCE combo box uses 0 for no selection. The pictures are cut
    // from one vertical strip in the same order, so the third item has id 3 and starts at y = 136.
    for (int i = 0; i < 3; ++i)
    {
        playModeBox->addItem (translateKey (playItems[i]), i + 1);
        playModeBox->itemImages.push_back (modes.getClippedImage ({ 0, 68 * i, 104, 68 }));
    }
    // The parameter counts from 0 and the ids from 1, so a stored 2 selects id 3. Sending no
    // notification keeps this first selection from being written back as an edit.
    if (list != nullptr)
        playModeBox->setSelectedId ((int) list->getParameterValue (ParamId::playMode) + 1, juce::dontSendNotification);
    playModeBox->setTooltip (tip ("PlayingModeSwitchC"));
    addAndMakeVisible (playModeBox.get());

    auto& legatoBinding = bindings.add();
    legatoBinding.attach (*autoLegatoButton.emplace (&legatoBinding, P::ButtonLegato_png, P::ButtonLegato_pngSize, list, paramIndex (ParamId::autoLegato),
                                                     juce::StringArray()));
    autoLegatoButton->setTooltip (tip ("AutoLegatoModeSwitchC"));
    addAndMakeVisible (autoLegatoButton.get());

    auto& micModeBinding = bindings.add();
    micModeBinding.attach (*micModeBox.emplace (&micModeBinding, nullptr, -1, list, paramIndex (ParamId::mDarivMode)));
    // The order of the rows defines the parameter value: row 0 is value 0 and item id 1. Each mode
    // has its own picture file here, not a slice of a strip.
    const std::pair<const char*, const std::pair<const char*, int>> micItems[4] = {
        { "allMode", { P::MicModeAll_png, P::MicModeAll_pngSize } },
        { "msMode", { P::MicModeMS_png, P::MicModeMS_pngSize } },
        { "monoMode", { P::MicModeMono1_png, P::MicModeMono1_pngSize } },
        { "diMode", { P::MicModeDI_png, P::MicModeDI_pngSize } },
    };
    for (int i = 0; i < 4; ++i)
    {
        micModeBox->addItem (translateKey (micItems[i].first), i + 1);
        micModeBox->itemImages.push_back (loadCachedImage (micItems[i].second.first, micItems[i].second.second));
    }
    if (list != nullptr)
        micModeBox->setSelectedId ((int) list->getParameterValue (ParamId::mDarivMode) + 1, juce::dontSendNotification);
    micModeBox->setTooltip (tip ("MicMode"));
    addAndMakeVisible (micModeBox.get());

    // The knob moves in steps of 10, while the number box accepts steps of 0.1 for fine entry.
    knob (buzzKnob, buzzValue, ParamId::mBuzzFreq, 10.0, 0.1, "__BuzzFreq");
    auto& buzzBinding = bindings.add();
    buzzBinding.setToggleValues (1.0f, -1.0f);
    buzzBinding.attach (*buzzSwitch.emplace (&buzzBinding, P::FXSwitch01_png, P::FXSwitch01_pngSize, list, paramIndex (ParamId::mBuzzToggle), juce::String(), false));
    buzzSwitch->setTooltip (tip ("__BuzzToggle"));
    addAndMakeVisible (buzzSwitch.get());

    auto& capoLogicBinding = bindings.add();
    capoLogicBinding.attach (*capoLogicButton.emplace (&capoLogicBinding, P::Scale01_png, P::Scale01_pngSize, list, paramIndex (ParamId::mCapoLogicSwitch),
                                                       juce::StringArray()));
    capoLogicButton->setTooltip (tip ("CapoLogicModeC"));
    addAndMakeVisible (capoLogicButton.get());

    // Needs all six articulation buttons to exist, since it uses them without a null check.
    updateArticulationButtons();
    // Must stay last: changing the size calls resized() at once, and that dereferences the
    // controls created above.
    setSize (1280, 310);
}

// The EQ windows go first, while the panel they report to is still whole. The meter timer is then
// stopped so that its callback cannot reach a half-destroyed panel, and the shared look-and-feel
// is detached.
ZUNMainPanel::~ZUNMainPanel()
{
    for (int i = 0; i < 3; ++i)
        channelEqWindows.reset (i);
    peakMeter->stopTimer();
    setLookAndFeel (nullptr);
}

// Returns null for an index outside 0 to 5. The slot order here must match the one in the
// constructor and the rows of kArticulations.
KQStateButton* ZUNMainPanel::getArticulationButton (int i) noexcept
{
    ComponentSlot<KQStateButton>* slots[6] = { &susButton, &nhButton, &pmButton, &sioButton, &lsButton, &hpButton };
    return i >= 0 && i < 6 ? slots[i]->get() : nullptr;
}

// Finds the button by identity and gives -1 for one that is not an articulation button, which
// buttonClicked uses to ignore it.
int ZUNMainPanel::articulationIndexOf (juce::Button* button)
{
    for (int i = 0; i < 6; ++i)
        if (getArticulationButton (i) == button)
            return i;
    return -1;
}

void ZUNMainPanel::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);
    g.drawImageAt (labelsImage, 270, 25);
}

// A fixed pixel layout matched to the background picture; the panel's actual size is not
// consulted. Many positions are read back from controls placed earlier, so the order of the
// statements matters.
void ZUNMainPanel::resized()
{
    susButton->setBounds (56, 85, 30, 30);
    pmButton->setBounds (susButton->getX() + 36, 85, 30, 30);
    nhButton->setBounds (susButton->getX() + 18, 52, 30, 30);
    sioButton->setBounds (nhButton->getX() + 36, 52, 30, 30);
    // The lower row advances by 36 from button to button: 56, 92, 128, 164. The upper row is
    // shifted by half a step, to 74 and 110.
    lsButton->setBounds (pmButton->getX() + 36, 85, 30, 30);
    hpButton->setBounds (lsButton->getX() + 36, 85, 30, 30);

    int x = 284;
    for (int i = 0; i < 5; ++i)
    {
        // The first gap is 40 and the rest are 59, which leaves room for the button column beside
        // the middle channels. The faders land at 284, 324, 383, 442 and 501.
        if (i > 0)
            x += i == 1 ? 40 : 59;
        channelFaders[i]->setBounds (x, 47, 13, 74);
        // Starting 11 pixels to the left centres the 35 pixel box under the 13 pixel fader.
        channelValues[i]->setBounds (x - 11, 128, 35, 20);
    }
    for (int g = 0; g < 3; ++g)
    {
        // Group g sits 26 pixels right of the left edge of fader g + 1, giving 350, 409 and 468.
        // The faders must already have their bounds.
        const int cx = channelFaders[g + 1]->getX() + 26;
        soloButtons[g]->setBounds (cx, 52, 20, 20);
        muteButtons[g]->setBounds (cx, 74, 20, 20);
        channelEqButtons[g]->setBounds (cx, 96, 20, 20);
    }

    panKnob->setBounds (544, 57, 54, 58);
    diDelayKnob->setBounds (panKnob->getX() + 66, 57, 54, 58);
    buzzKnob->setBounds (diDelayKnob->getX() + 66, 57, 54, 58);
    capoKnob->setBounds (778, 57, 54, 58);
    // Each number box is 4 pixels narrower than its knob, so an offset of 2 centres it. The knobs
    // must be placed before this loop.
    for (auto [k, v] : { std::pair { panKnob.get(), panValue.get() }, std::pair { diDelayKnob.get(), diDelayValue.get() },
                         std::pair { buzzKnob.get(), buzzValue.get() }, std::pair { capoKnob.get(), capoValue.get() } })
        v->setBounds (k->getX() + 2, 128, 50, 20);

    for (int i = 0; i < 4; ++i)
    {
        gainFaders[i]->setBounds (kGainX[i], 47, 13, 74);
        gainValues[i]->setBounds (kGainX[i] - 11, 128, 35, 20);
    }

    buzzSwitch->setBounds (buzzKnob->getX() + 60, 71, 26, 26);
    capoLogicButton->setBounds (capoKnob->getX() + 60, 71, 26, 26);
    fingeringSoundSwitch->setBounds (1056, 71, 26, 26);
    pitchBender->setBounds (54, 202, 11, 66);
    vibratoWheel->setBounds (95, 202, 11, 66);
    micModeBox->setBounds (224, 71, 26, 26);
    playModeBox->setBounds (1102, 51, 52, 34);
    // The button begins 32 pixels below the top of the 34 pixel box, so they share two rows of
    // pixels; being added later, the button lies on top there.
    autoLegatoButton->setBounds (1102, playModeBox->getY() + 32, 52, 34);
    holdPedalSwitch->setBounds (1219, 203, 22, 65);
    if (auto* k = keyboard.get())
        k->setBounds (180, 169, 980, 133);
    peakMeter->setTopLeftPosition (1194, 36);
}

//==============================================================================
void ZUNMainPanel::buttonClicked (juce::Button* button)
{
    // Looks for an EQ button first; a button of another type fails the cast and goes on to the
    // articulation test below.
    if (const int i = channelEqButtons.indexOf (dynamic_cast<KQStateClickButton*> (button)); i >= 0)
    {
        // A second click on the same EQ button closes its window, so each channel has at most one.
        if (channelEqWindows[i] != nullptr)
        {
            channelEqWindows.reset (i);
            return;
        }
        // The window needs this instrument's own list type with an effect rack behind it; if
        // either is absent the click opens nothing.
        auto* list = dynamic_cast<ZUNParameterList*> (parameterList);
        if (list == nullptr || list->effectRack == nullptr)
            return;
        auto* window = channelEqWindows.emplaceAt (i, processorApi, list, i, kChannelEqTitles[i]);
        // Listening starts before the window is shown, so that its close message reaches
        // actionListenerCallback.
        window->addActionListener (this);
        window->setAlwaysOnTop (uiSettings->dialogsAlwaysOnTop);
        window->setVisible (true);
        // Without a display (a headless test) the window is built but not put on the desktop.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;
        window->addToDesktop (window->getDesktopWindowStyleFlags());
        // The window has no parent component, so the fractions refer to the screen and 0.5, 0.5
        // puts its centre in the middle.
        window->setCentreRelative (0.5f, 0.5f);
        window->toFront (true);
        return;
    }

    if (const int a = articulationIndexOf (button); a >= 0)
    {
        // The lit button follows the articulation the engine reports back, not the click.
        getArticulationButton (a)->setToggleState (false, juce::dontSendNotification);
        // Restores the lights from the current state, undoing whatever the click did to the
        // button. It runs even without a controller.
        updateArticulationButtons();
        if (controller != nullptr)
        {
            // An articulation is chosen by playing its key: 0x90 is a note-on and 0x80 a note-off
            // on the first MIDI channel, both with velocity 30. The note-off follows at once so
            // the key is not left held.
            controller->postUiMidiMessage (UiMidiMessage::fromBytes (0x90, (std::uint8_t) kArticulationKeys[a], 30, 0));
            controller->postUiMidiMessage (UiMidiMessage::fromBytes (0x80, (std::uint8_t) kArticulationKeys[a], 30, 0));
        }
    }
}

// The number at the end of the message picks the window, so "eqClose1" destroys the one at index
// 1. Other messages, and those for a window already gone, are ignored.
void ZUNMainPanel::actionListenerCallback (const juce::String& message)
{
    for (int i = 0; i < 3; ++i)
        if (message == "eqClose" + juce::String (i) && channelEqWindows[i] != nullptr)
            channelEqWindows.reset (i);
}

//==============================================================================
void ZUNMainPanel::startMeter()
{
    if (! peakMeter->isTimerRunning())
        peakMeter->startTimer (20);
}

void ZUNMainPanel::stopMeter()
{
    if (peakMeter->isTimerRunning())
        peakMeter->stopTimer();
}

void ZUNMainPanel::refreshKeyboard()
{
    if (auto* k = keyboard.get())
        k->refreshKeyboard();
}

// The mode controls are locked while a riff plays and unlocked when it stops.
void ZUNMainPanel::updateModeControls (bool riffPlaying) { setPlayModeControlsEnabled (! riffPlaying); }

void ZUNMainPanel::reloadKeyImages()
{
    if (auto* k = keyboard.get())
        k->getKeyboard().reloadKeyImages();
}

// Falls back to key 24 when there is no keyboard, so callers still get a usable number;
// getKeyWidth() does the same with 20 pixels.
int ZUNMainPanel::getLowestKey()
{
    return keyboard.get() != nullptr ? keyboard->getKeyboard().getRangeStart() : 24;
}

float ZUNMainPanel::getKeyWidth()
{
    return keyboard.get() != nullptr ? keyboard->getKeyboard().getKeyWidth() : 20.0f;
}

void ZUNMainPanel::setKeyboardViewPosition (int x, int y)
{
    if (auto* k = keyboard.get())
        k->setViewPosition (x, y);
}

void ZUNMainPanel::repaintKeyboardViewport()
{
    if (auto* k = keyboard.get())
        k->repaint();
}

// Play mode and auto legato are switched together, so neither can be changed while the other is
// locked.
void ZUNMainPanel::setPlayModeControlsEnabled (bool enabled)
{
    playModeBox->setEnabled (enabled);
    autoLegatoButton->setEnabled (enabled);
}

// Lights the buttons whose entry in kArticulationStates equals the current state and clears the
// others; a state not in the table leaves them all dark. Without a state source the value is 0. No
// notification is sent, because one would come back through buttonClicked and post notes.
void ZUNMainPanel::updateArticulationButtons()
{
    const int state = performance.readArticulationState();
    for (int i = 0; i < 6; ++i)
        getArticulationButton (i)->setToggleState (kArticulationStates[i] == state, juce::dontSendNotification);
    // The keyboard is redrawn after each update, and nothing happens here if it does not exist.
    repaintKeyboardViewport();
}

// The panel draws no marker itself; it passes the change to whoever set the callback, and an empty
// callback is skipped.
void ZUNMainPanel::updateStringAssignmentMarker()
{
    if (onStringAssignmentChanged)
        onStringAssignmentChanged();
}
