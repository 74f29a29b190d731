/*
 * Keeps a running sample clock for the instrument, stamps note-ons and note-offs with it, and
 * passes events on to the instrument and an optional listener. Times are the clock plus the
 * instrument's place in the current slice, so stamps compare by subtraction. The listener may be
 * null, and each notification checks for that.
 */
#include "engine/KQControlModule.h"

#include "engine/KQInstrument.h"

#include <limits>

KQControlModule::KQControlModule (KQInstrument& owner) : instrument (owner) {}

double KQControlModule::getSampleRate() const noexcept
{
    const double r = instrument.getSampleRate();
    return r > 0.0 ? r : 44100.0;
}

void KQControlModule::advanceSampleClock (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Tested by subtraction because clock + numSamples could itself overflow.
    if (clock > std::numeric_limits<int>::max() - numSamples)
    {
        // Shifting the stamps by the same amount as the clock keeps elapsed times intact: with
        // clock 1000 and a stamp of 900, they become 0 and -100, still 100 apart. Stamps can
        // therefore be negative, so validity needs its own flag.
        for (auto* table : { &noteOnTimes, &noteOffTimes })
            for (auto& s : *table)
                if (s.valid)
                    s.time -= clock;
        clock = 0;
    }

    clock += numSamples;
}

int KQControlModule::now() const noexcept
{
    return clock + instrument.getSampleInSlice();
}

int KQControlModule::msToSamples (double ms) const noexcept
{
    const double samples = ms * 0.001 * getSampleRate();
    // Written as a negation so that NaN also gives 0.
    if (! (samples > 0.0))
        return 0;
    // Clamps before the cast, since converting an out-of-range double to int is undefined.
    // Fractions are dropped: 0.5 ms at 44100 Hz is 22.05, giving 22.
    return samples >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) samples;
}

void KQControlModule::stampNoteOn (int note, int time) noexcept
{
    if (note >= kFirstTimedNote && note <= kLastTimedNote)
        noteOnTimes[(size_t) (note - kFirstTimedNote)] = { time, true };
}

void KQControlModule::stampNoteOff (int note, int time) noexcept
{
    if (note >= kFirstTimedNote && note <= kLastTimedNote)
        noteOffTimes[(size_t) (note - kFirstTimedNote)] = { time, true };
}

// For a note outside the timed range `time` is left untouched; for one inside it but never stamped
// `time` is written, yet the result is false. Use `time` only on true.
bool KQControlModule::getNoteOnTime (int note, int& time) const noexcept
{
    if (note < kFirstTimedNote || note > kLastTimedNote)
        return false;
    const auto& s = noteOnTimes[(size_t) (note - kFirstTimedNote)];
    time = s.time;
    return s.valid;
}

bool KQControlModule::getNoteOffTime (int note, int& time) const noexcept
{
    if (note < kFirstTimedNote || note > kLastTimedNote)
        return false;
    const auto& s = noteOffTimes[(size_t) (note - kFirstTimedNote)];
    time = s.time;
    return s.valid;
}

void KQControlModule::deliver (KQInstrumentEvent& event) noexcept
{
    // Reported before dispatch, so the listener gets the event as it was before the instrument
    // handled it. An event that is not ready is still dispatched, just not reported.
    if (event.ready)
        reportEvent (event);
    instrument.dispatchEvent (event);
}

void KQControlModule::reportEvent (const KQInstrumentEvent& event) noexcept
{
    // The time passed on is the int clock widened, so it drops back when advanceSampleClock
    // restarts the clock.
    if (listener != nullptr && event.type != KQEventType::none)
        listener->eventSent (event, (std::int64_t) now());
}

void KQControlModule::notifyEditor (EditorUpdateCode code) noexcept
{
    if (listener != nullptr)
        listener->editorUpdate (code);
}

void KQControlModule::showNote (const KQInstrumentEvent& event) noexcept
{
    if (listener != nullptr)
        listener->noteDisplayed (event);
}
