/*
 * Turns one track of a parsed MIDI file into a riff and installs it as one edit. Events are paired
 * into notes, filtered by key and sorted by time, then walked once; key switches update the
 * importer's state, and the tone notes after them read that state to choose string, fret,
 * articulation and slide-out. Event order is therefore part of the input: a switch must come
 * before its note. Times stay in file ticks until a note or point is made. String links and the
 * velocity lane are rebuilt last.
 */
#include "riffer/RiffMidiImport.h"

#include "riffer/KQRiffer.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

namespace
{
// One channel event, timed in file ticks. d1 and d2 hold key and velocity, controller and value,
// or the low and high seven bits of a bend. A note starts with offTime -1 and is erased before the
// import if no note-off replaces it.
struct Event
{
    double time = 0.0;
    int status = 0; // 0x90 note, 0xb0 controller, 0xe0 bend
    int channel = 0;
    int d1 = 0, d2 = 0;
    double offTime = 0.0;
    int offVelocity = 0;
};

// Keys outside these ranges are erased before the walk, so note() does not see them: 38..77 are
// tones, 34 announces a hand position, 80..82 and 89..97 are FX, and the others are key switches.
bool acceptedKey (int k) noexcept
{
    return (k >= 24 && k <= 29) || k == 34 || (k >= 38 && k <= 77) || (k >= 80 && k <= 82) || (k >= 89 && k <= 98)
           || (k >= 100 && k <= 103);
}

// The table covers keys 40..74 in order; a key outside it falls back to string 0, which also keeps
// the index in bounds.
int harmonicString (int key) noexcept
{
    static const std::array<int, 35> strings { 0, 0, 0, 1, 1, 1, 0, 0, 2, 2, 2, 1, 1, 3, 3, 3, 0, 2,
                                               0, 0, 1, 1, 3, 1, 1, 2, 2, 3, 2, 2, 3, 3, 3, 3, 3 };
    return key >= 40 && key <= 74 ? strings[(size_t) (key - 40)] : 0;
}

// The limit is applied while the value is still a double, so a huge or negative time cannot
// overflow the cast. The fraction is cut off: 10.9 becomes 10.
int toTick (double t, float scale) noexcept
{
    const double v = t * (double) scale;
    return (int) juce::jlimit (0.0, (double) (1 << 28), v);
}

// Holds the playing state that carries from event to event: hand position, pending string key,
// articulation, active slide and the last note of each string. The state is not reset between
// runs, so one importer serves one track, and its events must arrive in time order.
class Importer
{
public:
    Importer (KQRiffer& r, RiffContent& c, float s, const MidiImportSettings& settings)
        : riffer (r), content (c), scale (s), autoLegato (settings.autoLegato)
    {
        // Without capo logic the only position is 0 and the top string reaches fret 22, so the
        // hand never moves.
        maxPosition = settings.capoLogic ? 18 : 0;
        topSpan = settings.capoLogic ? 4 : 22;
        for (int k = 0; k < 4; ++k)
            open[(size_t) k] = riffer.getOpenStringNote (k);
        // The open strings must be read first, because setPosition derives each string's fret
        // window from them.
        setPosition (settings.rangeOffset);
        const float msPerTick = 60000.0f / juce::jlimit (kRiffMinTempo, kRiffMaxTempo, content.tempo) / 480.0f;
        // 45 ms in riff ticks, used to tell a spread chord from a later note. At tempo 120 a tick
        // lasts about 1.04 ms, which gives 43.
        threshold = (int) (45.0f / msPerTick);
    }

    void run (std::vector<Event>& events)
    {
        for (size_t i = 0; i < events.size(); ++i)
        {
            auto& e = events[i];
            // Events at one time form a group. Tone ends are added to soundingBefore only when
            // time moves on, so a key switch does not count a tone that starts together with it as
            // already sounding.
            if (e.time > groupTime)
            {
                soundingBefore = std::max (soundingBefore, soundingInGroup);
                groupTime = e.time;
            }
            // Lane 0 takes the bend and lane n + 1 controller n. The 14-bit bend is spread over
            // -100..100: 0 gives -100, 16383 gives 100, and the centre 8192 about 0.006.
            if (e.status == 0xe0)
                addPoint (0, e.time, (float) ((e.d2 * 128 + e.d1) / 16383.0 * 200.0 - 100.0));
            else if (e.status == 0xb0)
                addPoint (e.d1 + 1, e.time, (float) e.d2);
            else if (e.status == 0x90)
                note (e);
        }
    }

private:
    void addPoint (int lane, double time, float value)
    {
        // Controllers for which the riff has no lane are skipped.
        if (auto* l = content.getControllerLane (lane))
            l->insertPoint (riffer.makeControlPoint (lane, toTick (time, scale), value, 0));
    }

