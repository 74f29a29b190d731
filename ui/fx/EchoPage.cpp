/*
 * Runs the delay effect's page: a single row of controls edits whichever tap is selected in the
 * points panel, while recent left and right levels are drawn as two half-discs. DelayUICore binds
 * the row to the selected tap, sends edits out through the plugin and re-reads the parameters when
 * they change elsewhere. DelayGLCore holds the level histories behind a spin lock and draws them
 * with OpenGL or juce::Graphics. KQDelayUIV1 joins the two, adds switches, faders and meters, and
 * moves levels from the echo's rings into both on a timer. That timer follows the display rule, so
 * it must be applied again after every change of visibility, effect switch or rack switch.
 */
#include "ui/fx/EchoPage.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "dsp/FxModule.h"
#include "tables/EditorTables.h"
#include "tables/FontTables.h"
#include "tables/ShaderSources.h"
#include "ui/fx/DisplayActivity.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <cmath>

using namespace juce::gl;

namespace
{
// Every tap parameter, "FX-Delay-Activated1" to "FX-Delay-LowcutFreq6".
const int kFirstTapIndex = paramIndex (ParamId::fxDelayActivated1), kLastTapIndex = paramIndex (ParamId::fxDelayLowcutFreq6);

int indexOf (ParamId id) { return paramIndex (id); }

// The title is set on every component, the tooltip only where the component supports one. The
// component must not be null.
void setTip (juce::Component* c, const char* key)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
        client->setTooltip (translateKey (key));
    c->setTitle (translateKey (key));
}

// Gives null for a component that is not an automation control, so callers handling arbitrary
// sliders test the result.
KQAutomationControl* controlOf (juce::Component* c) { return dynamic_cast<KQAutomationControl*> (c); }
} // namespace

//==============================================================================
DelayUICore::DelayUICore (KQPluginExtAPI* api, ZUNParameterList* list, KQEchoModule* e)
    : MultiParametersAutomationControl (list, kFirstTapIndex, kLastTapIndex, nullptr),
      plugin (api),
      parameters (list),
      echo (e)
{
    namespace P = ZevPictures;
    // The echo's display feed is not switched here: the page's display rule alone decides it.
    points.emplace (api, list);
    // Selection changes in the panel arrive in changeListenerCallback, which then refreshes the
    // tap row.
    points->addChangeListener (this);

    noteValue.emplace (this, P::IconSelection_png, P::IconSelection_pngSize, list, indexOf (ParamId::fxDelayGrid));
    setTip (noteValue.get(), "DelayGrid");
    // JUCE combo boxes reserve id 0 for "nothing selected", so ids are the grid value plus one:
    // grid value 3 selects id 4.
    for (int i = 0; i < 18; ++i)
        noteValue->addItem (noteValueText (i), i + 1);
    noteValue->setSelectedId ((int) list->getParameterValue (ParamId::fxDelayGrid) + 1, juce::dontSendNotification);

    auto* sl = static_cast<juce::Slider::Listener*> (this);
    auto* bl = static_cast<juce::Button::Listener*> (this);
    tapName.emplace (nullptr, 0, "PointName", false);
    tapName->setFont (::getFont (kFontDinRegular16));
    tapName->setJustificationType (juce::Justification::centred);
    // The row starts out bound to the first tap's parameters. refreshTapControls rebinds it to the
    // selected tap, or to none.
    tapOnOff.emplace (bl, P::FXSwitch02_png, P::FXSwitch02_pngSize, list, indexOf (ParamId::fxDelayEnabled1));
    setTip (tapOnOff.get(), "DelayOnOff");
    panIcon.emplace (P::FXSwitchPan_png, P::FXSwitchPan_pngSize, "PanImage", false);
    pan.emplace (sl, 1.0, nullptr, -1, list, indexOf (ParamId::fxDelayPan1), "PAN Slider", false);
    setTip (pan.get(), "DelayPan");
    feedbackIcon.emplace (P::FXSwitchFeedback_png, P::FXSwitchFeedback_pngSize, "FeedbackImage", false);
    feedback.emplace (sl, 1.0, nullptr, -1, list, indexOf (ParamId::fxDelayFeedback1), "Feedback Slider", false);
    setTip (feedback.get(), "DelayFB");
    lowCutSwitch.emplace (bl, P::FXSwitchLocut_png, P::FXSwitchLocut_pngSize, list, indexOf (ParamId::fxDelayLowcutEnabled1));
    setTip (lowCutSwitch.get(), "DelayLCFSwitch");
    lowCutFrequency.emplace (sl, 5.0, nullptr, -1, list, indexOf (ParamId::fxDelayLowcutFreq1), "Lowcut Freq Slider", false);
    setTip (lowCutFrequency.get(), "DelayLCFFreq");
    highCutSwitch.emplace (bl, P::FXSwitchHicut_png, P::FXSwitchHicut_pngSize, list, indexOf (ParamId::fxDelayHighcutEnabled1));
    setTip (highCutSwitch.get(), "DelayHCFSwitch");
    highCutFrequency.emplace (sl, 50.0, nullptr, -1, list, indexOf (ParamId::fxDelayHighcutFreq1), "Highcut Freq Slider", false);
    setTip (highCutFrequency.get(), "DelayHCFFreq");
    removeTap.emplace (bl, P::FXSwitchX_png, P::FXSwitchX_pngSize);
    removeTap->hoverOverlay = false;
    setTip (removeTap.get(), "DelayRemove");
    time.emplace (sl, 1.0, nullptr, -1, list, indexOf (ParamId::fxDelayTime1), "Delay Time Slider", false);
    setTip (time.get(), "DelayTime");
    tempo.emplace (sl, 1.0, nullptr, -1, list, indexOf (ParamId::fxDelayBpm), "Delay BPM Slider", false);
    // While tempo sync is on the slider is disabled, yet it still has to show the running tempo.
    tempo->setShowValueWhenDisabled (true);
    setTip (tempo.get(), "BPM");
    tempoSync.emplace (bl, P::RiffButtonTempo_png, P::RiffButtonTempo_pngSize, list, indexOf (ParamId::fxDelayBpmSync));
    setTip (tempoSync.get(), "BPMSync");
    volumeIcon.emplace (P::FXSwitchvolume_png, P::FXSwitchvolume_pngSize, "VolumeLabel", false);
    volume.emplace (sl, 0.1, nullptr, -1, list, indexOf (ParamId::fxDelayVolumeGain1), "VolumeGainSlider", false);
    setTip (volume.get(), "DelayVolGain");

    // A slider clamps what it is given to its range, so the ranges come before refreshTapControls
    // puts in the first values.
    pan->setRange (-100.0, 100.0, 1.0);
    lowCutFrequency->setRange (20.0, 800.0, 5.0);
    highCutFrequency->setRange (1200.0, 20000.0, 50.0);
    feedback->setRange (0.0, 95.0, 1.0);
    volume->setRange (-60.0, 6.0, 0.1);
    time->setRange (1.0, 8.0, 1.0);
    tempo->setRange (1.0, 300.0, 1.0);
    volume->setLabelText ("dB");
    lowCutFrequency->setLabelText ("Hz");
    highCutFrequency->setLabelText ("Hz");
    feedback->setLabelText ("%");
    tapName->setTitle (translateKey ("Echo"));

    refreshTapControls();
    if (isTempoSynced())
    {
        // Set without notification, so that showing the running tempo does not overwrite the
        // user's own fxDelayBpm.
        tempo->setValue (std::round (parameters->tempo), juce::dontSendNotification);
        tempo->setEnabled (false);
    }
}

