/*
 * Plays a tab song as a clock whose steps are beats. When tick finds the clock due, step sounds
 * the first voice's beat at the cursor, ends the notes of the one before, sees to the second
 * voice, then moves the cursor and sets the time of the next step. Effects that outlast a beat's
 * start run as pooled modules, ticked before the player itself. Playback takes the song under
 * SongUse, which cannot be taken twice, so step and seekToHeld expect their caller to hold it.
 * setSong builds a new song's timelines first and swaps under the lock.
 */
#include "tab/KQTabPlayer.h"

#include "core/base/MusicHelpers.h"
#include "engine/KQInstrument.h"
#include "riffer/ZUNRiffer.h"
#include "tab/KQTabMidiConverter.h"
#include "tab/readers/KQTabFileReading.h"

#include <cmath>
#include <limits>

namespace
{
using Param = ParamId;

/** The tuner parameter of tab string 1 to 4 ("Str 4 Tuner" first). */
constexpr ParamId tunerOf (int string) noexcept { return paramIdAt (Param::str4Tuner, 4 - string); }

// A playable track may have five or six strings, but the player has four slots. This test passes
// over notes on the others and keeps the slot, 4 - string, within 0 to 3: string 4 is slot 0 and
// string 1 is slot 3.
constexpr bool isValidString (int string) noexcept { return string >= 1 && string <= 4; }

// noteOn and releaseNote both ask this for a harmonic sent as an event, so one that was not
// started is not released either.
bool isNaturalHarmonicFret (int fret) noexcept
{
    return fret == 3 || fret == 5 || fret == 7 || fret == 9 || fret == 12;
}

const TabVoice* voiceZero (const TabBeat* beat) noexcept
{
    return beat != nullptr && ! beat->voices.empty() ? &beat->voices.front() : nullptr;
}
} // namespace

//==============================================================================
void KQTabPlayer::InstrumentOutput::sendTabEvent (KQInstrumentEvent& event) noexcept { instrument.sendEvent (event); }

void KQTabPlayer::InstrumentOutput::sendTabMidi (const UiMidiMessage& message) noexcept
{
    KQInstrumentEvent scratch;
    instrument.processEvent (scratch, message);
}

KQTabPlayer::KQTabPlayer (ZUNRiffer* rifferToUse, KQInstrument& instrumentToUse, KQTabPlayerLinks& ownerLinks)
    : riffer (rifferToUse), instrument (instrumentToUse), links (ownerLinks), instrumentOutput (instrumentToUse)
{
    // Enough for every effect four strings can start over a few beats at once.
    const struct { KQTabModule::Kind kind; int count; } shares[] = {
        { KQTabModule::Kind::note, 32 }, { KQTabModule::Kind::bend, 12 },
        { KQTabModule::Kind::trill, 10 }, { KQTabModule::Kind::tremoloPicking, 10 },
    };
    // The shares above come to 64 modules, made here so that takeModule can hand them out during
    // play without allocating.
    modulePool.reserve ((size_t) kModulePoolSize);
    for (const auto& share : shares)
        for (int i = 0; i < share.count; ++i)
        {
            modulePool.push_back (std::make_unique<KQTabModule> (share.kind));
            modulePool.back()->player = this;
        }
}

