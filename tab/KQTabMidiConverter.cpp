#include "tab/KQTabMidiConverter.h"

#include "core/base/MusicHelpers.h"
#include "tab/KQTabPlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr bool isValidString (int string) noexcept { return string >= 1 && string <= 4; }

const TabVoice* voiceZero (const TabBeat* beat) noexcept
{
    return beat != nullptr && ! beat->voices.empty() ? &beat->voices.front() : nullptr;
}

bool hasNotes (const TabBeat* beat) noexcept
{
    const auto* v = voiceZero (beat);
    return v != nullptr && ! v->notes.empty();
}

bool forcesHarmonic (const TabBeat& beat) noexcept { return beat.hasHarmonic && beat.harmonicType == 0; }

/** sign(v) ln(|v| + 1): the bend curve's level, defined for every value (a bend below -1 quarter tone too). */
double bendLog (double v) noexcept { return v == 0.0 ? 0.0 : std::copysign (std::log (std::abs (v) + 1.0), v); }
double bendExp (double y) noexcept { return std::copysign (std::exp (std::abs (y)) - 1.0, y); }

constexpr int kCurveEnd = 1200;
} // namespace

KQTabMidiConverter::KQTabMidiConverter (const TabSong& s, const TabTrack& t, KQTabPlayer& p, std::array<int, 4> open,
                                        int swingTicks, int range, int keySwitchBase)
    : song (s), track (t), player (p), openStrings (open), swing (juce::jlimit (0, 100, swingTicks)),
      bendRange (juce::jlimit (1, 12, range)), stringKeySwitchBase (keySwitchBase)
{
}

double KQTabMidiConverter::lengthInQuarters (const TabBeat& beat) noexcept
{
    const auto* v = voiceZero (&beat);
    const double f = beat.tripletFeelPosition == 1 ? 1.5 : beat.tripletFeelPosition == 2 ? 0.5 : 1.0;
    return v != nullptr ? v->duration.ticks() * f / 960.0 : 0.0;
}

double KQTabMidiConverter::tiedLength (const TabBeat& beat, const TabBeat* next) const noexcept
{
    return lengthInQuarters (beat) + (next != nullptr && next->hasTiedNote ? lengthInQuarters (*next) : 0.0);
}

void KQTabMidiConverter::add (const juce::MidiMessage& message, double tick)
{
    sequence.addEvent (message, juce::jmax (0.0, tick));
}

void KQTabMidiConverter::keySwitch (int note, double tick)
{
    add (juce::MidiMessage::noteOn (1, note, (juce::uint8) 30), tick);
    add (juce::MidiMessage::noteOff (1, note, (juce::uint8) 30), tick + 60);
}

void KQTabMidiConverter::controller (int number, int value, double tick)
{
    add (juce::MidiMessage::controllerEvent (1, number, value), tick);
}

void KQTabMidiConverter::pitchBend (int value, double tick)
{
    add (juce::MidiMessage::pitchWheel (1, juce::jlimit (0, 16383, value)), tick);
}

int KQTabMidiConverter::notePitch (const TabNote& note, bool forceHarmonic) const noexcept
{
    if (! isValidString (note.string))
        return -1;
    const int slot = 4 - note.string;
    if (forceHarmonic || (note.effect.harmonic && note.effect.harmonicType == 0))
    {
        const int n = getNaturalHarmonicNote (slot, note.fret) - 12 + openStrings[(size_t) slot] - kOpenStringNotes[(size_t) slot];
        return n >= 40 && n <= 74 ? n : -1;
    }
    const int pitch = openStrings[(size_t) slot] + track.capo + note.fret;
    return note.fret >= 0 && pitch >= 0 && pitch <= 127 ? pitch : -1;
}

