// What a change of an effect parameter (indices 31 to 380) does to the effect rack. Every setter of the rack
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

/** Tap setting kind of each six-tap family, from 116: activated, enabled, steps, feedback, pan, level,
    high-cut on, low-cut on, high-cut frequency, low-cut frequency. */
constexpr int kTapKindOfFamily[10] = { 8, 9, 4, 7, 2, 3, 6, 5, 1, 0 };

constexpr int kMainEqFirstBand = 46, kMainEqLastBand = 109;
constexpr int kFirstTap = 116, kLastTap = 175;
constexpr int kChannelEqToggles[3] = { 186, 251, 316 };
constexpr int kLastGridIndex = 17;
constexpr int kLastIrType = 3;
} // namespace

void ZUNParameterList::applyEffectParameter (int index, float value)
{
    auto* p = parameters[index];
    const bool on = value > 0.5f;

    // Their tables have 18 and 4 entries; a state file may carry anything.
    if (index == 111)
        p->setValueFromFloat ((float) std::clamp (kqTruncateToInt (value), 0, kLastGridIndex));
    else if (index == 179)
        p->setValueFromFloat ((float) std::clamp (kqTruncateToInt (value), 0, kLastIrType));
    else
        p->setValueFromFloat (value);

    auto* rack = effectRack;
    if (rack == nullptr)
        return;

    // Band and tap settings get the stored value: an int from a state file beyond the int range would
    // otherwise reach the setters' own float-to-int casts.
    const float stored = floatValue (index);

    if (index >= kMainEqFirstBand && index <= kMainEqLastBand)
    {
        const int rel = index - kMainEqFirstBand;
        rack->mainEq.setBandParameter (rel % 8, kEqKindOfFamily[rel / 8], stored);
        return;
    }

    if (index >= kFirstTap && index <= kLastTap)
    {
        const int rel = index - kFirstTap;
        rack->echo.setTapParameter (rel % 6, kTapKindOfFamily[rel / 6], stored);
        return;
    }

    for (int k = 0; k < 3; ++k)
    {
        const int toggle = kChannelEqToggles[k];
        if (index == toggle)
        {
            rack->channelEqs[(size_t) k]->setOn (on);
            return;
        }
        if (index > toggle && index <= toggle + 64)
        {
            const int rel = index - toggle - 1;
            rack->channelEqs[(size_t) k]->setBandParameter (rel % 8, kEqKindOfFamily[rel / 8], stored);
            return;
        }
    }

    auto& comp = rack->compressor;
    auto& echo = rack->echo;
    auto& reverb = rack->reverb;

    switch (index)
    {
        // "FX-Bypassed" on means the effects run.
        case 31:  rack->setBypassed (! boolValue (31)); break;
        case 32:  rack->setCompressorOn (boolValue (32)); break;
        case 33:  comp.setAttackTime (value); break;
        case 34:  comp.setReleaseTime (value); break;
        case 35:  comp.setSoftKnee (on); break;
        case 36:  comp.setThreshold (value); break;
        case 37:  comp.setRatio (value); break;
        case 38:  comp.setRmsDetection (on); break;
        case 39:  comp.setAutoGain (on); break;
        case 40:  comp.setAutoRelease (on); break;
        case 41:  comp.setMakeupGain (value); break;
        case 42:  comp.setLevelAttackTime (value); break;
        case 43:  comp.setLevelReleaseTime (value); break;
        case 44:  rack->mainEq.setOn (on); break;
        case 45:  rack->mainEq.setMakeupGainDb (value); break;

        case 110: rack->setEchoOn (boolValue (110)); break;
        case 111: echo.setGrid (intValue (111)); break;
        case 112:
            if (! boolValue (113))
                echo.setTempo (intValue (112), denominator);
            break;
        case 113:
            rack->setTempoSync (boolValue (113));
            echo.setTempo (boolValue (113) ? tempo : (double) intValue (112), denominator);
            break;
        case 114: echo.setSendLevelDb (value); break;
        case 115: echo.setReverbSendDb (value); break;

        case 176: reverb.setEnabled (on); break;
        case 177: reverb.setBassEnabled (on); break;
        case 178: reverb.setTrebleEnabled (on); break;
        case 179: reverb.setIrRow (intValue (179)); break;
        case 180: reverb.setSize (intValue (180)); break;
        case 181: reverb.setPredelayMs (intValue (181)); break;
        case 182: reverb.setBassGainDb (value); break;
        case 183: reverb.setTrebleGainDb (value); break;
        case 184: reverb.setVolumeDb (value); break;
        case 185: reverb.setSendDb (value); break;
        default:  break;
    }
}
