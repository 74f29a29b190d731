#include "tab/model/TabSong.h"

#include <algorithm>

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
    return (int) ((long long) b * tupletTimes / tupletEnters);
}

TabBeat::TabBeat()
{
    voices.resize (2);
    voices[1].index = 1;
}

double TabBeat::quarterNotes() const noexcept
{
    const double factor = tripletFeelPosition == 1 ? 1.5 : tripletFeelPosition == 2 ? 0.5 : 1.0;
    const int length = voices.empty() ? 0 : voices[0].duration.ticks();
    return length * factor / 960.0;
}

double TabMeasure::emptyQuarterNotes() const noexcept
{
    const auto& signature = header.timeSignature;
    return signature.numerator > 0 && signature.denominator.value > 0
               ? signature.numerator * 4.0 / signature.denominator.value
               : 0.0;
}

double TabMeasure::beatQuarterNotes (size_t index) const noexcept
{
    if (index >= beats.size())
        return 0.0;
    const double own = beats[index].quarterNotes();
    if (index + 1 < beats.size())
        return own;

    double sum = 0.0;
    for (const auto& beat : beats)
    {
        if (! beat.voices.empty() && ! beat.voices.front().notes.empty())
            return own;
        sum += beat.quarterNotes();
    }
    return own + std::max (0.0, emptyQuarterNotes() - sum);
}
