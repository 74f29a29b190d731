#pragma once

// The riff and tab players as the control module drives them. Both are built on the instrument (they are
// clock tasks and send it events), so they live above the engine; the control module reaches them through
// these two interfaces, which the riffer and the tab player implement.

#include "engine/KQClock.h"

/** What the control module asks of the riffer. */
class KQRiffPlayback
{
public:
    /** The riff plays (from the slice that took the play request over). Any thread. */
    virtual bool isPlaying() const noexcept = 0;
    /** The start of a rendered slice: newly built sequence data and the play request are taken over.
        Rendering thread. */
    virtual void resync() noexcept = 0;
    /** Open-string note of string 0 (lowest) to 3, kept equal to the module's tuning. Any thread. */
    virtual void setOpenStringPitch (int string, int note) noexcept = 0;

protected:
    ~KQRiffPlayback() = default;
};

/** What the control module asks of the tab player beyond being a task of the instrument. */
class KQTabTransport : public KQClock
{
public:
    /** Moves to a beat of the loaded song; false, and nothing changes, when it is not in the song.
        Rendering thread. */
    virtual bool seekTo (int measure, int beat) noexcept = 0;
};
