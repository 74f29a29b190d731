/*
 * Plays the riff in one of two ways: as a task of the instrument, tick by tick at 480 ticks a
 * quarter note, or block by block into a MIDI buffer while the host leads. Play, seek and clamp
 * requests wait in atomics until resyncPlayer takes them, after new content and before
 * updatePlayState starts or stops the task. Free-running, tick advances the position and process
 * sends the due events to the output. Host-driven, process only moves the position and
 * renderNextBlock writes the events. Both ways share phase, the pending chase and the lists'
 * next-event indices, so a jump has to set them together.
 */
#include "riffer/KQMidiPlayerV1.h"
#include "riffer/RiffScale.h"

#include "engine/KQInstrument.h"
#include "tables/SharedVocabulary.h"

#include <algorithm>
#include <cmath>
#include <utility>

void KQMidiPlayerClock::recomputeAdvance() noexcept
{
    // Quarter notes per sample: 120 bpm at 48000 Hz gives 120 / 60 / 48000 = 1/24000. A rate not
    // yet set gives 0, which leaves the position standing.
    advance.store (rate > 0 ? (1.0 / rate) * (double) tempo.load() / 60.0 : 0.0);
}

void KQMidiPlayerClock::updateTempo (float bpm) noexcept
{
    const float current = tempo.load();
    if (bpm == current && ! std::isnan (bpm))
        return;
    // The tempo is stored first because recomputeAdvance reads it back. Playback picks the result
    // up at the next resyncPlayer, which copies advance into beatsPerSample.
    tempo.store (bpm);
    recomputeAdvance();
}

void KQMidiPlayerClock::updateMetre (int newNumerator, int newDenominator) noexcept
{
    // A riff file or a host may carry nonsense ("3/3", 0/4, 1000/64): the riff's own rule refuses it and
    // the clock keeps the metre it had.
    if (! isValidTimeSignature (newNumerator, newDenominator))
        return;

    // Stays set until the reader takes it: a second, equal update must not hide the change.
    if (newNumerator != numerator.load() || newDenominator != denominator.load())
        metreChanged = true;
    // Stored only after the comparison above, which needs the old values.
    numerator.store (newNumerator);
    denominator.store (newDenominator);
    // A whole note is 1920 ticks, so 6/8 gives 240 a beat unit and 1440 a measure. The product is
    // formed in 64 bits and capped, so a huge numerator cannot overflow the int.
    ticksPerBeatUnit = std::max (1, 1920 / newDenominator);
    ticksPerMeasure = (int) std::min<std::int64_t> ((std::int64_t) newNumerator * ticksPerBeatUnit, 1 << 30);
}

bool KQMidiPlayerClock::takeMetreChanged() noexcept
{
    return std::exchange (metreChanged, false);
}

void KQMidiPlayerClock::setQuantize (int index)
{
    const auto grid = quantizeGridFromIndex (index);
    quantizeIndex = index;
    gridTicks = grid.ticks;
    triplet = grid.triplet;
}

QuantizeGrid quantizeGridFromIndex (int index)
{
    // The index is used unchecked, so the caller must pass one that lies within the name table.
    const auto name = kNoteValueNames[index];
    if (name.isEmpty())
        return {};

    // Only the text after the slash counts: "1/8" gives 8 and a grid of 1920 / 8 = 240 ticks,
    // while "1/8Tri" gives two thirds of that, 160. A name without a slash is read whole, and one
    // that yields no positive number gives the default grid.
    const auto afterSlash = name.containsChar ('/') ? name.fromFirstOccurrenceOf ("/", false, false) : name;
    const bool tri = afterSlash.contains ("Tri");
    const int d = (tri ? afterSlash.upToFirstOccurrenceOf ("Tri", false, false) : afterSlash).getIntValue();
    if (d < 1)
        return {};

    const int x = 1920 / d;
    if (! tri)
        return { x, false };
    return { std::max (1, 2 * x / 3), true };
}