DelayUICore::~DelayUICore()
{
    // If the page closes in the middle of a drag, sliderDragEnded can no longer close the gesture,
    // so it is ended here to keep begin and end paired.
    if (draggedSlider != nullptr && draggedIndex >= 0)
        parameters->endParameterGesture (draggedIndex);
    // Must come before points is reset below, as it goes through that pointer.
    points->removeChangeListener (this);
    tempoSync.reset();
    volume.reset();
    volumeIcon.reset();
    tempo.reset();
    time.reset();
    removeTap.reset();
    highCutFrequency.reset();
    highCutSwitch.reset();
    lowCutFrequency.reset();
    lowCutSwitch.reset();
    feedback.reset();
    feedbackIcon.reset();
    pan.reset();
    panIcon.reset();
    tapOnOff.reset();
    noteValue.reset();
    points.reset();
    tapName.reset();
}

// An index outside 0 to 17 gives an empty string and never reaches the name table.
juce::String DelayUICore::noteValueText (int index)
{
    return index >= 0 && index < 18 ? "1/" + kDelaySyncNames[index] : juce::String();
}

bool DelayUICore::isTempoSynced()
{
    // The sync button writes 1 for on and -1 for off, so the 0.5 threshold separates the two.
    return parameters->getParameterValue (ParamId::fxDelayBpmSync) > 0.5f;
}

// Pairs each tap-bound control with the first tap's parameter index. Callers add the tap number to
// it, which relies on the copies of one parameter having consecutive indexes: the pan of tap
// number 2, counted from 0, is fxDelayPan1 + 2.
std::vector<std::pair<KQAutomationControl*, int>> DelayUICore::tapEditors() const
{
    return { { tapOnOff.get(), indexOf (ParamId::fxDelayEnabled1) },
             { pan.get(), indexOf (ParamId::fxDelayPan1) },
             { feedback.get(), indexOf (ParamId::fxDelayFeedback1) },
             { lowCutSwitch.get(), indexOf (ParamId::fxDelayLowcutEnabled1) },
             { lowCutFrequency.get(), indexOf (ParamId::fxDelayLowcutFreq1) },
             { highCutSwitch.get(), indexOf (ParamId::fxDelayHighcutEnabled1) },
             { highCutFrequency.get(), indexOf (ParamId::fxDelayHighcutFreq1) },
             { time.get(), indexOf (ParamId::fxDelayTime1) },
             { volume.get(), indexOf (ParamId::fxDelayVolumeGain1) } };
}

