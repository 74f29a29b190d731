#pragma once

// The instrument's riffer: a four-string bass whose frets reach MIDI note 77 on the top string and down to
// 38 on the lowest (two frets below an open E).

#include "riffer/KQRiffer.h"

class ZUNRiffer : public KQRiffer
{
public:
    /** Starts the generator once the riffer is complete. */
    ZUNRiffer();
    /** Stops the generator before any part of the riffer goes. */
    ~ZUNRiffer() override;

    /** Open-string note of string 0 (lowest) to 3, or -1 for another string. Any thread. */
    int getOpenStringPitch (int string) const noexcept;

    /** 40 for harmonics, 77 minus the top string's open note for string 3, else 22. */
    int getMaxFret (int string, bool harmonic) const noexcept override;
    /** Harmonics (fret = pitch index) 2..36; string 0 from MIDI 38 up; the others from fret 0. */
    bool isFretAllowed (int string, int fret, bool harmonic) const noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNRiffer)
};