//==============================================================================
void KQTabMidiConverter::convertTrack()
{
    const auto& measures = track.measures;
    for (size_t m = 0; m < measures.size(); ++m)
    {
        const auto& beats = measures[m].beats;
        if (beats.empty())
            time += measures[m].emptyQuarterNotes() * 480.0;
        for (size_t b = 0; b < beats.size(); ++b)
        {
            const auto& beat = beats[b];
            const TabBeat* next = b + 1 < beats.size() ? &beats[b + 1]
                                : m + 1 < measures.size() && ! measures[m + 1].beats.empty() ? &measures[m + 1].beats.front()
                                                                                              : nullptr;
            if (hasNotes (&beat))
            {
                convertBeat (beat, next);
            }
            else
            {
                releaseHeld();
                if (isFirstBeat || (previousBeat != nullptr && previousBeat->strokeDirection != 0))
                    controller (64, 1, preTime);
            }

            time += measures[m].beatQuarterNotes (b) * 480.0;
            const auto r = nextRandom();
            time += ((int) (r % (std::uint32_t) (2 * swing + 1)) - swing) * 0.5;
            if (isFirstBeat)
            {
                time -= 1.0;
                isFirstBeat = false;
            }
            preTime = time - 1.0;

            if (const auto* voice = voiceZero (&beat))
                for (const auto& n : voice->notes)
                {
                    if (n.continuedByTie || ! isValidString (n.string))
                        continue;
                    if (n.effect.letRing)
                    {
                        heldNotes[(size_t) (4 - n.string)].push_back (&n);
                        continue;
                    }
                    const int pitch = notePitch (n, forcesHarmonic (beat));
                    if (pitch < 0)
                        continue;
                    const bool legato = n.effect.hammer || (n.effect.slide && (n.effect.slideType == 0 || n.effect.slideType == 1));
                    add (juce::MidiMessage::noteOff (1, pitch, (juce::uint8) 80), legato ? time + 20.0 : time - 2.0);
                }

            if (b + 1 == beats.size())
            {
                releaseHeld();
                if (beat.strokeDirection != 0)
                {
                    controller (64, 1, preTime - 60.0);
                    if (next != nullptr && next->strokeDirection != 0)
                        controller (64, 127, preTime);
                }
            }
            previousBeat = &beat;
        }
    }
    for (auto& list : heldNotes)
        list.clear();
}

void KQTabMidiConverter::releaseHeld()
{
    for (auto& list : heldNotes)
    {
        for (const auto* n : list)
            emitNoteOff (*n);
        list.clear();
    }
}

void KQTabMidiConverter::emitNoteOff (const TabNote& note)
{
    const int pitch = notePitch (note, false);
    if (pitch >= 0)
        add (juce::MidiMessage::noteOff (1, pitch, (juce::uint8) 80), time - 2.0);
}

void KQTabMidiConverter::convertBeat (const TabBeat& beat, const TabBeat* next)
{
    const bool stroke = beat.strokeDirection != 0;
    const bool previousStroke = previousBeat != nullptr && previousBeat->strokeDirection != 0;
    if (stroke)
    {
        strokeHold = true;
        if (isFirstBeat || ! previousStroke)
            controller (64, 127, preTime);
    }
    else if (isFirstBeat
             || (strokeHold && ! beat.hasTiedNote
                 && (previousStroke || (previousBeat != nullptr && (previousBeat->hasTiedNote || ! hasNotes (previousBeat))))))
    {
        controller (64, 1, preTime);
    }

    emitDeadNoteKeySwitch (beat);
    emitArticulationKeySwitch (beat);
    if (beat.hasSlide && (beat.slideType == 2 || beat.slideType == 3))
        keySwitch (27, time + lengthInQuarters (beat) * 240.0);
    emitTremoloBar (beat, next);
    if (beat.vibrato)
    {
        controller (1, 127, time);
        controller (1, 0, time - 2.0 + tiedLength (beat, next) * 480.0);
    }

    std::vector<const TabNote*> ordered;
    for (const auto& n : voiceZero (&beat)->notes)
        ordered.push_back (&n);
    std::stable_sort (ordered.begin(), ordered.end(), [] (const TabNote* a, const TabNote* b) { return a->string < b->string; });
    const int count = (int) ordered.size();
    for (int i = 0; i < count; ++i)
        emitNoteOn (*ordered[(size_t) (beat.strokeDirection == 2 ? count - 1 - i : i)], beat, next, i);
}

void KQTabMidiConverter::emitNoteOn (const TabNote& note, const TabBeat& beat, const TabBeat* next, int i)
{
    if (note.tied || (note.effect.deadNote && (beat.slapping || beat.popping)))
        return;
    const int pitch = notePitch (note, forcesHarmonic (beat));
    if (pitch < 0)
        return;

    int v = player.humanizeVelocity (note.velocity);
    if (note.effect.accentuated || note.effect.heavyAccentuated)
        v = 126;
    if (note.effect.deadNote)
        v /= 2;
    if (beat.popping)
        v = 127;
    v = juce::jlimit (1, 127, v);

    auto& held = heldNotes[(size_t) (4 - note.string)];
    for (const auto* h : held)
        emitNoteOff (*h);
    held.clear();

    const int notes = (int) voiceZero (&beat)->notes.size();
    const double d = beat.strokeDirection != 0 && beat.strokeDuration > 0 && notes > 0
                         ? 1920.0 / notes / beat.strokeDuration * (song.tempo > 0 ? song.tempo : 120) / 120.0 * i
                         : 0.0;

    const int select = juce::jlimit (0, 127, stringKeySwitchBase + 1 - note.string);
    add (juce::MidiMessage::noteOn (1, select, (juce::uint8) 30), preTime + 2 * i + d);
    add (juce::MidiMessage::noteOff (1, select, (juce::uint8) 30), preTime + 60 + d);
    add (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) v), time + 2 * i + d);
    emitNoteBends (note, beat, next);
}