// Works in two passes, first binding every control to the selected tap, then loading the values.
// Nothing here notifies listeners about values, so a refresh is not sent back as an edit.
void DelayUICore::refreshTapControls()
{
    const int t = points->getSelectedTap();
    const auto editors = tapEditors();
    // With no tap selected the controls are disabled and unbound. Index -1 makes
    // sliderValueChanged and sliderDragStarted ignore them.
    if (t < 0)
    {
        tapName->setEnabled (false);
        for (const auto& [control, first] : editors)
        {
            dynamic_cast<juce::Component*> (control)->setEnabled (false);
            if (control->getParameterIndex() != -1)
                control->setParameterIndex (-1);
        }
        return;
    }
    for (const auto& [control, first] : editors)
    {
        auto* c = dynamic_cast<juce::Component*> (control);
        c->setEnabled (true);
        // Rebinding waits for readers of the widget lists: only when the tap changed.
        if (control->getParameterIndex() != first + t)
            control->setParameterIndex (first + t);
    }
    tapName->setEnabled (true);
    tapName->setText (points->getTapName (t), juce::dontSendNotification);
    tapName->setColour (juce::Label::textColourId, juce::Colour (kEqBandColours[(size_t) t]));
    for (const auto& [control, first] : editors)
    {
        // Read by index from the parameter list, so the value belongs to tap t whatever the
        // control showed before.
        const float v = parameters->getParameterValue (first + t);
        auto* c = dynamic_cast<juce::Component*> (control);
        // The slider being dragged is left out, since setting it would pull it from under the
        // mouse. sliderDragEnded catches up on it if the row has moved to another tap.
        if (auto* b = dynamic_cast<juce::Button*> (c))
            b->setToggleState (v > 0.5f, juce::dontSendNotification);
        else if (auto* s = dynamic_cast<juce::Slider*> (c); s != nullptr && s != draggedSlider)
            s->setValue (v, juce::dontSendNotification);
    }
}

// Shows whole numbers only: a tempo of 127.6 appears as 128. The parameter keeps its exact value
// because no notification is sent.
void DelayUICore::updateTempoDisplay()
{
    const double v = isTempoSynced() ? parameters->tempo : (double) parameters->getParameterValue (ParamId::fxDelayBpm);
    tempo->setValue (std::round (v), juce::dontSendNotification);
}

void DelayUICore::refreshFromParameters()
{
    // The selected tap may have been switched off from outside, so the selection falls back to the
    // last active one before the row is refreshed.
    const int t = points->getSelectedTap();
    if (t < 0 || ! points->isTapActive (t))
        points->selectLastActive();
    // The points first: the tap's name in the row reads the pan they hold.
    for (int k = 0; k < PointsPanel::kNumTaps; ++k)
        points->updatePoint (k);
    refreshTapControls();
}

// The index is ignored: one change can move the selection, which affects the entire row, so
// everything is read again.
void DelayUICore::parameterChanged (int)
{
    refreshFromParameters();
}

void DelayUICore::sliderValueChanged (juce::Slider* s)
{
    auto* control = controlOf (s);
    if (control == nullptr)
        return;
    // During a drag the index recorded at its start is used. The row may be rebound to another tap
    // meanwhile, and the control's current index would then send the value to the wrong tap.
    const int i = s == draggedSlider ? draggedIndex : control->getParameterIndex();
    // Drops indexes outside the delay's range, including the -1 of an unbound slider, and the sync
    // switch, which is written by buttonClicked.
    if (i < indexOf (ParamId::fxDelayBpm) || i > kLastTapIndex || i == indexOf (ParamId::fxDelayBpmSync))
        return;
    float v = (float) s->getValue();
    // The slider's range is set separately from the parameter's, so the parameter's own limits
    // have the last word.
    if (auto* p = parameters->getParameter (i))
        v = juce::jlimit (p->minimum, p->maximum, v);
    plugin->setParameterFromControl (i, v, control);
    const int t = points->getSelectedTap();
    // Pan and time change the selected tap's point. The index test skips this when the row was
    // rebound during the drag, because the value then went to a tap that is no longer selected.
    if (t >= 0 && (s == pan.get() || s == time.get()) && i == control->getParameterIndex())
    {
        points->updatePoint (t);
        tapName->setText (points->getTapName (t), juce::dontSendNotification);
    }
}

void DelayUICore::sliderDragStarted (juce::Slider* s)
{
    auto* control = controlOf (s);
    // An unbound slider has no parameter on which to open a gesture.
    if (control == nullptr || control->getParameterIndex() < 0)
        return;
    // A second drag can begin before the first has ended, for instance with several touches. The
    // first gesture is closed so that each begin has its end.
    if (draggedSlider != nullptr && draggedIndex >= 0)
        parameters->endParameterGesture (draggedIndex);
    draggedSlider = s;
    // Remembered rather than looked up later, because refreshTapControls may change the slider's
    // binding before the drag ends.
    draggedIndex = control->getParameterIndex();
    parameters->beginParameterGesture (draggedIndex);
}

// Ends the gesture on the parameter it was opened on. If a pan drag starts on tap 1 and the
// selection moves to tap 3, the writes and the end of the gesture stay with tap 1, then the slider
// jumps to tap 3's value.
void DelayUICore::sliderDragEnded (juce::Slider* s)
{
    if (s != draggedSlider)
        return;
    // Compared before draggedIndex is cleared below.
    const bool rebound = controlOf (s) != nullptr && controlOf (s)->getParameterIndex() != draggedIndex;
    if (draggedIndex >= 0)
        parameters->endParameterGesture (draggedIndex);
    // Cleared before the refresh, which would otherwise skip this slider as still being dragged.
    draggedSlider = nullptr;
    draggedIndex = -1;
    // The row moved to another tap during the drag: it shows that tap's value now.
    if (rebound)
        refreshTapControls();
}