//==============================================================================
bool KQInstrumentRiffOutput::addPlayerTask (KQClock& player, const double* increment) noexcept
{
    // The task's interval is one tick in quarter notes. The increment goes in as a pointer, so the
    // caller must keep the value alive for as long as the task runs.
    return instrument.addTask (&player, 1.0, 1.0 / kRiffTicksPerQuarter, increment, 0.0, true, false);
}

void KQInstrumentRiffOutput::removePlayerTask (KQClock& player) noexcept
{
    instrument.removeTask (&player);
}

void KQInstrumentRiffOutput::sendRiffMessage (const UiMidiMessage& message) noexcept
{
    KQInstrumentEvent scratch;
    instrument.processEvent (scratch, message);
}

void KQInstrumentRiffOutput::releaseRiffNotes() noexcept
{
    KQInstrumentEvent release;
    release.type = KQEventType::releaseSustained;
    instrument.dispatchEvent (release);
}

void KQInstrumentRiffOutput::resetCycleCounters() noexcept { instrument.resetCycleCounters(); }
int KQInstrumentRiffOutput::getSampleInSlice() const noexcept { return instrument.getSampleInSlice(); }

//==============================================================================
namespace
{
double quartersFromTick (int tick) noexcept { return (double) tick / kRiffTicksPerQuarter; }
} // namespace

void KQMidiPlayerV1::requestPlay() noexcept
{
    requestedPlay.store (1, std::memory_order_release);
}

void KQMidiPlayerV1::clearPlayRequest() noexcept
{
    requestedPlay.store (0, std::memory_order_release);
    secondRequest.store (false, std::memory_order_release);
}

void KQMidiPlayerV1::setLoopRange (int start, int end) noexcept
{
    // Both ends travel in one 64-bit store, start in the upper half and end in the lower. Casting
    // end to unsigned 32 bits first keeps a negative end from sign-extending over start.
    const auto packed = (std::int64_t) (((std::uint64_t) (std::uint32_t) start << 32) | (std::uint32_t) end);
    loopRange.store (packed, std::memory_order_release);
}

int KQMidiPlayerV1::getLoopStart() const noexcept { return (int) (std::uint32_t) ((std::uint64_t) loopRange.load() >> 32); }
int KQMidiPlayerV1::getLoopEnd() const noexcept { return (int) (std::uint32_t) ((std::uint64_t) loopRange.load() & 0xFFFFFFFFu); }

void KQMidiPlayerV1::setMetronome (int sound, int velocity) noexcept
{
    static constexpr int kClickOffsets[7] = { 0, 1, 2, 3, 4, 8, 9 };
    // An unknown sound falls back to sound 0. Sounds 0 to 4 become notes 78 to 82, and sounds 5
    // and 6, with offsets 8 and 9, become notes 92 and 93.
    const int s = sound >= 0 && sound < 7 ? sound : 0;
    const int t = kClickOffsets[s];
    const auto note = (std::uint32_t) (t < 5 ? 78 + t : 84 + t);
    const auto vel = (std::uint32_t) (velocity & 0xFF);
    // Note in bits 0 to 7, velocity in bits 8 to 15 and sound above them, so that a reader gets
    // all three from the same call.
    metronomeWord.store (note | (vel << 8) | ((std::uint32_t) s << 16), std::memory_order_release);
}

KQMidiPlayerV1::Metronome KQMidiPlayerV1::getMetronome() const noexcept
{
    const auto word = metronomeWord.load (std::memory_order_acquire);
    Metronome m;
    m.note = (std::uint8_t) (word & 0xFF);
    m.velocity = (std::uint8_t) ((word >> 8) & 0xFF);
    m.sound = (int) ((word >> 16) & 0xFF);
    m.message[0] = 0x90;
    m.message[1] = (std::uint8_t) (m.note & 0x7F);
    // The word keeps eight bits of velocity but a MIDI data byte holds seven, so 200 is sent as
    // 127.
    m.message[2] = (std::uint8_t) std::min<int> (m.velocity, 127);
    m.lastClickTick = -1;
    return m;
}

