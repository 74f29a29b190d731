#pragma once

// What the tab player reads and sets of the product's parameter list: parameter values and ranges, the host
// tempo and beat rates, the increment its clock advances by, the clock origin and the editor's update codes.
// The product's parameter list implements it; it lives above the tab player. Tools and tests implement it
// over a plain table.

#include "core/base/ParameterIds.h"

class KQTabPlayerLinks
{
public:
    /** The engine-side value of a parameter. Any thread; no allocation. */
    virtual float getTabParameter (ParamId id) noexcept = 0;
    /** Sets a parameter through the product's dispatch and tells the host. Audio thread included: no
        allocation, no lock, no wait. */
    virtual void setTabParameter (ParamId id, float value) noexcept = 0;
    /** The parameter's value at a normalised position 0..1 (integer parameters round). Any thread. */
    virtual float getTabParameterAt (ParamId id, float proportion) noexcept = 0;

    /** Beats per sample the running tab player advances by; its clock holds this address. */
    virtual double& getTabIncrement() noexcept = 0;
    /** The host's live quarter notes per sample. Any thread. */
    virtual double getHostIncrement() noexcept = 0;
    /** The host tempo in quarter notes per minute. Any thread. */
    virtual double getHostTempo() noexcept = 0;
    /** Where a started clock counts from: the host position in quarter notes. Any thread. */
    virtual double getClockOrigin() noexcept = 0;

    /** An editor update code (tabPositionMoved when the play position moved). Any thread; no allocation on
        the audio thread. */
    virtual void postTabUpdate (EditorUpdateCode code) noexcept = 0;
    /** A song was loaded: the track parameter's range becomes 0 .. tracks - 1, its default and value the
        chosen track. Message thread. */
    virtual void tabSongLoaded (int tracks, int chosenTrack) = 0;

protected:
    ~KQTabPlayerLinks() = default;
};