void DelayUICore::comboBoxChanged (juce::ComboBox* box)
{
    // An item index of -1 means nothing is selected and must not be stored as a grid value.
    if (box != noteValue.get() || box->getSelectedItemIndex() < 0)
        return;
    // The item index, 0 to 17, is the grid value itself, one less than the item's id.
    plugin->setParameterFromControl (ParamId::fxDelayGrid, (float) box->getSelectedItemIndex(), noteValue.get());
    // The points' descriptions name the note value.
    for (int k = 0; k < PointsPanel::kNumTaps; ++k)
        points->updatePoint (k);
}

void DelayUICore::buttonClicked (juce::Button* b)
{
    if (b == tempoSync.get())
    {
        const bool on = tempoSync->getToggleState();
        plugin->setParameterFromControl (ParamId::fxDelayBpmSync, on ? 1.0f : -1.0f, tempoSync.get());
        // Chosen by the button's new state: the running tempo when sync was just turned on, the
        // stored fxDelayBpm when it was turned off.
        tempo->setValue (std::round (on ? parameters->tempo : (double) parameters->getParameterValue (ParamId::fxDelayBpm)),
                         juce::dontSendNotification);
        tempo->setEnabled (! on);
        return;
    }
    const int t = points->getSelectedTap();
    // The remove button stays enabled without a selected tap, so its click is stopped here.
    if (t < 0)
        return;
    if (b == tapOnOff.get() || b == lowCutSwitch.get() || b == highCutSwitch.get())
    {
        auto* control = controlOf (b);
        // These three switches are rebound with the row, so the target index is taken from the
        // control and not from a fixed parameter.
        if (control->getParameterIndex() >= 0)
            plugin->setParameterFromControl (control->getParameterIndex(), b->getToggleState() ? 1.0f : -1.0f, control);
        return;
    }
    if (b == removeTap.get())
    {
        // Removing a tap only writes -1 to its activation parameter here. No bound control stands
        // behind it, hence the null.
        plugin->setParameterFromControl (indexOf (ParamId::fxDelayActivated1) + t, -1.0f, nullptr);
        points->updatePoint (t);
        refreshTapControls();
    }
}

// Brings the display in line after a control reports a change, and writes no parameter itself.
// Sources are compared as ChangeBroadcaster pointers, since a control has several base classes and
// its addresses may differ between them.
void DelayUICore::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == static_cast<juce::ChangeBroadcaster*> (noteValue.get()))
    {
        if (noteValue->isPopupActive())
            noteValue->hidePopup();
        for (int k = 0; k < PointsPanel::kNumTaps; ++k)
            points->updatePoint (k);
    }
    else if (source == points.get())
    {
        refreshTapControls();
    }
    else if (source == static_cast<juce::ChangeBroadcaster*> (tempoSync.get()))
    {
        // The slider accepts input only while sync is off, and then shows the stored value again
        // instead of the running tempo.
        tempo->setEnabled (! isTempoSynced());
        updateTempoDisplay();
    }
    else if (source == static_cast<juce::ChangeBroadcaster*> (tempo.get()))
    {
        // When fxDelayBpm changes while sync is on, the slider must go back to the running tempo
        // rather than show the stored one.
        updateTempoDisplay();
    }
}

//==============================================================================
DelayGLCore::DelayGLCore (int w, int h)
    : width (w),
      height (h),
      heightOverWidth ((float) h / (float) w),
      baseRadius (2.0f * 24.0f / (float) h),
      radiusRange (2.0f * 152.0f / (float) h),
      centres { { 2.0f * 344.0f / (float) w - 1.0f, 1.0f - 2.0f * 30.0f / (float) h },
                { 2.0f * 909.0f / (float) w - 1.0f, 1.0f - 2.0f * 30.0f / (float) h } }
{
    // Radii are in OpenGL units, where the full height spans 2. With a height of 310 the 24 pixel
    // base is 48 / 310, about 0.155, and the 152 pixel range is 304 / 310, about 0.98.
    for (auto& row : radii)
        row.fill (baseRadius);
    // Each step joins two history vertices and two base vertices into two triangles. With 101
    // vertices per row, step 1 gives 0, 1, 101 and 101, 102, 1.
    for (int k = 1; k <= kSteps; ++k)
        for (int i : { k - 1, k, kVertexCount + k - 1, kVertexCount + k - 1, kVertexCount + k, k })
            indices.push_back ((juce::uint32) i);
}

// Both drawing paths return early while cleared is set, so nothing of the half-discs is drawn
// until the next pushLevel.
void DelayGLCore::resetHistories()
{
    const juce::SpinLock::ScopedLockType l (lock);
    for (auto& row : radii)
        row.fill (baseRadius);
    cleared = true;
}

bool DelayGLCore::isCleared() const
{
    const juce::SpinLock::ScopedLockType l (lock);
    return cleared;
}

// Turns a level into a radius, adding back most of the send gain so that a low send still shows
// movement. The negated comparison also sends a NaN level to the base radius.
float DelayGLCore::radiusFor (float levelDb, float sendGainDb) const
{
    // Silence (-100 dB and below, or an empty ring's floor) stays at the base whatever the send gain: the
    // correction alone would lift it to the rim when the send is off.
    if (! (levelDb > -100.0f))
        return baseRadius;
    // At -40 dB with the send at -20 dB this gives -40 + 19 + 10 = -11, a gain of about 0.28. At a
    // height of 310 that is 24 + 0.28 * 152, roughly 67 pixels. With the send at 0 dB the same
    // level gives -30 and only about 29 pixels.
    const float a = levelDb - (float) (0.95 * (double) sendGainDb) + 10.0f;
    if (a < -80.0f)
        return baseRadius;
    const float g = a <= -100.0f ? 0.0f : std::pow (10.0f, a * 0.05f);
    // The gain is capped at 1.2, reached near +1.6 dB, so the radius stays within the area that
    // historyArea reports.
    return baseRadius + juce::jmin (g, 1.2f) * radiusRange;
}

