/*
 * Builds the reverb page, lays it out and carries values between its controls, the parameter list
 * and the reverb. Simple controls go through bindings, while size, pre-delay, bass and treble each
 * have a knob and a value field that report to the page, which mirrors one onto the other and
 * writes the parameter. A change to the response redraws the spectrum from the reverb's buffer;
 * the pre-delay only shifts the stored curves. The meters are fed from the page's timer. `reverb`
 * may be null, and the code that uses it tests for that.
 */
#include "ui/fx/ReverbPage.h"

#include "core/ZUNParameterList.h"
#include "ui/fx/DisplayActivity.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "dsp/FxModule.h"
#include "tables/FontTables.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

namespace
{
constexpr int kSpectrumRefreshMs = 300;
} // namespace

const char* KQReverbUIV1::roomName (int type) noexcept
{
    static const char* const names[5] = { "Room", "Small Hall", "Hall", "Large Hall", "3rd Party" };
    return type >= 0 && type < 5 ? names[type] : names[4];
}

KQReverbUIV1::KQReverbUIV1 (KQPluginExtAPI* a, ZUNParameterList* l, const juce::Image& background)
    : api (a),
      list (l),
      reverb (l != nullptr && l->effectRack != nullptr ? &l->effectRack->reverb : nullptr),
      bindings (a),
      roomType (l, paramIndex (ParamId::fxReverbIrType), *this),
      primaryImage (background)
{
    namespace P = ZevPictures;
    // An opaque component must cover its whole area itself, since JUCE does not paint what lies
    // behind it; paint therefore fills with grey when there is no picture.
    setOpaque (true);
    setLookAndFeel (getLookAndFeelV1());
    if (list != nullptr && list->getPresetManager (4) != nullptr)
    {
        addAndMakeVisible (presetBar.emplace (list, 4));
        presetBar->setNameButtonTooltip ("RevLoad");
    }
    showAlternateImage (false);

    // Creates a binding, builds the control in its slot with that binding as first argument, then
    // attaches the two. The returned reference is captured by the handlers below, so a binding
    // must keep its address while further ones are added.
    auto bind = [this] (auto& slot, auto&&... args) -> KQParameterBinding& {
        auto& b = bindings.add();
        b.attach (*slot.emplace (&b, args...));
        return b;
    };
    // For the bypass and on/off switches. The handler writes the value itself, and does so before
    // applying the rule, so that the rule is judged after the new state has been sent.
    auto activity = [this] (KQParameterBinding& b) {
        b.onUserChange = [this, &b] (float v) { b.write (v); applyActivityRule(); };
        b.onWidgetChanged = [this] { applyActivityRule(); };
    };
    // For the bass and treble switches, which change the response. The picture is drawn at once
    // and again after the delay, because the reverb may still hold the old response on the first
    // pass. onWidgetChanged does the same without writing.
    auto reshapes = [this] (KQParameterBinding& b) {
        b.onUserChange = [this, &b] (float v) {
            juce::Logger::writeToLog ("reverb:gain button");
            b.write (v);
            updateSpectrum();
            scheduleSpectrumRefresh();
        };
        b.onWidgetChanged = [this] { updateSpectrum(); scheduleSpectrumRefresh(); };
    };

    const auto meter = loadCachedImage (P::Meter02_png, P::Meter02_pngSize);
    inputMeter.emplace (meter, -60.0f, -60.0f, 0.0f);
    outputMeter.emplace (meter, -60.0f, -60.0f, 0.0f);
    activity (bind (bypass, P::FXSwitch03_png, P::FXSwitch03_pngSize, list, paramIndex (ParamId::fxBypassed)));

    // The pairs answer to the page itself: a drag reshapes the reverb once, at its end.
    auto* self = static_cast<juce::Slider::Listener*> (this);
    sizeKnob.emplace (self, 1.0, P::Knob02_png, P::Knob02_pngSize, list, paramIndex (ParamId::fxReverbSize));
    preDelayKnob.emplace (self, 1.0, P::Knob02_png, P::Knob02_pngSize, list, paramIndex (ParamId::fxReverbPreDelay));
    trebleKnob.emplace (self, 0.1, P::Knob01_png, P::Knob01_pngSize, list, paramIndex (ParamId::fxReverbTrebleGain));
    bassKnob.emplace (self, 0.1, P::Knob01_png, P::Knob01_pngSize, list, paramIndex (ParamId::fxReverbBassGain));
    activity (bind (onOff, P::FXSwitch01_png, P::FXSwitch01_pngSize, list, paramIndex (ParamId::fxReverbToggle)));

    // The order is the room type: button i selects type i in buttonClicked and is lit for type i
    // in updateRoomType. Type 4 has no button, so it leaves all four unlit.
    const struct { const char* data; int size; } rooms[4] = { { P::FXRevRoom_png, P::FXRevRoom_pngSize },
                                                              { P::FXRevSmallhall_png, P::FXRevSmallhall_pngSize },
                                                              { P::FXRevHall_png, P::FXRevHall_pngSize },
                                                              { P::FXRevLargehall_png, P::FXRevLargehall_pngSize } };
    for (const auto& r : rooms)
        roomButtons.add (static_cast<juce::Button::Listener*> (this), r.data, r.size);

    nameLabel.emplace (nullptr, 0, "IRName", false);
    nameLabel->setFont (::getFont (kFontDinRegular16));
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setColour (juce::Label::textColourId, juce::Colour (0xff00b0ec));
    preDelayIcon.emplace (P::FXSwitchPredelay_png, P::FXSwitchPredelay_pngSize, "PreDelayLabel", false);

    sizeValue.emplace (self, 1.0, nullptr, -1, list, paramIndex (ParamId::fxReverbSize), "SizeSlider", false);
    preDelayValue.emplace (self, 1.0, nullptr, -1, list, paramIndex (ParamId::fxReverbPreDelay), "PreDelaySlider", false);
    bassValue.emplace (self, 0.1, nullptr, -1, list, paramIndex (ParamId::fxReverbBassGain), "BassSlider", false);
    trebleValue.emplace (self, 0.1, nullptr, -1, list, paramIndex (ParamId::fxReverbTrebleGain), "TrebleSlider", false);
    bind (sendSlider, 0.1, P::FXSlider01_png, P::FXSlider01_pngSize, list, paramIndex (ParamId::fxReverbSend));
    bind (sendValue, 0.1, nullptr, -1, list, paramIndex (ParamId::fxReverbSend), "SendSlider", false);
    volumeIcon.emplace (P::FXSwitchvolume_png, P::FXSwitchvolume_pngSize, "VolumeLabel", false);
    bind (volumeValue, 0.1, nullptr, -1, list, paramIndex (ParamId::fxReverbVolumeGain), "VolGainSlider", false);

    volumeValue->setLabelText ("dB");
    preDelayValue->setLabelText ("ms");
    bassValue->setLabelText ("dB");
    trebleValue->setLabelText ("dB");

    reshapes (bind (bassSwitch, P::FXSwitchBass_png, P::FXSwitchBass_pngSize, list, paramIndex (ParamId::fxReverbBassGainEnabled)));
    reshapes (bind (trebleSwitch, P::FXSwitchTreble_png, P::FXSwitchTreble_pngSize, list, paramIndex (ParamId::fxReverbTrebleGainEnabled)));
    sendLock.emplace (static_cast<juce::Button::Listener*> (this), P::FXSwitchLock_png, P::FXSwitchLock_pngSize, nullptr, -1);
    // The lock is not tied to a parameter: its state lives in the reverb's sendLocked flag, read
    // here and written in buttonClicked. Restoring it without a notification keeps buttonClicked
    // from running during construction.
    sendLock->setToggleState (reverb != nullptr && reverb->sendLocked.load(), juce::dontSendNotification);
    spectrum.emplace();
    // Redrawn only when the response or the pre-delay changes; the meters beside it repaint often.
    spectrum->setBufferedToImage (true);

    const struct { juce::Component* c; const char* key; } tips[] = {
        { bypass.get(), "Bypass" }, { onOff.get(), "OnOff" }, { sizeKnob.get(), "ReverbRoomSize" },
        { preDelayKnob.get(), "ReverbPreDelay" }, { bassKnob.get(), "ReverbBassGain" }, { trebleKnob.get(), "ReverbTrebleGain" },
        { roomButtons[0], "ReverbRoom" }, { roomButtons[1], "ReverbSHall" }, { roomButtons[2], "ReverbHall" },
        { roomButtons[3], "ReverbLHall" }, { sizeValue.get(), "ReverbRoomSize" }, { volumeValue.get(), "ReverbVolGain" },
        { preDelayValue.get(), "ReverbPreDelay" }, { bassSwitch.get(), "ReverbBassGainSwitch" },
        { bassValue.get(), "ReverbBassGain" }, { trebleSwitch.get(), "ReverbTrebleGainSwitch" },
        { trebleValue.get(), "ReverbTrebleGain" }, { sendLock.get(), "ReverbSendLock" },
        { sendSlider.get(), "ReverbSendLevel" }, { sendValue.get(), "ReverbSendLevel" }, { inputMeter.get(), "InMeter" },
        { outputMeter.get(), "OutMeter" }
    };
    for (const auto& t : tips)
    {
        // Tooltips go only to components that support them; the title, which JUCE offers to screen
        // readers, is set on all.
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (t.c))
            client->setTooltip (translateKey (t.key));
        t.c->setTitle (translateKey (t.key));
    }
    for (juce::Component* c : { (juce::Component*) inputMeter.get(), (juce::Component*) outputMeter.get(), (juce::Component*) bypass.get(),
                                (juce::Component*) sizeKnob.get(), (juce::Component*) preDelayKnob.get(), (juce::Component*) trebleKnob.get(),
                                (juce::Component*) bassKnob.get(), (juce::Component*) onOff.get(), (juce::Component*) nameLabel.get(),
                                (juce::Component*) preDelayIcon.get(), (juce::Component*) sizeValue.get(), (juce::Component*) preDelayValue.get(),
                                (juce::Component*) bassValue.get(), (juce::Component*) trebleValue.get(), (juce::Component*) sendSlider.get(),
                                (juce::Component*) sendValue.get(), (juce::Component*) volumeIcon.get(), (juce::Component*) volumeValue.get(),
                                (juce::Component*) bassSwitch.get(), (juce::Component*) trebleSwitch.get(), (juce::Component*) sendLock.get(),
                                (juce::Component*) spectrum.get() })
        addAndMakeVisible (c);
    for (int i = 0; i < 4; ++i)
        addAndMakeVisible (roomButtons[i]);
    nameLabel->setTitle (translateKey ("Reverb"));
    // Kept last: setSize calls resized at once, which uses the controls made above and, through
    // updateRoomType, draws the first spectrum.
    setSize (1280, 310);
}

