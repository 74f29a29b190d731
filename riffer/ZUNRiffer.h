#pragma once

// The instrument's riffer: a four-string bass whose open strings the tab MIDI conversion reads.

#include "riffer/KQRiffer.h"

#include <array>
#include <atomic>

class ZUNRiffer : public KQRiffer
{
public:
    ZUNRiffer() = default;

    /** Open-string note of string 0 (lowest) to 3; the control module keeps it equal to its tuning.
        Any thread; no allocation. Another string index is ignored (or reads -1). */
    void setOpenStringPitch (int string, int note) noexcept override;
    int getOpenStringPitch (int string) const noexcept;

private:
    std::array<std::atomic<int>, 4> openStringPitches { 40, 45, 50, 55 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNRiffer)
};