bool KQMidiPlayerV1::isMetronomeTick (double tick) const noexcept
{
    if (! metronomeOn.load (std::memory_order_relaxed))
        return false;
    const int denominator = std::max (1, clock.denominator.load());
    const int perBeat = std::max (1, 1920 / denominator);
    const auto t = (std::int64_t) tick;
    // Only ticks on a beat unit can click; in 4/4 that is every 480th, counted from the riff's
    // start.
    if (t < 0 || t % perBeat != 0)
        return false;
    const auto k = t / perBeat;
    const int n = std::max (1, clock.numerator.load());
    if (n == 1)
        return true;
    // Multiples of three click on the first of each three beats: beat 1 in 3/4, beats 1 and 4 in
    // 6/8.
    if (n % 3 == 0)
        return k % 3 == 0;
    // Other odd metres count within the measure, so 5/4 clicks on beats 2 and 4 of each one.
    // Without the modulo the pattern would flip from measure to measure.
    if (n % 2 == 1)
        return (k % n) % 2 == 1;
    // Even metres click on every second beat, in 4/4 beats 2 and 4 (ticks 480 and 1440).
    return k % 2 == 1;
}

//==============================================================================
void KQMidiPlayerV1::setPositionTicks (int tick) noexcept
{
    // One increment early: the first tick after a start or seek reaches `tick` and plays it.
    phase = (double) tick;
    position = quartersFromTick (tick) - beatsPerSample;
    publishPosition();
}

void KQMidiPlayerV1::resetNoteState() noexcept
{
    if (output != nullptr)
        output->releaseRiffNotes();
}

void KQMidiPlayerV1::askForChase (int tick) noexcept
{
    // The riff's start needs no chase, and one already at hand is not asked for again. The request
    // holds a single tick, so a later one replaces it.
    if (tick > 0 && ! hasChaseFor (tick))
        chaseRequest.store (tick, std::memory_order_release);
}

void KQMidiPlayerV1::sendSequenceEvent (const KQSequenceEvent& event) noexcept
{
    if (output == nullptr || event.size < 2)
        return;
    auto m = UiMidiMessage::fromBytes (event.bytes[0], event.bytes[1], event.size > 2 ? event.bytes[2] : 0,
                                       output->getSampleInSlice(), 1);
    // fromBytes was given three bytes in any case; the real size keeps a program change or channel
    // pressure at two.
    m.byteCount = event.size;
    m.merged = 1;
    output->sendRiffMessage (m);
}

bool KQMidiPlayerV1::sendChaseNow() noexcept
{
    // When no chase is there yet, chasePending is left as it was, so resyncPlayer can try again in
    // a later slice.
    const auto* chase = chaseFor (chaseWantedTick);
    if (chase == nullptr)
        return false;
    for (const auto& e : chase->controllers)
        sendSequenceEvent (e);
    for (const auto& e : chase->keySwitches)
        sendSequenceEvent (e);
    chasePending = false;
    return true;
}

void KQMidiPlayerV1::chaseTo (int tick) noexcept
{
    if (isEmpty())
        return;
    setPlayPosition (tick);
    if (tick <= 0)
    {
        chasePending = false;
        return;
    }
    chaseWantedTick = tick;
    chasePending = true;
    if (! sendChaseNow())
        askForChase (tick);
}

