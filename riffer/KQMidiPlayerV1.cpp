#include "riffer/KQMidiPlayerV1.h"

#include "tables/Tables.h"

#include <algorithm>
#include <cmath>
#include <utility>

void KQMidiPlayerClock::recomputeAdvance() noexcept
{
    advance = rate > 0 ? (1.0 / rate) * (double) tempo.load() / 60.0 : 0.0;
}

void KQMidiPlayerClock::updateTempo (float bpm) noexcept
{
    const float current = tempo.load();
    if (bpm == current && ! std::isnan (bpm))
        return;
    tempo.store (bpm);
    recomputeAdvance();
}

void KQMidiPlayerClock::updateMetre (int newNumerator, int newDenominator) noexcept
{
    // A riff file or a host may carry nonsense; tick sizes of zero or below would stall the player.
    if (newNumerator < 1 || newDenominator < 1)
        return;

    // Stays set until the reader takes it: a second, equal update must not hide the change.
    if (newNumerator != numerator.load() || newDenominator != denominator.load())
        metreChanged = true;
    numerator.store (newNumerator);
    denominator.store (newDenominator);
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
    const auto name = kNoteValueNames[index];
    if (name.isEmpty())
        return {};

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
void KQMidiPlayerV1::setMetronome (int sound, int velocity) noexcept
{
    static constexpr int kClickOffsets[7] = { 0, 1, 2, 3, 4, 8, 9 };

    const int s = sound >= 0 && sound < 7 ? sound : 0;
    const int t = kClickOffsets[s];
    metronome.sound = s;
    metronome.note = (std::uint8_t) (t < 5 ? 78 + t : 84 + t);
    metronome.velocity = (std::uint8_t) (velocity & 0xFF);
    metronome.message[0] = 0x90;
    metronome.message[1] = metronome.note;
    metronome.message[2] = (std::uint8_t) std::min<int> (metronome.velocity, 127);
    metronome.lastClickTick = -1;
}

//==============================================================================
void KQMidiPlayerV1::requestPlay() noexcept
{
    requestedState.store (1, std::memory_order_release);
}

void KQMidiPlayerV1::clearPlayRequest() noexcept
{
    requestedState.store (0, std::memory_order_release);
    secondRequest.store (false, std::memory_order_release);
}

void KQMidiPlayerV1::updatePlayState (bool fromBypass) noexcept
{
    juce::ignoreUnused (fromBypass);
    const bool wanted = requestedState.load (std::memory_order_acquire) != 0;
    if (wanted == running.load (std::memory_order_acquire))
        return;

    running.store (wanted, std::memory_order_release);
    if (! wanted)
    {
        followingHost.store (false, std::memory_order_release);
        hostStarted.store (false, std::memory_order_release);
    }
}

//==============================================================================
void KQMidiPlayerV1::moveTo (int tick) noexcept
{
    positionTicks = tick;
    positionQuarters = tick / (double) kRiffTicksPerQuarter - loopOffsetQuarters;
    positionChanged = true;
}

void KQMidiPlayerV1::seekForHost (int tick) noexcept
{
    moveTo (tick);
    startedAboveZero = tick > 0;
    counters.seeks.fetch_add (1);
    counters.lastSeekTick.store (tick);
}

void KQMidiPlayerV1::startWithHost (int tick) noexcept
{
    hostStarted.store (true, std::memory_order_release);
    followingHost.store (true, std::memory_order_release);
    moveTo (tick);
    startedAboveZero = tick >= 1;
    requestedState.store (1, std::memory_order_release);
    updatePlayState (false);
    counters.starts.fetch_add (1);
    counters.lastStartTick.store (tick);
}

void KQMidiPlayerV1::stopWithHost() noexcept
{
    // Stopping a running player clears the host-start and following flags.
    clearPlayRequest();
    updatePlayState (false);
    counters.stops.fetch_add (1);
}

//==============================================================================
void KQMidiPlayerV1::setEvents (std::vector<KQRiffEvent> newEvents)
{
    std::stable_sort (newEvents.begin(), newEvents.end(),
                      [] (const KQRiffEvent& a, const KQRiffEvent& b) { return a.tick < b.tick; });
    auto fresh = std::make_unique<std::vector<KQRiffEvent>> (std::move (newEvents));

    eventLock.enter();
    std::swap (events, fresh);
    eventLock.exit();
    // the old list is freed here, outside the lock
}

void KQMidiPlayerV1::addRange (juce::MidiBuffer& midi, double from, double to, double tickOffset,
                               double samplesPerTick) noexcept
{
    const auto& list = *events;
    auto it = std::lower_bound (list.begin(), list.end(), from,
                                [] (const KQRiffEvent& e, double t) { return e.tick < t; });
    for (; it != list.end() && it->tick < to; ++it)
    {
        if (it->size < 1 || it->size > 3)
            continue;
        const auto offset = (int) ((it->tick - from + tickOffset) * samplesPerTick);
        midi.addEvent (it->bytes, it->size, std::max (0, offset));
    }
}

void KQMidiPlayerV1::renderNextBlock (juce::MidiBuffer& midi, double startTick, double endTick,
                                      double beatsPerSample) noexcept
{
    counters.blocksRendered.fetch_add (1, std::memory_order_relaxed);
    if (! (beatsPerSample > 0.0) || ! (endTick > startTick))
        return;

    const double samplesPerTick = 1.0 / (beatsPerSample * kRiffTicksPerQuarter);
    const double length = getLengthTicks();
    double from = std::fmod (std::max (0.0, startTick), length);
    double span = endTick - startTick;

    eventLock.enter();
    double done = 0.0;
    // a block longer than the riff wraps more than once; cap the walk
    for (int lap = 0; span > 0.0 && lap < 64; ++lap)
    {
        const double chunk = std::min (span, length - from);
        addRange (midi, from, from + chunk, done, samplesPerTick);
        done += chunk;
        span -= chunk;
        from = 0.0;
    }
    eventLock.exit();
}