    // Recomputes the fret windows for a new hand position, clamped to 0..maxPosition. Each lower
    // string ends one semitone below the next string's first fret, so the windows meet without
    // overlap: with strings five semitones apart and position 3, a lower string covers frets 3..7.
    void setPosition (int p)
    {
        position = juce::jlimit (0, maxPosition, p);
        for (int k = 0; k < 4; ++k)
        {
            low[(size_t) k] = position;
            high[(size_t) k] = k < 3 ? position + open[(size_t) k + 1] - open[(size_t) k] - 1 : position + topSpan;
        }
        lowest = open[0] + position;
        highest = open[3] + topSpan + position;
    }

    bool slideActive() const noexcept { return slideKey >= 0 && slideVelocity > 0; }
    int slideType() const noexcept { return slideKey == 28 ? 1 : slideKey == 29 ? 2 : 0; }

    // Makes a tone note and adds it to the riff, or returns null when the riff refuses it, so
    // callers must check before keeping it in the slide group or lastOnString. `key` matters only
    // for a harmonic, which ignores `string`, `fret` and `slideOut`; other notes are built from
    // string and fret.
    std::shared_ptr<KQRiffToneNote> makeTone (int key, int velocity, int offVelocity, int begin, int end, int articulation,
                                              int string, int fret, int slideOut)
    {
        std::shared_ptr<KQRiffToneNote> n;
        if (articulation == 2)
        {
            n = riffer.newToneNote (velocity, offVelocity, 2, begin, end);
            n->fret = key - kRiffLowestNote;
            n->setMidiNote (key, riffer.isFretAllowed (0, key - kRiffLowestNote, true) ? harmonicString (key) : 0);
        }
        else
        {
            n = riffer.makeToneNote (begin, velocity, string, fret);
            n->offVelocity = offVelocity;
            n->end = end;
            n->articulation = articulation;
            n->slideOutType = slideOut;
        }
        // The fields set above feed the messages, so they are built last, before the note enters
        // the riff.
        n->buildMidiMessages();
        if (! content.addNote (n))
            return nullptr;
        return n;
    }

    // Sorts a note event into FX, key switch or tone. Notes that are less than a tick long after
    // scaling are dropped here, so a switch of that length has no effect either.
    void note (Event& e)
    {
        const int key = e.d1, velocity = e.d2;
        const int begin = toTick (e.time, scale), end = toTick (e.offTime, scale);
        if (begin == end)
        {
            e.d2 = 0;
            return;
        }
        if ((key >= 80 && key <= 82) || (key >= 89 && key <= 97))
        {
            auto fx = riffer.newFXNote (velocity, 8, begin, begin + 1);
            // The inverse of fxArticulationToKey: key 80 gives 2, 82 gives 4, 89 gives 5 and 97
            // gives 13.
            fx->fxArticulation = key <= 82 ? key - 78 : key - 84;
            fx->end = end;
            fx->buildMidiMessages();
            content.addNote (fx);
            return;
        }
        if (key >= 100 && key <= 103)
        {
            // Waits for the next tone, which uses it up. A velocity above 63 also lets the hand
            // follow; the renderer sends its switches at 30, so its string keys leave the hand
            // where it is.
            stringKey = key;
            movePosition = velocity > 63;
            return;
        }
        if (key == 34)
        {
            positionMarker = true;
            return;
        }
        // After key 34 a key from 40 to 40 + maxPosition is read as a position and makes no note:
        // key 45 means position 5. Other tone keys play as usual and leave the marker waiting.
        if (positionMarker && key >= 38 && key <= 77)
        {
            if (key >= 40 && key <= 40 + maxPosition)
            {
                setPosition (std::min (maxPosition, key - 40));
                positionMarker = false;
                e.d2 = 0;
                return;
            }
        }
        if (key >= 38 && key <= 77)
        {
            soundingInGroup = std::max (soundingInGroup, e.offTime);
            tone (key, velocity, e.offVelocity, begin, end);
            return;
        }
        if ((key >= 24 && key <= 27) || key == 98)
        {
            // An articulation or legato key ends a running slide. The renderer sends the
            // articulation key before the slide key of the same note, so this does not cancel the
            // slide that follows.
            if (slideActive())
            {
                slideVelocity = 0;
                slideGroup.clear();
            }
            // Key 27 has two meanings: while a tone from an earlier time still sounds it is a
            // legato note, otherwise it selects slide-in for the tones that follow. Key 98 is
            // always legato.
            if (key == 98 || (key == 27 && soundingBefore > e.time))
            {
                auto leg = content.makeNoteForPitchIndex (riffer, begin, velocity, kRiffLegatoLane);
                if (auto* l = dynamic_cast<KQRiffLegatoNote*> (leg.get()))
                {
                    l->legatoType = key == 98 ? 1 : 0;
                    l->end = end;
                    l->buildMidiMessages();
                    content.addNote (leg);
                }
                return;
            }
            articulationKey = key;
            articulationState = key == 24 ? (velocity >= 126 ? 1 : 0) : key == 25 ? 2 : key == 26 ? 3 : 4;
            // Lets the first tone after the switch keep a slide-in; tone() may reset it only for a
            // later one.
            toneSinceArticulation = false;
            articulationEnd = end;
            return;
        }
        if (key == 28 || key == 29)
        {
            slideKey = key;
            slideVelocity = velocity;
            movePosition = velocity > 63;
        }
    }

