/*
 * Turns note values into tick lengths and swung beats into quarter notes, and gives each new beat
 * its two voices.
 */
#include "tab/model/TabSong.h"

int TabDuration::ticks() const noexcept
{
    if (value <= 0)
        return 0;

    int b = 3840 / value;
    if (dotted)
        b = b + b / 2;
    else if (doubleDotted)
        b = b + (3 * b) / 4;

    if (tupletEnters <= 0 || tupletTimes <= 0)
        return b;
    // A triplet eighth gives 480 * 2 / 3 = 320; any fraction is cut off.
    return (int) ((long long) b * tupletTimes / tupletEnters);
}

TabBeat::TabBeat()
{
    voices.resize (2);
    voices[1].index = 1;
    voices[1].hasBeat = false;
}

double TabBeat::quarterNotes() const noexcept
{
    const double factor = tripletFeelPosition == 1 ? 1.5 : tripletFeelPosition == 2 ? 0.5 : 1.0;
    const int length = voices.empty() ? 0 : voices[0].duration.ticks();
    return length * factor / 960.0;
}