void KQTabMidiConverter::emitNoteBends (const TabNote& note, const TabBeat& beat, const TabBeat* next)
{
    const double length = tiedLength (beat, next);
    if (note.effect.vibrato)
    {
        controller (1, 93, time);
        controller (1, 0, time - 2.0 + length * 480.0);
    }

    const auto& points = note.effect.bendPoints;
    if (! note.effect.bend || points.empty() || points.front().position != 0)
        return;

    const int last = juce::jmin (kCurveEnd, points.back().position);
    for (int p = 0; p <= kCurveEnd; ++p)
    {
        if (p >= last)
        {
            pitchBend (8192, time + length * 480.0);
            return;
        }
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            const auto& a = points[k];
            const auto& b = points[k + 1];
            if (a.position <= p && p < b.position)
            {
                if (p % 8 == 0)
                {
                    const double t = (double) (p - a.position) / (b.position - a.position);
                    const double g = bendExp (bendLog (a.value) + t * (bendLog (b.value) - bendLog (a.value))) * 4096.0;
                    const int w = juce::jlimit (-8192, 8191, (int) (g / bendRange)) + 8192;
                    pitchBend (w, time + length * p * 480.0 / 1200.0);
                }
                break;
            }
        }
    }
}

void KQTabMidiConverter::emitTremoloBar (const TabBeat& beat, const TabBeat* next)
{
    const auto& points = beat.tremoloBarPoints;
    if (! beat.tremoloBar || points.empty() || points.front().position != 0)
        return;

    const double length = tiedLength (beat, next);
    const int last = juce::jmin (kCurveEnd, points.back().position);
    for (int p = 0; p <= kCurveEnd; ++p)
    {
        if (p >= last)
        {
            pitchBend (8192, time + length * 480.0);
            return;
        }
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            const auto& a = points[k];
            const auto& b = points[k + 1];
            if (a.position <= p && p < b.position)
            {
                if (p % 8 == 0)
                {
                    const float t = (float) (p - a.position) / (float) (b.position - a.position);
                    const float level = ((float) a.value + t * (float) (b.value - a.value)) * -2047.0f;
                    // Past +-4 the value leaves the 14-bit range: it stops at its end.
                    pitchBend (8192 - (int) level, time + length * p * 480.0 / 1200.0);
                }
                break;
            }
        }
    }
}

void KQTabMidiConverter::emitArticulationKeySwitch (const TabBeat& beat)
{
    if (beat.hasTiedNote)
        return;

    int k = 24;
    bool retrigger = false;
    if (beat.hasSlide && (beat.slideType == 4 || beat.slideType == 5))
        k = 27;
    else if (beat.hasPalmMute)
        k = 26;
    else if (beat.hasSlide && (beat.slideType == 0 || beat.slideType == 1))
        k = 28, retrigger = true;
    else if (beat.hasHammer)
        k = 29, retrigger = true;
    else if (forcesHarmonic (beat))
        k = 25;

    const int last = lastKeySwitch;
    if (retrigger && (last == 28 || last == 29))
        keySwitch (k, preTime + lengthInQuarters (beat) * 480.0);

    if (last == k)
    {
        if (! keySwitchPending)
            return;
        keySwitchPending = false;
    }
    else
    {
        keySwitchPending = false;
    }

    if (last == 28 || last == 29 || (beat.strokeDirection != 0 && (k == 28 || k == 29)))
        keySwitchPending = true;
    else
        keySwitch (k, preTime);
    lastKeySwitch = k;
}

void KQTabMidiConverter::emitDeadNoteKeySwitch (const TabBeat& beat)
{
    if (! beat.hasDeadNote)
        return;
    const int s = voiceZero (&beat)->notes.front().string;
    int note = -1;
    if (beat.slapping)
        note = s == 1 ? 89 : s == 2 ? 90 : s == 3 ? 92 : s == 4 ? 93 : -1;
    else if (beat.popping && isValidString (s))
        note = 93 + s;
    if (note < 0)
        return;
    if (beat.hasGhostNote)
        note = 91;
    add (juce::MidiMessage::noteOn (1, note, (juce::uint8) juce::jlimit (1, 127, player.humanizeVelocity (beat.deadNoteVelocity))), time);
    add (juce::MidiMessage::noteOff (1, note, (juce::uint8) 80), time + lengthInQuarters (beat) * 480.0 - 2.0);
}
