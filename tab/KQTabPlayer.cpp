#include "tab/KQTabPlayer.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "tab/readers/KQTabFileReading.h"

#include <cmath>

namespace
{
constexpr int kTrackIndexParameter = 415;
}

KQTabPlayer::KQTabPlayer (ZUNRiffer& rifferToUse, KQInstrument& instrumentToUse, KQTabPlayerLinks& ownerLinks) noexcept
    : riffer (rifferToUse), instrument (instrumentToUse), links (ownerLinks)
{
}

KQTabPlayer::~KQTabPlayer() = default;

bool KQTabPlayer::process()
{
    const SongUse use (*this);
    if (! use)
        return false;   // a new song is being swapped in: the next step plays on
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
void KQTabPlayer::setSong (std::unique_ptr<TabSong> newSong, int track, int measure)
{
    {
        const KQSpinLock::ScopedLock swap (songLock);
        std::swap (song, newSong);

        trackIndex = 0;
        measureIndex = hasSong() ? 0 : -1;
        beatIndex = hasSong() ? 0 : -1;
        playPosition = 0.0;
        restartPending = false;

        int chosen = -1;
        if (isPlayableTrack (track))
            chosen = track;
        for (int t = 0; chosen < 0 && t < getNumTracks(); ++t)
            if (isPlayableTrack (t))
                chosen = t;

        if (chosen >= 0)
        {
            trackIndex = chosen;
            const auto& measures = song->tracks[(size_t) chosen].measures;
            if (measure > 0 && measure < (int) measures.size())
                measureIndex = measure;
            playPosition = measureStartInQuarters (measures[(size_t) measureIndex]);
        }
    }
    // The old song goes here, on the loading thread, after the rendering thread can no longer reach it.
    newSong.reset();
}

double KQTabPlayer::measureStartInQuarters (const TabMeasure& measure) const noexcept
{
    return (measure.header.start - 960) / 960.0;
}

int KQTabPlayer::getSongTempo() const noexcept
{
    return song != nullptr && song->tempo >= 1 ? song->tempo : 120;
}

bool KQTabPlayer::isPlayableTrack (const TabTrack& track) noexcept
{
    const auto strings = track.strings.size();
    return ! track.percussion && ! track.twelveString && ! track.grandStaff && ! track.measures.empty()
           && strings >= 4 && strings <= 6;
}

bool KQTabPlayer::isPlayableTrack (int track) const noexcept
{
    return song != nullptr && track >= 0 && track < (int) song->tracks.size()
           && isPlayableTrack (song->tracks[(size_t) track]);
}

bool KQTabPlayer::selectTrack (int track) noexcept
{
    const SongUse use (*this);
    return use && selectTrackHeld (track);
}

bool KQTabPlayer::selectTrackHeld (int track) noexcept
{
    if (! isPlayableTrack (track))
        return false;

    const auto& measures = song->tracks[(size_t) track].measures;
    if (measureIndex < 0 || (int) measures.size() <= measureIndex)
        measureIndex = 0;

    trackIndex = track;
    beatIndex = 0;
    playPosition = measureStartInQuarters (measures[(size_t) measureIndex]);
    restartPending = true;
    return true;
}

void KQTabPlayer::applyTempoSync() noexcept
{
    const SongUse use (*this);
    auto& parameters = links.getTabParameters();
    const bool follows = parameters.getParameterValue (25) > 0.5f;
    periodMs = follows ? 1.0 : parameters.tempo / (double) (use ? getSongTempo() : 120);
    position = 0.0;
    startTime = 0.0;
    phase = 1.0;
    links.getTabIncrement() = parameters.beatsPerSample;
}

//==============================================================================
bool KQTabPlayer::seekToMeasurePosition (double measure) noexcept
{
    const SongUse use (*this);
    if (! use || ! hasSong() || ! (measure >= 0.0))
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

    const int beats = (int) track->measures[(size_t) whole].beats.size();
    for (int b = 1; b < beats; ++b)
        if (std::abs ((double) b / beats - fraction) <= 0.005)
            return seekTo (whole, b);
    return false;
}

//==============================================================================
bool KQTabPlayer::loadTabFile (const juce::String& path)
{
    return load (path, -1, 0);
}

bool KQTabPlayer::reloadTabFile (const juce::String& path)
{
    return load (path, getTrackIndex(), juce::jmax (0, measureIndex));
}

bool KQTabPlayer::load (const juce::String& path, int preferredTrack, int preferredMeasure)
{
    auto next = std::make_unique<TabSong>();
    juce::String error;
    if (! KQTabFileReading::readTabFile (juce::File (path), *next, error))
    {
        lastLoadError = error;
        return false;
    }

    int chosen = -1;
    for (int t = 0; chosen < 0 && t < (int) next->tracks.size(); ++t)
        if (isPlayableTrack (next->tracks[(size_t) t]))
            chosen = t;
    if (chosen < 0)
    {
        lastLoadError = "Cannot load \"" + juce::File (path).getFileName() + "\": it has no track the bass can play.";
        return false;
    }

    if (next->title.isEmpty())
    {
        auto name = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
        if (name.containsChar ('.'))
            name = name.upToLastOccurrenceOf (".", false, false);
        next->title = "t" + name;
    }

    const int tracks = (int) next->tracks.size();
    setSong (std::move (next), preferredTrack, preferredMeasure);
    lastLoadError = {};

    auto& parameters = links.getTabParameters();
    if (auto* p = parameters.getParameter (kTrackIndexParameter))
    {
        p->maximum = (float) (tracks - 1);
        p->defaultValue = (float) chosen;
    }
    parameters.setParameter (kTrackIndexParameter, (float) getTrackIndex());
    return true;
}
