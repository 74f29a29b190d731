#pragma once

// The tab player as the control module owns it: a clock task of the instrument that knows its riffer,
// instrument and parameter list, the loaded song (none until a Guitar Pro reader hands one over) and the
// position it would play from. Without a song there is nothing to play, to seek to or to export, and it says
// so in its results.
//
// Threads: the position, the track choice and the clock belong to the rendering thread. The parameter
// dispatcher reaches them only through the plug-in controller's control queue (selectTrack, applyTempoSync
// run at the end of a block), or through the instrument's task list (start and stop). A new song is swapped
// in by the loading thread under the song lock, which the rendering thread only ever tries (it skips a step
// rather than wait); the old song is freed by the loading thread, never by the rendering one.

#include "engine/KQPlayerLinks.h"
#include "tab/KQFileExporter.h"
#include "tab/KQTabPlayerLinks.h"
#include "tab/model/TabSong.h"
#include "platform/SpinLock.h"

#include <atomic>
#include <memory>
#include <vector>

class KQInstrument;
class ZUNRiffer;

class KQTabPlayer : public KQTabTransport, public KQFileExporter
{
public:
    /** Message thread; no allocation. */
    KQTabPlayer (ZUNRiffer& riffer, KQInstrument& instrument, KQTabPlayerLinks& links) noexcept;
    ~KQTabPlayer() override;

    /** One beat step; true (the task ends) at the song's end, so at once without a song. Rendering thread. */
    bool process() override;

    /** Moves to a beat of the loaded song; false, and nothing changes, when the measure or beat is not in the
        song (always, without a song). Rendering thread. */
    bool seekTo (int measure, int beat) noexcept override;

    /** The host transport's seek: a fractional measure position that lies on a beat of the song (within
        0.005 measure; 0.995 and above is the next measure's first beat); false without a song, off the beats
        or past the song. Rendering thread. */
    bool seekToMeasurePosition (double measure) noexcept;

    /** Reads a Guitar Pro 3, 4 or 5 file; true when it became the song, at its first playable track, measure
        0. A file that cannot be read, is refused by its reader or has no playable track gives false and a
        message naming the file (getLastLoadError); the current song, track and position stay. Guitar Pro 6
        and 7 containers are refused as not supported yet. Message thread (or the thread that builds or
        restores the processor). */
    bool loadTabFile (const juce::String& path);

    /** As loadTabFile, then back at the track and measure that were selected, when the new song has them. */
    bool reloadTabFile (const juce::String& path);

    /** Why the last load failed; empty after a successful one. */
    const juce::String& getLastLoadError() const noexcept { return lastLoadError; }

    /** Nothing to export without a song: the empty text. Message thread. */
    juce::String exportToFile (int kind, juce::MidiFile* midiFile) override;

    //==============================================================================
    /** Takes a song (null unloads it) and moves to its first playable track (or `track` when it is
        playable), measure 0 (or `measure` when that track has it), beat 0. The swap waits for the rendering
        thread to leave the song; the old song is freed here. Message thread. */
    void setSong (std::unique_ptr<TabSong> song, int track = -1, int measure = 0);

    bool hasSong() const noexcept { return song != nullptr; }
    /** The current song; stays valid on the message thread until the next setSong or load. */
    const TabSong* getSong() const noexcept { return song.get(); }
    /** The song's tempo, 120 without a song (or with a tempo below 1). Any thread. */
    int getSongTempo() const noexcept;
    int getNumTracks() const noexcept { return song != nullptr ? (int) song->tracks.size() : 0; }
    /** A track of the song that can be played; false without a song or for an index outside it. Any thread
        while the song stays. */
    bool isPlayableTrack (int track) const noexcept;

    /** What the instrument can play: not a drum, twelve-string or grand-staff track, at least one measure and
        4 to 6 strings (reduced to four when read). */
    static bool isPlayableTrack (const TabTrack& track) noexcept;

    /** Makes `track` the current one when it can be chosen: the measure stays when the new track has more
        measures than its index, else becomes 0; beat 0, position at that measure's start, repositioning
        pending. Returns whether it did. Rendering thread (the end of a block), or while nothing renders. */
    bool selectTrack (int track) noexcept;

    /** Tab tempo sync ("T-Sync Toggle") switched: the clock's step factor becomes 1 when on, else host tempo
        / song tempo; position and start 0, one step before the first firing; the list's tab increment takes
        its beats per sample. Rendering thread (the end of a block), or while nothing renders. */
    void applyTempoSync() noexcept;

    int getTrackIndex() const noexcept { return trackIndex.load (std::memory_order_relaxed); }
    int getMeasureIndex() const noexcept { return measureIndex; }
    int getBeatIndex() const noexcept { return beatIndex; }
    double getPlayPosition() const noexcept { return playPosition; }
    bool isRestartPending() const noexcept { return restartPending; }
    /** The clock's step factor: 1 while the tab follows the host's tempo. Rendering thread. */
    double getStepFactor() const noexcept { return periodMs; }

    ZUNRiffer& getRiffer() noexcept { return riffer; }
    KQInstrument& getInstrument() noexcept { return instrument; }
    KQTabPlayerLinks& getLinks() noexcept { return links; }

private:
    ZUNRiffer& riffer;
    KQInstrument& instrument;
    KQTabPlayerLinks& links;

    /** The rendering thread's hold on the song: tried, never waited for. */
    class SongUse
    {
    public:
        explicit SongUse (KQTabPlayer& p) noexcept : lock (p.songLock), held (lock.tryEnter()) {}
        ~SongUse() { if (held) lock.exit(); }
        explicit operator bool() const noexcept { return held; }

    private:
        KQSpinLock& lock;
        const bool held;
    };

    bool selectTrackHeld (int track) noexcept;
    bool load (const juce::String& path, int preferredTrack, int preferredMeasure);
    double measureStartInQuarters (const TabMeasure& measure) const noexcept;

    std::unique_ptr<TabSong> song;
    KQSpinLock songLock;
    juce::String lastLoadError;
    std::atomic<int> trackIndex { 0 };
    int measureIndex = -1;
    int beatIndex = -1;
    double playPosition = 0.0;
    bool restartPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTabPlayer)
};