KQReverbUIV1::~KQReverbUIV1()
{
    stopTimer();
    if (reverb != nullptr)
    {
        reverb->metersActive.store (false);
        reverb->meters.resetAll();
    }
    setLookAndFeel (nullptr);
}

void KQReverbUIV1::paint (juce::Graphics& g)
{
    if (shownImage.isValid())
        g.drawImageAt (shownImage, 0, 0);
    else
        g.fillAll (juce::Colour (0xff1e1e1e));
}

void KQReverbUIV1::showAlternateImage (bool shouldShow)
{
    // Resampled once to screen size and without alpha (the page is opaque): each repaint only copies it.
    const auto& source = shouldShow ? alternateImage : primaryImage;
    // Half size turns a 2560 x 620 picture into the page's 1280 x 310. A missing picture gives a
    // null image, on which paint falls back to plain grey.
    shownImage = source.isValid() ? source.rescaled (source.getWidth() / 2, source.getHeight() / 2, juce::Graphics::highResamplingQuality)
                                          .convertedToFormat (juce::Image::RGB)
                                  : juce::Image();
    repaint();
}

void KQReverbUIV1::resized()
{
    if (presetBar)
        presetBar->setBounds (5, 280, 284, 27);
    bypass->setBounds (85, 109, 26, 26);
    onOff->setBounds (85, 161, 26, 26);
    // The curves' fixed geometry reaches x 478 and baseline 179, which is what this 479 x 180 area
    // holds; change it together with sliceGeometry.
    spectrum->setBounds (385, 50, 479, 180);
    sizeKnob->setBounds (945, 88, 54, 58);
    preDelayKnob->setBounds (945, 176, 54, 58);
    bassKnob->setBounds (1031, 88, 54, 58);
    trebleKnob->setBounds (1031, 176, 54, 58);
    roomButtons[0]->setBounds (200, 80, 60, 60);
    roomButtons[1]->setBounds (280, 80, 60, 60);
    roomButtons[2]->setBounds (200, 160, 60, 60);
    roomButtons[3]->setBounds (280, 160, 60, 60);
    nameLabel->setBounds (377, 269, 80, 26);
    sizeValue->setBounds (463, 269, 60, 26);
    volumeIcon->setBounds (529, 269, 26, 26);
    volumeValue->setBounds (558, 269, 60, 26);
    preDelayIcon->setBounds (624, 269, 26, 26);
    preDelayValue->setBounds (653, 269, 60, 26);
    bassSwitch->setBounds (719, 269, 26, 26);
    bassValue->setBounds (748, 269, 60, 26);
    trebleSwitch->setBounds (814, 269, 26, 26);
    trebleValue->setBounds (843, 269, 60, 26);
    sendLock->setBounds (1174, 283, 18, 18);
    sendSlider->setBounds (1230, 38, 14, 229);
    sendValue->setBounds (1206, 279, 60, 26);
    inputMeter->setBounds (1196, 64, 35, 201);
    outputMeter->setBounds (1242, 64, 35, 201);
    updateRoomType();
}

