/*
 * Ties one row of editors to the selected band of an equaliser and keeps the curve panel in step.
 * The panel's selectedBand steers it: updateForSelectedBand() reads that band from the model,
 * rebinds the editors to its parameters and fills them without notification. User edits run the
 * other way, as host gestures through the api, followed by a redraw of the curve. A change from
 * elsewhere asks for an async update, and parametersChanged() brings selection, row and curve back
 * in line. sliderGestureIndex, shared by the slider callbacks and the destructor, holds the
 * gesture of a running drag, or -1.
 */
#include "ui/fx/EqualiserControls.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQParam.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "dsp/Equaliser.h"
#include "tables/DspTables.h"
#include "tables/FontTables.h"
#include "ui/kit/KQFonts.h"

#include <ZevPictures.h>

#include <cmath>

namespace
{
// filterTypeChosen() compares the old and new type by this: a band that leaves the group gets its
// gain set back to 0.
bool hasGain (int type) noexcept { return type == eqLowShelf || type == eqPeak || type == eqHighShelf; }

// Indexed by filter type. The order must match the type numbers and the pictures handed to
// filterTypeSelector, whose chosen index is used directly as a type.
const char* const kTypeKeys[6] = { "LCF", "LSF", "PF", "HSF", "HCF", "BPF" };

// The base class watches one run of indices, from the type of band 0 to the upper frequency of
// band 7. A parameter placed outside these two ends would not be watched.
int firstBlockIndex (int eqIndex) noexcept { return eqBandParameterIndex (eqIndex, 0, eqParamType); }
int lastBlockIndex (int eqIndex) noexcept { return eqBandParameterIndex (eqIndex, 7, eqParamUpperFrequency); }
} // namespace