    // Velocity decides between sustain and accent whatever velocity the key switch had: state 0
    // with a note at 127 gives 1, state 1 with a note at 100 gives 0. Palm mute and slide-in pass
    // through unchanged.
    int articulationFor (int velocity) const noexcept
    {
        if (articulationState == 0 && velocity >= 126)
            return 1;
        if (articulationState == 1 && velocity < 126)
            return 0;
        return articulationState;
    }

    // Moves the hand after a note, only if the last string or slide key allowed it and the note
    // was reached by a slide or placed by a string key. A slide on key 28 shifts the hand by the
    // frets moved; otherwise it moves just far enough to cover the fret: with a window of 5..9,
    // fret 11 moves position 5 to 7.
    void follow (int s, int f, int moved, bool hasMoved)
    {
        if (! movePosition || ! (hasMoved || stringKeyWasSet))
            return;
        if (hasMoved && slideKey == 28)
            setPosition (position + moved);
        else if (f < low[(size_t) s])
            setPosition (position - (low[(size_t) s] - f));
        else if (f > high[(size_t) s])
            setPosition (position + f - high[(size_t) s]);
    }

    // Chooses string and fret for a tone, then links it to a running slide or to the last note on
    // its string. The string is tried in a fixed order: string key, below the open low string,
    // slide group, outside the hand's range, then the hand's window.
    void tone (int key, int velocity, int offVelocity, int begin, int end)
    {
        // The bookkeeping of a tone note holds whether it is made or dropped; the rules below see the state
        // before it.
        finishTone (end);
        // Slide-in covers the first tone after its key and tones that overlap it. Once a later
        // tone starts clear of both the key and every earlier tone, the state falls back to
        // sustain.
        if (toneSinceArticulationBefore && articulationKey == 27 && begin >= articulationEnd && begin >= lastToneEndBefore)
        {
            articulationKey = 24;
            articulationState = 0;
        }
        if (articulationState == 2)
        {
            // Harmonics leave the slide group, the hand and lastOnString alone.
            makeTone (key, velocity, offVelocity, begin, end, 2, 0, 0, 0);
            return;
        }
        const int articulation = articulationFor (velocity);
        int s = 0, f = 0;
        stringKeyWasSet = stringKeyBefore >= 0;
        if (stringKeyWasSet)
        {
            s = stringKeyBefore - 100;
            f = key - open[(size_t) s];
        }
        else if (key < open[0])
        {
            s = 0;
            f = key - open[0];
        }
        else if (! slideGroup.empty())
        {
            slideFromGroup (key, velocity, offVelocity, begin, end, articulation);
            return;
        }
        else if (key < lowest)
        {
            // The hand moves down until its first fret is this note; above the range, in the next
            // branch, it moves up until the top string's last fret reaches it.
            s = 0;
            f = key - open[0];
            setPosition (f);
        }
        else if (key > highest)
        {
            s = 3;
            f = key - open[3];
            setPosition (position + f - high[3]);
        }
        else
        {
            // Takes the highest string whose first fret in the window is not above the key. With
            // open strings 40, 45, 50, 55 and position 3, key 52 lies below 58 and 53 but not 48,
            // so it goes to string 1, fret 7. String 0 always matches, as key is at least
            // `lowest`.
            for (int k = 3; k >= 0; --k)
                if (open[(size_t) k] + low[(size_t) k] <= key)
                {
                    s = k;
                    break;
                }
            f = key - open[(size_t) s];
        }
        if (! riffer.isFretAllowed (s, f, false))
            return;

        int moved = 0;
        bool hasMoved = false;
        if (slideActive())
        {
            // The slide group holds at most one note per string: a note on an occupied string
            // either continues that slide or replaces it.
            auto it = std::find_if (slideGroup.begin(), slideGroup.end(), [s] (const auto& g) { return g->string == s; });
            if (it != slideGroup.end())
            {
                auto n = makeTone (key, velocity, offVelocity, begin, end, articulation, s, f, 0);
                if (n == nullptr)
                    return;
                // The old note ended before this one began, so there is nothing to slide from. The
                // string leaves the group and carries on as an ordinary one.
                if (n->begin >= (*it)->end)
                {
                    slideGroup.erase (it);
                    lastOnString[(size_t) s] = n;
                }
                else
                {
                    (*it)->slideOutType = slideType();
                    (*it)->buildMidiMessages();
                    // Measured before the group entry is replaced, because follow() needs the
                    // distance from the old note.
                    moved = n->fret - (*it)->fret;
                    hasMoved = true;
                    *it = n;
                }
            }
            else if (auto n = makeTone (key, velocity, offVelocity, begin, end, articulation, s, f, slideType()))
            {
                // The first note on a string carries the slide-out itself; a note that continues a
                // slide starts with none and gets one when the next overlapping note arrives.
                slideGroup.push_back (n);
            }
        }
        else
        {
            auto& last = lastOnString[(size_t) s];
            // Auto legato changes the earlier note, so its messages must be rebuilt. Only a real
            // overlap counts: a note ending exactly at `begin` stays as it is.
            if (autoLegato != 0 && last != nullptr && last->end > begin)
            {
                last->slideOutType = 1;
                last->buildMidiMessages();
            }
            if (auto n = makeTone (key, velocity, offVelocity, begin, end, articulation, s, f, 0))
                last = n;
        }
        follow (s, f, moved, hasMoved);
    }

