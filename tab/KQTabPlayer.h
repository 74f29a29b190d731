#pragma once

// The tab player as the control module owns it: a clock task of the instrument that plays the selected
// track of the loaded song beat by beat through the instrument, in the track's play order (repeats, alternate
// endings, D.C. and D.S. jumps) and at the file's tempo map, both voices of every bar, and runs the beats'
// effects (bends, trills, tremolo picking, slides, grace notes) as note modules it ticks itself. Without a
// song there is nothing to play, to seek to or to export, and it says so in its results.
//
// Tempo: the clock counts the host's quarter notes. While "T-Sync Toggle" is off, the step factor (host tempo
// / the file's tempo where playing starts) makes the file's tempi play as written. While it is on (factor 1),
// the host's tempo plays the file's tempo where playing starts, and the file's changes after it scale it.
// The second voice's notes sound at their own places in the bar and end at their own lengths; their effects
// (bends, slides, trills) are the first voice's alone.
//
// Threads: the position, the track choice, the clock and the modules belong to the rendering thread. The
// parameter dispatcher reaches them only through the plug-in controller's control queue (selectTrack,
// applyTempoSync run at the end of a block), or through the instrument's task list (start and stop). A new
// song is read and swapped in on the message thread under the song lock, which the rendering thread only ever
// tries (it skips a step rather than wait); the old song is freed there afterwards, never by the rendering one.
// Nothing on the rendering thread allocates: modules come from a pool made with the player, let-ring notes
// go into fixed lists.

#include "core/base/InstrumentEvent.h"
#include "core/base/KQFileExporter.h"
#include "core/base/UiMidiMessage.h"
#include "engine/KQPlayerLinks.h"
#include "tab/KQTabModules.h"
#include "tab/KQTabPlayerLinks.h"
#include "tab/model/TabSong.h"
#include "tab/model/TabTimeline.h"
#include "platform/SpinLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class KQInstrument;
class ZUNRiffer;

/** Where the player's output goes: the instrument, or a recorder in tools and tests. Rendering thread. */
class KQTabOutput
{
public:
    virtual ~KQTabOutput() = default;
    /** An instrument event (note on, note off, grouped release, release all, release sustained). */
    virtual void sendTabEvent (KQInstrumentEvent& event) noexcept = 0;
    /** A MIDI message (key switches, harmonics), translated like MIDI input. */
    virtual void sendTabMidi (const UiMidiMessage& message) noexcept = 0;
};

class KQTabPlayer : public KQTabTransport, public KQFileExporter
{
public:
    /** `riffer` may be null (tools). Message thread; allocates the module pool. */
    KQTabPlayer (ZUNRiffer* riffer, KQInstrument& instrument, KQTabPlayerLinks& links);
    ~KQTabPlayer() override;

    //==============================================================================
    /** Ticks the modules, then the clock; a due beat is stepped. True at the song's end. Rendering thread. */
    bool tick() override;
    int countQuietTicks (int limit) const noexcept override;
    void skipQuietTicks (int count) noexcept override;

    /** Begins playing: saves what playing changes of the user's settings (play mode, auto legato, bend
        range, the string tuners), sets them for the tab and retunes the strings to the track. Resumes at the
        beat played last unless a seek, load or track choice is pending. Any thread, under the task lock. */
    void start (double scale, double length, const double* increment, double origin, bool startNow,
                bool ownedByList) override;
    /** Ends playing: releases what sounds, drops the modules and gives the user's settings back. */
    void stop() noexcept override;

    /** One beat step; true (the task ends) at the song's end, so at once without a song. Rendering thread. */
    bool process() override;

    /** Moves to a beat of the loaded song (a running player restarts its clock there); false, and nothing
        changes, when the measure or beat is not in the song (always, without a song). Rendering thread. */
    bool seekTo (int measure, int beat) noexcept override;

    /** The host transport's seek: a fractional position in the bars of the play order (bar n of the host
        is the song's n-th bar as it plays, repeats unrolled) that lies on a beat of the song (within 0.005
        bar; 0.995 and above is the next bar's first beat); false without a song, off the beats or past the
        song. Rendering thread. */
    bool seekToMeasurePosition (double measure) noexcept;