float DelayGLCore::radiusPixels (float levelDb, float sendGainDb) const
{
    // Half the height converts OpenGL units to pixels: at a height of 310, 48 / 310 * 155 is the
    // 24 pixel base again.
    return radiusFor (levelDb, sendGainDb) * (float) height * 0.5f;
}

// Neither index is checked: side must be 0 or 1 and k a valid vertex number, 0 being the oldest
// entry.
float DelayGLCore::historyPixels (int side, int k) const
{
    const juce::SpinLock::ScopedLockType l (lock);
    return radii[(size_t) side][(size_t) k] * (float) height * 0.5f;
}

void DelayGLCore::pushLevel (int side, float levelDb, float sendGainDb)
{
    // Worked out before taking the lock, so the lock is held only for the shift and the store.
    const float r = radiusFor (levelDb, sendGainDb);
    const juce::SpinLock::ScopedLockType l (lock);
    auto& row = radii[(size_t) (side != 0 ? 1 : 0)];
    // Drops the oldest entry and moves the others one place down. The newest takes the last place,
    // which is drawn at the right end of the arc, so the history runs leftwards.
    std::move (row.begin() + 1, row.end(), row.begin());
    row.back() = r;
    cleared = false;
}

// The pixels a software repaint must cover, so that the rest of the page is left alone.
juce::Rectangle<int> DelayGLCore::historyArea() const
{
    // The largest possible radius plus a margin of 2 for soft edges: at a height of 310, 24 +
    // 182.4 rounds up to 207 and gives 209.
    const int reach = (int) std::ceil ((baseRadius + 1.2f * radiusRange) * (float) height * 0.5f) + 2;
    // Starts at the centre's y because the half-discs hang downwards from it.
    const auto left = juce::Rectangle<int> ((int) centrePixels[0].x - reach, (int) centrePixels[0].y, 2 * reach, reach + 1);
    const auto right = juce::Rectangle<int> ((int) centrePixels[1].x - reach, (int) centrePixels[1].y, 2 * reach, reach + 1);
    return left.getUnion (right).getIntersection ({ 0, 0, width, height });
}

void DelayGLCore::paintHistories (juce::Graphics& g) const
{
    std::array<std::array<float, kVertexCount>, 2> copy;
    {
        // The lock covers only the copy, so a pushLevel on another thread does not wait for the
        // path filling.
        const juce::SpinLock::ScopedLockType l (lock);
        if (cleared)
            return;
        copy = radii;
    }
    // Built once on first use. Step 0 is (1, 0), step 50 is (0, 1) and step 100 is (-1, 0), a half
    // turn in all.
    static const auto table = [] {
        std::array<std::pair<float, float>, kVertexCount> t {};
        for (int k = 0; k <= kSteps; ++k)
        {
            const double theta = k * juce::MathConstants<double>::pi / kSteps;
            t[(size_t) k] = { (float) std::cos (theta), (float) std::sin (theta) };
        }
        return t;
    }();
    const float toPixels = (float) height * 0.5f;
    g.setColour (juce::Colour (kFillColour));
    for (int side = 0; side < 2; ++side)
    {
        const auto c = centrePixels[side];
        juce::Path p;
        // A path stores three floats for each point, a marker and two coordinates. There are 2 *
        // 101 points, and the 4 leaves room for closing the shape.
        p.preallocateSpace (3 * 2 * kVertexCount + 4);
        // The history arc from the left end to the right, back along the base arc: the band between them.
        for (int k = 0; k <= kSteps; ++k)
        {
            const float r = copy[(size_t) side][(size_t) k] * toPixels;
            // The cosine is subtracted so that step 0 lies on the left. The sine is added because
            // y grows downwards in juce::Graphics.
            const juce::Point<float> q (c.x - r * table[(size_t) k].first, c.y + r * table[(size_t) k].second);
            if (k == 0)
                p.startNewSubPath (q);
            else
                p.lineTo (q);
        }
        const float b = baseRadius * toPixels;
        for (int k = kSteps; k >= 0; --k)
            p.lineTo (c.x - b * table[(size_t) k].first, c.y + b * table[(size_t) k].second);
        p.closeSubPath();
        g.fillPath (p);
    }
}

void DelayGLCore::createShader (juce::OpenGLContext& context)
{
    // The old program goes first, so if compiling or linking fails below, program stays null and
    // render draws nothing.
    releaseShader();
    auto p = std::make_unique<juce::OpenGLShaderProgram> (context);
    if (! (p->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (kCircleVertexShader))
           && p->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (kFillFragmentShader)) && p->link()))
    {
        juce::Logger::writeToLog ("Echo display shader: " + p->getLastError());
        return;
    }
    p->use();
    const auto id = p->getProgramID();
    // A location is -1 when the linked program has no such attribute. render tests both attributes
    // before using them.
    radiusAttribute = glGetAttribLocation (id, "radius");
    angleAttribute = glGetAttribLocation (id, "angleIndex");
    centreUniform = glGetUniformLocation (id, "centerPosition");
    ratioUniform = glGetUniformLocation (id, "heightOverWidth");
    program = std::move (p);
}

