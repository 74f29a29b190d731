/*
 * Turns a riff into the events that play it, as note pairs with the key switches the instrument
 * needs. renderToneNotes works on copies of the tone notes in passes over one list sorted by
 * begin: it finds slides and legato starts, decides which switches are sent, and only then fixes
 * their ticks, so the passes must keep their order. Legato and FX lanes go through renderNotePairs
 * without switches, and chord blocks become marker events. The functions append to `out` and hold
 * a read lock only while they read the riff.
 */
#include "riffer/RiffMidiRenderer.h"

#include "riffer/RiffContent.h"
#include "riffer/RiffKeyMapping.h"

#include <algorithm>

namespace zev::riffrender
{
namespace
{
// Switch length in ticks.
constexpr int kSwitchLength = 30;

/** A key switch of a note: its key, its note-on tick, and whether it is sent. */
struct Switch
{
    int key = 0;
    int tick = 0;
    bool on = false;
};

/** What the renderer decides for one collected note. */
struct Rendered
{
    const KQRiffToneNote* note = nullptr;
    int onTick = 0, offTick = 0;
    Switch articulation, string, slide;
    bool sendArticulation = true;
};

bool isNoteMessage (const juce::MidiMessage& m) noexcept { return m.isNoteOnOrOff(); }

// A slot that holds no sounding three-byte note message gives a switch that is off; this is how a
// note without a string key is recognised.
Switch switchFrom (const juce::MidiMessage& m, int tick) noexcept
{
    Switch s;
    s.key = m.getRawDataSize() >= 2 ? m.getRawData()[1] : 0;
    s.tick = tick;
    s.on = isNoteMessage (m) && m.getRawDataSize() == 3 && m.getRawData()[2] > 0;
    return s;
}

void addSwitch (KQSequenceEvents& out, const Switch& s)
{
    const auto key = (std::uint8_t) (s.key & 0x7F);
    const auto v = (std::uint8_t) zev::riffkeys::kKeySwitchVelocity;
    KQMidiMessageSequence::addNotePair (out, KQSequenceEvent::make (s.tick, 0x90, key, v),
                                        KQSequenceEvent::make (s.tick + kSwitchLength, 0x80, key, v));
}
} // namespace

void renderToneNotes (const RiffContent& content, KQSequenceEvents& out)
{
    // 1. Copies of the riff's non-muted tone notes, their messages rebuilt from their fields.
    std::vector<KQRiffToneNote> copies;
    // Only pitch lanes are read. A tone also sits in its string lane, so reading those too would
    // collect it twice.
    for (int lane = 0; lane < kRiffPitchLaneCount; ++lane)
    {
        const auto& l = content.getLane (lane);
        const juce::ScopedReadLock sl (l.getLock());
        for (const auto& n : l.getNotes())
            if (const auto* tone = asToneNote (n.get()); tone != nullptr && ! tone->muted)
                copies.push_back (*tone);
    }
    if (copies.empty())
        return;
    for (auto& c : copies)
        c.buildMidiMessages();

    std::vector<Rendered> notes (copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
        notes[i].note = &copies[i];
    // Notes that begin together keep their lane order, from low pitch to high. Later passes rely
    // on the sorting when they look for neighbours and stop early.
    std::stable_sort (notes.begin(), notes.end(), [] (const Rendered& a, const Rendered& b) { return a.note->begin < b.note->begin; });

    const int count = (int) notes.size();
    const auto noteAt = [&notes] (int i) -> const KQRiffToneNote& { return *notes[(size_t) i].note; };

    // 2. Defaults.
    for (auto& r : notes)
    {
        const auto& n = *r.note;
        r.onTick = n.begin;
        r.offTick = n.end;
        r.articulation = switchFrom (n.messages[KQRiffToneNote::articulationOnSlot], n.begin);
        r.string = switchFrom (n.messages[KQRiffToneNote::stringOnSlot], n.begin);
        r.slide = switchFrom (n.messages[KQRiffToneNote::slideOutOnSlot], n.begin);
        // Switched on for every note here; steps 3 and 4 turn it off where no slide needs it.
        r.slide.on = true;
        r.sendArticulation = true;
    }

    // The next note on the same string, if it starts more than two ticks before this one ends;
    // otherwise -1. For a note ending at 480, a start at 477 is a target and 478 is not. Only the
    // nearest note on the string is considered.
    const auto slideTarget = [&] (int i) -> int
    {
        const auto& n = noteAt (i);
        if (n.slideOutType == 0)
            return -1;
        for (int j = i + 1; j < count; ++j)
            if (noteAt (j).string == n.string)
                return noteAt (j).begin < n.end - 2 ? j : -1;
        return -1;
    };
    // The mirror of slideTarget with the same two-tick limit, so source[j] is i exactly when
    // target[i] is j.
    const auto slideSource = [&] (int i) -> int
    {
        const auto& n = noteAt (i);
        for (int k = i - 1; k >= 0; --k)
            if (noteAt (k).string == n.string)
                return noteAt (k).end - 2 > n.begin && noteAt (k).slideOutType != 0 ? k : -1;
        return -1;
    };

    std::vector<int> target ((size_t) count), source ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        target[(size_t) i] = slideTarget (i);
        source[(size_t) i] = slideSource (i);
    }

    // The notes a legato note starts inside.
    std::vector<bool> inLegatoSet ((size_t) count, false);
    {
        const auto& legato = content.getLane (kRiffLegatoLane);
        const juce::ScopedReadLock sl (legato.getLock());
        for (const auto& l : legato.getNotes())
        {
            if (l->muted)
                continue;
            int found = -1;
            for (int n = 0; n < count; ++n)
            {
                const auto& c = noteAt (n);
                // Both comparisons are strict: a legato note starting on a tone's first or last
                // tick does not count. If several tones sound, the latest in order wins.
                if (c.begin < l->begin && l->begin < c.end)
                    found = n;
                if (c.begin >= l->begin)
                    break;
            }
            if (found >= 0)
                inLegatoSet[(size_t) found] = true;
        }
    }

    // 3. The first note.
    {
        // No earlier note limits the first one, but its switches must not fall below tick 0. A
        // sliding note at tick 0 moves to 3, with articulation at 0, slide at 1 and string at 2.
        auto& r = notes[0];
        int b = r.onTick;
        if (target[0] >= 0)
        {
            b = std::max (b, 3);
            r.articulation.tick = b - 3;
            r.slide.tick = b - 2;
            r.string.tick = b - 1;
        }
        else
        {
            r.slide.on = false;
            if (r.string.on)
            {
                b = std::max (b, 2);
                r.articulation.tick = b - 2;
                r.string.tick = b - 1;
            }
            else
            {
                b = std::max (b, 1);
                r.articulation.tick = b - 1;
            }
        }
        r.onTick = b;
    }

    // 4. Slides.
    for (int i = 1; i < count; ++i)
    {
        auto& r = notes[(size_t) i];
        if (target[(size_t) i] < 0)
            r.slide.on = false;
        const int s = source[(size_t) i];
        if (s < 0)
            continue;
        // A note reached by a slide sends no articulation key. The importer shows why this
        // matters: there such a key ends the running slide.
        r.sendArticulation = false;
        const int t = target[(size_t) i];
        // The source's slide key is still in force, so a new one is needed only if this note
        // slides on with another type. It is sent 10 ticks before the next target: for a target at
        // 960, at 950.
        if (t >= 0 && noteAt (i).slideOutType != noteAt (s).slideOutType)
        {
            r.slide.on = true;
            r.slide.tick = noteAt (t).begin - 10;
        }
        else
            r.slide.on = false;

        // Sustain keys of notes between source and target would fall inside the slide, so they are
        // held back. The search covers at most 50 notes.
        for (int k = i - 1, steps = 0; k > s && steps < 50; --k, ++steps)
            if (noteAt (k).slideOutType == 0 && notes[(size_t) k].articulation.key == 24)
                notes[(size_t) k].sendArticulation = false;
    }

    // 5. Repeats.
    for (int i = 1; i < count; ++i)
    {
        auto& r = notes[(size_t) i];
        auto& p = notes[(size_t) i - 1];
        const int key = r.articulation.key;
        // Sustain and accent share key 24, so the articulation itself is compared too. The key is
        // sent again after a note that was reached by a slide or has a legato start inside it.
        if (key == p.articulation.key && (key == 24 || key == 25 || key == 26)
            && noteAt (i).articulation == noteAt (i - 1).articulation)
        {
            if (source[(size_t) i - 1] < 0 && ! inLegatoSet[(size_t) i - 1])
                r.sendArticulation = false;
        }
        // Overlapping slide-ins share one key. The importer would read a second key 27 during a
        // sounding tone as legato.
        if (key == 27 && p.articulation.key == 27 && p.offTick - r.onTick > 2)
            r.sendArticulation = false;
        // Neighbouring notes that slide on different strings with the same key need it once. If
        // both keys were placed after their notes' begins, the later one stays; otherwise the
        // earlier one serves both, and this note's articulation key is dropped with its slide key.
        if (target[(size_t) i] >= 0 && r.slide.on && p.slide.on && r.slide.key == p.slide.key
            && noteAt (i).string != noteAt (i - 1).string)
        {
            if (r.slide.tick > noteAt (i).begin && p.slide.tick > noteAt (i - 1).begin)
                p.slide.on = false;
            else
            {
                r.slide.on = false;
                r.sendArticulation = false;
            }
        }
    }

    // 6. Spacing: every key switch before its note, one tick apart.
    for (int i = 1; i < count; ++i)
    {
        auto& r = notes[(size_t) i];
        const int a = notes[(size_t) i - 1].onTick;
        int b = r.onTick;
        const int s = r.slide.on ? 1 : 0;
        const int t = r.string.on ? 1 : 0;
        const int k = (r.sendArticulation ? 1 : 0) + s + t;
        if (b - a < k + 1)
            b = a + k + 1;
        r.onTick = b;
        r.articulation.tick = b - (1 + s + t);
        // A slide key that step 4 placed after the note's begin keeps its tick; others go just
        // before the string key, or before the note if there is none.
        if (noteAt (i).begin >= r.slide.tick)
            r.slide.tick = b - (1 + t);
        r.string.tick = b - 1;
    }

    // 7. Output.
    out.reserve (out.size() + 10 * (size_t) count + 2);
    for (const auto& r : notes)
    {
        if (r.sendArticulation)
            addSwitch (out, r.articulation);
        if (r.slide.on)
            addSwitch (out, r.slide);
        if (r.string.on)
            addSwitch (out, r.string);

        const auto& on = r.note->messages[KQRiffToneNote::noteOnSlot];
        const auto& off = r.note->messages[KQRiffToneNote::noteOffSlot];
        // Ending two ticks early leaves a gap before a note that starts at the written end: 480 to
        // 960 is released at 958. Notes of two ticks or less keep their end.
        const int offTick = r.offTick - r.onTick > 2 ? r.offTick - 2 : r.offTick;
        auto onEvent = KQSequenceEvent::fromMessage (on, r.note->string);
        // The message still carries the note's own time, so the tick worked out above must replace
        // it.
        onEvent.tick = r.onTick;
        auto offEvent = KQSequenceEvent::fromMessage (off, r.note->string);
        offEvent.tick = offTick;
        KQMidiMessageSequence::addNotePair (out, onEvent, offEvent);
    }
}

// Renders a lane note for note, with no switches and no shifting; muted notes are skipped. The
// lane stays locked for the whole loop because its notes are read in place, not copied.
void renderNotePairs (const RiffNoteLane& lane, KQSequenceEvents& out)
{
    const juce::ScopedReadLock sl (lane.getLock());
    out.reserve (out.size() + 2 * (size_t) lane.size());
    for (const auto& n : lane.getNotes())
    {
        if (n->muted)
            continue;
        // Built from the fields: the lane's notes belong to the editor and are not touched here.
        int key = 0;
        if (n->kind == KQRiffElementBase::legatoKind)
            key = zev::riffkeys::legatoTypeToKey (static_cast<const KQRiffLegatoNote&> (*n).legatoType);
        else if (n->kind == KQRiffElementBase::fxKind)
            key = zev::riffkeys::fxArticulationToKey (static_cast<const KQRiffFXNote&> (*n).fxArticulation);
        else
            key = n->getMidiNote();
        // The low byte is taken first and then limited to the MIDI range, so 200 becomes 127.
        const auto v = (std::uint8_t) std::clamp (n->velocity & 0xFF, 0, 127);
        KQMidiMessageSequence::addNotePair (out, KQSequenceEvent::make (n->begin, 0x90, (std::uint8_t) (key & 0x7F), v),
                                            KQSequenceEvent::make (n->end, 0x80, (std::uint8_t) (key & 0x7F), v));
    }
}

void buildChordMarkers (const RiffContent& content, std::vector<juce::MidiMessage>& out)
{
    const juce::ScopedReadLock sl (content.getChordLock());
    for (const auto& block : content.getChordBlocks())
    {
        // Meta event type 6 is the marker of the Standard MIDI File format, so the chord's name
        // shows up as a marker at the block's begin.
        auto marker = juce::MidiMessage::textMetaEvent (6, block->chord.getName());
        marker.setTimeStamp (block->begin);
        out.push_back (marker);
    }
}
} // namespace zev::riffrender
