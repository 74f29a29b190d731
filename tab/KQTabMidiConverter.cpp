/*
 * Turns a tab track into MIDI events on channel 1 at 480 ticks per quarter: notes, key switches,
 * controllers and pitch bends. convertTrack walks the timeline's entries and sets time, preTime
 * and tempo for each beat; the emit methods read these, so they must run after that. A first-voice
 * note waits for its note-off in one of three places: the local `ending` list, heldNotes while it
 * rings, or tiedPitch while a tie carries it. The second voice keeps its own list. Events may be
 * added out of order, since the sequence sorts them by time. addTempoMap adds the tempo events on
 * its own.
 */
#include "tab/KQTabMidiConverter.h"

#include "core/base/MusicHelpers.h"
#include "tab/KQTabPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Strings count from 1 to 4 and the arrays use slot 4 - string, so this test has to come before
// such an index.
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
// Undoes bendLog. Halfway from 0 to 2 the level is ln(3) / 2, or 0.549, which comes back as about
// 0.73 and not 1, so a bend starts slowly and speeds up.
double bendExp (double y) noexcept { return std::copysign (std::exp (std::abs (y)) - 1.0, y); }

// Curve positions run from 0 to this value across the sounding length of the note or beat.
constexpr int kCurveEnd = 1200;
} // namespace

// The clamps also guard later arithmetic: bendRange is a divisor and so must not be 0, and swing
// must not be negative for the random spread's modulus.
KQTabMidiConverter::KQTabMidiConverter (const TabSong&, const TabTrack& t, const TabTimeline& line, KQTabPlayer& p,
                                        std::array<int, 4> open, int swingTicks, int range, int keySwitchBase)
    : track (t), timeline (line), player (p), openStrings (open), swing (juce::jlimit (0, 100, swingTicks)),
      bendRange (juce::jlimit (1, 12, range)), stringKeySwitchBase (keySwitchBase)
{
}

double KQTabMidiConverter::lengthInQuarters (const TabBeat& beat) noexcept
{
    const auto* v = voiceZero (&beat);
    // Under triplet feel the first of a pair grows to 1.5 times its length and the second shrinks
    // to half. Two beats of 960 ticks become 1.5 and 0.5 quarters, still 2 together.
    const double f = beat.tripletFeelPosition == 1 ? 1.5 : beat.tripletFeelPosition == 2 ? 0.5 : 1.0;
    return v != nullptr ? v->duration.ticks() * f / 960.0 : 0.0;
}

double KQTabMidiConverter::tiedLength (const TabBeat& beat, const TabBeat* next) const noexcept
{
    // Looks one beat ahead only, so a tie running over further beats adds just the first of them.
    return lengthInQuarters (beat) + (next != nullptr && next->hasTiedNote ? lengthInQuarters (*next) : 0.0);
}