KQTabPlayer::~KQTabPlayer()
{
    clearModules();
    // The exported files live as long as the player. The folder goes only when nothing else is
    // left in it, and it is looked up only if an export gave it a name, since getExportFolder
    // would make one up.
    for (const auto& path : exportedFiles)
        if (const juce::File f (path); path.isNotEmpty() && f.existsAsFile())
            f.deleteFile();
    if (exportFolderName.isNotEmpty())
        if (const auto folder = getExportFolder(); folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
}

void KQTabPlayer::setOutput (KQTabOutput* newOutput) noexcept
{
    output = newOutput != nullptr ? newOutput : &instrumentOutput;
}

//==============================================================================
bool KQTabPlayer::tickModules() noexcept
{
    // The index stays put after a removal, because removeModuleAt moves the next module into the
    // freed place; counting on would leave that one without its tick.
    for (int i = 0; i < numModules;)
    {
        auto* m = modules[(size_t) i];
        if (m->tick() || ! m->isRunning())
            removeModuleAt (i);
        else
            ++i;
    }
    return true;
}

bool KQTabPlayer::tick()
{
    const SongUse use (*this);
    if (! use)
        return false;   // a new song is being swapped in: the next sample plays on

    // Modules go before the player's own step, so one that is due on the same sample as a beat
    // still plays ahead of that beat. They are ticked with the player stopped as well.
    tickModules();
    if (! running)
        return false;

    // Due is judged before the position moves and step runs after it, so the firing sample counts
    // as a tick of the clock too. addModule relies on this order.
    const bool due = position >= getFiringPosition() - KQTabModule::kFiringTolerance;
    if (increment != nullptr)
        position += *increment;
    return due && step();
}

int KQTabPlayer::countQuietTicks (int limit) const noexcept
{
    const SongUse use (*this);
    if (! use)
        return 0;

    // The answer is the smallest count among the modules and the player, each asked only up to the
    // smallest so far. With 512 asked, a module quiet for 30 ticks and a beat 100 ticks away, it
    // is 30. Zero tells the caller to tick normally, which is also the answer while the song
    // cannot be held.
    int quiet = limit;
    for (int i = 0; i < numModules && quiet > 0; ++i)
        quiet = juce::jmin (quiet, modules[(size_t) i]->countQuietTicks (quiet));
    if (running && quiet > 0)
    {
        if (increment == nullptr)
            return position >= getFiringPosition() - KQTabModule::kFiringTolerance ? 0 : quiet;
        quiet = KQTabModule::quietTicks (position, getFiringPosition(), *increment, quiet);
    }
    return quiet;
}

// The count must not exceed what countQuietTicks gave just before: positions move here without a
// look at what falls due, so a larger one would pass over a step.
void KQTabPlayer::skipQuietTicks (int count) noexcept
{
    const SongUse use (*this);
    if (! use)
        return;
    for (int i = 0; i < numModules; ++i)
        modules[(size_t) i]->skipQuietTicks (count);
    KQClock::skipQuietTicks (count);
}

//==============================================================================
void KQTabPlayer::start (double scale, double length, const double* incrementSource, double origin, bool startNow,
                         bool ownedByList)
{
    // A second start would save the values that playing has set, such as play mode 0, as if they
    // were the user's, and stop would then bring those back.
    if (running)
        return;

    // What playing changes of the user's settings comes back at stop.
    saved.playMode = links.getTabParameter (Param::playMode);
    saved.autoLegato = links.getTabParameter (Param::autoLegato);
    saved.bendRange = links.getTabParameter (Param::bendRange);
    for (int s = 0; s < 4; ++s)
        saved.tuners[(size_t) s] = links.getTabParameter (paramIdAt (Param::str4Tuner, s));

    KQClock::start (scale, length, incrementSource, origin, startNow, ownedByList);

    // nextBeat has already moved the cursor past the beat that was heard, so play resumed after a
    // stop goes back to that beat and sounds it again. After a seek or a new song restartPending
    // is set and the cursor stays where it was put.
    if (! restartPending && playedBeatIndex >= 0)
        moveTo (playedOrderIndex, playedBeatIndex);
    // Makes the first step a fresh beginning: there is no earlier beat whose notes or bends it
    // would have to end.
    restartPending = true;
    atEnd = false;

    links.setTabParameter (Param::playMode, 0.0f);
    links.setTabParameter (Param::autoLegato, 0.0f);
    // The widest range leaves the most room for the song's bends; startBeatEffects reads it back
    // to scale the curves.
    links.setTabParameter (Param::bendRange, links.getTabParameterAt (Param::bendRange, 1.0f));

    // When seekToEntry calls this the song is already held and cannot be taken again, so this part
    // is skipped and the seek does it itself.
    const SongUse use (*this);
    if (use)
    {
        retune();
        beginClock();
        publishPosition();
    }
}

// Finds, for each slot, the tuner setting of -2 to 0 semitones that matches the track's tuning, or
// kKeepTuner where there is none. d is the distance of the track's string from the instrument's
// open note once the file's pitch is raised by an octave.
std::array<int, 4> KQTabPlayer::tunerSettings (const TabTrack& track) noexcept
{
    std::array<int, 4> tuners { kKeepTuner, kKeepTuner, kKeepTuner, kKeepTuner };
    int dmax = -100, dmin = 0;
    for (const auto& s : track.strings)
        if (isValidString (s.number))
        {
            const int d = s.pitch + 12 - kOpenStringNotes[(size_t) (4 - s.number)];
            dmax = juce::jmax (dmax, d);
            dmin = juce::jmin (dmin, d);
        }
    // A tuning that reaches lower than the tuners is moved up as a whole, so that its highest
    // string lands on 0 and the intervals survive. Distances of -7, -5, -5, -5 shift by -5 and
    // become -2, 0, 0, 0. With -2, 0, 0, 0 nothing shifts, and a string still outside -2 to 0
    // keeps the user's tuner.
    const int shift = dmin < -2 ? dmax : 0;
    for (const auto& s : track.strings)
        if (isValidString (s.number))
        {
            const int h = s.pitch + 12 - kOpenStringNotes[(size_t) (4 - s.number)] - shift;
            if (h >= -2 && h <= 0)
                tuners[(size_t) (4 - s.number)] = h;
        }
    return tuners;
}

void KQTabPlayer::retune() noexcept
{
    const auto* track = currentTrack();
    if (track == nullptr)
        return;

    const auto tuners = tunerSettings (*track);
    for (int slot = 0; slot < 4; ++slot)
        if (tuners[(size_t) slot] != kKeepTuner)
        {
            const ParamId index = tunerOf (4 - slot);
            // The setting counts down from the top of the tuner's range: with a range of -2 to 0,
            // a setting of -2 writes -2 + 0.
            links.setTabParameter (index, (float) tuners[(size_t) slot] + links.getTabParameterAt (index, 1.0f));
        }
}

std::array<int, 4> KQTabPlayer::playedOpenStrings() noexcept
{
    std::array<int, 4> open = kOpenStringNotes;
    const auto* track = currentTrack();
    const auto tuners = track != nullptr ? tunerSettings (*track) : std::array<int, 4> { kKeepTuner, kKeepTuner, kKeepTuner, kKeepTuner };
    for (int slot = 0; slot < 4; ++slot)
    {
        // While playing, the tuners hold the track's tuning; a string it leaves alone keeps the user's tuner.
        const ParamId index = tunerOf (4 - slot);
        const float kept = running ? saved.tuners[(size_t) paramOffset (index, Param::str4Tuner)] : links.getTabParameter (index);
        // Arrives at the same tuning as retune, so exported pitches agree with played ones: a slot
        // set to -2 under a range top of 0 lies two semitones below its open note.
        open[(size_t) slot] += tuners[(size_t) slot] != kKeepTuner
                                   ? tuners[(size_t) slot] + (int) links.getTabParameterAt (index, 1.0f)
                                   : (int) kept;
    }
    return open;
}

void KQTabPlayer::stop() noexcept
{
    const SongUse use (*this);
    stopPlaying ((bool) use);
}

// Ends what sounds, then gives the user's settings back, and does nothing when the player is not
// running. The order matters: a harmonic sent as MIDI computes its pitch from the tuner, so its
// release has to go out before the tuners are restored. songHeld says whether the song may be
// read; without it the notes cannot be looked up, and only the general releases below are sent.
void KQTabPlayer::stopPlaying (bool songHeld) noexcept
{
    if (! running)
        return;

    if (songHeld)
    {
        // With restartPending still set no beat has been played since the start, so there are no
        // beat notes to end.
        if (! restartPending)
            if (const auto* voice = voiceZero (playedBeat()))
                for (const auto& n : voice->notes)
                    if (isValidString (n.string))
                        releaseNote (n);
        releaseRinging (false);
        releaseSecondVoice (true, 0.0);
        // Modules point into the song: without it held they wait for the swap, which drops them.
        clearModules();
    }

    KQInstrumentEvent sustained;
    // String and fret of -1 name no single string for this release.
    sustained.type = KQEventType::releaseSustained;
    sustained.string = -1;
    sustained.fret = -1;
    sendEvent (sustained);
    tapKeySwitch (24, 80);

    links.setTabParameter (Param::mPitchBend, links.getTabParameterAt (Param::mPitchBend, 0.5f));
    links.setTabParameter (Param::mVibrato, 0.0f);
    links.setTabParameter (Param::playMode, saved.playMode);
    links.setTabParameter (Param::autoLegato, saved.autoLegato);
    links.setTabParameter (Param::bendRange, saved.bendRange);
    // A tuner that already stands at the user's value is not written again, which spares a
    // parameter change nobody needs.
    for (int s = 0; s < 4; ++s)
        if (links.getTabParameter (paramIdAt (Param::str4Tuner, s)) != saved.tuners[(size_t) s])
            links.setTabParameter (paramIdAt (Param::str4Tuner, s), saved.tuners[(size_t) s]);

    running = false;
    // A hammer-on or slide left from the last beat must not colour the first note of the next
    // start.
    for (auto& e : stringEffects)
        e = {};
}

//==============================================================================
bool KQTabPlayer::process()
{
    // tick holds the song already and calls step directly; a call that comes in through the base
    // clock has to take it here first.
    const SongUse use (*this);
    if (! use)
        return false;   // a new song is being swapped in: the next step plays on
    return step();
}

// Plays one beat and returns true when playing is over. It runs with the song held, on the beat
// nextBeat left at the cursor.
bool KQTabPlayer::step() noexcept
{
    // nextBeat sets atEnd at the last beat and schedules one more step at the song's end time, so
    // the last beat keeps its full length before this branch stops the player. Without a beat at
    // the cursor the branch comes at once, and the play toggle is left alone.
    if (currentBeat() == nullptr || atEnd)
    {
        // The song's end (or no song, or a track without a beat to play): the next start is at the top.
        const bool ended = atEnd;
        stopPlaying (true);
        restartPending = true;
        atEnd = false;
        moveToSounding (0);
        if (ended)
        {
            links.setTabParameter (Param::tPlayToggle, 0.0f);
            positionMoved();
        }
        else
            publishPosition();
        return true;
    }

    if (releaseAllPending)
    {
        // The notes of a replaced song are no longer reachable: end them all.
        releaseAllPending = false;
        KQInstrumentEvent all;
        all.type = KQEventType::releaseAll;
        sendEvent (all);
    }

    // The first beat of a bar ends the let-ring notes of the bar before, except those a tie
    // carries over.
    if (beatIndex == 0 && ! restartPending)
        releaseRinging (true);

    const auto* beat = currentBeat();
    // The beat list serves both voices, so a beat may have nothing for the first one. It is passed
    // over then, and the last first-voice beat stays on record with its notes still sounding.
    if (beat->voices.empty() || beat->voices[0].hasBeat)
    {
        // The new notes start before the old ones are released. Both calls look back through the
        // firstVoice indices, so these are updated only afterwards; done earlier, playedBeat would
        // be the current beat and its fresh notes would be released at once.
        playBeat();
        if (! restartPending)
            releasePlayedNotes();
        firstVoiceOrder = orderIndex;
        firstVoiceMeasure = measureIndex;
        firstVoiceBeat = beatIndex;
    }
    // Runs for beats without a first voice too, because the ends of the second voice's notes are
    // checked here.
    playSecondVoice();
    restartPending = false;
    nextBeat();
    positionMoved();
    return false;
}

//==============================================================================
const TabTrack* KQTabPlayer::currentTrack() const noexcept
{
    const int t = trackIndex.load (std::memory_order_relaxed);
    return song != nullptr && t >= 0 && t < (int) song->tracks.size() ? &song->tracks[(size_t) t] : nullptr;
}

// timelines runs parallel to the song's tracks, so the same index serves both. Tracks that are not
// playable have an empty entry there.
const TabTimeline* KQTabPlayer::timeline() const noexcept
{
    const int t = trackIndex.load (std::memory_order_relaxed);
    return song != nullptr && t >= 0 && t < (int) timelines.size() ? &timelines[(size_t) t] : nullptr;
}

const TabTimeline* KQTabPlayer::getTimeline() const noexcept { return timeline(); }

const TabBeat* KQTabPlayer::beatAt (int measure, int beat) const noexcept
{
    const auto* track = currentTrack();
    if (track == nullptr || measure < 0 || measure >= (int) track->measures.size())
        return nullptr;
    const auto& beats = track->measures[(size_t) measure].beats;
    return beat >= 0 && beat < (int) beats.size() ? &beats[(size_t) beat] : nullptr;
}

const TabBeat* KQTabPlayer::playedBeat() const noexcept { return beatAt (firstVoiceMeasure, firstVoiceBeat); }

const TabBeat* KQTabPlayer::nextBeatPointer() const noexcept
{
    // The first voice's next beat as the song plays on.
    const auto* track = currentTrack();
    const auto* t = timeline();
    if (track == nullptr || t == nullptr)
        return nullptr;
    const auto firstVoiceIn = [&] (int measure, int from) -> const TabBeat*
    {
        for (auto* b = beatAt (measure, from); b != nullptr; b = beatAt (measure, ++from))
            if (b->voices.empty() || b->voices[0].hasBeat)
                return b;
        return nullptr;
    };
    // Looks through the rest of this bar and then through the next bar in play order, no further.
    // A repeat therefore gives the bar it jumps to, not the next one on the page. Null means that
    // neither holds a first-voice beat.
    if (const auto* b = firstVoiceIn (measureIndex, beatIndex + 1))
        return b;
    return firstVoiceIn (t->measureAt (orderIndex + 1), 0);
}

int KQTabPlayer::getCapo() const noexcept
{
    const auto* track = currentTrack();
    return track != nullptr ? track->capo : 0;
}

// Takes the entry as well as the bar, because a repeated bar stands at several places in the play
// order and has a time at each.
double KQTabPlayer::secondsOf (int entry, int measure, int beat) const noexcept
{
    const auto* t = timeline();
    return t != nullptr ? t->secondsAt (entry, t->beatOffset (measure, beat)) : 0.0;
}

int KQTabPlayer::firstSoundingEntry (int entry) const noexcept
{
    const auto* t = timeline();
    const auto* track = currentTrack();
    if (t == nullptr || track == nullptr)
        return -1;
    // Looks in play order and gives -1 when no bar from here on has beats; callers read that as
    // the end of the song.
    for (int e = juce::jmax (0, entry); e < t->getNumEntries(); ++e)
        if (! track->measures[(size_t) t->measureAt (e)].beats.empty())
            return e;
    return -1;
}

void KQTabPlayer::moveTo (int entry, int beat) noexcept
{
    const auto* t = timeline();
    orderIndex = entry;
    measureIndex = t != nullptr ? t->measureAt (entry) : -1;
    beatIndex = measureIndex >= 0 ? beat : -1;
    // A plain move has no silence ahead of it. moveToSounding calls this first and sets leadIn
    // afterwards, or the wait would be lost here.
    leadIn = 0.0;
}

void KQTabPlayer::moveToSounding (int entry) noexcept
{
    // Bars without beats from `entry` on are waited for: the clock starts early by their length.
    const auto* t = timeline();
    const int sounding = firstSoundingEntry (entry);
    moveTo (sounding, 0);
    if (t != nullptr && sounding >= 0)
        leadIn = t->entrySeconds (sounding) - t->entrySeconds (juce::jmax (0, entry));
}

// Moves the cursor to the next beat and sets the clock to its time. The step is the difference of
// two song times rather than the beat's written length, so tempo changes, bars without beats and
// jumps come out right by themselves.
void KQTabPlayer::nextBeat() noexcept
{
    // Kept for a later start, which resumes at the beat played last and not at the cursor.
    playedOrderIndex = orderIndex;
    playedMeasureIndex = measureIndex;
    playedBeatIndex = beatIndex;
    const auto* track = currentTrack();
    const auto* t = timeline();
    if (track == nullptr || t == nullptr || currentBeat() == nullptr)
        return;

    const double from = secondsOf (orderIndex, measureIndex, beatIndex);
    double to = 0.0;
    if (beatIndex + 1 < (int) track->measures[(size_t) measureIndex].beats.size())
    {
        ++beatIndex;
        to = secondsOf (orderIndex, measureIndex, beatIndex);
    }
    else
    {
        // Bars without beats pass in their time; the end of the order is the song's end, or its start again.
        int next = firstSoundingEntry (orderIndex + 1);
        double wrap = 0.0;
        if (next < 0 && links.getTabParameter (Param::tLoopToggle) >= 0.5f)
        {
            // A wrapped beat lies one song length later on the clock: from 58 s in a song of 60 s
            // to a first beat at 0 s makes a step of 60 + 0 - 58 = 2 s.
            wrap = t->entrySeconds (t->getNumEntries());
            next = firstSoundingEntry (0);
            // Second-voice notes carry their ends in song seconds, which start again at the wrap.
            // A note due at 60 s would otherwise sound through nearly the whole next pass.
            releaseSecondVoice (true, 0.0);
        }
        if (next < 0)
        {
            atEnd = true;
            to = t->entrySeconds (t->getNumEntries());
        }
        else
        {
            moveTo (next, 0);
            to = wrap + secondsOf (orderIndex, measureIndex, 0);
        }
    }

    // The clock counts the host's quarter notes: the file's seconds at the tempo the host stands for.
    phase += juce::jmax (0.0, to - from) * referenceTempo / 60.0;
    // The same ratio stretches the swing below and the modules that the next beat starts: 2 where
    // the file runs at 60 against a reference of 120. At the end there is no next beat to take a
    // tempo from.
    if (! atEnd)
        localFactor = referenceTempo / t->tempoAt (orderIndex, t->beatOffset (measureIndex, beatIndex));

    const int swing = juce::jlimit (0, 100, (int) links.getTabParameter (Param::tSwing));
    // A random shift of up to `swing` ticks of 960 to the quarter, early or late: swing 48 gives
    // at most 0.05 of a quarter, swing 0 none. It is set anew for each step and kept out of phase,
    // so the shifts do not add up over the song.
    extraPeriods = ((int) (nextRandom() % (std::uint32_t) (2 * swing + 1)) - swing) / 960.0 * localFactor;
}

//==============================================================================
bool KQTabPlayer::seekTo (int measure, int beat) noexcept
{
    const SongUse use (*this);
    return use && seekToHeld (measure, beat);
}

bool KQTabPlayer::seekToHeld (int measure, int beat) noexcept
{
    const auto* t = timeline();
    const auto* track = currentTrack();
    // Beat 0 is let through in a bar without beats, since seekToEntry can wait there for the next
    // bar that has some.
    if (t == nullptr || measure < 0 || measure >= (int) track->measures.size() || (beat != 0 && beatAt (measure, beat) == nullptr))
        return false;
    // The top of the song is its first entry; another bar is the pass of it nearest to where the player is (a
    // bar without beats waits for the next that has some).
    const int entry = measure == 0 && beat == 0 ? 0 : t->entryOf (measure, juce::jmax (0, orderIndex));
    return seekToEntry (entry, beat);
}

bool KQTabPlayer::seekToEntry (int entry, int beat) noexcept
{
    const auto* t = timeline();
    const auto* track = currentTrack();
    if (t == nullptr || t->measureAt (entry) < 0)
        return false;
    // The start of a bar without beats waits for the next bar that has some.
    const bool waits = beat == 0 && track->measures[(size_t) t->measureAt (entry)].beats.empty();
    // Checked in full before anything is touched, so a seek that fails leaves both playing and
    // cursor as they were.
    if (waits ? firstSoundingEntry (entry) < 0 : beatAt (t->measureAt (entry), beat) == nullptr)
        return false;
    const auto place = [&]
    {
        if (waits)
            moveToSounding (entry);
        else
            moveTo (entry, beat);
    };

    if (running)
    {
        // Seeking during play is a stop and a new start. The clock's settings are read first to be
        // handed back to start, and the stop returns the user's parameters so that start saves
        // those and not the ones playing has set.
        const double scale = periodMs, length = beatsPerMs;
        const auto* source = increment;
        const bool owner = owned;
        stopPlaying (true);
        place();
        // Without this start would take the seek for a resume and move the cursor back to the beat
        // played last.
        restartPending = true;
        start (scale, length, source, links.getClockOrigin(), true, owner);
        // start cannot take the song this call already holds
        retune();
        beginClock();
    }

    // Placed again after a restart too: beginClock has used up leadIn, and a stop and start before
    // the first beat should wait through the same empty bars once more.
    place();
    restartPending = true;
    atEnd = false;
    positionMoved();
    return true;
}

void KQTabPlayer::beginClock() noexcept
{
    const auto* t = timeline();
    if (t == nullptr || currentBeat() == nullptr)
        return;
    // The tempo where playing begins becomes the one the host's tempo stands for; nextBeat
    // measures the file's other tempi against it, so the factor starts at 1.
    referenceTempo = t->tempoAt (orderIndex, t->beatOffset (measureIndex, beatIndex));
    localFactor = 1.0;
    // Bars without beats at the song's start are waited for.
    phase += leadIn * referenceTempo / 60.0;
    leadIn = 0.0;
}

// The whole part of x is an entry of the play order and the rest a fraction of that bar. In a 4/4
// bar 3.25 is the beat one quarter into entry 3. A place that meets no beat within 0.005 of the
// bar's length moves nothing and returns false.
bool KQTabPlayer::seekToMeasurePosition (double x) noexcept
{
    const SongUse use (*this);
    const auto* t = use ? timeline() : nullptr;
    // The limit keeps the conversion to int below in range; an infinite or not-a-number value
    // would have no defined result there.
    if (t == nullptr || ! std::isfinite (x) || std::abs (x) > 1.0e9)
        return false;

    const int entry = (int) std::floor (x);
    const double f = x - entry;
    // Just before a bar line counts as the next bar: 3.996 goes to the start of entry 4.
    if (f >= 0.995)
        return seekToEntry (entry + 1, 0);
    if (f <= 0.005)
        return seekToEntry (entry, 0);

    const int m = t->measureAt (entry);
    const auto* track = currentTrack();
    if (m < 0 || track->measures[(size_t) m].beats.empty())
        return false;
    const double length = t->barQuarters (m);
    if (length <= 0.0)
        return false;

    // Compares beats 1 to the last; the first beat has been dealt with by the 0.005 test above.
    const int last = (int) track->measures[(size_t) m].beats.size() - 1;
    for (int i = 0; i < last; ++i)
        if (std::abs (f - t->beatOffset (m, i + 1) / length) <= 0.005)
            return seekToEntry (entry, i + 1);
    return false;
}

// Returns true when the command moved the position; play and stop only set the toggle and return
// false. Previous, next and marker commands count bars as written, and seekToHeld then picks the
// pass of that bar nearest to the player.
bool KQTabPlayer::handleTransportCommand (int type, int measure, int beat) noexcept
{
    const SongUse use (*this);
    const auto* track = use ? currentTrack() : nullptr;
    if (track == nullptr)
        return false;

    // While the player waits, the cursor is the current bar. During play the cursor has already
    // gone ahead, perhaps into the next bar, so the bar stepped last counts.
    const int c = restartPending ? measureIndex : playedMeasureIndex;
    const int last = (int) track->measures.size() - 1;
    const auto hasMarker = [&] (int k) { return track->measures[(size_t) k].header.markerName.isNotEmpty(); };

    switch (type)
    {
        case 18: links.setTabParameter (Param::tPlayToggle, 1.0f); return false;
        case 19: links.setTabParameter (Param::tPlayToggle, 0.0f); return false;
        case 20: return seekToHeld (measure, beat);
        case 21: return seekToHeld (0, 0);
        case 22:
            // Starts one bar before the current one, so a marker on the current bar is not found
            // again; the lower bound keeps k inside the track.
            for (int k = juce::jmin (c, last + 1) - 1; k >= 0; --k)
                if (hasMarker (k))
                    return seekToHeld (k, 0);
            return false;
        case 23: return c > 0 && seekToHeld (c - 1, 0);
        case 24: return c >= 0 && c < last && seekToHeld (c + 1, 0);
        case 25:
            for (int k = juce::jmax (0, c + 1); k <= last; ++k)
                if (hasMarker (k))
                    return seekToHeld (k, 0);
            return false;
        case 26: return seekToHeld (last, 0);
        default: return false;
    }
}

//==============================================================================
int KQTabPlayer::humanizeVelocity (int velocity) noexcept
{
    const float proportion = links.getTabParameter (Param::tVelProp);
    const int range = juce::jlimit (0, 127, (int) links.getTabParameter (Param::tVelHum));
    const int scaled = (int) (proportion / 100.0f * (float) velocity);
    // The offset is spread evenly over -range to range. Velocity 90 at 100 per cent with a range
    // of 10 gives 80 to 100, and a range of 0 leaves a modulo of 1, hence no offset.
    const int offset = (int) (nextRandom() % (std::uint32_t) (2 * range + 1)) - range;
    // The floor is 1 because a MIDI note-on with velocity 0 means a note-off.
    return juce::jlimit (1, 127, scaled + offset);
}

void KQTabPlayer::sendEvent (KQInstrumentEvent& event) noexcept { output->sendTabEvent (event); }

void KQTabPlayer::sendNoteOn (int slot, int fret, int velocity, int articulation) noexcept
{
    KQInstrumentEvent e;
    e.type = KQEventType::noteOn;
    e.string = slot;
    e.fret = fret;
    e.velocity = juce::jlimit (1, 127, velocity);
    e.articulation = articulation;
    sendEvent (e);
}

void KQTabPlayer::sendNoteOff (int slot, int fret) noexcept
{
    KQInstrumentEvent e;
    e.type = KQEventType::noteOff;
    e.string = slot;
    e.fret = fret;
    sendEvent (e);
}

void KQTabPlayer::pressKeySwitch (int note, int velocity) noexcept
{
    // Sends the press alone and leaves the key down; tapKeySwitch adds the release.
    output->sendTabMidi (UiMidiMessage::fromBytes (0x90, (std::uint8_t) juce::jlimit (0, 127, note),
                                                   (std::uint8_t) juce::jlimit (1, 127, velocity), 0));
}

void KQTabPlayer::tapKeySwitch (int note, int velocity) noexcept
{
    pressKeySwitch (note, velocity);
    output->sendTabMidi (UiMidiMessage::fromBytes (0x80, (std::uint8_t) note, (std::uint8_t) velocity, 0));
}

void KQTabPlayer::setPitchBend (float value) noexcept { links.setTabParameter (Param::mPitchBend, value); }

// The share of a beat that passes before its slide moves off. It is half for a quarter (960 ticks)
// or shorter and a quarter for a half note (1920) or longer, with a straight line between: a
// dotted quarter of 1440 ticks gives 0.375. A beat without a voice counts as a quarter.
double KQTabPlayer::slideFraction (const TabBeat& beat) const noexcept
{
    const auto* voice = voiceZero (&beat);
    const int t = voice != nullptr ? voice->duration.ticks() : 960;
    if (t <= 960)
        return 0.5;
    if (t >= 1920)
        return 0.25;
    return 0.5 - (t - 960) / 960.0 * 0.25;
}

// Empties the lists in either case. With keepTied a tied note goes on sounding but is forgotten
// here, so these lists will not end it later.
void KQTabPlayer::releaseRinging (bool keepTied) noexcept
{
    const int capo = getCapo();
    for (int slot = 0; slot < 4; ++slot)
    {
        auto& list = ringingNotes[(size_t) slot];
        for (int i = 0; i < list.count; ++i)
            if (! keepTied || ! list.notes[(size_t) i]->continuedByTie)
                releaseNote (*list.notes[(size_t) i]);
        list.count = 0;
    }
    juce::ignoreUnused (capo);
}

// Sounds the first voice's beat in a fixed order: old bends and ringing notes are cleared, the
// beat's effects and key switches go out, then the notes, and last the effects are noted for the
// beat that follows.
void KQTabPlayer::playBeat() noexcept
{
    const auto* beat = currentBeat();
    const auto* voice = voiceZero (beat);
    if (voice == nullptr)
        return;

    // A new bar as the song plays (a repeat of the same bar too) ends what rings.
    if (orderIndex != firstVoiceOrder)
        releaseRinging (false);

    // Bend and vibrato belong to the beat that set them, so they are reset before this beat's
    // effects set them anew. A tie carries them on, and after a fresh start there is nothing to
    // reset.
    if (! beat->hasTiedNote && ! restartPending)
    {
        setPitchBend (links.getTabParameterAt (Param::mPitchBend, 0.5f));
        links.setTabParameter (Param::mVibrato, 0.0f);
    }

    // A beat without notes is a rest: it ends what rings, except across ties, and starts nothing.
    if (voice->notes.empty())
    {
        if (beat->hasTiedNote || restartPending)
            return;
        if (const auto* before = playedBeat(); before != nullptr && before->strokeDirection != 0 && beat->strokeDirection == 0)
            pressKeySwitch (92, 30);
        for (int slot = 0; slot < 4; ++slot)
        {
            // A hammer-on or slide before a rest has no note to lead into, so it is dropped.
            stringEffects[(size_t) slot] = {};
            auto& list = ringingNotes[(size_t) slot];
            for (int i = 0; i < list.count; ++i)
                if (! list.notes[(size_t) i]->continuedByTie)
                    releaseNote (*list.notes[(size_t) i]);
            list.count = 0;
        }
        return;
    }

    const int capo = getCapo();
    for (const auto& n : voice->notes)
    {
        if (! isValidString (n.string))
            continue;
        const int slot = 4 - n.string;
        auto& list = ringingNotes[(size_t) slot];
        const auto& effect = stringEffects[(size_t) slot];
        // A string plays one note at a time, so a ringing note yields to the new one. After a
        // hammer-on or slide the old note has to sound on, because the new one grows out of it; a
        // tied note is the ringing one itself and is not released.
        if (list.count > 0 && ! effect.hammer && ! effect.slide)
        {
            if (! n.tied)
            {
                KQInstrumentEvent release;
                release.type = KQEventType::groupedRelease;
                release.string = slot;
                release.fret = capo + list.notes[0]->fret;
                sendEvent (release);
            }
            list.count = 0;
        }
        // Keeps a pointer into the song, which is why setSong empties these lists. A note that
        // finds the list full is left to releasePlayedNotes.
        if (n.effect.letRing && list.count < kMaxRingingNotes)
            list.notes[(size_t) list.count++] = &n;
    }

    startBeatEffects();
    playNotes();

    // Written only after the notes are out: startNoteEffects reads these entries as the effects of
    // the note before on the same string.
    for (const auto& n : voice->notes)
        if (isValidString (n.string))
            stringEffects[(size_t) (4 - n.string)] = { n.effect.hammer, n.effect.slide, n.effect.slideType };
}

void KQTabPlayer::startBeatEffects() noexcept
{
    const auto* beat = currentBeat();
    const auto* voice = voiceZero (beat);

    if (! beat->hasTiedNote)
    {
        // Key switch 24 goes out ahead of the beat's own switches, so those come last before the
        // notes. A beat with a tie sends none of them, because its note is already sounding.
        tapKeySwitch (24, 80);
        if (beat->hasSlide && beat->slideType == 4)
        {
            KQInstrumentEvent all;
            all.type = KQEventType::releaseAll;
            sendEvent (all);
            pressKeySwitch (27, 80);
        }
        if (beat->hasHarmonic)
            pressKeySwitch (25, 80);
        if (beat->hasPalmMute || beat->hasDeadNote)
            tapKeySwitch (26, 80);
    }

    // A bend runs on into a tied beat, so its curve is spread over both lengths. A quarter tied to
    // an eighth lasts 1.5 quarters, and each of the 1200 steps takes 0.00125.
    const double q = beat->quarterNotes();
    const auto* next = nextBeatPointer();
    const double q2 = next != nullptr && next->hasTiedNote ? next->quarterNotes() : 0.0;
    // Curve values are quarter tones and the range counts semitones, hence the 2. With a range of
    // 12, a whole-tone bend of 4 quarter tones becomes 4 / 24, about 0.17 of full deflection.
    const float bendScale = 1.0f / (2.0f * (float) juce::jmax (1, (int) links.getTabParameter (Param::bendRange)));

    const auto startBend = [&] (const KQTabModuleNote& note)
    {
        if (note.numBendPoints <= 0 || q + q2 <= 0.0)
            return;
        if (auto* m = takeModule (KQTabModule::Kind::bend))
        {
            m->note = note;
            m->bendScale = bendScale;
            addModule (m, (q + q2) / 1200.0);
        }
    };

    if (beat->tremoloBar)
    {
        KQTabModuleNote built;
        // Marked as a bend so that removeModulesOf finds it: the built note has no real string,
        // and the mark makes it go whichever string's note ends.
        built.bend = true;
        built.bendPoints = beat->tremoloBarPoints.data();
        built.numBendPoints = (int) beat->tremoloBarPoints.size();
        startBend (built);
    }
    if (beat->vibrato)
        links.setTabParameter (Param::mVibrato, 1.0f);
    if (beat->hasSlide && beat->slideType == 2)
        if (auto* m = takeModule (KQTabModule::Kind::note))
        {
            // takeModule does not clear the note, so what an earlier use left there is
            // overwritten. stepNote needs just the type and the velocity for a slide of type 2.
            m->note = {};
            m->note.slideType = 2;
            m->startsNote = true;
            addModule (m, q * slideFraction (*beat));
        }

    const int capo = getCapo();
    for (const auto& n : voice->notes)
    {
        if (! isValidString (n.string))
            continue;
        if (n.effect.bend)
            startBend (KQTabModuleNote::of (n));
        if (n.effect.vibrato)
            links.setTabParameter (Param::mVibrato, 1.0f);
        if (n.effect.slide && n.effect.slideType == 3 && n.fret > 0 && capo + n.fret < 22)
        {
            auto target = KQTabModuleNote::of (n);
            // The slide heads four frets up but stops at 22. Without a capo fret 10 goes to 14 and
            // fret 20 to 22. The value leaves the capo out because stepNote adds it: with capo 2,
            // fret 19 gives 20, which sounds at 22.
            target.fret = 22 - capo - n.fret < 4 ? 22 - capo : n.fret + 4;
            target.grace = false;
            const double u = q * slideFraction (*beat);
            if (auto* on = takeModule (KQTabModule::Kind::note))
            {
                on->note = target;
                on->startsNote = true;
                // The target note lasts a tenth of a quarter from here; the second module ends it
                // at the same string and fret.
                addModule (on, u + 0.1);
            }
            if (auto* off = takeModule (KQTabModule::Kind::note))
            {
                off->note = target;
                off->startsNote = false;
                addModule (off, u + 0.2);
            }
        }
    }
}

void KQTabPlayer::playNotes() noexcept
{
    const auto* beat = currentBeat();
    const auto* voice = voiceZero (beat);

    if (beat->hasDeadNote && (beat->slapping || beat->popping) && ! voice->notes.empty())
    {
        const int s = juce::jlimit (1, 4, voice->notes.front().string);
        static constexpr int slapNotes[4] = { 89, 90, 92, 93 };
        // One key switch stands for the whole beat, chosen by the string of its first note.
        // Slapping on strings 1 to 4 gives 89, 90, 92 and 93, popping gives 94 to 97, and a ghost
        // note replaces either with 91. noteOn then leaves the dead notes of such a beat out.
        int note = beat->slapping ? slapNotes[s - 1] : 93 + s;
        if (beat->hasGhostNote)
            note = 91;
        pressKeySwitch (note, humanizeVelocity (beat->deadNoteVelocity));
    }

    // A tied note is already sounding and is not struck again. startNoteEffects returns false when
    // it has taken over the start of the note itself.
    for (const auto& n : voice->notes)
        if (isValidString (n.string) && ! n.tied && startNoteEffects (n))
            noteOn (n);
}

// Starts what goes on during the note and sends what has to come before it. It returns true when
// the caller should strike the note now, and false when another note sounds first and a module
// brings the real one later.
bool KQTabPlayer::startNoteEffects (const TabNote& n) noexcept
{
    const auto& effect = n.effect;
    const int slideType = effect.slide ? effect.slideType : 6;
    const int slot = 4 - n.string;
    const int capo = getCapo();

    if (slideType != 2 && slideType != 3)
    {
        // A period of no length would step at every sample: such a trill or tremolo is played plain.
        const double trillPeriod = effect.trillDuration.ticks() / 960.0;
        if (effect.trill && ! effect.harmonic && trillPeriod > 0.0)
            if (auto* m = takeModule (KQTabModule::Kind::trill))
            {
                m->note = KQTabModuleNote::of (n);
                m->onTrillFret = false;
                // Tells stepTrill which of the two frets is the higher one, as the two get
                // different articulations.
                m->trillAbove = effect.trillFret > n.fret;
                // The plain note is struck now and the trill fret first sounds one period later: a
                // trill in sixteenths, 240 ticks, alternates every 0.25 quarters.
                addModule (m, trillPeriod);
            }
        const double tremoloPeriod = effect.tremoloPickingDuration.ticks() / 960.0;
        if (effect.tremoloPicking && tremoloPeriod > 0.0)
            if (auto* m = takeModule (KQTabModule::Kind::tremoloPicking))
            {
                m->note = KQTabModuleNote::of (n);
                addModule (m, tremoloPeriod);
            }
    }

    // These belong to the previous note on this string. Its hammer-on or slide shapes how this
    // note begins, so the key switch has to go out before the note does.
    const auto& before = stringEffects[(size_t) slot];
    if (before.hammer)
        pressKeySwitch (29, n.velocity);
    else if (before.slide && (before.slideType == 0 || before.slideType == 1))
        pressKeySwitch (28, n.velocity);

    if (slideType == 5 && n.fret > 0 && capo + n.fret < 22)
    {
        // Slides in from four frets above, or from fret 22 when that is nearer. The capo is
        // counted in here, because sendNoteOn takes the fret as the instrument plays it.
        const int from = 22 - capo - n.fret < 4 ? 22 : capo + n.fret + 4;
        sendNoteOn (slot, from, humanizeVelocity (n.velocity), -1);
        if (auto* m = takeModule (KQTabModule::Kind::note))
        {
            m->note = KQTabModuleNote::of (n);
            m->startsNote = true;
            addModule (m, 0.1);
        }
        return false;
    }

    // The grace note takes the beat and the main note follows after 0.0625, 0.125 or 0.25 of a
    // quarter. A dead grace note is a key switch instead of a fretted note.
    if (effect.grace && effect.graceOnBeat)
    {
        if (effect.graceDead)
            pressKeySwitch (93, humanizeVelocity (effect.graceVelocity));
        else
            sendNoteOn (slot, capo + effect.graceFret, humanizeVelocity (effect.graceVelocity), -1);
        if (auto* m = takeModule (KQTabModule::Kind::note))
        {
            m->note = KQTabModuleNote::of (n);
            m->startsNote = true;
            addModule (m, effect.graceDuration == 2 ? 0.125 : effect.graceDuration == 3 ? 0.25 : 0.0625);
        }
        return false;
    }
    return true;
}

// noteOn and releaseNote both decide by this, so a harmonic ends the way it began. A natural one
// without a capo goes out as an event at its fret, the others as a MIDI note.
bool KQTabPlayer::harmonicByMidi (const TabNote& n) const noexcept
{
    return n.effect.harmonic && (n.effect.harmonicType != 0 || getCapo() != 0);
}

// Strikes a note of the beat at the cursor. Tremolo picking passes its own velocity; a negative
// one means the note's. Frets above 22 with the capo counted in are left out, and so are dead
// notes of a slapped or popped beat, which playNotes has already sounded as a key switch.
void KQTabPlayer::noteOn (const TabNote& n, int velocity) noexcept
{
    const auto* beat = currentBeat();
    const int capo = getCapo();
    if (! isValidString (n.string) || n.fret < 0 || capo + n.fret > 22)
        return;
    if (beat != nullptr && n.effect.deadNote && (beat->slapping || beat->popping))
        return;

    KQInstrumentEvent e;
    e.type = KQEventType::noteOn;
    e.string = 4 - n.string;
    e.fret = capo + n.fret;
    int v = humanizeVelocity (velocity >= 0 ? velocity : n.velocity);
    e.extraAttack = beat != nullptr && beat->fadeIn ? 2.0f : 0.0f;
    e.holdA = (beat != nullptr && beat->tremoloBar) || n.effect.bend;
    e.holdB = n.effect.vibrato;

    // The order decides the result. A palm mute turns 95 into 47, an accent replaces whatever came
    // before with 126, and a dead note halves last, so an accented dead note plays at 63.
    if (beat != nullptr && beat->hasPalmMute)
        v /= 2;
    if (n.effect.accentuated || n.effect.heavyAccentuated)
        v = 126;
    if (n.effect.deadNote)
        v /= 2;
    e.velocity = juce::jlimit (1, 127, v);

    if (n.effect.harmonic)
    {
        // Every harmonic ends by the road it started on (releaseNote): MIDI, or the event at its fret.
        if (harmonicByMidi (n))
        {
            playHarmonic (n, true);
            return;
        }
        if (! isNaturalHarmonicFret (n.fret))
            return;
    }
    sendEvent (e);
}

void KQTabPlayer::releaseNote (const TabNote& n) noexcept
{
    if (! isValidString (n.string))
        return;
    if (n.effect.harmonic)
    {
        if (harmonicByMidi (n))
            playHarmonic (n, false);
        else if (isNaturalHarmonicFret (n.fret))
            sendNoteOff (4 - n.string, getCapo() + n.fret);
        return;
    }
    sendNoteOff (4 - n.string, getCapo() + n.fret);
}

void KQTabPlayer::playHarmonic (const TabNote& n, bool on) noexcept
{
    const int slot = 4 - n.string;
    const int f = n.effect.harmonicType == 0 ? n.fret : n.effect.harmonicData;
    // The pitch depends on the tuner parameter, and on and off each compute it afresh. The tuner
    // must not change between the two, or the release would miss the note.
    const int pitch = getNaturalHarmonicNote (slot, f) + (int) links.getTabParameter (tunerOf (n.string)) + getCapo();
    output->sendTabMidi (UiMidiMessage::fromBytes (on ? 0x90 : 0x80, (std::uint8_t) juce::jlimit (0, 127, pitch),
                                                   (std::uint8_t) juce::jlimit (1, 127, n.velocity), 0));
}

// Releases the notes that are over, or the whole list, and closes the gaps in place: `kept` is at
// most i, so no entry is overwritten before it has been read. The small margin lets an end that
// rounding has put just after the beat count as reached.
void KQTabPlayer::releaseSecondVoice (bool all, double now) noexcept
{
    int kept = 0;
    for (int i = 0; i < numSecondVoice; ++i)
    {
        auto& s = secondVoice[(size_t) i];
        if (all || s.endSeconds <= now + 1.0e-9)
            releaseNote (*s.note);
        else
            secondVoice[(size_t) kept++] = s;
    }
    numSecondVoice = kept;
}

void KQTabPlayer::playSecondVoice() noexcept
{
    // The second voice's notes end at their own lengths, checked at every beat of the bar; a new beat of the
    // voice ends what it does not tie on.
    const auto* t = timeline();
    const auto* beat = currentBeat();
    if (t == nullptr || beat == nullptr)
        return;
    const double offset = t->beatOffset (measureIndex, beatIndex);
    const double now = t->secondsAt (orderIndex, offset);
    // Goes first, so a note whose length is up ends at this beat even when the second voice has
    // nothing new here.
    releaseSecondVoice (false, now);

    if (beat->voices.size() < 2 || ! beat->voices[1].hasBeat)
        return;
    const auto& voice = beat->voices[1];
    // The end stays within the bar: a half note starting at quarter 3 of a 4/4 bar ends at 4 and
    // not 5. It is kept in song seconds, which take the file's tempo changes in.
    const double end = t->secondsAt (orderIndex, juce::jmin (t->barQuarters (measureIndex), offset + voice.duration.ticks() / 960.0));

    int kept = 0;
    for (int i = 0; i < numSecondVoice; ++i)
    {
        auto& s = secondVoice[(size_t) i];
        const TabNote* continued = nullptr;
        for (const auto& n : voice.notes)
            if (n.tied && n.string == s.note->string)
                continued = &n;
        if (continued == nullptr)
        {
            releaseNote (*s.note);
            continue;
        }
        // The sounding note goes on as the tied note, which ends it.
        s.endSeconds = continued->continuedByTie ? std::numeric_limits<double>::max() : end;
        secondVoice[(size_t) kept++] = s;
    }
    numSecondVoice = kept;

    for (const auto& n : voice.notes)
    {
        // With the list full the note is not struck at all, because nothing would remember to
        // release it.
        if (! isValidString (n.string) || n.tied || numSecondVoice >= (int) secondVoice.size())
            continue;
        noteOn (n);
        secondVoice[(size_t) numSecondVoice++] = { &n, n.continuedByTie ? std::numeric_limits<double>::max() : end };
    }
}

// Ends the notes of the first voice's previous beat once the new beat has sounded. A note is left
// alone when the new beat strikes the same one, when a tie holds it, or when it rings on.
void KQTabPlayer::releasePlayedNotes() noexcept
{
    const auto* before = voiceZero (playedBeat());
    const auto* beat = currentBeat();
    const auto* now = voiceZero (beat);
    if (before == nullptr)
        return;

    for (const auto& n : before->notes)
    {
        if (! isValidString (n.string))
            continue;
        removeModulesOf (n);

        bool continues = false;
        // The same string and fret have just been struck again, so a release now would end the new
        // note. A beat with a stroke direction does not use this exception.
        if (now != nullptr && beat->strokeDirection == 0)
            for (const auto& m : now->notes)
                if (m.string == n.string && m.fret == n.fret && m.effect.harmonicData == n.effect.harmonicData)
                    continues = true;
        if (continues)
            continue;

        // A tie holds the note only into the beat that continues it: after a repeat or a jump the beat that
        // follows may not.
        bool tiedOn = false;
        if (n.continuedByTie && now != nullptr)
            for (const auto& m : now->notes)
                tiedOn = tiedOn || (m.tied && m.string == n.string);
        const auto& ringing = ringingNotes[(size_t) (4 - n.string)];
        // A note that heads its string's ringing list is left to that list, which ends it later.
        if (! tiedOn && ! (ringing.count > 0 && ringing.notes[0]->fret == n.fret))
            releaseNote (n);
    }
}

//==============================================================================
KQTabModule* KQTabPlayer::takeModule (KQTabModule::Kind kind) noexcept
{
    // A free module of the right kind is marked and handed out; callers fill in its note and pass
    // it to addModule. The mark is taken off in removeModuleAt, so a module that is taken but not
    // added would be lost to the pool.
    if (numModules >= kModulePoolSize)
        return nullptr;
    for (auto& m : modulePool)
        if (m->kind == kind && ! m->inUse)
        {
            m->inUse = true;
            m->beat = nullptr;
            m->startsNote = true;
            m->onTrillFret = false;
            return m.get();
        }
    return nullptr;   // the pool is spent: the effect is left out rather than allocated here
}

void KQTabPlayer::addModule (KQTabModule* module, double period) noexcept
{
    // Periods are in the song's quarter notes: they stretch with the beats, at the file's tempo here.
    const double scale = (periodMs > 0.0 ? periodMs : 1.0) * localFactor;
    module->start (period * scale, 1.0, &links.getTabIncrement(), links.getClockOrigin(), false, false);
    // The player has already moved on this sample: so has the module, or it would step a sample late.
    module->skipQuietTicks (1);
    // Remembers which beat started it, so removeModulesOf can tell the new beat's modules from the
    // old one's.
    module->beat = currentBeat();
    modules[(size_t) numModules++] = module;
}

void KQTabPlayer::removeModuleAt (int index) noexcept
{
    auto* m = modules[(size_t) index];
    m->stop();
    m->inUse = false;
    // Closes the gap by moving the rest up, which keeps the modules ticking in the order they were
    // started.
    for (int i = index + 1; i < numModules; ++i)
        modules[(size_t) i - 1] = modules[(size_t) i];
    --numModules;
}

void KQTabPlayer::clearModules() noexcept
{
    while (numModules > 0)
        removeModuleAt (numModules - 1);
}

// Ends the modules that an earlier beat started for this note; a note tied on keeps them. It runs
// after the new beat has started its own, which the beat test spares. Modules with bend or vibrato
// go whatever their string, because both are single parameters for the whole instrument.
void KQTabPlayer::removeModulesOf (const TabNote& n) noexcept
{
    if (n.continuedByTie)
        return;
    const auto* beat = currentBeat();
    const auto* now = voiceZero (beat);
    for (int i = 0; i < numModules;)
    {
        auto* m = modules[(size_t) i];
        if (m->beat != beat && (m->note.string == n.string || m->note.vibrato || m->note.bend))
        {
            // The trill may have stopped on its upper or lower neighbour, which the release of the
            // written note does not reach. That fret is ended here, unless the new beat plays it
            // on the same string.
            if (m->kind == KQTabModule::Kind::trill && m->note.trill && m->onTrillFret)
            {
                bool held = false;
                if (now != nullptr)
                    for (const auto& x : now->notes)
                        held = held || (x.string == n.string && x.fret == m->note.trillFret);
                if (! held)
                    sendNoteOff (4 - n.string, getCapo() + m->note.trillFret);
            }
            removeModuleAt (i);
        }
        else
        {
            ++i;
        }
    }
}

//==============================================================================
juce::File KQTabPlayer::getExportFolder() const
{
    auto& self = const_cast<KQTabPlayer&> (*this);
    // The name is made at the first call and kept, so that later exports and the destructor find
    // the same folder.
    if (self.exportFolderName.isEmpty())
        // Each player has its own folder: two instances exporting songs of the same title keep their own files.
        self.exportFolderName = "Tab-" + juce::String::toHexString ((juce::int64) juce::Random::getSystemRandom().nextInt64())
                                + "-" + juce::String::toHexString ((juce::pointer_sized_int) this);
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ZEV").getChildFile (exportFolderName);
}

// Writes the current track as a MIDI file in the player's export folder. Without midiFile it
// returns the file's path; with one, the track is added to a copy of that file's tracks and the
// title comes back. An empty string means that nothing was exported.
juce::String KQTabPlayer::exportToFile (int kind, juce::MidiFile* midiFile)
{
    juce::ignoreUnused (kind);
    const auto* track = currentTrack();
    if (song == nullptr || track == nullptr)
        return {};

    // The notes the player plays: the instrument's strings as playing tunes them.
    const auto* t = timeline();
    if (t == nullptr)
        return {};
    KQTabMidiConverter converter (*song, *track, *t, *this, playedOpenStrings(), (int) links.getTabParameter (Param::tSwing),
                                  (int) links.getTabParameter (Param::bendRange));
    converter.convertTrack();
    auto& sequence = converter.getSequence();
    if (sequence.getNumEvents() == 0)
        return {};
    converter.addTempoMap();

    // The metre at the start and wherever the play order changes it.
    const auto signatureOf = [&] (int measure) -> const TabTimeSignature&
    {
        const auto& headers = song->measureHeaders;
        return measure >= 0 && measure < (int) headers.size() ? headers[(size_t) measure].timeSignature
                                                              : track->measures[(size_t) juce::jmax (0, measure)].header.timeSignature;
    };
    const auto addSignature = [&] (const TabTimeSignature& signature, double tick)
    {
        // MIDI stores the denominator as a power of two: 8 needs three doublings and becomes 3.
        int power = 0;
        while (power < 7 && (1 << power) < signature.denominator.value)
            ++power;
        const juce::uint8 bytes[] = { 0xff, 0x58, 0x04, (juce::uint8) juce::jlimit (1, 255, signature.numerator),
                                      (juce::uint8) power, 0x01, 0x60 };
        sequence.addEvent (juce::MidiMessage (bytes, (int) sizeof (bytes), 0.0), tick);
    };
    addSignature (signatureOf (0), 0.0);
    // Follows the play order, so a change inside a repeat is written at every pass. An entry that
    // begins 8 quarters in gets its event at tick 3840.
    for (int e = 1; e < t->getNumEntries(); ++e)
    {
        const auto& now = signatureOf (t->measureAt (e));
        const auto& before = signatureOf (t->measureAt (e - 1));
        if (now.numerator != before.numerator || now.denominator.value != before.denominator.value)
            addSignature (now, t->entryQuarters (e) * 480.0);
    }

    // Works on a copy: the caller's file is replaced only once everything has been written. Its
    // tracks are taken as they are and share the 480 ticks set below.
    juce::MidiFile written = midiFile != nullptr ? *midiFile : juce::MidiFile();
    written.addTrack (sequence);
    written.setTicksPerQuarterNote (480);

    // The first character of a title is not part of the name; load puts one there when it builds a
    // title from the file name.
    const auto title = song->title.substring (1);
    const auto folder = getExportFolder();
    const auto file = folder.getChildFile (juce::File::createLegalFileName (title) + ".mid");
    if (file.getParentDirectory() != folder)
        return {};

    bool ok = folder.createDirectory().wasOk();
    // JUCE's FileOutputStream appends to an existing file, so an earlier export of the same name
    // has to go first.
    if (ok && file.existsAsFile())
        ok = file.deleteFile();
    if (ok)
    {
        // The stream lives in this block, so the file is closed before it is deleted after a
        // failure or its path is handed out.
        juce::FileOutputStream out (file, 16384);
        ok = out.openedOk() && written.writeTo (out, 1);
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }
    // Noted before success is known, so the destructor also clears up a file that could not be
    // deleted below.
    exportedFiles.add (file.getFullPathName());
    if (! ok)
    {
        file.deleteFile();
        return {};
    }

    if (midiFile != nullptr)
    {
        *midiFile = written;
        return title;
    }
    return file.getFullPathName();
}

void KQTabPlayer::setSong (std::unique_ptr<TabSong> newSong, int track, int measure)
{
    setSong (std::move (newSong), track, measure, -1);
}

void KQTabPlayer::setSong (std::unique_ptr<TabSong> newSong, int track, int measure, int entry)
{
    // Each playable track's play order and tempo map, made here: the rendering thread only reads them.
    std::vector<TabTimeline> newTimelines;
    if (newSong != nullptr)
    {
        // One entry per track, so the indices match; tracks the player cannot play keep an empty
        // timeline.
        newTimelines.resize (newSong->tracks.size());
        for (size_t t = 0; t < newSong->tracks.size(); ++t)
            if (isPlayableTrack (newSong->tracks[t]))
                newTimelines[t] = TabTimeline (newSong->tracks[t], newSong->tempo);
    }

    {
        const KQSpinLock::ScopedLock swap (songLock);
        // Modules and let-ring lists point into the old song.
        clearModules();
        for (auto& list : ringingNotes)
            list.count = 0;
        numSecondVoice = 0;
        for (auto& e : stringEffects)
            e = {};
        // The sounding notes could be released only through the old song. step sends one release
        // for everything instead, and only a running player needs it.
        releaseAllPending = running;

        // After the swap newSong holds the old song, so it can be freed below once the lock is
        // gone, without making the rendering thread wait for it.
        std::swap (song, newSong);
        std::swap (timelines, newTimelines);
        ++songGeneration;

        trackIndex = 0;
        orderIndex = measureIndex = beatIndex = -1;
        playedOrderIndex = playedMeasureIndex = playedBeatIndex = -1;
        firstVoiceOrder = firstVoiceMeasure = firstVoiceBeat = -1;
        restartPending = hasSong();
        atEnd = false;

        // The wanted track if it can be played, else the first one that can.
        int chosen = -1;
        if (isPlayableTrack (track))
            chosen = track;
        for (int t = 0; chosen < 0 && t < getNumTracks(); ++t)
            if (isPlayableTrack (t))
                chosen = t;

        if (chosen >= 0)
        {
            trackIndex = chosen;
            const auto* t = timeline();
            // The same pass of the bar when the new order has it there, else its pass nearest to that one.
            int wanted = -1;
            if (entry >= 0 && t->measureAt (entry) == measure)
                wanted = entry;
            else if (measure > 0 || entry > 0)
                wanted = t->entryOf (measure, juce::jmax (0, entry));
            // A wanted bar without beats is not waited for: the new song then starts at the top.
            if (wanted >= 0 && ! song->tracks[(size_t) chosen].measures[(size_t) measure].beats.empty())
                moveTo (wanted, 0);
            else
            {
                moveToSounding (0);
            }
        }
        else if (hasSong())
        {
            measureIndex = beatIndex = 0;
        }
        publishPosition();
    }
    // The old song goes here, on the thread that loaded the new one, after the rendering thread can no longer reach it.
    newSong.reset();
    newTimelines.clear();
}

int KQTabPlayer::getSongTempo() const noexcept
{
    const SongUse use (*this);
    // Falls back on the tempo used last, so the caller gets a number and does not have to wait for
    // the swap.
    if (! use)
        return (int) std::lround (referenceTempo);   // a song is being swapped in
    return (int) std::lround (startTempo());
}

double KQTabPlayer::startTempo() const noexcept
{
    const auto* t = timeline();
    if (t == nullptr)
        return 120.0;
    // Where the next start plays from: the cursor after a seek, else the beat played last.
    const bool resumes = ! restartPending && playedBeatIndex >= 0;
    const int entry = resumes ? playedOrderIndex : orderIndex;
    const int measure = resumes ? playedMeasureIndex : measureIndex;
    const int beat = resumes ? playedBeatIndex : beatIndex;
    return entry >= 0 ? t->tempoAt (entry, t->beatOffset (measure, beat)) : t->tempoAt (0, 0.0);
}

double KQTabPlayer::getSongSeconds() const noexcept
{
    const SongUse use (*this);
    const auto* t = use ? timeline() : nullptr;
    // The start of the entry after the last one is the end of the song, with repeats counted as
    // often as they are played.
    return t != nullptr ? t->entrySeconds (t->getNumEntries()) : 0.0;
}

bool KQTabPlayer::isPlayableTrack (const TabTrack& track) noexcept
{
    const auto strings = track.strings.size();
    // Requiring a bar lets exportToFile read the first one without a check of its own.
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

    // The bar stays when the new track has it (its pass nearest to where the player is), else the top; a
    // player waiting at the top stays there.
    const bool atTop = restartPending && orderIndex >= 0 && orderIndex == firstSoundingEntry (0) && beatIndex == 0;
    const int keep = atTop ? 0 : measureIndex, near = atTop ? 0 : juce::jmax (0, orderIndex);
    trackIndex = track;
    const auto* t = timeline();
    const int entry = keep >= 0 && keep < (int) song->tracks[(size_t) track].measures.size() ? t->entryOf (keep, near) : -1;
    moveToSounding (juce::jmax (0, entry));
    // These indices belong to the old track. Cleared, they stop playedBeat from taking some
    // unrelated beat of the new track for the one played last.
    firstVoiceOrder = firstVoiceMeasure = firstVoiceBeat = -1;
    restartPending = true;
    atEnd = false;
    publishPosition();
    return true;
}

void KQTabPlayer::applyTempoSync() noexcept
{
    const SongUse use (*this);
    const bool follows = links.getTabParameter (Param::tSyncToggle) > 0.5f;
    if (use)
        referenceTempo = startTempo();
    // Following the host, a quarter of the file is a quarter of the host. Otherwise the ratio
    // cancels the host's tempo: with the host at 60 and the file at 120 a quarter shrinks to 0.5,
    // which lasts the 0.5 s the file asks for.
    periodMs = follows ? 1.0 : links.getHostTempo() / (use ? referenceTempo : 120.0);
    position = 0.0;
    startTime = 0.0;
    phase = 1.0;
    links.getTabIncrement() = links.getHostIncrement();
}

//==============================================================================
bool KQTabPlayer::loadTabFile (const juce::String& path)
{
    // Track -1 is not playable, so setSong picks the first one that is; bar 0 without an entry
    // means the top.
    return load (path, -1, 0, -1);
}

bool KQTabPlayer::reloadTabFile (const juce::String& path)
{
    // During play the cursor already waits at the next beat, often in the next bar: the bar heard is the
    // one the first voice played last. Its entry in the play order is the pass of the repeats it was in.
    int entry = orderIndex, measure = measureIndex;
    if (! restartPending && firstVoiceMeasure >= 0)
    {
        entry = firstVoiceOrder;
        measure = firstVoiceMeasure;
    }
    return load (path, getTrackIndex(), juce::jmax (0, measure), entry);
}

KQTabPlayer::PlayPosition KQTabPlayer::getPlayPosition() const noexcept
{
    // Bar and beat travel in one atomic value, so a reader cannot get the bar of one beat with the
    // number of another. Both are stored plus one: bar 4, beat 2 is 5 in the high half and 3 in
    // the low, and 0 stands for no position, read back as -1 and -1.
    const auto packed = shownPosition.load (std::memory_order_acquire);
    return { (int) (std::uint32_t) (packed >> 32) - 1, (int) (std::uint32_t) packed - 1 };
}

void KQTabPlayer::publishPosition() noexcept
{
    // A waiting player shows the cursor, where it will start. During play the cursor is already at
    // the next beat, so the beat the first voice played last is shown instead.
    const bool cursor = restartPending || firstVoiceMeasure < 0;
    const int m = cursor ? measureIndex : firstVoiceMeasure, b = cursor ? beatIndex : firstVoiceBeat;
    const bool valid = beatAt (m, b) != nullptr;
    const auto packed = valid ? ((std::uint64_t) (std::uint32_t) (m + 1) << 32) | (std::uint32_t) (b + 1) : std::uint64_t {};
    shownPosition.store (packed, std::memory_order_release);
}

void KQTabPlayer::positionMoved() noexcept
{
    publishPosition();
    links.postTabUpdate (EditorUpdateCode::tabPositionMoved);
}

// Reads and checks the file into a song of its own, so that a failure leaves the current song
// playing and only sets lastLoadError. The message is cleared once a song is in.
bool KQTabPlayer::load (const juce::String& path, int preferredTrack, int preferredMeasure, int preferredEntry)
{
    auto next = std::make_unique<TabSong>();
    juce::String error;
    if (! KQTabFileReading::readTabFile (juce::File (path), *next, error))
    {
        lastLoadError = error;
        return false;
    }

    // Asked before the swap: a song without a playable track would replace the current one with
    // nothing to play.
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
        // The file name without folder and last extension, behind one extra letter that
        // exportToFile drops: `songs/Blues.v2.gp4` becomes `tBlues.v2` and is exported as
        // `Blues.v2.mid`.
        next->title = "t" + name;
    }

    // Counted before the song is moved into setSong, after which `next` is null.
    const int tracks = (int) next->tracks.size();
    setSong (std::move (next), preferredTrack, preferredMeasure, preferredEntry);
    lastLoadError = {};
    links.tabSongLoaded (tracks, getTrackIndex());
    return true;
}