EQUICore::EQUICore (KQPluginExtAPI* api, ZUNParameterList* list, KQEQV1* model, int index)
    : MultiParametersAutomationControl (list, firstBlockIndex (index), lastBlockIndex (index), this),
      processor (api),
      parameterList (list),
      eqModel (model),
      eqIndex (index)
{
    namespace P = ZevPictures;
    frequencyLines.emplace();
    curvePanel.emplace (api, list, model, index);
    curvePanel->setSourceControl (this);
    curvePanel->addChangeListener (this);

    // Bound to no parameter: a choice comes back through changeListenerCallback(), because it can
    // write up to four parameters at once.
    filterTypeSelector.emplace (std::vector<std::pair<const void*, int>> {
                                    { P::FXFilterLocut_png, P::FXFilterLocut_pngSize },
                                    { P::FXFilterLoshelf_png, P::FXFilterLoshelf_pngSize },
                                    { P::FXFilterPeak_png, P::FXFilterPeak_pngSize },
                                    { P::FXFilterHishelf_png, P::FXFilterHishelf_pngSize },
                                    { P::FXFilterHicut_png, P::FXFilterHicut_pngSize },
                                    { P::FXFilterBandpass_png, P::FXFilterBandpass_pngSize } },
                                nullptr, -1, this);
    filterTypeSelector->setVisible (false);
    filterTypeSelector->setAlwaysOnTop (true);
    for (int t = 0; t < 6; ++t)
    {
        filterTypeSelector->setItemTooltip (t, translateKey (kTypeKeys[t]));
        if (auto* item = filterTypeSelector->getItem (t))
            item->setTitle (translateKey (kTypeKeys[t]));
    }
    filterTypeSelector->setTitle (translateKey ("EQFT"));

    // Band 0 is just a starting binding; updateForSelectedBand() moves the editors to the selected
    // band or unbinds them.
    const int first = 0;
    bandLabel.emplace (nullptr, 0, juce::String(), false);
    bandLabel->setFont (getFont (kFontDinRegular16));
    bandLabel->setJustificationType (juce::Justification::centred);
    bandOnOffButton.emplace (this, P::FXSwitch02_png, P::FXSwitch02_pngSize, list, bandParameterIndex (eqParamEnabled, first));
    // Solo is kept in the model and has no parameter, so this button is unbound and flips its own
    // state; buttonClicked() then reads the state after the flip.
    soloButton.emplace (this, P::FXSwitchSolo_png, P::FXSwitchSolo_pngSize, nullptr, -1);
    soloButton->setClickingTogglesState (true);
    filterTypeButton.emplace (this, P::FXFilterPeak_png, P::FXFilterPeak_pngSize);
    // Takes its picture from the selector, which therefore has to be created first.
    filterTypeButton->setImage (filterTypeSelector->imageTopHalf (eqPeak));
    frequencySlider.emplace (this, 1.0, nullptr, -1, list, bandParameterIndex (eqParamFrequency, first), "Frequency Slider", true);
    upperFrequencySlider.emplace (this, 1.0, nullptr, -1, list, bandParameterIndex (eqParamUpperFrequency, first),
                                  "Frequency Slider", true);
    gainSlider.emplace (this, 0.1, nullptr, -1, list, bandParameterIndex (eqParamGain, first), "Gain Slider", false);
    gainSlider->setRange (-18.0, 18.0, 0.1);
    qSlider.emplace (this, 0.01, nullptr, -1, list, bandParameterIndex (eqParamQ, first), "Q Slider", false);
    qSlider->setRange (0.1, 40.0, 0.01);
    // The skew spreads out the low values: Q 1 sits at (0.9 / 39.9) to the power 0.1, about 68 %
    // of the range, instead of near 2 %.
    qSlider->setSkewFactor (0.1, false);
    for (auto* s : { frequencySlider.get(), upperFrequencySlider.get() })
        s->setLabelText ("Hz");
    gainSlider->setLabelText ("dB");
    slopeComboBox.emplace (this, P::IconSelection_png, P::IconSelection_pngSize, nullptr, -1);
    // Item ids start at 1 because JUCE uses 0 for "nothing selected". The id doubles as the band's
    // order, both when it is shown and when it is written.
    for (int i = 0; i < (int) kEqDbGridSteps.size(); ++i)
        slopeComboBox->addItem (juce::String (kEqDbGridSteps[(size_t) i]), i + 1);
    slopeComboBox->setVisible (false);
    removeButton.emplace (this, P::FXSwitchX_png, P::FXSwitchX_pngSize);
    removeButton->overlayUnderImage = false;

    const struct { juce::Component* c; const char* key; } tips[] = {
        { bandOnOffButton.get(), "EQOnOff" }, { soloButton.get(), "EQSolo" }, { filterTypeButton.get(), "EQFT" },
        { frequencySlider.get(), "EQFreq" }, { upperFrequencySlider.get(), "EQFreqEx" }, { gainSlider.get(), "EQGain" },
        { qSlider.get(), "EQQ" }, { slopeComboBox.get(), "EQGain" }, { removeButton.get(), "EQRemove" },
    };
    for (const auto& t : tips)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (t.c))
            client->setTooltip (translateKey (t.key));
        t.c->setTitle (translateKey (t.key));
    }
    bandLabel->setTitle (translateKey ("EQ"));
}

EQUICore::~EQUICore()
{
    // A pending async callback must not reach a destroyed object, and a drag still under way needs
    // its gesture closed.
    cancelPendingUpdate();
    if (sliderGestureIndex >= 0)
        parameterList->endParameterGesture (sliderGestureIndex);
}

void EQUICore::rebind (KQAutomationControl& control, int kind, int band)
{
    // A negative band means unbound, index -1. An unchanged index is left alone, as this runs on
    // each refresh of the row.
    const int index = band < 0 ? -1 : bandParameterIndex (kind, band);
    if (control.getParameterIndex() != index)
        control.setParameterIndex (index);
}

void EQUICore::writeBand (int kind, int band, float value, KQAutomationControl* source)
{
    const int index = bandParameterIndex (kind, band);
    // NaN has to be turned away here, since the comparisons inside jlimit would let it through.
    if (index < 0 || ! std::isfinite (value))
        return;
    // Callers may pass values past the range, such as 1.2 times a high frequency; the parameter's
    // own limits hold them.
    if (auto* p = parameterList->getParameter (index))
        value = juce::jlimit (p->minimum, p->maximum, value);
    processor->setParameterFromControl (index, value, source);
}

