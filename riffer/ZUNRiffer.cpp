/*
 * Runs the generator for the object's lifetime and decides which frets each string offers from its
 * current open note.
 */
#include "riffer/ZUNRiffer.h"

ZUNRiffer::ZUNRiffer()
{
    startGenerator();
}

ZUNRiffer::~ZUNRiffer()
{
    stopGenerator();
}

int ZUNRiffer::getOpenStringPitch (int string) const noexcept
{
    if (string < 0 || string > 3)
        return -1;
    return getOpenStringNote (string);
}

int ZUNRiffer::getMaxFret (int string, bool harmonic) const noexcept
{
    if (harmonic)
        return 40;
    if (string == 3)
        return 77 - getOpenStringNote (3);
    return 22;
}

bool ZUNRiffer::isFretAllowed (int string, int fret, bool harmonic) const noexcept
{
    if (harmonic)
        return fret >= 2 && fret <= 36;
    // Open at 40, the string starts at fret -2; tuned down to 36, it starts at fret 2.
    if (string == 0)
        return fret >= 38 - getOpenStringNote (0) && fret <= getMaxFret (0, false);
    return fret >= 0 && fret <= getMaxFret (string, false);
}
