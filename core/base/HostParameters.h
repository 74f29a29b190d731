#pragma once

#include "core/base/KQParam.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The host parameters: one JUCE parameter per automatable list parameter, ID the list index as text, name
// the parameter's id. A host change reaches the bound parameter's change callback once; the plug-in's own
// changes come back through valueChanged and are ignored there, so neither side echoes.
//
// valueChanged runs on whatever thread the host sets parameters on (the audio thread included): it
// allocates nothing and takes no lock of its own.

/** The single-precision epsilon under which a host float value counts as the current value. */
inline constexpr float kHostFloatTolerance = 1.1920929e-7f;

/** The text of a logarithmic float: two decimals, cut to `maximumLength` characters when that is positive.
    Any thread; allocates. */
juce::String logFloatText (float value, int maximumLength);

class juceParameterFloat : public juce::AudioParameterFloat
{
public:
    /** Range min..max with interval 0.01; default the parameter's. Message thread. */
    explicit juceParameterFloat (KQParamFloat& bound);

    bool isMetaParameter() const override { return true; }
    void valueChanged (float newValue) override;

    KQParamFloat* boundParameter;
};

class juceParameterFloatLog : public juce::AudioParameterFloat
{
public:
    /** Range min..max mapped by 10^(a + (b - a) p), a and b the decimal logarithms of the ends. */
    explicit juceParameterFloatLog (KQParamFloatLog& bound);

    bool isMetaParameter() const override { return true; }
    void valueChanged (float newValue) override;

    KQParamFloatLog* boundParameter;
};

class juceParameterInt : public juce::AudioParameterInt
{
public:
    /** Range and default truncated toward zero. */
    explicit juceParameterInt (KQParamInt& bound);

    bool isMetaParameter() const override { return true; }
    void valueChanged (int newValue) override;

    KQParamInt* boundParameter;
};

class juceParameterBool : public juce::AudioParameterBool
{
public:
    /** On by default when the parameter's default is above 0.5. */
    explicit juceParameterBool (KQParamBool& bound);

    bool isMetaParameter() const override { return true; }
    void valueChanged (bool newValue) override;

    KQParamBool* boundParameter;
};

/** Forgets the bound parameter of a host parameter of any of the four classes, so that a late host call
    finds nothing to change. Message thread. */
void unbindHostParameter (juce::AudioProcessorParameter* hostParameter) noexcept;