void KQTabMidiConverter::add (const juce::MidiMessage& message, double tick)
{
    // Events set a little before a beat could fall below 0 at the start of the song; they are
    // moved to 0.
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
    // A result of -1 means that the note has no playable pitch; callers test for it before they
    // send anything.
    if (! isValidString (note.string))
        return -1;
    const int slot = 4 - note.string;
    if (forceHarmonic || (note.effect.harmonic && note.effect.harmonicType == 0))
    {
        // Moves the harmonic by the string's distance from its entry in kOpenStringNotes: an open
        // note two semitones lower gives a harmonic two lower. Results outside 40..74 are
        // rejected.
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
    const int entries = timeline.getNumEntries();
    // A beat without voices counts as a rest of the first voice, whereas a beat that only the
    // second voice plays is passed over.
    const auto isFirstVoice = [] (const TabBeat& b) { return b.voices.empty() || b.voices[0].hasBeat; };
    // Searches the given measure alone, so a measure without a first-voice beat gives null, as
    // does an index out of range.
    const auto firstVoiceFrom = [&] (int measure, int from) -> const TabBeat*
    {
        if (measure < 0 || measure >= (int) measures.size())
            return nullptr;
        const auto& beats = measures[(size_t) measure].beats;
        for (int b = juce::jmax (0, from); b < (int) beats.size(); ++b)
            if (isFirstVoice (beats[(size_t) b]))
                return &beats[(size_t) b];
        return nullptr;
    };

    // The first voice's notes end where its next beat starts (or the bar ends): they are kept until then.
    struct Off
    {
        int pitch;
        bool legato;
    };
    std::vector<Off> ending;
    const auto endNotes = [&] (double at)
    {
        // A note leading into a hammer or slide overlaps the next beat by 20 ticks so that the two
        // join; others stop 2 ticks short of it.
        for (const auto& o : ending)
            add (juce::MidiMessage::noteOff (1, o.pitch, (juce::uint8) 80), o.legato ? at + 20.0 : at - 2.0);
        ending.clear();
    };

    double drift = 0.0;   // the beats' humanised timing, added up as they come
    for (int e = 0; e < entries; ++e)
    {
        const int m = timeline.measureAt (e);
        const auto& beats = measures[(size_t) m].beats;
        const double barStart = timeline.entryQuarters (e) * 480.0;
        const double barEnd = timeline.entryQuarters (e + 1) * 480.0;
        const TabBeat* lastFirstVoice = nullptr;

        for (size_t b = 0; b < beats.size(); ++b)
        {
            const auto& beat = beats[b];
            const double offset = timeline.beatOffset (m, (int) b);
            // With a bar start of 1920 and an offset of 1.5 quarters the beat falls on 2640, plus
            // drift. The song's first beat is one tick late so that preTime, where its switches
            // go, does not drop below 0.
            time = barStart + offset * 480.0 + drift + (isFirstBeat ? 1.0 : 0.0);
            preTime = time - 1.0;
            tempo = timeline.tempoAt (e, offset);
            endSecondVoice (time, false);

            if (isFirstVoice (beat))
            {
                // Notes of the previous beat end before this one adds its own. Old ties must also
                // be settled before the loop below stores new ones in the same tiedPitch slots.
                endNotes (time);
                endBrokenTies (beat);
                const TabBeat* next = firstVoiceFrom (m, (int) b + 1);
                // At the bar's end the search goes on in the measure of the next entry, which
                // after a repeat is the one played next, not the one written next.
                if (next == nullptr)
                    next = firstVoiceFrom (timeline.measureAt (e + 1), 0);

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

                // Decides how each note of the beat will end. The tie is tested first, so a tied
                // note that also rings is not released with the ringing ones. Ringing notes last
                // until a new note on their string, a rest or the bar's end.
                if (const auto* voice = voiceZero (&beat))
                    for (const auto& n : voice->notes)
                    {
                        if (! isValidString (n.string))
                            continue;
                        const int pitch = notePitch (n, forcesHarmonic (beat));
                        if (n.continuedByTie)
                        {
                            tiedPitch[(size_t) (4 - n.string)] = pitch;
                            continue;
                        }
                        if (n.effect.letRing)
                        {
                            heldNotes[(size_t) (4 - n.string)].push_back (&n);
                            continue;
                        }
                        if (pitch < 0)
                            continue;
                        const bool legato = n.effect.hammer || (n.effect.slide && (n.effect.slideType == 0 || n.effect.slideType == 1));
                        ending.push_back ({ pitch, legato });
                    }
                previousBeat = &beat;
                lastFirstVoice = &beat;
            }

            if (beat.voices.size() > 1 && beat.voices[1].hasBeat)
                convertSecondVoice (beat, time, barEnd + drift);

            const auto r = nextRandom();
            // With swing 10 the remainder is 0..20, giving a step of -5 to 5 ticks; with swing 0
            // it is 0. The cast to int comes before the subtraction so that the result can be
            // negative.
            drift += ((int) (r % (std::uint32_t) (2 * swing + 1)) - swing) * 0.5;
            isFirstBeat = false;
        }

        // The bar's end: what its last beat holds ends, and what rings.
        time = barEnd + drift;
        preTime = time - 1.0;
        endNotes (time);
        // Ringing notes stop at the bar line, but tiedPitch is left alone so that a tie can cross
        // it.
        if (lastFirstVoice != nullptr)
        {
            releaseHeld();
            // The pedal is lifted briefly at the bar line. It has to be pressed again here when
            // the next bar opens with a stroke, because convertBeat sends no new press after a
            // beat that was itself stroked.
            if (lastFirstVoice->strokeDirection != 0)
            {
                controller (64, 1, preTime - 60.0);
                const auto* next = firstVoiceFrom (timeline.measureAt (e + 1), 0);
                if (next != nullptr && next->strokeDirection != 0)
                    controller (64, 127, preTime);
            }
        }
    }

    // The song's end ends every note still held.
    releaseHeld();
    for (auto& pitch : tiedPitch)
    {
        if (pitch >= 0)
            add (juce::MidiMessage::noteOff (1, pitch, (juce::uint8) 80), time - 2.0);
        pitch = -1;
    }
    // Second-voice notes still waiting on a tie have no end of their own, so only this call with
    // `all` set can end them.
    endSecondVoice (time, true);
    for (auto& list : heldNotes)
        list.clear();
}

void KQTabMidiConverter::endBrokenTies (const TabBeat& beat)
{
    // A tie holds a note on only into the beat that continues it: after a repeat or a jump the beat that
    // follows may not.
    const auto* voice = voiceZero (&beat);
    // A tie is matched by string, not by pitch. When it goes on, no note-off is sent here: the
    // tied note in the new beat gets one from convertTrack's own bookkeeping. The slot is emptied
    // either way.
    for (int slot = 0; slot < 4; ++slot)
    {
        auto& pitch = tiedPitch[(size_t) slot];
        if (pitch < 0)
            continue;
        bool continued = false;
        if (voice != nullptr)
            for (const auto& n : voice->notes)
                continued = continued || (n.tied && n.string == 4 - slot);
        if (! continued)
            add (juce::MidiMessage::noteOff (1, pitch, (juce::uint8) 80), time - 2.0);
        pitch = -1;
    }
}

void KQTabMidiConverter::endSecondVoice (double tick, bool all)
{
    // Compacts the list in place; the write index never overtakes the entry being read.
    size_t kept = 0;
    for (const auto& s : secondVoice)
    {
        // A note that ran out before this beat ends at its own time, not at the later `tick`.
        if (all || s.end <= tick)
            add (juce::MidiMessage::noteOff (1, s.pitch, (juce::uint8) 80), juce::jmin (s.end, tick));
        else
            secondVoice[kept++] = s;
    }
    secondVoice.resize (kept);
}

void KQTabMidiConverter::convertSecondVoice (const TabBeat& beat, double start, double barEnd)
{
    // The second voice plays its notes at their own places for their own lengths, the string selected before
    // each; a new beat of the voice ends what it does not tie on.
    const auto& voice = beat.voices[1];
    // Voice durations count 960 to the quarter, hence the halving: a quarter note starting at 1920
    // ends at 2398, two ticks early, or sooner if the bar ends first.
    const double end = juce::jmin (barEnd, start + voice.duration.ticks() / 2.0) - 2.0;
    // Stands for an end not yet known, because a later beat continues the tie; endSecondVoice does
    // not reach it in a normal pass.
    const double held = std::numeric_limits<double>::max();

    size_t kept = 0;
    for (auto s : secondVoice)
    {
        const TabNote* continued = nullptr;
        for (const auto& n : voice.notes)
            if (n.tied && n.string == s.string)
                continued = &n;
        if (continued == nullptr)
        {
            add (juce::MidiMessage::noteOff (1, s.pitch, (juce::uint8) 80), start - 2.0);
            continue;
        }
        s.end = continued->continuedByTie ? held : end;
        secondVoice[kept++] = s;
    }
    secondVoice.resize (kept);

    for (const auto& n : voice.notes)
    {
        // A tied note is already sounding from the pass above and must not be struck again.
        if (! isValidString (n.string) || n.tied || (n.effect.deadNote && (beat.slapping || beat.popping)))
            continue;
        const int pitch = notePitch (n, false);
        if (pitch < 0)
            continue;
        int v = player.humanizeVelocity (n.velocity);
        if (n.effect.accentuated || n.effect.heavyAccentuated)
            v = 126;
        if (n.effect.deadNote)
            v /= 2;
        // String 1 selects the base note itself and string 4 the note three below it.
        const int select = juce::jlimit (0, 127, stringKeySwitchBase + 1 - n.string);
        add (juce::MidiMessage::noteOn (1, select, (juce::uint8) 30), start - 1.0);
        add (juce::MidiMessage::noteOff (1, select, (juce::uint8) 30), start + 59.0);
        add (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) juce::jlimit (1, 127, v)), start);
        secondVoice.push_back ({ n.string, pitch, n.continuedByTie ? held : end });
    }
}