// Brings the running task into line with requestedPlay; when the two already agree nothing is
// touched. resyncPlayer calls it last, and the host start and stop call it directly so that they
// take effect at once.
void KQMidiPlayerV1::updatePlayState (bool fromSlice) noexcept
{
    juce::ignoreUnused (fromSlice);

    // A reset of the instrument stops every task: the player then counts as stopped.
    if (playing.load (std::memory_order_relaxed) && ! isRunning())
    {
        playing.store (false, std::memory_order_release);
        hostDriven.store (false, std::memory_order_release);
        requestedPlay.store (0, std::memory_order_release);
        playbackEnded.store (true, std::memory_order_release);
        onStopped();
        return;
    }

    const bool wanted = requestedPlay.load (std::memory_order_acquire) != 0;
    if (wanted == playing.load (std::memory_order_relaxed))
        return;

    // Taken out before a start as well as a stop, so the player is not added twice.
    if (output != nullptr)
        output->removePlayerTask (*this);
    resetNoteState();

    if (! wanted)
    {
        playing.store (false, std::memory_order_release);
        hostDriven.store (false, std::memory_order_release);
        onStopped();
        return;
    }

    // Set before the task is added, since the task is handed a pointer to it.
    beatsPerSample = clock.advance.load (std::memory_order_relaxed);
    // Kept across addPlayerTask, so the start tick survives whatever adding the task does to this
    // clock.
    const double savedPhase = phase;
    const double savedPosition = position;
    const bool added = output != nullptr && output->addPlayerTask (*this, &beatsPerSample);
    phase = savedPhase;
    // One increment early, whatever moved the position: the first tick plays the start tick.
    position = savedPosition;
    position = quartersFromTick ((int) phase) - beatsPerSample;
    if (! added)
    {
        // Nowhere to play: the switch goes back off.
        requestedPlay.store (0, std::memory_order_release);
        hostDriven.store (false, std::memory_order_release);
        playbackEnded.store (true, std::memory_order_release);
        return;
    }
    // Makes the first process call release held notes and chase to the start tick.
    seekPending = true;
    // Stop mode 0 returns to this tick, and note-offs whose note-on lies before it are skipped,
    // because those notes were not started in this run.
    playStartTick = noteOffFilterTick = (int) phase;
    playing.store (true, std::memory_order_release);
}

void KQMidiPlayerV1::onStopped() noexcept
{
    const int length = getLengthInTicks();
    switch (stopMode.load (std::memory_order_relaxed))
    {
        case 0:
            seekPending = true;
            setPositionTicks (playStartTick);
            noteOffFilterTick = playStartTick;
            setPlayPosition (playStartTick);
            // A loop back sets this flag. The chase is then requested even if one exists, whereas
            // askForChase would skip it.
            if (regenerateOnStop.exchange (false))
                chaseRequest.store (playStartTick, std::memory_order_release);
            else
                askForChase (playStartTick);
            break;
        case 1:
            // At the riff's natural end phase has already passed the length, so it is held to the
            // last tick. An empty riff gives -1 at most, which askForChase ignores.
            askForChase (std::min ((int) phase, length - 1));
            break;
        default:
            break;
    }
    counters.stops.fetch_add (1, std::memory_order_relaxed);
}

// Moves phase, start tick, note-off filter, chase and list indices together; changing one alone
// would let the lists and the position drift apart.
void KQMidiPlayerV1::moveForSeek (int tick) noexcept
{
    seekPending = true;
    setPositionTicks (tick);
    playStartTick = noteOffFilterTick = tick;
    positionJumped.store (true, std::memory_order_release);
    // Only notes the riff holds are released: a seek while stopped leaves the player's own notes alone.
    if (isPlaying())
        resetNoteState();
    chasePending = tick > 0;
    chaseWantedTick = tick;
    if (chasePending)
        askForChase (tick);
    setPlayPosition (tick);
    // Marks the next host block as not following the previous one, so it starts from its own first
    // tick.
    lastBlockEndTick = -1.0;
}