// Deletes an OpenGL program, so its context must be current. Without a program it does nothing,
// which lets createShader call it at the start.
void DelayGLCore::releaseShader()
{
    program.reset();
}

void DelayGLCore::render()
{
    if (program == nullptr || radiusAttribute < 0 || angleAttribute < 0)
        return;
    // Copied under the lock as in paintHistories, so the OpenGL calls run without holding it.
    std::array<std::array<float, kVertexCount>, 2> copy;
    {
        const juce::SpinLock::ScopedLockType l (lock);
        if (cleared)
            return;
        copy = radii;
    }
    // Two rows of 101 vertices with two floats each, 404 floats in all.
    vertices.resize ((size_t) (4 * kVertexCount));
    glEnable (GL_MULTISAMPLE);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    program->use();
    for (int side = 0; side < 2; ++side)
    {
        // Vertices 0 to 100 the history row, 101 to 201 the base row; each (radius, angle index).
        for (int k = 0; k < kVertexCount; ++k)
        {
            vertices[(size_t) (2 * k)] = copy[(size_t) side][(size_t) k];
            vertices[(size_t) (2 * k + 1)] = (float) k;
            vertices[(size_t) (2 * (kVertexCount + k))] = baseRadius;
            vertices[(size_t) (2 * (kVertexCount + k) + 1)] = (float) k;
        }
        glUniform1f (ratioUniform, heightOverWidth);
        glUniform2f (centreUniform, centres[side].x, centres[side].y);
        // Buffers are created and deleted within each pass, so no buffer name has to outlive the
        // context.
        GLuint buffers[2] = {};
        glGenBuffers (2, buffers);
        glBindBuffer (GL_ARRAY_BUFFER, buffers[0]);
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (float)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (indices.size() * sizeof (juce::uint32)), indices.data(), GL_STATIC_DRAW);
        // One vertex takes 8 bytes: the radius at offset 0 and the angle index at offset 4. The
        // call records the array buffer bound at this moment, so it must follow the glBindBuffer
        // above.
        glVertexAttribPointer ((GLuint) radiusAttribute, 1, GL_FLOAT, GL_FALSE, 8, nullptr);
        glVertexAttribPointer ((GLuint) angleAttribute, 1, GL_FLOAT, GL_FALSE, 8, (const void*) 4);
        glEnableVertexAttribArray ((GLuint) radiusAttribute);
        glEnableVertexAttribArray ((GLuint) angleAttribute);
        // Two triangles per angle step between the base row and the history row.
        glDrawElements (GL_TRIANGLES, (GLsizei) indices.size(), GL_UNSIGNED_INT, nullptr);
        // Attributes and bindings are undone so that later drawing in the same context does not
        // pick up these arrays.
        glDisableVertexAttribArray ((GLuint) radiusAttribute);
        glDisableVertexAttribArray ((GLuint) angleAttribute);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
        glDeleteBuffers (2, buffers);
    }
    glUseProgram (0);
}