void KQTabMidiConverter::addTempoMap()
{
    double last = -1.0;
    for (int e = 0; e < timeline.getNumEntries(); ++e)
        for (const auto& s : timeline.segmentsOf (e))
        {
            // Segments that repeat the running tempo add nothing, so an event stands only where
            // the tempo changes.
            if (s.tempo == last)
                continue;
            last = s.tempo;
            // A tempo of 120 gives 500000 microseconds per quarter. The floor of 1 prevents a
            // division by zero.
            const int microseconds = (int) (60000000.0 / juce::jmax (1.0, s.tempo));
            sequence.addEvent (juce::MidiMessage::tempoMetaEvent (microseconds), (timeline.entryQuarters (e) + s.from) * 480.0);
        }
    // A timeline without segments gets 120 beats per minute.
    if (last < 0.0)
        sequence.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
}

void KQTabMidiConverter::releaseHeld()
{
    // The note-offs are placed just before the current `time`, so that must be set to the moment
    // the notes should stop.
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
    // The pedal goes down at the first stroked beat of a run and is let go at the first beat
    // without a stroke. A beat with tied notes leaves it as it is, so the release is also tried
    // after a beat that held ties or had no notes.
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
    // These slides switch halfway through the beat: 240 ticks per quarter is half of the 480 it
    // lasts.
    if (beat.hasSlide && (beat.slideType == 2 || beat.slideType == 3))
        keySwitch (27, time + lengthInQuarters (beat) * 240.0);
    emitTremoloBar (beat, next);
    if (beat.vibrato)
    {
        controller (1, 127, time);
        controller (1, 0, time - 2.0 + tiedLength (beat, next) * 480.0);
    }

    std::vector<const TabNote*> ordered;
    // Needs a first voice; convertTrack calls this method only for beats that pass hasNotes.
    for (const auto& n : voiceZero (&beat)->notes)
        ordered.push_back (&n);
    std::stable_sort (ordered.begin(), ordered.end(), [] (const TabNote* a, const TabNote* b) { return a->string < b->string; });
    const int count = (int) ordered.size();
    // Plays from string 1 upwards, or from the highest string number down for stroke direction 2.
    // The index handed on is the place in playing order, so the delays grow in the direction of
    // the stroke.
    for (int i = 0; i < count; ++i)
        emitNoteOn (*ordered[(size_t) (beat.strokeDirection == 2 ? count - 1 - i : i)], beat, next, i);
}