void KQMidiPlayerV1::resyncPlayer() noexcept
{
    beatsPerSample = clock.advance.load (std::memory_order_relaxed);
    // Content is taken over first, so that a seek below positions the new lists rather than the
    // old ones.
    const bool applied = applyPendingChanges();

    // -1 means no request. The exchange takes each request once, and a target past the end is held
    // to the last tick: 5000 in a riff of 1920 ticks becomes 1919.
    const int seek = seekRequest.exchange (-1, std::memory_order_acq_rel);
    if (seek >= 0)
        moveForSeek (std::min (seek, std::max (0, getLengthInTicks() - 1)));
    const int lastTick = std::max (0, getLengthInTicks() - 1);
    if (clampRequest.exchange (false, std::memory_order_acq_rel) && (int) phase > lastTick)
    {
        // moveForSeek overwrites the start tick and the filter. If a riff started at 480 is cut to
        // 1920 ticks while playing at 3000, play moves to 1919 but a stop still returns to 480.
        const int start = playStartTick, filter = noteOffFilterTick;
        moveForSeek (lastTick);
        if (start < lastTick)
        {
            playStartTick = start;
            noteOffFilterTick = filter;
        }
    }

    if (applied && ! isEmpty() && isPlaying())
    {
        // Replaced lists need their indices set again. For the host that is the first tick not yet
        // rendered: after a block ending at 960.4 the event at 960 has gone out, so reading
        // resumes at 961. Free-running, phase already names the next tick to play.
        if (isFollowingHost())
            setPlayPosition (lastBlockEndTick >= 0.0 ? (int) std::ceil (lastBlockEndTick) : (int) phase);
        else
            setPlayPosition ((int) phase);
    }

    // A chase that was asked for arrives here; host-driven play sends it with the next block.
    if (chasePending && isPlaying() && ! isFollowingHost() && ! seekPending)
        sendChaseNow();

    updatePlayState (true);
}

//==============================================================================
void KQMidiPlayerV1::seekForHost (int tick) noexcept
{
    moveForSeek (tick);
    counters.seeks.fetch_add (1, std::memory_order_relaxed);
    counters.lastSeekTick.store (tick, std::memory_order_relaxed);
}

void KQMidiPlayerV1::startWithHost (int tick) noexcept
{
    // The play request goes first: nobody may see host-driven play without it.
    requestedPlay.store (1, std::memory_order_release);
    hostDriven.store (true, std::memory_order_release);
    hostStarted.store (true, std::memory_order_release);
    seekPending = true;
    setPositionTicks (tick);
    chasePending = tick >= 1;
    chaseWantedTick = tick;
    if (chasePending)
        askForChase (tick);
    setPlayPosition (tick);
    lastBlockEndTick = -1.0;
    // Sets the start tick and note-off filter from phase, and clears hostDriven again if the task
    // cannot be added.
    updatePlayState (false);
    counters.starts.fetch_add (1, std::memory_order_relaxed);
    counters.lastStartTick.store (tick, std::memory_order_relaxed);
}

void KQMidiPlayerV1::stopWithHost() noexcept
{
    if (isPlaying())
    {
        hostStarted.store (false, std::memory_order_release);
        clearPlayRequest();
    }
    updatePlayState (false);
}

// Renders the ticks from a up to but not including b, at bps quarter notes a sample. A block
// outside the riff, an empty one or one without a positive tempo writes nothing.
void KQMidiPlayerV1::renderNextBlock (juce::MidiBuffer& midi, double a, double b, double bps) noexcept
{
    counters.blocksRendered.fetch_add (1, std::memory_order_relaxed);
    const int length = getLengthInTicks();
    // Exchanged before the early return, so a block that writes nothing still counts when the next
    // one checks whether it follows on.
    const double previousEnd = std::exchange (lastBlockEndTick, b);
    if (a >= length || b <= 0.0 || ! (bps > 0.0) || ! (b > a))
        return;

    if (a <= 0.0 && 0.0 <= b && output != nullptr)
        output->resetCycleCounters();

    // At 120 bpm and 48000 Hz a tick lasts 50 samples, so a block of 10 ticks has 500 samples and
    // 499 as its last offset.
    const double samplesPerTick = 1.0 / (kRiffTicksPerQuarter * bps);
    const int lastSample = std::max (0, (int) std::ceil ((b - a) * samplesPerTick) - 1);
    const auto offsetOf = [&] (double tick) { return std::clamp ((int) ((tick - a) * samplesPerTick), 0, lastSample); };

    // Runs before renderRange because a MidiBuffer keeps events of the same sample in the order
    // they were added, so the chase precedes the notes it prepares.
    if (chasePending)
    {
        const auto* chase = chaseFor (chaseWantedTick);
        // A chase that came late (built after the seek) goes at the block's start.
        if (chase != nullptr && chase->tick < b)
        {
            const int offset = chase->tick >= a ? offsetOf ((double) chase->tick) : 0;
            for (const auto& e : chase->keySwitches)
            {
                if (e.isNoteOn())
                    midi.addEvent (e.bytes, (int) e.size, offset);
                else if (e.isNoteOff())
                    midi.addEvent (e.bytes, (int) e.size, std::min (offset + 1, lastSample));
            }
            for (const auto& e : chase->controllers)
                midi.addEvent (e.bytes, (int) e.size, offset);
            chasePending = false;
        }
    }

    // Blocks that follow each other take up where the last one ended, so rounding never drops or repeats
    // an event at the seam.
    const bool contiguous = previousEnd >= 0.0 && std::abs (previousEnd - a) < 1.0;
    // If the last block ended at 959.9 and this one starts at 960.1, reading from 959.9 still
    // catches the event at 960, clamped to sample 0. If the blocks overlap instead, the next-event
    // indices keep it from sounding twice.
    const double from = contiguous ? std::min (previousEnd, a) : a;
    renderRange (midi, from, a, std::min ((double) length, b), bps, lastSample);
}

