/*
 * Describes the four parameters of a Butterworth design and stores changes to them. Each
 * descriptor carries its own mapping functions, which turn native values into 0 to 1 control
 * positions and back. Kinds and defaults are also kept in plain tables, so a lookup by kind builds
 * no strings. A setter writes into params first and then calls applyParams, which redesigns the
 * filter.
 */
#include "dsp/DspFilter.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <iomanip>

namespace Dsp
{
namespace
{
    double linearToControl (const ParamInfo& p, double x)  { return (x - p.minimum) / (p.maximum - p.minimum); }
    double linearToNative (const ParamInfo& p, double c)   { return p.minimum + c * (p.maximum - p.minimum); }
    // Adding 0.5 before floor rounds to the nearest whole number: with a range of 1 to 5, control
    // 0.4 gives 2.6, then 3.1, then 3.
    double integerToNative (const ParamInfo& p, double c)  { return std::floor (p.minimum + c * (p.maximum - p.minimum) + 0.5); }

    double log15 (double v) { return std::log (v) / std::log (1.5); }

    // The base cancels out, so equal control steps are equal frequency ratios: for 10 to 22040 Hz,
    // control 0.5 lands near 469 Hz. The minimum must be above zero.
    double logToControl (const ParamInfo& p, double x)
    {
        return (log15 (x) - log15 (p.minimum)) / (log15 (p.maximum) - log15 (p.minimum));
    }

    double logToNative (const ParamInfo& p, double c)
    {
        return std::pow (1.5, log15 (p.minimum) + c * (log15 (p.maximum) - log15 (p.minimum)));
    }

    // Here the range is in exponents: with -4 to 4, native 1 has log2 0 and sits at control 0.5,
    // while control 1 gives 16.
    double pow2ToControl (const ParamInfo& p, double x)    { return (std::log2 (x) - p.minimum) / (p.maximum - p.minimum); }
    double pow2ToNative (const ParamInfo& p, double c)     { return std::pow (2.0, p.minimum + c * (p.maximum - p.minimum)); }

    std::string hzText (const ParamInfo&, double x)
    {
        std::ostringstream s;
        s << x << " Hz";
        return s.str();
    }

    std::string plainText (const ParamInfo&, double x)
    {
        std::ostringstream s;
        s << x;
        return s.str();
    }

    std::string realText (const ParamInfo&, double x)
    {
        std::ostringstream s;
        s << std::fixed << std::setprecision (3) << x;
        return s.str();
    }
}

namespace Detail
{

ParamInfo describeCommonParam (int index, int maxOrder, bool bandPass)
{
    switch (index)
    {
        case 0: return { paramSampleRate, "Fs", "Sample Rate", 11025, 192000, 44100, linearToControl, linearToNative, hzText };
        case 1: return { paramOrder, "Order", "Order", 1, (double) maxOrder, 2, linearToControl, integerToNative, plainText };
        case 2: return { paramFrequency, "Fc", bandPass ? "Center Frequency" : "Cutoff Frequency", 10, 22040, 2000,
                         logToControl, logToNative, hzText };
        case 3:
            if (bandPass)
                return { paramBandwidth, "BW", "Bandwidth (Hz)", 10, 22040, 1720, logToControl, logToNative, hzText };

            return { paramResonance, "Q", "Resonance", -4, 4, 1, pow2ToControl, pow2ToNative, realText };
        default: break;
    }

    throw std::logic_error ("invalid usage of ParamInfo");
}

int commonParamKind (int index, bool bandPass) noexcept
{
    constexpr int kinds[] = { paramSampleRate, paramOrder, paramFrequency, paramResonance };
    if (index == 3 && bandPass)
        return paramBandwidth;

    return index >= 0 && index < 4 ? kinds[index] : -1;
}

// These numbers repeat the defaults in describeCommonParam; change both together, or a new filter
// starts at values its descriptors do not show.
double commonParamDefault (int index, bool bandPass) noexcept
{
    constexpr double defaults[] = { 44100, 2, 2000, 1 };
    if (index == 3 && bandPass)
        return 1720;

    return index >= 0 && index < 4 ? defaults[index] : 0.0;
}

} // namespace Detail

//==============================================================================
int Filter::findParamOfKind (int kind) const noexcept
{
    for (int i = getParamCount() - 1; i >= 0; --i)
        if (paramKindAt (i) == kind)
            return i;

    return -1;
}

void Filter::setParamOfKind (int kind, double value) noexcept
{
    const int index = findParamOfKind (kind);

    // A low-pass has no bandwidth kind, for example; index -1 would write in front of the array.
    if (index < 0)
        return;

    params[index] = value;
    applyParams (params);
}

void Filter::setAllParams (const FilterParams& p) noexcept
{
    params = p;
    applyParams (params);
}

FilterParams Filter::getDefaultParams() const noexcept
{
    // The FilterDesignBase constructor calls this; the virtual calls below already resolve there,
    // because that class itself overrides them.
    FilterParams p;

    for (int i = 0; i < getParamCount() && i < 8; ++i)
        p[i] = paramDefaultAt (i);

    return p;
}

} // namespace Dsp