//==============================================================================
KQDelayUIV1::KQDelayUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background,
                          juce::OpenGLContext* context)
    : GLSubComponent (context, background),
      DelayUICore (api, list, list != nullptr && list->effectRack != nullptr ? &list->effectRack->echo : nullptr),
      DelayGLCore (background.isValid() ? juce::jmax (1, background.getWidth() / 2) : 1280,
                   background.isValid() ? juce::jmax (1, background.getHeight() / 2) : 310)
{
    namespace P = ZevPictures;
    // The page is half the background image's size in each direction, or 1280 by 310 without an
    // image. Being opaque, it must paint its whole area.
    setOpaque (true);
    setLookAndFeel (getLookAndFeelV1());
    setTitle (translateKey ("Echo"));
    auto* sl = static_cast<juce::Slider::Listener*> (this);
    auto* bl = static_cast<juce::Button::Listener*> (this);

    bypass.emplace (bl, P::FXSwitch03_png, P::FXSwitch03_pngSize, list, indexOf (ParamId::fxBypassed));
    onOff.emplace (bl, P::FXSwitch01_png, P::FXSwitch01_pngSize, list, indexOf (ParamId::fxDelayToggle));
    const auto meter = loadCachedImage (P::Meter02_png, P::Meter02_pngSize);
    inputMeter.emplace (meter, -60.0f, -60.0f, 0.0f);
    sendMeter.emplace (meter, -60.0f, -60.0f, 0.0f);
    reverbSendMeter.emplace (loadCachedImage (P::Meter04_png, P::Meter04_pngSize), -60.0f, -60.0f, 0.0f);
    // Fader and value box are bound to the same parameter, as are the two for the reverb send, so
    // either one edits the same send.
    sendFader.emplace (sl, 0.1, P::FXSlider01_png, P::FXSlider01_pngSize, list, indexOf (ParamId::fxDelaySend));
    sendValue.emplace (sl, 0.1, nullptr, -1, list, indexOf (ParamId::fxDelaySend), "sendAllVSlider", false);
    reverbSendFader.emplace (sl, 0.1, P::FXSlider01_png, P::FXSlider01_pngSize, list, indexOf (ParamId::fxDelaySendReverb));
    reverbSendValue.emplace (sl, 0.1, nullptr, -1, list, indexOf (ParamId::fxDelaySendReverb), "sendReverbVSlider", false);
    // The preset bar exists only if the list has a manager for slot 2. Code below has to allow for
    // its absence.
    if (list != nullptr && list->getPresetManager (2) != nullptr)
    {
        presetBar.emplace (list, 2);
        presetBar->setNameButtonTooltip ("EchoLoad");
    }
    // Bound to no parameter: its state goes straight to the echo's sendLocked in buttonClicked.
    sendLock.emplace (bl, P::FXSwitchLock_png, P::FXSwitchLock_pngSize, nullptr, -1);
    const struct { juce::Component* c; const char* key; } tips[] = {
        { bypass.get(), "Bypass" }, { onOff.get(), "OnOff" }, { inputMeter.get(), "InMeter" }, { sendMeter.get(), "SendMeter" },
        { reverbSendMeter.get(), "SendReverbMeter" }, { sendFader.get(), "DelaySendAll" }, { sendValue.get(), "DelaySendAll" },
        { reverbSendFader.get(), "DelaySendReverb" }, { reverbSendValue.get(), "DelaySendReverb" }, { sendLock.get(), "DelaySendLock" }
    };
    for (const auto& t : tips)
        setTip (t.c, t.key);
    // The lock starts open with every page, whatever the echo kept.
    if (echo != nullptr)
        echo->sendLocked.store (false);

    refreshTapControls();
    // The order is also the stacking order. The faders must follow the meters, because they lie on
    // top of them: the send fader spans x 1159 to 1173 inside the input meter's 1148 to 1183. The
    // null test is for the preset bar.
    for (juce::Component* c : { (juce::Component*) bypass.get(), (juce::Component*) onOff.get(), (juce::Component*) inputMeter.get(),
                                (juce::Component*) sendMeter.get(), (juce::Component*) reverbSendMeter.get(),
                                (juce::Component*) sendFader.get(), (juce::Component*) sendValue.get(),
                                (juce::Component*) reverbSendFader.get(), (juce::Component*) reverbSendValue.get(),
                                (juce::Component*) presetBar.get(),
                                (juce::Component*) points.get(), (juce::Component*) noteValue.get(), (juce::Component*) tempo.get(),
                                (juce::Component*) tempoSync.get() })
        if (c != nullptr)
            addAndMakeVisible (c);
    if (isTempoSynced())
    {
        tempo->setValue (std::round (parameters->tempo), juce::dontSendNotification);
        tempo->setEnabled (false);
    }
    for (juce::Component* c : { (juce::Component*) tapName.get(), (juce::Component*) tapOnOff.get(), (juce::Component*) panIcon.get(),
                                (juce::Component*) pan.get(), (juce::Component*) feedbackIcon.get(), (juce::Component*) feedback.get(),
                                (juce::Component*) lowCutSwitch.get(), (juce::Component*) lowCutFrequency.get(),
                                (juce::Component*) highCutSwitch.get(), (juce::Component*) highCutFrequency.get(),
                                (juce::Component*) removeTap.get(), (juce::Component*) time.get(), (juce::Component*) sendLock.get(),
                                (juce::Component*) volumeIcon.get(), (juce::Component*) volume.get() })
        addAndMakeVisible (c);
    // Comes last because it triggers resized, which uses nearly every control without a null test.
    setSize (width, height);
}

KQDelayUIV1::~KQDelayUIV1()
{
    // Stopped first, as timerCallback uses the meters that are destroyed below.
    stopTimer();
    if (echo != nullptr)
    {
        // The echo outlives this page's interest in it, so its feed is switched off and the
        // leftover levels are dropped.
        echo->meterFeedOn.store (false);
        echo->resetMeters();
    }
    presetBar.reset();
    sendLock.reset();
    reverbSendValue.reset();
    reverbSendFader.reset();
    sendValue.reset();
    sendFader.reset();
    reverbSendMeter.reset();
    sendMeter.reset();
    inputMeter.reset();
    onOff.reset();
    bypass.reset();
    // Detaches the shared look and feel before the component itself goes.
    setLookAndFeel (nullptr);
}

void KQDelayUIV1::resized()
{
    bypass->setBounds (85, 109, 26, 26);
    onOff->setBounds (85, 161, 26, 26);
    if (presetBar)
        presetBar->setBounds (5, 280, 284, 27);
    points->setBounds (416, 33, 420, 219);
    noteValue->setBounds (936, 232, 60, 26);
    tempoSync->setBounds (255, 232, 26, 26);
    tempo->setBounds (284, 232, 60, 26);
    // The tap row is laid out by fixed offsets: a 26 pixel icon, a gap of 3, a 60 pixel slider,
    // then a gap of 6. The pan icon at 553 puts its slider at 582 and the next icon at 648, so
    // widening one control means moving all those after it.
    tapName->setBounds (332, 269, 30, 26);
    tapOnOff->setBounds (360, 269, 26, 26);
    time->setBounds (392, 269, 60, 26);
    volumeIcon->setBounds (458, 269, 26, 26);
    volume->setBounds (487, 269, 60, 26);
    panIcon->setBounds (553, 269, 26, 26);
    pan->setBounds (582, 269, 60, 26);
    feedbackIcon->setBounds (648, 269, 26, 26);
    feedback->setBounds (677, 269, 60, 26);
    lowCutSwitch->setBounds (743, 269, 26, 26);
    lowCutFrequency->setBounds (772, 269, 60, 26);
    highCutSwitch->setBounds (838, 269, 26, 26);
    highCutFrequency->setBounds (867, 269, 60, 26);
    removeTap->setBounds (933, 269, 26, 26);
    // The columns as on the compressor page: the last one ends 6 pixels inside the meter panel, clear of the
    // editor's right edge.
    inputMeter->setBounds (1148, 40, 35, 225);
    reverbSendMeter->setBounds (1191, 40, 35, 225);
    sendMeter->setBounds (1234, 40, 35, 225);
    sendFader->setBounds (1159, 38, 14, 229);
    reverbSendFader->setBounds (1202, 38, 14, 229);
    sendValue->setBounds (1148, getHeight() - 31, 35, 26);
    reverbSendValue->setBounds (1191, getHeight() - 31, 35, 26);
    sendLock->setBounds (1243, 283, 18, 18);
}