void EQUICore::refreshCurve (int band)
{
    curvePanel->updatePoint (band);
    curvePanel->updateTotalCurve();
    curvePanel->repaint();
}

//==============================================================================
void EQUICore::updateForSelectedBand()
{
    const int b = curvePanel->selectedBand;
    // With no selected band the editors are disabled and also unbound, so that none of them still
    // points at the parameters of the band shown before.
    if (b < 0)
    {
        for (juce::Component* c : { (juce::Component*) bandLabel.get(), (juce::Component*) bandOnOffButton.get(),
                                    (juce::Component*) soloButton.get(), (juce::Component*) filterTypeButton.get(),
                                    (juce::Component*) frequencySlider.get(), (juce::Component*) upperFrequencySlider.get(),
                                    (juce::Component*) gainSlider.get(), (juce::Component*) qSlider.get(),
                                    (juce::Component*) removeButton.get() })
            c->setEnabled (false);
        // Covers the editors that carry a binding; the label, the type button and the remove
        // button have none to clear.
        for (KQAutomationControl* c : { (KQAutomationControl*) bandOnOffButton.get(), (KQAutomationControl*) soloButton.get(),
                                        (KQAutomationControl*) frequencySlider.get(), (KQAutomationControl*) upperFrequencySlider.get(),
                                        (KQAutomationControl*) gainSlider.get(), (KQAutomationControl*) qSlider.get() })
            if (c->getParameterIndex() != -1)
                c->setParameterIndex (-1);
        bandLabel->setText ({}, juce::dontSendNotification);
        filterTypeSelector->setVisible (false);
        curvePanel->setDescription ({});
        juce::Logger::writeToLog ("EQUI, controls are disabled");
        return;
    }
    juce::Logger::writeToLog ("EQUI, controls are enabled");
    // The values shown come from the model's settings for the band, not from the editors' own
    // state.
    const auto s = eqModel->getBandSettings (b);
    const bool solo = b == eqModel->getSoloBand();
    // The gain slider is left out of this list because its state depends on solo, and is set
    // further down.
    for (juce::Component* c : { (juce::Component*) bandLabel.get(), (juce::Component*) bandOnOffButton.get(),
                                (juce::Component*) soloButton.get(), (juce::Component*) filterTypeButton.get(),
                                (juce::Component*) frequencySlider.get(), (juce::Component*) upperFrequencySlider.get(),
                                (juce::Component*) qSlider.get(), (juce::Component*) removeButton.get() })
        c->setEnabled (true);
    // Rebinding comes before the values are set, so an editor does not show the new band's value
    // while tied to the old band's parameter.
    rebind (*bandOnOffButton, eqParamEnabled, b);
    rebind (*frequencySlider, eqParamFrequency, b);
    gainSlider->setEnabled (! solo);
    slopeComboBox->setEnabled (! solo);
    bandLabel->setText ("Q" + juce::String (b + 1), juce::dontSendNotification);
    // The colour table is read one past the band index: band 2 is labelled "Q3" and takes entry 3.
    bandLabel->setColour (juce::Label::textColourId, juce::Colour (kEqBandColours[(size_t) (b + 1)]));
    // Values are set without notification here and in showControlsForFilterType(); otherwise
    // filling the row would call the listeners and write the values back as user edits.
    bandOnOffButton->setToggleState (s.enabled, juce::dontSendNotification);
    soloButton->setToggleState (solo, juce::dontSendNotification);
    filterTypeButton->setImage (filterTypeSelector->imageTopHalf (s.type));
    frequencySlider->setValue (s.frequency, juce::dontSendNotification);
    showControlsForFilterType (b);
    updateFrequencyTooltip();
    // What a screen reader says of the curve: the band its keys move.
    curvePanel->setDescription (bandLabel->getText() + ", " + translateKey (kTypeKeys[juce::jlimit (0, 5, s.type)]) + ", "
                                + juce::String (juce::roundToInt (s.frequency)) + " Hz, " + juce::String (s.gain, 1) + " dB");
}