    /** The tab transport's commands: 18 play, 19 stop, 20 seek to (measure, beat), 21 first measure,
        22 previous marker, 23 previous measure, 24 next measure, 25 next marker, 26 last measure. True when
        a seek happened. Rendering thread. */
    bool handleTransportCommand (int type, int measure = -1, int beat = -1) noexcept;

    /** Reads a Guitar Pro 3, 4 or 5 file; true when it became the song, at its first playable track, measure
        0. A file that cannot be read, is refused by its reader or has no playable track gives false and a
        message naming the file (getLastLoadError); the current song, track and position stay. Message thread
        (or the thread that builds or restores the processor). */
    bool loadTabFile (const juce::String& path);

    /** As loadTabFile, then back at the track that was selected and at the bar that sounds (during play the
        one heard, not the one the cursor waits at), in the same pass of its repeats, when the new song has them. */
    bool reloadTabFile (const juce::String& path);

    /** Why the last load failed; empty after a successful one. */
    const juce::String& getLastLoadError() const noexcept { return lastLoadError; }

    /** Converts the selected track, in its play order, to a 480-PPQ MIDI track with the file's tempo map and
        its time signatures where the play order changes them, and writes it as a format-1 file named after the
        song's title, in this player's own folder inside the temporary folder's "ZEV" folder. Without `midiFile` the result is the file's path; with one, the track
        is appended to it and the result is the title. Empty when there is no song, nothing to convert, or the
        file could not be written (a given MIDI file is then left as it was). The files go when the player
        does. Message thread; allocates and writes. */
    juce::String exportToFile (int kind, juce::MidiFile* midiFile) override;

    /** The folder this player's exports go to (made on the first export). */
    juce::File getExportFolder() const;
    /** Files written by exports, in order (a path twice when written twice). */
    const juce::StringArray& getExportedFiles() const noexcept { return exportedFiles; }

    //==============================================================================
    /** Takes a song (null unloads it) and moves to its first playable track (or `track` when it is
        playable), measure 0 (or `measure` when that track has it), beat 0, restart pending. The swap waits
        for the rendering thread to leave the song; the old song is freed here. Message thread. */
    void setSong (std::unique_ptr<TabSong> song, int track = -1, int measure = 0);
    /** As setSong, at `entry` of the play order when that entry plays `measure` of the new track (a reload
        keeps the pass of a repeat it was in), else at the pass of `measure` nearest to `entry`. */
    void setSong (std::unique_ptr<TabSong> song, int track, int measure, int entry);

    bool hasSong() const noexcept { return song != nullptr; }
    /** Counts the songs taken (setSong, loads): a view that kept pointers into the song sees by it that they
        went. Message thread. */
    std::uint32_t getSongGeneration() const noexcept { return songGeneration; }
    /** The current song; stays valid on the message thread until the next setSong or load. */
    const TabSong* getSong() const noexcept { return song.get(); }
    /** The file's tempo where the next start plays from (the first beat after a load), which the host's tempo
        stands for while "T-Sync Toggle" is on; 120 without a song. Any thread. */
    int getSongTempo() const noexcept;
    /** The selected track's play order and tempo map; null without a song. Valid as getSong. */
    const TabTimeline* getTimeline() const noexcept;
    /** The instrument's open-string notes while this track plays (fret 0 of string slot 0 to 3), as the
        MIDI export writes them. */
    std::array<int, 4> getPlayedOpenStrings() noexcept { return playedOpenStrings(); }
    /** How long the selected track plays from its start, in seconds at the file's tempi. */
    double getSongSeconds() const noexcept;
    int getNumTracks() const noexcept { return song != nullptr ? (int) song->tracks.size() : 0; }
    bool isPlayableTrack (int track) const noexcept;

    /** What the instrument can play: not a drum, twelve-string or grand-staff track, at least one measure and
        4 to 6 strings (reduced to four when read). */
    static bool isPlayableTrack (const TabTrack& track) noexcept;

    /** Makes `track` the current one when it can be chosen: the measure stays when the new track has more
        measures than its index, else becomes 0; beat 0, restart pending. Rendering thread (the end of a
        block), or while nothing renders. */
    bool selectTrack (int track) noexcept;

    /** Tab tempo sync ("T-Sync Toggle") switched: the clock's step factor becomes 1 when on, else host tempo
        / song tempo; position and start 0, one step before the first firing; the tab increment takes the
        host's beats per sample. Rendering thread (the end of a block), or while nothing renders. */
    void applyTempoSync() noexcept;