bool KQReverbUIV1::isDisplayActive() const
{
    return zev::fx::displayShouldRun (*this, *list, ParamId::fxReverbToggle);
}

void KQReverbUIV1::applyActivityRule()
{
    // The timer period, the reverb's meter flag (null without a reverb) and the reset of the
    // displays are handed over together, so one verdict of the rule serves all three. Called when
    // the bypass or on/off switch changes and when the page is shown or hidden.
    zev::fx::followDisplayRule (isDisplayActive(), *this, kTimerMs, reverb != nullptr ? &reverb->metersActive : nullptr,
                                [this] { resetDisplays(); });
}

void KQReverbUIV1::visibilityChanged()
{
    applyActivityRule();
}

void KQReverbUIV1::resetDisplays()
{
    inputLeft = inputRight = outputLeft = outputRight = -60.0f;
    inputMeter->setLevels (-60.0f, -60.0f);
    outputMeter->setLevels (-60.0f, -60.0f);
    if (reverb != nullptr)
        reverb->meters.resetAll();
}

void KQReverbUIV1::timerCallback()
{
    // Only meter 0 is asked whether a value is ready, so the four have to be filled in step: 0 and
    // 1 are the input's left and right, 2 and 3 the output's. One value is taken from each per
    // tick, and with none ready the bars stay where they are.
    if (reverb == nullptr || reverb->meters[0].getNumReady() <= 0)
        return;
    inputLeft = reverb->meters[0].popValue();
    inputRight = reverb->meters[1].popValue();
    outputLeft = reverb->meters[2].popValue();
    outputRight = reverb->meters[3].popValue();
    inputMeter->setLevels (inputLeft, inputRight);
    outputMeter->setLevels (outputLeft, outputRight);
}

