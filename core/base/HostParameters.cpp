/*
 * Carries values set by the host into the plug-in's own parameters. Each of the four classes takes
 * its default, and its limits where it has them, from the parameter it is bound to. Its
 * valueChanged drops calls that ignoresHostChanges rejects or that bring the current value, and
 * passes the rest to deliverHostChange. The binding is a plain pointer, which unbindHostParameter
 * clears when the bound parameter goes away before the host's.
 */
#include "core/base/HostParameters.h"

#include <cmath>

namespace
{
juce::ParameterID hostIdOf (const KQParam& p) { return { p.hostId, p.versionHint }; }

bool ignoresHostChanges (const KQParam* p) noexcept
{
    // The null test comes first because an unbound parameter has nothing to ask. The other two
    // keep a set in progress or a running gesture from being overridden by the host's value.
    return p == nullptr || p->isInSetValue() || p->gestureActive.load (std::memory_order_acquire);
}

void deliverHostChange (KQParam& p, float delivered)
{
    {
        // The inner block ends the mark right after the callback, so it no longer holds when the
        // listeners are marked dirty.
        const KQThreadMark::Scope fromHost (p.fromHostMark);
        p.notifyChange (delivered);
    }
    p.markListenersDirty (nullptr);
}

// Both ends must be above zero and differ, or the logarithm or the division fails. For 10 to 1000,
// position 0.5 gives 10^(1 + 2 * 0.5) = 100, and 100 maps back to (2 - 1) / 2 = 0.5.
juce::NormalisableRange<float> logRange (float minimum, float maximum)
{
    auto from0to1 = [] (float start, float end, float p) {
        const float a = std::log10 (start), b = std::log10 (end);
        return std::pow (10.0f, a + (b - a) * p);
    };
    auto to0to1 = [] (float start, float end, float v) {
        const float a = std::log10 (start), b = std::log10 (end);
        return (std::log10 (v) - a) / (b - a);
    };
    return { minimum, maximum, from0to1, to0to1 };
}
} // namespace

juce::String logFloatText (float value, int maximumLength)
{
    juce::String text (value, 2);
    // The cut does not round again: 1234.567 becomes "1234.57", and with a limit of 5 "1234.".
    return maximumLength > 0 && text.length() > maximumLength ? text.substring (0, maximumLength) : text;
}

//==============================================================================
juceParameterFloat::juceParameterFloat (KQParamFloat& bound)
    : juce::AudioParameterFloat (hostIdOf (bound), bound.id,
                                 juce::NormalisableRange<float> (bound.minimum, bound.maximum, 0.01f, 1.0f, false),
                                 bound.defaultValue),
      boundParameter (&bound)
{
}

void juceParameterFloat::valueChanged (float v)
{
    auto* p = boundParameter;
    // The tolerance is absolute: above 2, neighbouring floats lie further apart than this, so only
    // an equal value is dropped.
    if (ignoresHostChanges (p) || std::abs (v - p->getValue()) <= kHostFloatTolerance)
        return;
    deliverHostChange (*p, v);
}

juceParameterFloatLog::juceParameterFloatLog (KQParamFloatLog& bound)
    : juce::AudioParameterFloat (hostIdOf (bound), bound.id, logRange (bound.minimum, bound.maximum),
                                 bound.defaultValue,
                                 juce::AudioParameterFloatAttributes().withStringFromValueFunction (logFloatText)),
      boundParameter (&bound)
{
}

void juceParameterFloatLog::valueChanged (float v)
{
    auto* p = boundParameter;
    if (ignoresHostChanges (p) || std::abs (v - p->getValue()) <= kHostFloatTolerance)
        return;
    deliverHostChange (*p, v);
}

juceParameterInt::juceParameterInt (KQParamInt& bound)
    : juce::AudioParameterInt (hostIdOf (bound), bound.id, (int) bound.minimum, (int) bound.maximum,
                               (int) bound.defaultValue),
      boundParameter (&bound)
{
}

void juceParameterInt::valueChanged (int v)
{
    auto* p = boundParameter;
    if (ignoresHostChanges (p) || v == p->getIntValue())
        return;
    deliverHostChange (*p, (float) v);
}

juceParameterBool::juceParameterBool (KQParamBool& bound)
    : juce::AudioParameterBool (hostIdOf (bound), bound.id, bound.defaultValue > 0.5f), boundParameter (&bound)
{
}

void juceParameterBool::valueChanged (bool v)
{
    auto* p = boundParameter;
    if (ignoresHostChanges (p) || v == p->getValue())
        return;
    // Off is delivered as -1, not as the 0 JUCE uses for a bool.
    deliverHostChange (*p, v ? 1.0f : -1.0f);
}

void unbindHostParameter (juce::AudioProcessorParameter* hostParameter) noexcept
{
    // The two float classes are siblings, so each needs its own cast. A null pointer or another
    // class matches none and is left alone.
    if (auto* f = dynamic_cast<juceParameterFloat*> (hostParameter))
        f->boundParameter = nullptr;
    else if (auto* l = dynamic_cast<juceParameterFloatLog*> (hostParameter))
        l->boundParameter = nullptr;
    else if (auto* i = dynamic_cast<juceParameterInt*> (hostParameter))
        i->boundParameter = nullptr;
    else if (auto* b = dynamic_cast<juceParameterBool*> (hostParameter))
        b->boundParameter = nullptr;
}