void EQUICore::showControlsForFilterType (int b)
{
    if (b < 0)
        return;
    const auto s = eqModel->getBandSettings (b);
    // Gain and slope share a role: shelves and peaks show the gain slider, cuts and band pass the
    // slope box. An editor is rebound when its type needs it, so a hidden one may keep an older
    // binding.
    switch (s.type)
    {
        case eqLowShelf:
        case eqPeak:
        case eqHighShelf:
            rebind (*gainSlider, eqParamGain, b);
            gainSlider->setVisible (true);
            slopeComboBox->setVisible (false);
            gainSlider->setValue (s.gain, juce::dontSendNotification);
            upperFrequencySlider->setVisible (false);
            qSlider->setVisible (true);
            rebind (*qSlider, eqParamQ, b);
            qSlider->setValue (s.q, juce::dontSendNotification);
            break;
        case eqLowCut:
        case eqHighCut:
            gainSlider->setVisible (false);
            slopeComboBox->setVisible (true);
            slopeComboBox->setSelectedId (s.order, juce::dontSendNotification);
            upperFrequencySlider->setVisible (false);
            // A first-order cut has no resonance to set, so Q appears from order 2 on.
            // comboBoxChanged() calls this method again for that reason.
            qSlider->setVisible (s.order > 1);
            if (s.order > 1)
            {
                rebind (*qSlider, eqParamQ, b);
                qSlider->setValue (s.q, juce::dontSendNotification);
            }
            break;
        case eqBandPass:
            gainSlider->setVisible (false);
            slopeComboBox->setVisible (true);
            slopeComboBox->setSelectedId (s.order, juce::dontSendNotification);
            // A band pass is set by two frequencies, so the upper one takes the place of Q.
            rebind (*upperFrequencySlider, eqParamUpperFrequency, b);
            upperFrequencySlider->setValue (s.upper, juce::dontSendNotification);
            upperFrequencySlider->setVisible (true);
            qSlider->setVisible (false);
            break;
        default:
            break;
    }
}

void EQUICore::updateFrequencyTooltip()
{
    const int b = curvePanel->selectedBand;
    if (b < 0)
        return;
    // For a band pass this slider sets the lower of two frequencies, hence the other text.
    frequencySlider->setTooltip (translateKey (eqModel->isBandPass (b) ? "EQFreqLf" : "EQFreq"));
}

void EQUICore::closeFilterTypeSelectorForPress (juce::Point<int> p, juce::Component& view)
{
    // The press comes in the view's coordinates, so the selector's bounds are converted from its
    // parent's first. A press inside is left for the selector to handle.
    if (filterTypeSelector->isVisible()
        && ! view.getLocalArea (filterTypeSelector->getParentComponent(), filterTypeSelector->getBounds()).contains (p))
        filterTypeSelector->setVisible (false);
}