//==============================================================================
bool KQMidiPlayerV1::tick()
{
    // Returns true only when process reports the riff's end.
    if (! running)
        return false;
    if (increment != nullptr)
        position += *increment;

    // A tiny tolerance keeps a tick from slipping a sample late through rounding of the accumulated position.
    for (int guard = 0; guard < 64; ++guard)
    {
        // Several ticks can fall due within one sample, so the loop goes on until phase is ahead
        // of the position, at most 64 ticks a call.
        if (position + 1.0e-9 < phase / kRiffTicksPerQuarter)
            return false;
        const double before = phase;
        if (process())
            return true;
        // An empty sequence does not advance; a loop back plays its start on the next sample.
        if (! running || phase <= before)
            return false;
    }
    return false;
}

bool KQMidiPlayerV1::process()
{
    if (isEmpty())
        return false;

    const int length = getLengthInTicks();
    int t = (int) phase;
    // From here t is the tick being played and phase the one after it.
    phase += 1.0;
    const bool following = isFollowingHost();
    if (following && phase >= length)
    {
        // Under the host the position waits on the last tick instead of ending the riff; stopping
        // is left to the host.
        phase = length - 1;
        t = length - 1;
    }
    // Cleared even when following the host, where moveForSeek or startWithHost has already
    // arranged the chase.
    const bool seek = std::exchange (seekPending, false);
    publishPosition();
    if (following)
        return false;

    if (t == 0 && output != nullptr)
        output->resetCycleCounters();

    if (seek)
    {
        resetNoteState();
        chaseTo (t);
    }

    const int loopStart = getLoopStart();
    const int loopEnd = getLoopEnd();
    // Tested before the riff's end, so a loop that ends exactly there still loops. The loop's end
    // tick itself is not played, and play that starts beyond it runs on to the end of the riff.
    if (isLoopEnabled() && loopEnd - loopStart > 0 && t == loopEnd)
    {
        resetNoteState();
        phase = loopStart;
        position = quartersFromTick (loopStart);
        // Notes from before the jump were just released, so their note-offs are skipped if they
        // turn up inside the loop.
        noteOffFilterTick = loopStart;
        regenerateOnStop.store (true, std::memory_order_release);
        chaseTo (loopStart);
        publishPosition();
        return false;
    }

    if (t >= length)
    {
        resetNoteState();
        requestedPlay.store (0, std::memory_order_release);
        hostDriven.store (false, std::memory_order_release);
        playing.store (false, std::memory_order_release);
        playbackEnded.store (true, std::memory_order_release);
        onStopped();
        return true;
    }

    // Free-running play only: the riff's events go first, then the click on the same tick.
    dispatchTick (*this, t, noteOffFilterTick);
    if (isMetronomeTick (t))
    {
        const auto m = getMetronome();
        sendSequenceEvent (KQSequenceEvent::make (t, m.message[0], m.message[1], m.message[2]));
    }
    return false;
}
