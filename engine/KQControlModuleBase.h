#pragma once

// What the instrument asks of its control module while it renders: the translation of raw input into
// instrument events (key switches, play modes, string choice), the preparation of events built elsewhere,
// and hooks at the start and end of every slice. The product's control module derives from it; tests
// derive their own to drive events directly. Every hook runs on the audio thread (or the thread of an
// offline render) and must not allocate, lock or wait.

#include "core/base/InstrumentEvent.h"
#include "core/base/ParameterIds.h"
#include "core/base/UiMidiMessage.h"

class KQControlModuleBase
{
public:
    virtual ~KQControlModuleBase() = default;

    /** Fills `out` (already reset to the empty event) from one input message due at the current sample.
        A message that only switches state leaves the type at none. The base translates nothing. */
    virtual void translate (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept
    {
        juce::ignoreUnused (out, message);
    }

    /** Prepares an event built without input (the user interface, control tasks, reset) unless its `ready`
        flag is set; may turn it into the empty event. The base leaves it as it is. */
    virtual void translateEvent (KQInstrumentEvent& event) noexcept { juce::ignoreUnused (event); }

    /** A further message to play at the same sample as the one just translated; false for none. */
    virtual bool followUp (UiMidiMessage& out) noexcept
    {
        juce::ignoreUnused (out);
        return false;
    }

    /** Before a slice of n samples, ahead of any event of it (the riff player resynchronises here). */
    virtual void onSliceStart (int numSamples) noexcept { juce::ignoreUnused (numSamples); }

    /** After a slice of n samples, and for every block that is not rendered: the control module's sample
        clock moves on by n. */
    virtual void advanceSampleClock (int numSamples) noexcept { juce::ignoreUnused (numSamples); }

    /** Passes an editor update code on (the product posts it to the plug-in controller). */
    virtual void notifyEditor (EditorUpdateCode code) noexcept { juce::ignoreUnused (code); }
};