void KQTabMidiConverter::emitNoteOn (const TabNote& note, const TabBeat& beat, const TabBeat* next, int i)
{
    // Tied notes already sound, and slapped or popped dead notes are played by
    // emitDeadNoteKeySwitch instead.
    if (note.tied || (note.effect.deadNote && (beat.slapping || beat.popping)))
        return;
    const int pitch = notePitch (note, forcesHarmonic (beat));
    if (pitch < 0)
        return;

    // The order decides which rule wins: an accent sets 126, a dead note halves that to 63, and
    // popping overrides both with 127.
    int v = player.humanizeVelocity (note.velocity);
    if (note.effect.accentuated || note.effect.heavyAccentuated)
        v = 126;
    if (note.effect.deadNote)
        v /= 2;
    if (beat.popping)
        v = 127;
    v = juce::jlimit (1, 127, v);

    // A new note cuts off what still rings on its string. This comes after the early returns, so a
    // note that is not struck leaves the ringing ones alone.
    auto& held = heldNotes[(size_t) (4 - note.string)];
    for (const auto* h : held)
        emitNoteOff (*h);
    held.clear();

    const int notes = (int) voiceZero (&beat)->notes.size();
    // Spreads a stroke over the strings. Four notes with a stroke duration of 16 at tempo 120 are
    // 1920 / 4 / 16 = 30 ticks apart; at tempo 60 it is 15 ticks, which lasts equally long in real
    // time.
    const double d = beat.strokeDirection != 0 && beat.strokeDuration > 0 && notes > 0
                         ? 1920.0 / notes / beat.strokeDuration * tempo / 120.0 * i
                         : 0.0;

    const int select = juce::jlimit (0, 127, stringKeySwitchBase + 1 - note.string);
    // The two ticks per note keep each string switch directly before its own note: for i = 0 they
    // fall at -1 and 0, for i = 1 at 1 and 2. Without that gap a chord's switches would all come
    // before its notes.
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
    // A curve is used only when it has a point at position 0, so there is a value from the very
    // start.
    if (! note.effect.bend || points.empty() || points.front().position != 0)
        return;

    const int last = juce::jmin (kCurveEnd, points.back().position);
    for (int p = 0; p <= kCurveEnd; ++p)
    {
        if (p >= last)
        {
            // The wheel returns to the centre at the end of the note, not at the last point: a
            // curve ending at 600 keeps its last value through the second half.
            pitchBend (8192, time + length * 480.0);
            return;
        }
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            const auto& a = points[k];
            const auto& b = points[k + 1];
            // The interval leaves out its end, so a shared point belongs to the following segment.
            // Two points at one position never match, which keeps the division below from dividing
            // by zero.
            if (a.position <= p && p < b.position)
            {
                // One value for every eighth position limits a full curve to 150 wheel events.
                if (p % 8 == 0)
                {
                    const double t = (double) (p - a.position) / (b.position - a.position);
                    // One unit is 4096 steps divided by the bend range: a value of 2 with range 2
                    // lands near 12288, half of the way up from the centre. The clamp then stops
                    // larger bends at the ends of the wheel.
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

    // The same walk as in emitNoteBends, but the level is interpolated linearly, bendRange plays
    // no part and the curve belongs to the whole beat.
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
                    // The negative factor is cancelled by the subtraction below, so positive
                    // values raise the pitch: 1 gives 10239 and -2 gives 4098.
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
    // A beat that continues a tie keeps the articulation its notes were struck with.
    if (beat.hasTiedNote)
        return;

    int k = 24;
    bool retrigger = false;
    // The first match wins, so a beat with both a palm mute and a hammer gets 26; 24 remains when
    // nothing applies.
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
    // When one legato beat follows another, its switch is sent at the end of this beat rather than
    // at its start.
    if (retrigger && (last == 28 || last == 29))
        keySwitch (k, preTime + lengthInQuarters (beat) * 480.0);

    if (last == k)
    {
        // The switch is already in force and nothing was put off, so sending it again is
        // unnecessary.
        if (! keySwitchPending)
            return;
        keySwitchPending = false;
    }
    else
    {
        keySwitchPending = false;
    }

    // After a legato beat the new switch is only noted as pending. With 29 followed by two beats
    // of 24, the first sends nothing, and the second finds 24 pending and sends it. If the second
    // wants 26 instead, the pending 24 is dropped and 26 goes out at once.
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
    // The first note of the beat decides the string for all; the voice must not be empty here.
    const int s = voiceZero (&beat)->notes.front().string;
    int note = -1;
    // Slapped strings 1 to 4 use 89, 90, 92 and 93, leaving 91 for the ghost note below; popped
    // strings use 94 to 97.
    if (beat.slapping)
        note = s == 1 ? 89 : s == 2 ? 90 : s == 3 ? 92 : s == 4 ? 93 : -1;
    else if (beat.popping && isValidString (s))
        note = 93 + s;
    if (note < 0)
        return;
    // The ghost note replaces the string's own note only when one was found, so a beat neither
    // slapped nor popped stays silent here.
    if (beat.hasGhostNote)
        note = 91;
    add (juce::MidiMessage::noteOn (1, note, (juce::uint8) juce::jlimit (1, 127, player.humanizeVelocity (beat.deadNoteVelocity))), time);
    add (juce::MidiMessage::noteOff (1, note, (juce::uint8) 80), time + lengthInQuarters (beat) * 480.0 - 2.0);
}