    // Moves the whole slide group by one interval, so a single key can carry a chord. Each group
    // note gets a successor on its own string, and together these form the next group.
    void slideFromGroup (int key, int velocity, int offVelocity, int begin, int end, int articulation)
    {
        // Ended notes are dropped only once the group is older than the threshold; until then the
        // notes of a spread chord stay together.
        if (begin - slideGroup.front()->begin > threshold)
            slideGroup.erase (std::remove_if (slideGroup.begin(), slideGroup.end(), [begin] (const auto& g) { return g->end <= begin; }),
                              slideGroup.end());
        if (slideGroup.empty())
            return;
        auto hi = slideGroup.front(), lo = slideGroup.front();
        for (auto& g : slideGroup)
        {
            if (g->pitchIndex > hi->pitchIndex) hi = g;
            if (g->pitchIndex < lo->pitchIndex) lo = g;
        }
        const int pitch = key - kRiffLowestNote;
        // The interval is measured from the nearer edge of the group. If it spans pitches 5..12,
        // pitch 14 gives 2 and pitch 3 gives -2, while 9 lies inside, gives 0 and makes no note.
        const int t = pitch > hi->pitchIndex ? pitch - hi->pitchIndex : pitch < lo->pitchIndex ? pitch - lo->pitchIndex : 0;
        if (t == 0)
            return;
        const auto& lead = t > 0 ? hi : lo;
        const int leadString = lead->string, leadFret = lead->fret + t;
        std::vector<std::shared_ptr<KQRiffToneNote>> next;
        // Notes whose shifted fret is not allowed get no slide-out and leave the group; the others
        // move on.
        for (auto& g : slideGroup)
            if (riffer.isFretAllowed (g->string, g->fret + t, false))
            {
                g->slideOutType = slideType();
                g->buildMidiMessages();
                if (auto n = makeTone (key, velocity, offVelocity, begin, end, articulation, g->string, g->fret + t, 0))
                    next.push_back (n);
            }
        slideGroup = std::move (next);
        if (! slideGroup.empty())
            follow (leadString, leadFret, t, true);
    }