void KQReverbUIV1::updateRoomType()
{
    // The list holds a float, hence the rounding. A type outside 0 to 4 changes nothing, leaving
    // name, buttons and picture as they were.
    const int type = juce::roundToInt (list->getParameterValue (ParamId::fxReverbIrType));
    if (type < 0 || type > 4)
        return;
    nameLabel->setText (roomName (type), juce::dontSendNotification);
    for (int i = 0; i < 4; ++i)
        roomButtons[i]->setToggleState (i == type, juce::dontSendNotification);
    // Type 4 reads row 4, which exists only once the reverb has five rows; until then the name
    // changes but the last picture stays.
    if (type == 4 && (reverb == nullptr || reverb->getNumRows() < 5))
        return;
    updateSpectrum();
}

void KQReverbUIV1::updateSpectrum()
{
    if (reverb == nullptr)
        return;
    // The room type doubles as the row of the response: type 2 reads row 2.
    const int row = juce::roundToInt (list->getParameterValue (ParamId::fxReverbIrType));
    juce::AudioBuffer<float> response;
    double rate = 0.0;
    if (! reverb->getIrBuffer (row, response, rate))
        return;
    spectrum->setImpulse (response, rate);
    spectrum->rebuildPaths();
}

void KQReverbUIV1::scheduleSpectrumRefresh()
{
    // The reverb reshapes its response on its worker: the picture follows once the new one is in place.
    spectrumRefresh.startTimer (kSpectrumRefreshMs);
}

void KQReverbUIV1::updatePreDelayShift()
{
    const int p = (int) list->getParameterValue (ParamId::fxReverbPreDelay);
    // One silent slice per 125 ms, at most 3: 124 gives 0, 125 gives 1, 300 gives 2, and 375 or
    // more gives 3.
    const int s = p < 125 ? 0 : p < 250 ? 1 : p < 375 ? 2 : 3;
    // Curves are rebuilt only when the count changes, so moving from 130 to 240 redraws nothing;
    // when it does change, the stored spectra are reused without a new analysis.
    if (s == spectrum->silentSlices)
        return;
    spectrum->silentSlices = s;
    spectrum->rebuildPaths();
}

// The index picks the name logged in sliderValueChanged, and 1, the pre-delay, is the pair handled
// without a new analysis. -1 marks a slider that belongs to no pair, which the slider callbacks
// then ignore.
int KQReverbUIV1::pairIndexOf (juce::Slider* s) const
{
    if (s == sizeKnob.get() || s == sizeValue.get())
        return 0;
    if (s == preDelayKnob.get() || s == preDelayValue.get())
        return 1;
    if (s == bassKnob.get() || s == bassValue.get())
        return 2;
    if (s == trebleKnob.get() || s == trebleValue.get())
        return 3;
    return -1;
}