    /** Sends the output elsewhere (null: the instrument again). Tools and tests; while nothing renders. */
    void setOutput (KQTabOutput* output) noexcept;

    int getTrackIndex() const noexcept { return trackIndex.load (std::memory_order_relaxed); }
    /** Where in the play order the next beat is. */
    int getOrderIndex() const noexcept { return orderIndex; }
    int getMeasureIndex() const noexcept { return measureIndex; }
    int getBeatIndex() const noexcept { return beatIndex; }
    int getPlayedMeasureIndex() const noexcept { return playedMeasureIndex; }
    int getPlayedBeatIndex() const noexcept { return playedBeatIndex; }
    bool isRestartPending() const noexcept { return restartPending; }

    /** Where the view marks the play position: the seek target while a restart is pending, else the beat
        whose first voice played last; -1, -1 when there is none. Written by the rendering thread as one
        word, so any thread reads a consistent pair. */
    struct PlayPosition
    {
        int measure = -1, beat = -1;
    };
    PlayPosition getPlayPosition() const noexcept;
    /** The clock's step factor: 1 while the tab follows the host's tempo. Rendering thread. */
    double getStepFactor() const noexcept { return periodMs; }
    int getNumRunningModules() const noexcept { return numModules; }

    ZUNRiffer* getRiffer() noexcept { return riffer; }
    KQInstrument& getInstrument() noexcept { return instrument; }
    KQTabPlayerLinks& getLinks() noexcept { return links; }

    //==============================================================================
    // What the note modules play through (rendering thread).
    int humanizeVelocity (int velocity) noexcept;
    void sendNoteOn (int slot, int fret, int velocity, int articulation) noexcept;
    void sendNoteOff (int slot, int fret) noexcept;
    void pressKeySwitch (int note, int velocity) noexcept;
    void setPitchBend (float value) noexcept;
    /** Starts a song note as a beat does; `velocity` -1 takes the note's own. */
    void noteOn (const TabNote& note, int velocity = -1) noexcept;
    int getCapo() const noexcept;

    static constexpr int kModulePoolSize = 64;
    static constexpr int kMaxRingingNotes = 16;

private:
    ZUNRiffer* riffer;
    KQInstrument& instrument;
    KQTabPlayerLinks& links;

    /** The rendering thread's hold on the song: tried, never waited for. */
    class SongUse
    {
    public:
        explicit SongUse (const KQTabPlayer& p) noexcept
            : lock (const_cast<KQSpinLock&> (p.songLock)), held (lock.tryEnter()) {}
        ~SongUse() { if (held) lock.exit(); }
        explicit operator bool() const noexcept { return held; }

    private:
        KQSpinLock& lock;
        const bool held;
    };

    class InstrumentOutput : public KQTabOutput
    {
    public:
        explicit InstrumentOutput (KQInstrument& i) noexcept : instrument (i) {}
        void sendTabEvent (KQInstrumentEvent& event) noexcept override;
        void sendTabMidi (const UiMidiMessage& message) noexcept override;

    private:
        KQInstrument& instrument;
    };

    struct StringEffect
    {
        bool hammer = false;
        bool slide = false;
        int slideType = 6;
    };

    struct RingingList
    {
        std::array<const TabNote*, kMaxRingingNotes> notes {};
        int count = 0;
    };

    struct SavedSettings
    {
        float playMode = 0.0f, autoLegato = 0.0f, bendRange = 2.0f;
        std::array<float, 4> tuners {};
    };

    // Song navigation (song held)
    const TabTrack* currentTrack() const noexcept;
    const TabBeat* beatAt (int measure, int beat) const noexcept;
    const TabBeat* currentBeat() const noexcept { return beatAt (measureIndex, beatIndex); }
    /** The beat whose first voice played last (the notes a beat of the first voice ends). */
    const TabBeat* playedBeat() const noexcept;
    const TabBeat* nextBeatPointer() const noexcept;
    const TabTimeline* timeline() const noexcept;
    /** Seconds (file tempi) from the song's start to a beat of an entry. */
    double secondsOf (int entry, int measure, int beat) const noexcept;
    /** The first entry from `entry` on whose bar has beats, and the seconds the bars before it take. */
    int firstSoundingEntry (int entry) const noexcept;
    void moveTo (int entry, int beat) noexcept;
    void moveToSounding (int entry) noexcept;
    void nextBeat() noexcept;
    bool seekToHeld (int measure, int beat) noexcept;
    bool seekToEntry (int entry, int beat) noexcept;
    /** The clock's tempo reference and lead-in, at a start from the cursor. */
    void beginClock() noexcept;
    /** The file's tempo where the next start plays from (song held). */
    double startTempo() const noexcept;
    bool selectTrackHeld (int track) noexcept;
    bool step() noexcept;
    void stopPlaying (bool songHeld) noexcept;
    bool tickModules() noexcept;

