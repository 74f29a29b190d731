#include "tab/KQTabPlayer.h"

#include "core/base/KQParameterList.h"

#include <cmath>

KQTabPlayer::KQTabPlayer (ZUNRiffer& rifferToUse, KQInstrument& instrumentToUse, KQTabPlayerLinks& ownerLinks) noexcept
    : riffer (rifferToUse), instrument (instrumentToUse), links (ownerLinks)
{
}

KQTabPlayer::~KQTabPlayer() = default;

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

//==============================================================================
void KQTabPlayer::setSong (std::unique_ptr<KQTabSong> newSong)
{
    song = std::move (newSong);
    trackIndex = 0;
    measureIndex = hasSong() ? 0 : -1;
    beatIndex = hasSong() ? 0 : -1;
    playPosition = 0.0;
    restartPending = false;

    for (int t = 0; t < getNumTracks(); ++t)
        if (isPlayableTrack (t))
        {
            trackIndex = t;
            break;
        }
}

int KQTabPlayer::getSongTempo() const noexcept
{
    return song != nullptr && song->tempo >= 1 ? song->tempo : 120;
}

bool KQTabPlayer::isPlayableTrack (int track) const noexcept
{
    return song != nullptr && track >= 0 && track < (int) song->tracks.size() && song->tracks[(size_t) track].playable;
}

bool KQTabPlayer::selectTrack (int track) noexcept
{
    if (! isPlayableTrack (track))
        return false;

    const auto& measures = song->tracks[(size_t) track].measures;
    if (measureIndex < 0 || (int) measures.size() <= measureIndex)
        measureIndex = 0;

    trackIndex = track;
    beatIndex = 0;
    playPosition = measures.empty() ? 0.0 : measures[(size_t) measureIndex].start;
    restartPending = true;
    return true;
}

void KQTabPlayer::applyTempoSync() noexcept
{
    auto& parameters = links.getTabParameters();
    const bool follows = parameters.getParameterValue (25) > 0.5f;
    periodMs = follows ? 1.0 : parameters.tempo / (double) getSongTempo();
    position = 0.0;
    startTime = 0.0;
    phase = 1.0;
    links.getTabIncrement() = parameters.beatsPerSample;
}

//==============================================================================
bool KQTabPlayer::seekToMeasurePosition (double measure) noexcept
{
    if (! hasSong() || ! (measure >= 0.0))
        return false;

    const auto* track = trackIndex.load() >= 0 && trackIndex.load() < getNumTracks()
                            ? &song->tracks[(size_t) trackIndex.load()] : nullptr;
    if (track == nullptr)
        return false;

    if (measure >= (double) track->measures.size() + 1.0)
        return false;

    const int whole = (int) measure;
    const double fraction = measure - whole;
    if (fraction >= 0.995)
        return whole + 1 < (int) track->measures.size() && seekTo (whole + 1, 0);
    if (whole >= (int) track->measures.size())
        return false;
    if (fraction <= 0.005)
        return seekTo (whole, 0);

    const int beats = track->measures[(size_t) whole].numBeats;
    for (int b = 1; b < beats; ++b)
        if (std::abs ((double) b / beats - fraction) <= 0.005)
            return seekTo (whole, b);
    return false;
}

bool KQTabPlayer::loadTabFile (const juce::String& path)
{
    juce::ignoreUnused (path);
    return false;
}
