// What a change of an effect parameter ("FX-Bypassed" to the last channel equaliser band) does to the effect rack. Every setter of the rack
// is a lock-free hand-off (its worker does the heavy part), so this runs on any thread.
#include "core/ZUNParameterList.h"

#include "dsp/FxModule.h"

#include <algorithm>

namespace
{
/** Band setting kind of each family of an equaliser's eight-band block: filter type, frequency, Q, gain,
    order, activated, enabled, upper frequency. */
constexpr int kEqKindOfFamily[8] = { eqParamType, eqParamFrequency, eqParamQ, eqParamGain,
                                     eqParamOrder, eqParamActivated, eqParamEnabled, eqParamUpperFrequency };

/** Tap setting kind of each six-tap family, from "FX-Delay-Activated1": activated, enabled, steps, feedback, pan, level,
    high-cut on, low-cut on, high-cut frequency, low-cut frequency. */
constexpr int kTapKindOfFamily[10] = { 8, 9, 4, 7, 2, 3, 6, 5, 1, 0 };

using P = ParamId;

constexpr int kBandFamilies = 8 * 8;
constexpr int kTapFamilies = 10 * 6;
constexpr ParamId kChannelEqToggles[3] = { P::fxChannelEq1Toggle, P::fxChannelEq2Toggle, P::fxChannelEq3Toggle };
constexpr int kLastGridIndex = 17;
constexpr int kLastIrType = 3;
} // namespace

void ZUNParameterList::applyEffectParameter (int index, float value)
{
    auto* p = parameters[index];
    const bool on = value > 0.5f;

    // Their tables have 18 and 4 entries; a state file may carry anything.
    const auto id = static_cast<ParamId> (index);
    if (id == P::fxDelayGrid)
        p->setValueFromFloat ((float) std::clamp (kqTruncateToInt (value), 0, kLastGridIndex));
    else if (id == P::fxReverbIrType)
        p->setValueFromFloat ((float) std::clamp (kqTruncateToInt (value), 0, kLastIrType));
    else
        p->setValueFromFloat (value);

    auto* rack = effectRack;
    if (rack == nullptr)
        return;

    // Band and tap settings get the stored value: an int from a state file beyond the int range would
    // otherwise reach the setters' own float-to-int casts.
    const float stored = floatValue (id);

    if (isParamInFamily (id, P::fxEqFilterType1, kBandFamilies))
    {
        const int rel = paramOffset (id, P::fxEqFilterType1);
        rack->mainEq.setBandParameter (rel % 8, kEqKindOfFamily[rel / 8], stored);
        return;
    }

    if (isParamInFamily (id, P::fxDelayActivated1, kTapFamilies))
    {
        const int rel = paramOffset (id, P::fxDelayActivated1);
        rack->echo.setTapParameter (rel % 6, kTapKindOfFamily[rel / 6], stored);
        return;
    }

    for (int k = 0; k < 3; ++k)
    {
        const ParamId toggle = kChannelEqToggles[k];
        if (id == toggle)
        {
            rack->channelEqs[(size_t) k]->setOn (on);
            return;
        }
        if (isParamInFamily (id, paramIdAt (toggle, 1), kBandFamilies))
        {
            const int rel = paramOffset (id, paramIdAt (toggle, 1));
            rack->channelEqs[(size_t) k]->setBandParameter (rel % 8, kEqKindOfFamily[rel / 8], stored);
            return;
        }
    }

    auto& comp = rack->compressor;
    auto& echo = rack->echo;
    auto& reverb = rack->reverb;

    switch (id)
    {
        // "FX-Bypassed" on means the effects run.
        case P::fxBypassed:            rack->setBypassed (! boolValue (P::fxBypassed)); break;
        case P::fxCompToggle:          rack->setCompressorOn (boolValue (P::fxCompToggle)); break;
        case P::fxCompAttackTime:      comp.setAttackTime (value); break;
        case P::fxCompReleaseTime:     comp.setReleaseTime (value); break;
        case P::fxCompSoftKnee:        comp.setSoftKnee (on); break;
        case P::fxCompThres:           comp.setThreshold (value); break;
        case P::fxCompRatio:           comp.setRatio (value); break;
        case P::fxCompRmsDetection:    comp.setRmsDetection (on); break;
        case P::fxCompAutoGain:        comp.setAutoGain (on); break;
        case P::fxCompAutoRelease:     comp.setAutoRelease (on); break;
        case P::fxCompMakeupGain:      comp.setMakeupGain (value); break;
        case P::fxCompCfAttackTime:    comp.setLevelAttackTime (value); break;
        case P::fxCompCfReleaseTime:   comp.setLevelReleaseTime (value); break;
        case P::fxEqToggle:            rack->mainEq.setOn (on); break;
        case P::fxEqMakeupGain:        rack->mainEq.setMakeupGainDb (value); break;

        case P::fxDelayToggle:         rack->setEchoOn (boolValue (P::fxDelayToggle)); break;
        case P::fxDelayGrid:           echo.setGrid (intValue (P::fxDelayGrid)); break;
        case P::fxDelayBpm:
            if (! boolValue (P::fxDelayBpmSync))
                echo.setTempo (intValue (P::fxDelayBpm), denominator);
            break;
        case P::fxDelayBpmSync:
            rack->setTempoSync (boolValue (P::fxDelayBpmSync));
            echo.setTempo (boolValue (P::fxDelayBpmSync) ? tempo : (double) intValue (P::fxDelayBpm), denominator);
            break;
        case P::fxDelaySend:           echo.setSendLevelDb (value); break;
        case P::fxDelaySendReverb:     echo.setReverbSendDb (value); break;

        case P::fxReverbToggle:        reverb.setEnabled (on); break;
        case P::fxReverbBassGainEnabled:   reverb.setBassEnabled (on); break;
        case P::fxReverbTrebleGainEnabled: reverb.setTrebleEnabled (on); break;
        case P::fxReverbIrType:        reverb.setIrRow (intValue (P::fxReverbIrType)); break;
        case P::fxReverbSize:          reverb.setSize (intValue (P::fxReverbSize)); break;
        case P::fxReverbPreDelay:      reverb.setPredelayMs (intValue (P::fxReverbPreDelay)); break;
        case P::fxReverbBassGain:      reverb.setBassGainDb (value); break;
        case P::fxReverbTrebleGain:    reverb.setTrebleGainDb (value); break;
        case P::fxReverbVolumeGain:    reverb.setVolumeDb (value); break;
        case P::fxReverbSend:          reverb.setSendDb (value); break;
        default:                       break;
    }
}