    // Consumes the one-shot state for the next tone and keeps the values from before this one in
    // the ...Before fields, which tone() reads. It runs first because tone() has several early
    // returns.
    void finishTone (int end)
    {
        stringKeyBefore = stringKey;
        stringKey = -1;
        toneSinceArticulationBefore = toneSinceArticulation;
        toneSinceArticulation = true;
        lastToneEndBefore = lastToneEnd;
        lastToneEnd = std::max (lastToneEnd, (double) end);
    }

    KQRiffer& riffer;
    RiffContent& content;
    float scale;
    int autoLegato;
    int maxPosition = 0, topSpan = 22, position = 0, lowest = 0, highest = 0, threshold = 0;
    std::array<int, 4> open {}, low {}, high {};
    int stringKey = -1, stringKeyBefore = -1;
    bool stringKeyWasSet = false, movePosition = false, positionMarker = false;
    int articulationState = 0, articulationKey = 24, articulationEnd = 0;
    bool toneSinceArticulation = false, toneSinceArticulationBefore = false;
    double lastToneEnd = -1.0, lastToneEndBefore = -1.0;
    int slideKey = 28, slideVelocity = 0;
    std::vector<std::shared_ptr<KQRiffToneNote>> slideGroup;
    std::array<std::shared_ptr<KQRiffToneNote>, 4> lastOnString {};
    double groupTime = -1.0, soundingBefore = -1.0, soundingInGroup = -1.0;
};
} // namespace

void importMidiSequence (KQRiffer& riffer, RiffContent& content, const juce::MidiMessageSequence& track, float scale,
                         int ticksPerMeasure, const MidiImportSettings& settings)
{
    // Written as a negation so that NaN is refused too; isfinite then catches infinity.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return;
    const double last = track.getNumEvents() > 0 ? track.getEndTime() : 0.0;
    // A last event exactly on a bar line opens another measure: with 1920 ticks per measure, an
    // end at 1920 gives 2.
    const double measures = std::floor (scale * last / std::max (1, ticksPerMeasure)) + 1.0;
    content.setMeasureCount ((int) juce::jlimit (1.0, 256.0, measures));

    // First-in first-out pairing per channel and key: linear, whatever the file holds.
    std::vector<Event> events;
    // Queues hold indices, not pointers, because `events` may reallocate as it grows. The map key
    // joins channel and note number, so equal keys on different channels are paired apart.
    std::map<int, std::deque<size_t>> open;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        const double t = m.getTimeStamp();
        if (m.isNoteOn())
        {
            Event e { t, 0x90, m.getChannel() - 1, m.getNoteNumber(), m.getVelocity(), -1.0, 0 };
            open[(e.channel << 8) | e.d1].push_back (events.size());
            events.push_back (e);
        }
        else if (m.isNoteOff())
        {
            auto& q = open[((m.getChannel() - 1) << 8) | m.getNoteNumber()];
            if (! q.empty())
            {
                auto& on = events[q.front()];
                q.pop_front();
                on.offTime = t;
                on.offVelocity = m.isNoteOn (true) ? 0 : m.getVelocity();
            }
        }
        else if (m.isPitchWheel())
        {
            const int v = m.getPitchWheelValue();
            events.push_back ({ t, 0xe0, m.getChannel() - 1, v & 0x7f, v >> 7, 0.0, 0 });
        }
        else if (m.isController())
        {
            events.push_back ({ t, 0xb0, m.getChannel() - 1, m.getControllerNumber(), m.getControllerValue(), 0.0, 0 });
        }
    }
    // Must wait until pairing is done, since erasing shifts the indices held in the queues.
    events.erase (std::remove_if (events.begin(), events.end(),
                                  [] (const Event& e) { return e.status == 0x90 && (e.offTime < 0.0 || ! acceptedKey (e.d1)); }),
                  events.end());
    // Stability matters: a key switch on the same tick as its note must stay in front of it.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.time < b.time; });

    Importer importer (riffer, content, scale, settings);
    importer.run (events);
    content.relinkStringNotes ({ 0, content.getLengthInTicks() });
    content.getVelocityLane().rebuildItems (content);
}