juce::Slider* KQReverbUIV1::partnerOf (juce::Slider* s) const
{
    const std::pair<juce::Slider*, juce::Slider*> pairs[4] = { { sizeKnob.get(), sizeValue.get() },
                                                               { preDelayKnob.get(), preDelayValue.get() },
                                                               { bassKnob.get(), bassValue.get() },
                                                               { trebleKnob.get(), trebleValue.get() } };
    for (const auto& p : pairs)
    {
        if (s == p.first)
            return p.second;
        if (s == p.second)
            return p.first;
    }
    return nullptr;
}

void KQReverbUIV1::pairChanged (juce::Slider* s)
{
    // Expects one of the eight paired sliders, each a KQAutomationControl; callers make sure of it
    // with pairIndexOf.
    auto* control = dynamic_cast<KQAutomationControl*> (s);
    api->setParameterFromControl (control->getParameterIndex(), (float) s->getValue(), control);
    if (pairIndexOf (s) == 1)
        updatePreDelayShift();
    else
    {
        updateSpectrum();
        scheduleSpectrumRefresh();
    }
}

void KQReverbUIV1::sliderValueChanged (juce::Slider* s)
{
    static const char* const names[4] = { "size", "predelay", "bass", "treble" };
    // A drag of the size knob comes here at each step with draggedPair equal to s, so only the
    // value field follows; sliderDragEnded then writes the parameter once.
    if (const int pair = pairIndexOf (s); pair >= 0)
    {
        const bool isKnob = dynamic_cast<KQKnob*> (s) != nullptr;
        juce::Logger::writeToLog (juce::String ("reverb:") + names[pair] + (isKnob ? " knob" : " slider"));
        // Sent without a notification, or the partner's change would come back here as one of its
        // own and be written as well.
        partnerOf (s)->setValue (s->getValue(), juce::dontSendNotification);
        // Outside a drag (the Ctrl-click reset, the wheel, a value set by a screen reader) nothing else
        // would carry the change to the reverb.
        if (draggedPair != s)
            pairChanged (s);
    }
}

void KQReverbUIV1::sliderDragStarted (juce::Slider* s)
{
    if (pairIndexOf (s) < 0)
        return;
    // Marks the slider so that sliderValueChanged holds back its writes, and opens the gesture
    // that sliderDragEnded closes.
    draggedPair = s;
    list->beginParameterGesture (dynamic_cast<KQAutomationControl*> (s)->getParameterIndex());
}

void KQReverbUIV1::sliderDragEnded (juce::Slider* s)
{
    if (pairIndexOf (s) < 0)
        return;
    // The mark is cleared so that later changes outside a drag are written at once. The write
    // comes before the end of the gesture, so it falls inside it.
    draggedPair = nullptr;
    pairChanged (s);
    list->endParameterGesture (dynamic_cast<KQAutomationControl*> (s)->getParameterIndex());
}

// Each control is compared by its ChangeBroadcaster part: a Slider pointer to the same object need
// not hold the same address, so the cast goes through KQAutomationControl. The first match ends
// the search, giving at most one redraw per call.
void KQReverbUIV1::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A pair's parameter changed elsewhere (automation, a preset).
    for (juce::Slider* s : { (juce::Slider*) sizeKnob.get(), (juce::Slider*) sizeValue.get(), (juce::Slider*) preDelayKnob.get(),
                             (juce::Slider*) preDelayValue.get(), (juce::Slider*) bassKnob.get(), (juce::Slider*) bassValue.get(),
                             (juce::Slider*) trebleKnob.get(), (juce::Slider*) trebleValue.get() })
        if (source == static_cast<juce::ChangeBroadcaster*> (dynamic_cast<KQAutomationControl*> (s)))
        {
            if (pairIndexOf (s) == 1)
                updatePreDelayShift();
            else
                updateSpectrum();
            return;
        }
}

void KQReverbUIV1::buttonClicked (juce::Button* b)
{
    if (b == sendLock.get())
    {
        juce::Logger::writeToLog ("reverb:lock button");
        if (reverb != nullptr)
            reverb->sendLocked.store (sendLock->getToggleState());
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (b == roomButtons[i])
        {
            // The write comes first because updateRoomType reads the type back from the list to
            // light the button and choose the row.
            api->setParameterFromControl (ParamId::fxReverbIrType, (float) i, nullptr);
            updateRoomType();
            scheduleSpectrumRefresh();
        }
}
