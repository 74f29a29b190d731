/*
 * Drives the tab player without audio and writes down what comes out. The object is both sides of
 * the player at once: it answers as the links, with parameters from a table and one increment as
 * the clock, and it receives as the output. begin sets tempo and increment and starts the player,
 * advance ticks it sample by sample, and what the player sends is stamped with `now`, which counts
 * ticked and skipped samples alike. play strings these together and stops the player at the end.
 */
#include "tab/KQTabPlayRun.h"

#include "engine/KQInstrument.h"

#include <cmath>

namespace
{
constexpr size_t kEventCapacity = 1 << 20;
}

KQTabPlayRun::KQTabPlayRun()
    : instrument (std::make_unique<KQInstrument> (2, 512, nullptr, nullptr, nullptr))
{
    // The bases are private, so the conversion is made here, where it is accessible; inside
    // make_unique it would not compile.
    KQTabPlayerLinks& links = *this;
    KQTabOutput& out = *this;
    player = std::make_unique<KQTabPlayer> (nullptr, *instrument, links);
    player->setOutput (&out);
    parameter (ParamId::tSyncToggle) = 1.0f;   // the clock follows the run's tempo
    parameter (ParamId::tVelProp) = 100.0f;
    parameter (ParamId::bendRange) = 2.0f;
    events.reserve (kEventCapacity);
}

KQTabPlayRun::~KQTabPlayRun()
{
    // The player refers to the instrument and to this object, so it goes first, while both still
    // stand.
    player->setOutput (nullptr);
    player.reset();
}

float KQTabPlayRun::getTabParameter (ParamId id) noexcept
{
    const int index = paramIndex (id);
    return index >= 0 && index < (int) values.size() ? values[(size_t) index] : 0.0f;
}

void KQTabPlayRun::setTabParameter (ParamId id, float value) noexcept
{
    const int index = paramIndex (id);
    if (index < 0 || index >= (int) values.size())
        return;
    values[(size_t) index] = value;
    // Stored as ten-thousandths, so events hold whole numbers and compare exactly: 0.5 becomes
    // 5000. A value written again unchanged is recorded too.
    record ({ now, Event::Kind::parameter, index, (int) std::lround (value * 10000.0f), 0, 0 });
}

float KQTabPlayRun::getTabParameterAt (ParamId id, float proportion) noexcept
{
    switch (id)
    {
        case ParamId::mPitchBend: return -1.0f + 2.0f * proportion;
        case ParamId::bendRange:  return std::round (1.0f + 11.0f * proportion);
        case ParamId::str4Tuner:
        case ParamId::str3Tuner:
        case ParamId::str2Tuner:
        case ParamId::str1Tuner:  return std::round (-2.0f + 2.0f * proportion);
        default:                  return proportion;
    }
}

void KQTabPlayRun::postTabUpdate (EditorUpdateCode code) noexcept
{
    // Moves made outside tick, such as a seek before playing, leave no event. A move with the
    // player already stopped is the song's end, because the player stops itself before it posts
    // that one.
    if (code != EditorUpdateCode::tabPositionMoved || ! inTick)
        return;
    if (player->isRunning())
        record ({ now, Event::Kind::beat, player->getPlayedMeasureIndex(), player->getPlayedBeatIndex(), 0, 0 });
    else
        record ({ now, Event::Kind::end, 0, 0, 0, 0 });
}

void KQTabPlayRun::sendTabEvent (KQInstrumentEvent& e) noexcept
{
    Event::Kind kind;
    switch (e.type)
    {
        case KQEventType::noteOn:           kind = Event::Kind::noteOn; break;
        case KQEventType::noteOff:          kind = Event::Kind::noteOff; break;
        case KQEventType::groupedRelease:   kind = Event::Kind::groupedRelease; break;
        case KQEventType::releaseAll:       kind = Event::Kind::releaseAll; break;
        case KQEventType::releaseSustained: kind = Event::Kind::releaseSustained; break;
        default: return;
    }
    record ({ now, kind, e.string, e.fret, e.velocity, e.articulation });
}

void KQTabPlayRun::sendTabMidi (const UiMidiMessage& m) noexcept
{
    record ({ now, Event::Kind::midi, m.status, m.data1, m.data2, 0 });
}

void KQTabPlayRun::record (const Event& e) noexcept
{
    // Growing would allocate and move the events in the middle of a run, so a full store counts
    // the loss instead.
    if (events.size() < events.capacity())
        events.push_back (e);
    else
        ++dropped;
}

void KQTabPlayRun::begin (const Options& options)
{
    events.clear();
    dropped = 0;
    now = 0;

    tempo = options.bpm > 0.0 ? options.bpm : (double) player->getSongTempo();
    // Quarter notes per sample: 120 bpm at 48000 gives 2 / 48000.
    increment = tempo / 60.0 / options.sampleRate;
    values[26] = options.loop ? 1.0f : 0.0f;
    values[29] = (float) options.swing;
    values[25] = options.tempoSync ? 1.0f : 0.0f;
    // As the plug-in starts it: without the sync, the step factor plays the file's tempi as written.
    const double factor = options.tempoSync ? 1.0 : tempo / juce::jmax (1, player->getSongTempo());
    // The player reads the increment through this pointer as it ticks. With a run at 60, a song at
    // 120 and no sync the factor is 0.5, and half a quarter at 60 lasts as long as a whole one at
    // 120.
    player->start (factor, 1.0, &increment, 0.0, true, false);
}

bool KQTabPlayRun::advance (int samples, bool skipQuiet) noexcept
{
    const auto end = now + samples;
    while (now < end)
    {
        if (skipQuiet)
        {
            const int quiet = player->countQuietTicks ((int) std::min<std::int64_t> (512, end - now));
            if (quiet > 0)
            {
                player->skipQuietTicks (quiet);
                now += quiet;
                continue;
            }
        }
        inTick = true;
        const bool finished = player->tick();
        inTick = false;
        // Counted after the tick, so its events carry the index of the sample that made them.
        ++now;
        if (finished || ! player->isRunning())
            return false;
    }
    return true;
}

std::int64_t KQTabPlayRun::play (const Options& options)
{
    begin (options);
    while (now < options.maxSamples
           && advance ((int) std::min<std::int64_t> (1 << 20, options.maxSamples - now), options.skipQuietTicks))
    {
    }
    // After the time limit the player is still running, and its releases are recorded at `now`.
    // After the song's end this does nothing.
    player->stop();
    return now;
}

juce::String KQTabPlayRun::describe (const Event& e)
{
    juce::String s (e.sample);
    switch (e.kind)
    {
        case Event::Kind::beat:             return s << " beat " << e.a << " " << e.b;
        case Event::Kind::noteOn:           return s << " on " << e.a << " " << e.b << " " << e.c << " " << e.d;
        case Event::Kind::noteOff:          return s << " off " << e.a << " " << e.b;
        case Event::Kind::groupedRelease:   return s << " grouped-release " << e.a << " " << e.b;
        case Event::Kind::releaseAll:       return s << " release-all";
        case Event::Kind::releaseSustained: return s << " release-sustained";
        case Event::Kind::midi:             return s << " midi " << juce::String::toHexString (e.a) << " " << e.b << " " << e.c;
        case Event::Kind::parameter:        return s << " param " << e.a << " " << juce::String (e.b / 10000.0, 4);
        case Event::Kind::end:              return s << " end";
    }
    return s;
}