// Despite its name, fxBypassed must be above 0.5 for the displays to run.
bool KQDelayUIV1::isDisplayActive()
{
    return zev::fx::displayShouldRun (*this, *parameters, ParamId::fxDelayToggle);
}

// Can be called repeatedly: a running timer is left as it is. Each call with the rule unmet clears
// the displays again.
void KQDelayUIV1::applyDisplayRule()
{
    zev::fx::followDisplayRule (isDisplayActive(), *this, kTimerMs, echo != nullptr ? &echo->meterFeedOn : nullptr,
                                [this] { resetDisplays(); });
}

void KQDelayUIV1::visibilityChanged()
{
    applyDisplayRule();
}

void KQDelayUIV1::resetDisplays()
{
    // Read before resetHistories sets the flag, otherwise it would always be false and the old
    // half-discs would stay on screen.
    const bool wasDrawn = ! isCleared();
    resetHistories();
    inputLeft = inputRight = reverbLeft = reverbRight = -60.0f;
    inputMeter->setLevels (-60.0f, -60.0f);
    sendMeter->setLevels (-60.0f, -60.0f);
    reverbSendMeter->setLevels (-60.0f, -60.0f);
    if (echo != nullptr)
        echo->resetMeters();
    if (wasDrawn)
    {
        if (isGLActive())
            requestFrame();
        else
            repaint (historyArea());
    }
}

void KQDelayUIV1::timerCallback()
{
    if (echo == nullptr)
        return;
    auto& m = echo->meters;
    // The left input ring alone decides whether this tick has data. If it is empty, the displays
    // keep what they last showed.
    if (m.inputLeft.getNumReady() <= 0)
        return;
    inputLeft = m.inputLeft.popValue();
    inputRight = m.inputRight.popValue();
    // Each pair holds the level in dB first and the send gain second. The wet rings drive the send
    // meter and the half-discs, while the rings named sendLeft and sendRight drive the reverb send
    // meter.
    const auto sendLeft = m.wetLeft.popPair();
    const auto sendRight = m.wetRight.popPair();
    reverbLeft = m.sendLeft.popValue();
    reverbRight = m.sendRight.popValue();
    // Both half-discs are corrected by the left ring's send gain: it is the same send for both channels.
    pushLevel (0, sendLeft.first, sendLeft.second);
    pushLevel (1, sendRight.first, sendLeft.second);
    inputMeter->setLevels (inputLeft, inputRight);
    sendMeter->setLevels (sendLeft.first, sendRight.first);
    reverbSendMeter->setLevels (reverbLeft, reverbRight);
    // With OpenGL active a new frame is requested. Otherwise only the half-disc area is repainted,
    // as the meters have been given their levels above.
    if (isGLActive())
        requestFrame();
    else
        repaint (historyArea());
}

void KQDelayUIV1::paintSoftware (juce::Graphics& g)
{
    paintHistories (g);
}

// The argument is ignored: the histories advance with the timer, not with the frames.
void KQDelayUIV1::renderGL (float)
{
    render();
}

void KQDelayUIV1::createGLResources()
{
    // The base class goes first here and last in releaseGLResources, so its resources enclose the
    // shader's lifetime.
    GLSubComponent::createGLResources();
    if (glContext != nullptr)
        createShader (*glContext);
}

void KQDelayUIV1::releaseGLResources()
{
    // The program belongs to the closing context: deleted while it is current.
    releaseShader();
    GLSubComponent::releaseGLResources();
}

void KQDelayUIV1::buttonClicked (juce::Button* b)
{
    if (b == bypass.get() || b == onOff.get())
    {
        // Written before the rule is applied, because the rule reads these parameters and not the
        // buttons.
        plugin->setParameterFromControl (controlOf (b)->getParameterIndex(), b->getToggleState() ? 1.0f : -1.0f, controlOf (b));
        applyDisplayRule();
        return;
    }
    if (b == sendLock.get())
    {
        if (echo != nullptr)
            echo->sendLocked.store (sendLock->getToggleState());
        return;
    }
    // The page handles its own switches above. The sync, tap and remove buttons belong to the base
    // class.
    DelayUICore::buttonClicked (b);
}

void KQDelayUIV1::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == static_cast<juce::ChangeBroadcaster*> (bypass.get()) || source == static_cast<juce::ChangeBroadcaster*> (onOff.get()))
    {
        // Covers switches changed from outside the page, where no click arrives to start or stop
        // the displays.
        applyDisplayRule();
        return;
    }
    DelayUICore::changeListenerCallback (source);
}