//==============================================================================
void EQUICore::filterTypeChosen (int b, int newType)
{
    // A copy taken before anything is written: the old type and frequency are still needed below,
    // after the parameters have begun to change.
    const auto s = eqModel->getBandSettings (b);
    const int old = s.type;
    // Choosing the current type again must not reset gain and order, and an index outside 0 to 5
    // is no type.
    if (newType == old || newType < 0 || newType > 5)
        return;
    // One host gesture over everything the choice writes, and one redesign of the filters.
    std::vector<int> kinds { eqParamType };
    // This list must name the same parameters as the writes further down, whose conditions it
    // mirrors; otherwise a write would fall outside the gesture. From peak to band pass it holds
    // type, gain, order and upper frequency; from low cut to peak, type alone.
    if (hasGain (old) && ! hasGain (newType))
    {
        kinds.insert (kinds.end(), { eqParamGain, eqParamOrder });
        if (newType == eqBandPass)
            kinds.push_back (eqParamUpperFrequency);
    }
    else if (newType == eqLowShelf || newType == eqHighShelf)
    {
        kinds.push_back (eqParamGain);
    }
    for (int k : kinds)
        parameterList->beginParameterGesture (bandParameterIndex (k, b));
    if (hasGain (old) && ! hasGain (newType))
    {
        // beginBatch() and rebuildFilters() go together: a path that skipped the second would
        // leave the batch open.
        eqModel->beginBatch();
        // Leaving a gain type sets fixed starting values: 0 dB, order 2 and, for a band pass, an
        // upper frequency 1.2 times the present one, so 1000 Hz gives 1200 Hz.
        writeBand (eqParamGain, b, 0.0f, nullptr);
        writeBand (eqParamOrder, b, 2.0f, nullptr);
        if (newType == eqBandPass)
            writeBand (eqParamUpperFrequency, b, 1.2f * s.frequency, nullptr);
        eqModel->rebuildFilters();
    }
    else if (newType == eqLowShelf || newType == eqHighShelf)
    {
        eqModel->beginBatch();
        // A shelf starts at 6 dB whatever the band had before, also when the other shelf or a peak
        // was active. A switch to peak keeps the gain.
        writeBand (eqParamGain, b, 6.0f, nullptr);
        eqModel->rebuildFilters();
    }
    // The type goes last, so gain, order and upper frequency already hold their new values when
    // the filter changes kind.
    writeBand (eqParamType, b, (float) newType, nullptr);
    for (int k : kinds)
        parameterList->endParameterGesture (bandParameterIndex (k, b));

    filterTypeButton->setImage (filterTypeSelector->imageTopHalf (newType));
    if (b == eqModel->getSoloBand())
        curvePanel->updateSoloRange (b);
    refreshCurve (b);
    // Which editors are visible depends on the type, so the row is arranged again after the model
    // has it.
    showControlsForFilterType (b);
    updateFrequencyTooltip();
}

void EQUICore::buttonClicked (juce::Button* button)
{
    const int b = curvePanel->selectedBand;
    if (b < 0)
        return;
    if (button == filterTypeButton.get())
    {
        // Opens the row at the band's present type; nothing is written until filterTypeChosen()
        // gets the choice.
        filterTypeSelector->showIndexRow (eqModel->getBandSettings (b).type);
        filterTypeSelector->toFront (false);
    }
    else if (button == bandOnOffButton.get())
    {
        const int index = bandParameterIndex (eqParamEnabled, b);
        parameterList->beginParameterGesture (index);
        // On and off are stored as 1 and -1, not 1 and 0.
        writeBand (eqParamEnabled, b, bandOnOffButton->getToggleState() ? 1.0f : -1.0f, bandOnOffButton.get());
        parameterList->endParameterGesture (index);
        curvePanel->updateTotalCurve();
        curvePanel->repaint();
    }
    else if (button == soloButton.get())
    {
        const bool on = soloButton->getToggleState();
        // The model holds a single solo band, so soloing one replaces another; -1 ends solo. No
        // gesture is needed, as no parameter changes.
        eqModel->setSoloBand (on ? b : -1);
        if (on)
            curvePanel->updateSoloRange (b);
        // Gain and slope are locked while the band is soloed, the same rule that
        // updateForSelectedBand() applies.
        gainSlider->setEnabled (! on);
        slopeComboBox->setEnabled (! on);
        curvePanel->repaint();
    }
    else if (button == removeButton.get())
    {
        if (! eqModel->getBandSettings (b).activated)
            return;
        const int index = bandParameterIndex (eqParamActivated, b);
        parameterList->beginParameterGesture (index);
        writeBand (eqParamActivated, b, -1.0f, nullptr);
        parameterList->endParameterGesture (index);
        // Solo must not stay on a band that has been removed.
        if (b == eqModel->getSoloBand())
            eqModel->setSoloBand (-1);
        refreshCurve (b);
        updateForSelectedBand();
    }
}

