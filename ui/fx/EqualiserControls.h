#pragma once

// The controls of one eight-band equaliser (the rack's main one, or a microphone channel's): the curve panel,
// the frequency grid, and one row that shows the band selected on the curve (label, on/off, solo, filter type,
// frequency, upper frequency, gain or slope, Q, remove). Not a component: the view deriving from it adds the
// widgets and lays them out. Every edit goes through the processor's setParameterFromControl; an edit that
// writes several settings of a band is one host gesture and one redesign of the filters. Changes from
// elsewhere (automation, presets) arrive through the block's multi-parameter binding and are taken together.
// Message thread only.

#include "core/base/KQAutomationControl.h"
#include "ui/fx/EqualiserCurve.h"
#include "ui/fx/IRSpectrum.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/FXWidgets.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTextSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KQEQV1;
class KQPluginExtAPI;
class ZUNParameterList;

class EQUICore : public juce::Slider::Listener,
                 public juce::ComboBox::Listener,
                 public juce::Button::Listener,
                 public juce::ChangeListener,
                 public MultiParametersAutomationControl,
                 private juce::AsyncUpdater
{
public:
    EQUICore (KQPluginExtAPI* api, ZUNParameterList* list, KQEQV1* eqModel, int eqIndex);
    ~EQUICore() override;

    /** The index of one band setting of this equaliser (kinds of dsp/Equaliser.h); -1 outside. */
    int bandParameterIndex (int kind, int band) const noexcept { return eqBandParameterIndex (eqIndex, band, kind); }

    void updateForSelectedBand();
    void showControlsForFilterType (int band);
    void updateFrequencyTooltip();
    /** Closes the open filter-type row for a press (in `view`'s coordinates) outside it. */
    void closeFilterTypeSelectorForPress (juce::Point<int> positionInView, juce::Component& view);

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Bound settings changed elsewhere: noted here, taken together once the refresh is over. */
    using MultiParametersAutomationControl::parameterChanged;
    void parameterChanged (int index) override;
    /** Follows every setting of the block now. */
    virtual void parametersChanged();
    /** Runs a pending parametersChanged now (tests). */
    void takePendingChanges() { handleUpdateNowIfNeeded(); }

    int getSelectedBand() const noexcept { return curvePanel->selectedBand; }
    KQEQV1& getModel() noexcept { return *eqModel; }

    KQPluginExtAPI* processor;
    ZUNParameterList* parameterList;
    KQEQV1* eqModel;
    const int eqIndex;

    ComponentSlot<FrequencyLines> frequencyLines;
    ComponentSlot<EQControlPanel> curvePanel;
    ComponentSlot<KQImageIndexButton> filterTypeSelector;
    ComponentSlot<FXLabel> bandLabel;
    ComponentSlot<FXStateButton> bandOnOffButton, soloButton;
    ComponentSlot<FXImageButton> filterTypeButton;
    ComponentSlot<KQTextSlider> frequencySlider, upperFrequencySlider, gainSlider, qSlider;
    ComponentSlot<FXComboBox> slopeComboBox;
    ComponentSlot<FXClickButton> removeButton;

private:
    void handleAsyncUpdate() override { parametersChanged(); }
    void filterTypeChosen (int band, int newType);
    void refreshCurve (int band);
    /** Writes one setting of `band` within its range; `source` null tells every bound control. */
    void writeBand (int kind, int band, float value, KQAutomationControl* source);
    void rebind (KQAutomationControl& control, int kind, int band);

    int sliderGestureIndex = -1;   // the index the open slider drag began on

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQUICore)
};
