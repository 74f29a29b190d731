#include "tab/KQTabPlayer.h"

KQTabPlayer::KQTabPlayer (ZUNRiffer& rifferToUse, KQInstrument& instrumentToUse, ZUNParameterList& parameterList) noexcept
    : riffer (rifferToUse), instrument (instrumentToUse), parameters (parameterList)
{
}

bool KQTabPlayer::process()
{
    return ! hasSong();
}

bool KQTabPlayer::seekTo (int measure, int beat) noexcept
{
    juce::ignoreUnused (measure, beat);
    return false;
}

juce::String KQTabPlayer::exportToFile (int kind, juce::MidiFile* midiFile)
{
    juce::ignoreUnused (kind, midiFile);
    return {};
}
