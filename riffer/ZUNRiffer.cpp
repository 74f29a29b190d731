#include "riffer/ZUNRiffer.h"

void ZUNRiffer::setOpenStringPitch (int string, int note) noexcept
{
    if (string >= 0 && string < (int) openStringPitches.size())
        openStringPitches[(size_t) string].store (note, std::memory_order_relaxed);
}

int ZUNRiffer::getOpenStringPitch (int string) const noexcept
{
    if (string < 0 || string >= (int) openStringPitches.size())
        return -1;
    return openStringPitches[(size_t) string].load (std::memory_order_relaxed);
}