int chooseImportTrack (const zev::smf::FileContents& file)
{
    int chosen = 0;
    for (int t = 0; t < (int) file.tracks.size(); ++t)
    {
        const auto& track = file.tracks[(size_t) t];
        for (int i = 0; i < std::min (10, track.getNumEvents()); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            if (m.isNoteOn() || m.isPitchWheel() || m.isController())
            {
                chosen = t;
                // Leaves only the event loop, so a later track that qualifies still replaces this
                // one.
                break;
            }
        }
    }
    return chosen;
}

bool makeRiffFromMidiFile (KQRiffer& riffer, const void* data, size_t size, const MidiImportSettings& settings,
                           bool keepRiffMetre, MidiFileRiff& result, juce::String& error)
{
    zev::smf::FileContents file;
    // Comes before any write to `result`, so a file that cannot be read leaves it as it was.
    if (! zev::smf::readMidiFile (data, size, file, error))
        return false;

    result.bpm = 120.0f;
    result.numerator = result.denominator = 4;
    bool tempoFound = false, metreFound = false;
    for (const auto& track : file.tracks)
        for (const auto* holder : track)
        {
            const auto& m = holder->message;
            if (! tempoFound && m.isTempoMetaEvent())
            {
                const double seconds = m.getTempoSecondsPerQuarterNote();
                if (seconds > 0.0)
                    result.bpm = juce::jlimit (kRiffMinTempo, kRiffMaxTempo, (float) (60.0 / seconds));
                // Set even when the value was unusable, so only the first tempo event counts and
                // 120 stays in force.
                tempoFound = true;
            }
            if (! metreFound && m.isTimeSignatureMetaEvent())
            {
                int n = 4, d = 4;
                const auto* raw = m.getMetaEventData();
                if (m.getMetaEventLength() >= 2)
                {
                    n = raw[0];
                    // The file stores the denominator as a power of two: 3 means 8. The mask keeps
                    // the shift below 32.
                    d = 1 << (raw[1] & 0x1f);
                    if (! isValidTimeSignature (n, d))
                        n = d = 4;
                }
                result.numerator = n;
                result.denominator = d;
                metreFound = true;
            }
        }

    result.trackIndex = chooseImportTrack (file);
    result.content = RiffContent {};
    // Must be set before importMidiSequence, which derives its chord threshold from the content's
    // tempo.
    result.content.tempo = keepRiffMetre ? riffer.getContent().tempo : result.bpm;
    result.content.quantizeIndex = riffer.getQuantizeIndex();
    const int numerator = keepRiffMetre ? riffer.getNumerator() : result.numerator;
    const int denominator = keepRiffMetre ? riffer.getDenominator() : result.denominator;
    result.content.numerator = numerator;
    result.content.denominator = denominator;
    // Multiplying first keeps the integer division from losing the fraction, as it would for 6 /
    // 8.
    const int ticksPerMeasure = numerator * kRiffTicksPerWhole / denominator;
    // The cast keeps the ratio fractional: 96 ticks per quarter give a scale of 5, 960 give 0.5.
    importMidiSequence (riffer, result.content, file.tracks[(size_t) result.trackIndex],
                        480.0f / (float) file.ticksPerQuarter, ticksPerMeasure, settings);
    result.content.extension = kRiffDocumentExtension;
    result.content.path = riffer.getContent().path;
    result.content.clean = false;
    return true;
}

void installMidiFileRiff (KQRiffer& riffer, MidiFileRiff& made, const juce::String& name, bool keepRiffMetre)
{
    auto& riff = made.content;
    riff.name = name;
    riff.loopStart = riff.loopEnd = 0;
    riff.rebuildAllMidi (riffer);

    // Done and undone alike: the riffer plays whichever riff is in place in that riff's metre.
    // The riffer takes the riff's metre and tempo for the player, its metronome and its length.
    auto follow = [&riffer, keepRiffMetre]
    {
        // Read at each call instead of captured, so an undo applies the metre and tempo of the
        // riff it brought back. The callback is handed to the edit controller and may run after
        // `made` is gone; it holds the riffer by reference, so the riffer must outlive it.
        const auto& now = riffer.getContent();
        riffer.setTimeSignature (now.numerator, now.denominator);
        riffer.setQuantize (now.quantizeIndex);
        if (! keepRiffMetre)
        {
            riffer.setTempo (now.tempo);
            riffer.requestTempoMetreRebuild();
        }
        riffer.applyRiffLoop();
        riffer.contentChanged();
    };
    riffer.getEditController().loadRiff (riff, std::move (follow));
    riffer.seekTo (0);
}