    // Beat playing
    void playBeat() noexcept;
    void startBeatEffects() noexcept;
    void playNotes() noexcept;
    bool startNoteEffects (const TabNote& note) noexcept;
    void releaseNote (const TabNote& note) noexcept;
    void playHarmonic (const TabNote& note, bool on) noexcept;
    bool harmonicByMidi (const TabNote& note) const noexcept;
    void releasePlayedNotes() noexcept;
    void playSecondVoice() noexcept;
    void releaseSecondVoice (bool all, double now) noexcept;
    void releaseRinging (bool keepTied) noexcept;
    void tapKeySwitch (int note, int velocity) noexcept;
    void sendEvent (KQInstrumentEvent& event) noexcept;
    void retune() noexcept;
    static constexpr int kKeepTuner = 1;
    /** Per string slot, the tuner setting (-2..0) that playing gives the track's string, or kKeepTuner. */
    static std::array<int, 4> tunerSettings (const TabTrack& track) noexcept;
    /** The instrument's open-string notes as they stand while this track plays. */
    std::array<int, 4> playedOpenStrings() noexcept;
    double slideFraction (const TabBeat& beat) const noexcept;

    // Modules
    KQTabModule* takeModule (KQTabModule::Kind kind) noexcept;
    void addModule (KQTabModule* module, double period) noexcept;
    void removeModuleAt (int index) noexcept;
    void clearModules() noexcept;
    void removeModulesOf (const TabNote& note) noexcept;

    bool load (const juce::String& path, int preferredTrack, int preferredMeasure, int preferredEntry);
    /** Publishes the play position for the view (getPlayPosition). */
    void publishPosition() noexcept;
    /** The play position moved: published, and the editor told. */
    void positionMoved() noexcept;

    std::unique_ptr<TabSong> song;
    std::vector<TabTimeline> timelines;   // one per track of the song (empty for a track that cannot play)
    KQSpinLock songLock;
    juce::StringArray exportedFiles;
    juce::String exportFolderName;
    juce::String lastLoadError;
    std::atomic<int> trackIndex { 0 };
    std::atomic<std::uint64_t> shownPosition { 0 };
    std::uint32_t songGeneration = 0;
    // The next beat (the cursor), the beat stepped last, and the beat whose first voice played last.
    int orderIndex = -1;
    int measureIndex = -1;
    int beatIndex = -1;
    int playedOrderIndex = -1;
    int playedMeasureIndex = -1;
    int playedBeatIndex = -1;
    int firstVoiceOrder = -1, firstVoiceMeasure = -1, firstVoiceBeat = -1;
    bool restartPending = false;
    bool atEnd = false;                 // the last beat has been stepped: the next step ends the song
    double leadIn = 0.0;                // seconds of beat-less bars before the cursor, at the song's start
    double referenceTempo = 120.0;      // the file's tempo the host's tempo stands for
    double localFactor = 1.0;           // referenceTempo / the file's tempo at the beat played last
    bool releaseAllPending = false;

    struct SecondVoiceNote
    {
        const TabNote* note = nullptr;
        double endSeconds = 0.0;        // file seconds; held by a tie until the next beat of the voice
    };
    std::array<SecondVoiceNote, 8> secondVoice {};
    int numSecondVoice = 0;

    SavedSettings saved;
    std::array<StringEffect, 4> stringEffects {};
    std::array<RingingList, 4> ringingNotes {};

    std::vector<std::unique_ptr<KQTabModule>> modulePool;
    std::array<KQTabModule*, kModulePoolSize> modules {};
    int numModules = 0;

    InstrumentOutput instrumentOutput;
    KQTabOutput* output = &instrumentOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTabPlayer)
};