void EQUICore::sliderValueChanged (juce::Slider* slider)
{
    const int b = curvePanel->selectedBand;
    auto* bound = dynamic_cast<KQAutomationControl*> (slider);
    // The slider's own binding says which parameter to write, so one handler serves all the
    // sliders of the row. An unbound slider writes nothing.
    if (b < 0 || bound == nullptr || bound->getParameterIndex() < 0)
        return;
    const int index = bound->getParameterIndex();
    float value = (float) slider->getValue();
    if (auto* p = parameterList->getParameter (index))
        value = juce::jlimit (p->minimum, p->maximum, value);
    // A change without a drag (typed, wheel, screen reader) is a gesture of its own.
    const bool ownGesture = sliderGestureIndex < 0;
    // During a drag the gesture is already open and the writes join it: many value changes become
    // one undo step. A typed value gets its own begin and end around a single write.
    if (ownGesture)
        parameterList->beginParameterGesture (index);
    processor->setParameterFromControl (index, value, bound);
    if (ownGesture)
        parameterList->endParameterGesture (index);
    refreshCurve (b);
}

void EQUICore::sliderDragStarted (juce::Slider* slider)
{
    if (auto* bound = dynamic_cast<KQAutomationControl*> (slider); bound != nullptr && bound->getParameterIndex() >= 0)
    {
        // A gesture still open from an earlier drag is ended first, since the field can remember
        // just one index and the older begin would never get its end.
        if (sliderGestureIndex >= 0)
            parameterList->endParameterGesture (sliderGestureIndex);
        sliderGestureIndex = bound->getParameterIndex();
        parameterList->beginParameterGesture (sliderGestureIndex);
    }
}

void EQUICore::sliderDragEnded (juce::Slider*)
{
    // The gesture the drag opened, even when the slider was rebound meanwhile.
    if (sliderGestureIndex >= 0)
        parameterList->endParameterGesture (sliderGestureIndex);
    sliderGestureIndex = -1;
}

void EQUICore::comboBoxChanged (juce::ComboBox* box)
{
    const int b = curvePanel->selectedBand;
    // Id 0 means that no item is selected, which is not an order.
    if (box != slopeComboBox.get() || b < 0 || box->getSelectedId() < 1)
        return;
    const int index = bandParameterIndex (eqParamOrder, b);
    parameterList->beginParameterGesture (index);
    writeBand (eqParamOrder, b, (float) box->getSelectedId(), slopeComboBox.get());
    parameterList->endParameterGesture (index);
    refreshCurve (b);
    // The new order may bring Q into view or hide it.
    showControlsForFilterType (b);
}

void EQUICore::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == curvePanel.get())
    {
        // The panel's message can mean another band or new values for the same one, so the whole
        // row is read again.
        updateForSelectedBand();
    }
    else if (source == filterTypeSelector.get())
    {
        const int b = curvePanel->selectedBand;
        if (b >= 0)
            filterTypeChosen (b, filterTypeSelector->currentIndex);
    }
}

void EQUICore::parameterChanged (int)
{
    // The index is dropped because the refresh covers all bands. triggerAsyncUpdate() merges a
    // burst of changes, such as a preset, into one callback on the message thread.
    triggerAsyncUpdate();
}

void EQUICore::parametersChanged()
{
    auto& panel = *curvePanel;
    const int b = panel.selectedBand;
    // The selected band may have been removed from outside. Its point is unmarked and the highest
    // activated band takes over; the same search runs when nothing was selected, so a band that
    // has just appeared gets chosen.
    if (b < 0 || ! eqModel->getBandSettings (b).activated)
    {
        if (b >= 0)
            panel.bandPoints[(size_t) b].point->selected = false;
        panel.selectHighestActivatedBand();
    }
    // Must follow the selection step above, as the row is bound to whatever band is selected by
    // now.
    updateForSelectedBand();
    // A preset or automation can touch bands other than the selected one, so all points are
    // refreshed; the total curve and the repaint follow once, after the loop.
    for (int band = 0; band < EQControlPanel::kNumBands; ++band)
        panel.updatePoint (band);
    panel.updateTotalCurve();
    panel.repaint();
}
