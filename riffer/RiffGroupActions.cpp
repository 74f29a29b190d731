/*
 * Holds the undoable edits that work on a whole selection of riff notes: add, move, stretch,
 * resize, and change velocity, pitch or string. Except for adding, the constructors work out old
 * and new values in parallel lists, where entry i belongs to note i, and doAction writes one set
 * or the other. Edits of time, pitch or string go through relocateNote, which keeps the lanes in
 * step; velocity edits write the field and rebuild the messages. Edits that change begins or
 * velocities also ask for the velocity lane to be sorted again. Coalescing joins two edits of the
 * same notes by keeping the earlier old values.
 */
#include "riffer/RiffGroupActions.h"

#include "core/base/MusicHelpers.h"
#include "riffer/KQRiffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr std::array<int, 36> harmonicFirst { 0, 0, 0, 1, 1, 1, 0, 0, 2, 2, 2, 1, 1, 3, 3, 3, 0, 2,
                                              0, 0, 1, 1, 3, 1, 1, 2, 2, 3, 2, 2, 3, 3, 3, 3, 3, 0 };
constexpr std::array<int, 36> harmonicSecond { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, 0, 1,
                                               -1, -1, -1, 1, 2, -1, -1, -1, 2, -1, -1, -1, -1, 3, -1, -1, -1, 0 };
constexpr int naturalHarmonic = 2;

/** A draw in -amount .. amount from the process-wide generator (which holds its own lock per step, so the
    audio thread's draws and ours never tear its state). */
int randomOffset (int amount) noexcept
{
    // An amount of 5 gives a modulus of 11, so draws of 0 to 10 become -5 to 5. A negative amount
    // counts as 0: the modulus is 1 and the offset 0.
    const auto modulus = (std::uint32_t) (2 * std::max (0, amount) + 1);
    return (int) (nextRandom() % modulus) - std::max (0, amount);
}

// Gives -1 for legato and FX notes, which have no fret property.
int fretOf (const KQRiffNote& note) noexcept { return note.getProperty (RiffNoteProperty::fret); }

/** The range of the pitch and string moves: from the earliest begin to the largest end, widened by the delta.
    A selection need not be in time order, so the earliest begin is searched, not taken from the first note. */
TickRange moveRange (const RiffNoteList& notes, int d) noexcept
{
    // The list must hold at least one note, here and in the constructors that start their range
    // from the first note.
    int f = notes.front()->begin;
    int g = notes.back()->end;
    for (const auto& n : notes)
    {
        f = std::min (f, n->begin);
        g = std::max (g, n->end);
    }
    // Covers the place left and the place reached. Notes over 480 to 960 give 240 to 960 for a
    // delta of -240 and 480 to 1200 for +240.
    return d < 1 ? TickRange { f + d, std::max (f + d, g) } : TickRange { f, std::max (f, g + d) };
}

template <typename Action>
bool sameGroup (const Action& a, const Action& b) noexcept { return a.notes == b.notes; }
} // namespace

// A string for a natural harmonic at this MIDI note; `which` 0 asks for the first choice, anything
// else for the second. The tables start at note 40 and have 36 entries, so notes below 40 or above
// 75 give -1, as does a note without a second choice.
int harmonicStringCandidate (int midiNote, int which) noexcept
{
    const int i = midiNote - 40;
    if (i < 0 || i >= 36)
        return -1;
    return which == 0 ? harmonicFirst[(size_t) i] : harmonicSecond[(size_t) i];
}

GroupNotesActionBase::GroupNotesActionBase (RiffNoteList list) : notes (std::move (list))
{
    // Reads the member, because the parameter has already been moved from. The kinds collected
    // here tell doAction what to mark dirty.
    for (const auto& n : notes)
        noteKinds.insert (n->kind);
}

// Gives one note a new place and keeps lanes, fields and messages in step. The cheapest of three
// ways is taken: a new string takes the note out of the riff and adds it again, a new pitch or
// begin only reinserts it into its lanes, and otherwise just the end is set. Legato and FX notes
// keep their own string whatever is passed, and the fret is ignored for them.
void relocateNote (KQRiffer& riffer, const RiffNotePtr& note, int pitchIndex, int string, int fret, int begin, int end)
{
    auto& content = riffer.getContent();
    const bool tone = note->isTone();
    if (! tone)
        string = note->string;

    // Runs only between removal and insertion: the lanes are chosen by pitch and string, so these
    // fields must not change while the note is still filed under the old ones.
    auto setFields = [&]
    {
        note->pitchIndex = (std::int16_t) pitchIndex;
        note->string = (std::int16_t) string;
        note->begin = begin;
        note->end = end;
    };

    if (tone && string != note->string)
    {
        // Another string: out of both lanes with the chain links cleared, then in again.
        content.removeNote (note);
        setFields();
        content.addNote (note);
    }
    else if (pitchIndex != note->pitchIndex || begin != note->begin)
    {
        content.removeFromLane (note, true);
        // A tone note lies in a string lane as well as in its pitch lane, so it has to leave and
        // enter both.
        if (tone)
            content.removeFromLane (note, false);
        setFields();
        content.insertIntoLane (note, true);
        if (tone)
            content.insertIntoLane (note, false);
    }
    else
    {
        content.setNoteEnd (note, end);
    }
    if (tone)
        note->propertyRef (RiffNoteProperty::fret) = fret;
    // Last, since the messages are made from the pitch, string, begin and end just written.
    note->buildMidiMessages();
}

//==============================================================================
GroupNoteAddAction::GroupNoteAddAction (KQRiffer& r, RiffNoteList list)
    : NoteMoveActionBase (r, TickRange::emptyRange()), GroupNotesActionBase (std::move (list))
{
    // The range starts empty, so the first note sets it and the later ones widen it.
    for (const auto& n : notes)
        TickRange::unite (range, TickRange::make (n->begin, n->end));
}

void GroupNoteAddAction::doAction (bool undo)
{
    // Doing and undoing share one loop; only the flag passed to placeNote is turned round.
    for (const auto& n : notes)
        placeNote (*riffer, n, ! undo);
    riffer->markDirty (RiffPart::everything);
}

//==============================================================================
GroupNotesMoveXAction::GroupNotesMoveXAction (KQRiffer& r, RiffNoteList list, int amount, bool random)
    : NoteMoveActionBase (r, {}), GroupNotesActionBase (std::move (list))
{
    const int length = r.getContent().getLengthInTicks();
    for (const auto& n : notes)
    {
        oldTimes.push_back ({ n->begin, n->end });
        // A plain shift moves both ends by the same amount and does not clamp them; only the
        // random branch keeps notes inside the riff.
        if (! random)
        {
            newTimes.push_back ({ n->begin + amount, n->end + amount });
            continue;
        }
        // One draw serves both ends, so a note keeps its length unless it meets a border. In a
        // riff of 1920 ticks, a note at 1900 to 1910 moved by 50 has both ends clamped to 1919,
        // and the check below then makes it 1919 to 1920.
        const int d = randomOffset (amount);
        const int b = std::min (std::max (0, n->begin + d), length - 1);
        int e = std::min (n->end + d, length - 1);
        if (e <= b)
            e = b + 1;
        newTimes.push_back ({ b, e });
    }
    setRange();
}

// Stretches the times by numerator / denominator, measured from tick 0 and not from the start of
// the selection: with 3/2 a note at 480 to 960 goes to 720 to 1440.
GroupNotesMoveXAction::GroupNotesMoveXAction (KQRiffer& r, RiffNoteList list, int numerator, int denominator)
    : NoteMoveActionBase (r, {}), GroupNotesActionBase (std::move (list))
{
    // A zero denominator would divide by zero: such a stretch leaves the times as they are.
    const bool valid = denominator != 0 && numerator > 0;
    for (const auto& n : notes)
    {
        oldTimes.push_back ({ n->begin, n->end });
        if (! valid)
        {
            newTimes.push_back ({ n->begin, n->end });
            continue;
        }
        // The product is taken in 64 bits, since a large numerator times a late tick can exceed an
        // int. The cast back drops the fraction.
        const int b = (int) ((float) ((std::int64_t) numerator * n->begin) / (float) denominator);
        int e = (int) ((float) ((std::int64_t) numerator * n->end) / (float) denominator);
        // With 1/4 a note at 4 to 6 gives 1 and 1, so its end becomes 2. A note that had no length
        // to begin with is left without one.
        if (e <= b && n->end > n->begin)
            e = b + 1;   // a short note stretched down keeps one tick
        newTimes.push_back ({ b, e });
    }
    setRange();
}

// Has to run after both lists are filled. Old and new times are both covered, so the same range
// serves doing and undoing.
void GroupNotesMoveXAction::setRange()
{
    int s = oldTimes.front().first, e = oldTimes.front().second;
    for (const auto* times : { &oldTimes, &newTimes })
        for (const auto& [b, en] : *times)
        {
            s = std::min (s, b);
            e = std::max (e, en);
        }
    range = { s, std::max (s, e) };
}

void GroupNotesMoveXAction::doAction (bool undo)
{
    const auto& times = undo ? oldTimes : newTimes;
    {
        // The inner block ends the batch before the dirty marks below are set, so the lane indexes
        // are current by then.
        const RiffContent::IndexBatch batch (riffer->getContent());
        for (size_t i = 0; i < notes.size(); ++i)
            relocateNote (*riffer, notes[i], notes[i]->pitchIndex, notes[i]->string, fretOf (*notes[i]), times[i].first, times[i].second);
    }
    riffer->getContent().getVelocityLane().resortPending = true;
    markNoteKindsDirty (*riffer, noteKinds);
}

// The merged action takes the first one's old times, so a single undo goes back past both moves;
// its range has to grow to reach those times too.
juce::UndoableAction* GroupNotesMoveXAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, sameGroup<GroupNotesMoveXAction>,
                                   [] (GroupNotesMoveXAction& merged, const GroupNotesMoveXAction& first)
                                   {
                                       merged.oldTimes = first.oldTimes;
                                       TickRange::unite (merged.range, first.range);
                                   });
}

//==============================================================================
GroupNotesPropertyChangeAction<4>::GroupNotesPropertyChangeAction (KQRiffer& r, RiffNoteList list, int amount, bool random)
    : RiffAction (r, TickRange::emptyRange()), GroupNotesActionBase (std::move (list))
{
    for (const auto& n : notes)
    {
        oldValues.push_back (n->velocity);
        // A random change stops at 1 and a plain one at 0: velocity 5 lowered by 10 ends at 1 or
        // 0. Clamping can make different notes equal, 120 and 126 raised by 10 both giving 127,
        // which is why undo restores stored values and does not subtract.
        newValues.push_back (random ? juce::jlimit (1, 127, n->velocity + randomOffset (amount))
                                    : juce::jlimit (0, 127, n->velocity + amount));
    }
}

GroupNotesPropertyChangeAction<4>::GroupNotesPropertyChangeAction (KQRiffer& r, RiffNoteList list, std::vector<int> velocities)
    : RiffAction (r, TickRange::emptyRange()), GroupNotesActionBase (std::move (list)), newValues (std::move (velocities))
{
    for (const auto& n : notes)
        oldValues.push_back (n->velocity);
    // A short list leaves the remaining notes as they are.
    for (size_t i = newValues.size(); i < notes.size(); ++i)
        newValues.push_back (notes[i]->velocity);
    // Cuts a list that is longer than the selection, so that each value has its note.
    newValues.resize (notes.size());
}

void GroupNotesPropertyChangeAction<4>::doAction (bool undo)
{
    const auto& values = undo ? oldValues : newValues;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // Written directly, without relocateNote: the velocity decides neither the lane nor the
        // place in it. The message block does contain it and has to be rebuilt.
        notes[i]->velocity = values[i];
        notes[i]->buildMidiMessages();
    }
    markNoteKindsDirty (*riffer, noteKinds);
    riffer->getContent().getVelocityLane().resortPending = true;
}

juce::UndoableAction* GroupNotesPropertyChangeAction<4>::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, sameGroup<GroupNotesPropertyChangeAction<4>>,
                                   [] (GroupNotesPropertyChangeAction<4>& merged, const GroupNotesPropertyChangeAction<4>& first)
                                   { merged.oldValues = first.oldValues; });
}

//==============================================================================
GroupNotesPropertyChangeAction<5>::GroupNotesPropertyChangeAction (KQRiffer& r, RiffNoteList list, int delta, bool begin)
    : NoteMoveActionBase (r, {}), GroupNotesActionBase (std::move (list)), isBegin (begin)
{
    // Seeds for the search below, which corrects them when the selection is not in time order.
    int s = notes.front()->begin, e = notes.back()->end;
    for (const auto& n : notes)
    {
        if (isBegin)
        {
            oldValues.push_back (n->begin);
            // A note keeps at least a tick.
            newValues.push_back (std::min (n->begin + delta, n->end - 1));
            s = std::min (s, delta < 1 ? n->begin + delta : n->begin);
            e = std::max (e, n->end);
        }
        else
        {
            oldValues.push_back (n->end);
            newValues.push_back (std::max (n->end + delta, n->begin + 1));
            s = std::min (s, n->begin);
            e = std::max (e, delta < 1 ? n->end : n->end + delta);
        }
    }
    range = { s, std::max (s, e) };
}

void GroupNotesPropertyChangeAction<5>::doAction (bool undo)
{
    const auto& values = undo ? oldValues : newValues;
    {
        const RiffContent::IndexBatch batch (riffer->getContent());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& n = notes[i];
            // Only the edge being edited comes from the list; the other one is passed on as the
            // note has it now.
            relocateNote (*riffer, n, n->pitchIndex, n->string, fretOf (*n), isBegin ? values[i] : n->begin, isBegin ? n->end : values[i]);
        }
    }
    // Moving an end leaves the begins alone, so the velocity lane is sorted again only for begin
    // edits.
    if (isBegin)
        riffer->getContent().getVelocityLane().resortPending = true;
    markNoteKindsDirty (*riffer, noteKinds);
}

juce::UndoableAction* GroupNotesPropertyChangeAction<5>::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (
        *this, next,
        [] (const GroupNotesPropertyChangeAction<5>& a, const GroupNotesPropertyChangeAction<5>& b)
        { return a.notes == b.notes && a.isBegin == b.isBegin; },
        [] (GroupNotesPropertyChangeAction<5>& merged, const GroupNotesPropertyChangeAction<5>& first)
        {
            merged.oldValues = first.oldValues;
            TickRange::unite (merged.range, first.range);
        });
}

//==============================================================================
int fixVelocityLevel (int w) noexcept
{
    if (w >= 1 && w < 32) return 30;
    if (w >= 32 && w < 64) return 60;
    if (w >= 64 && w < 96) return 80;
    if (w >= 96 && w < 126) return 100;
    if (w >= 126 && w < 127) return 127;
    return w;
}

GroupElementsVelocityChangeAction::GroupElementsVelocityChangeAction (KQRiffer& r, const std::vector<KQRiffElementBase*>& items,
                                                                      const float tickRange[2], int va, int vb, bool fixLevels)
    : RiffAction (r, TickRange::emptyRange())
{
    const float ta = tickRange[0], tb = tickRange[1];
    for (auto* item : items)
    {
        // Only FX, legato and tone elements pass, the kinds that are KQRiffNote objects, so the
        // static cast below holds.
        if (item == nullptr || item->kind > KQRiffElementBase::toneKind || item->kind == KQRiffElementBase::abstractKind)
            continue;
        // Equal ticks would divide by zero: the ramp has no length, every note takes the first velocity.
        const float position = tb != ta ? ((float) item->begin - ta) / (tb - ta) : 0.0f;
        // Linear from va at the first tick to vb at the second. With ticks 0 to 1920 and
        // velocities 20 to 100, a note at 480 has position 0.25 and gets 40, or 60 with fixed
        // levels. A note at 2880 lies beyond the ramp, gets 140 and is clamped to 127.
        int w = (int) (position * (float) (vb - va) + (float) va);
        w = juce::jlimit (0, 127, w);
        if (fixLevels)
            w = fixVelocityLevel (w);
        auto* note = static_cast<KQRiffNote*> (item);
        // Turns the raw pointer into a shared one, so the action keeps the note alive for a later
        // undo. The note must already be owned by a shared pointer.
        notes.push_back (note->shared_from_this());
        oldValues.push_back (note->velocity);
        newValues.push_back (w);
    }
}

void GroupElementsVelocityChangeAction::doAction (bool undo)
{
    const auto& values = undo ? oldValues : newValues;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        notes[i]->velocity = values[i];
        notes[i]->buildMidiMessages();
    }
    // No note kinds are collected by this action, so everything is marked dirty.
    riffer->markDirty (RiffPart::everything);
    riffer->getContent().getVelocityLane().resortPending = true;
}

juce::UndoableAction* GroupElementsVelocityChangeAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, sameGroup<GroupElementsVelocityChangeAction>,
                                   [] (GroupElementsVelocityChangeAction& merged, const GroupElementsVelocityChangeAction& first)
                                   { merged.oldValues = first.oldValues; });
}

//==============================================================================
GroupPitchNotesMoveAction::GroupPitchNotesMoveAction (KQRiffer& r, RiffNoteList list, std::vector<int> strings, int semitones, int delta)
    : NoteMoveActionBase (r, {}), GroupNotesActionBase (std::move (list)), tickDelta (delta)
{
    // Missing entries become -1, which build reads as keeping the note's own string, and surplus
    // entries are cut.
    strings.resize (notes.size(), -1);
    build (&strings, semitones);
}

GroupPitchNotesMoveAction::GroupPitchNotesMoveAction (KQRiffer& r, RiffNoteList list, int semitones, int delta)
    : NoteMoveActionBase (r, {}), GroupNotesActionBase (std::move (list)), tickDelta (delta)
{
    build (nullptr, semitones);
}

// Fills the lists for both constructors; without `strings` each note stays on its string. Every
// path through the loop has to add one entry to each list, or the entries after it would belong to
// the wrong notes.
void GroupPitchNotesMoveAction::build (const std::vector<int>* strings, int semitones)
{
    range = moveRange (notes, tickDelta);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = *notes[i];
        oldTimes.push_back ({ n.begin, n.end });
        newTimes.push_back ({ n.begin + tickDelta, n.end + tickDelta });
        const int p = n.pitchIndex;
        oldPitch.push_back (p);
        touchedPitchLanes.insert (p);
        // Legato and FX notes move in time only. The -1 entries tell doAction to use the note's
        // own string and fret.
        if (! n.isTone())
        {
            newPitch.push_back (p);
            oldString.push_back (-1);
            newString.push_back (-1);
            oldFret.push_back (-1);
            newFret.push_back (-1);
            continue;
        }
        // Pitches stop at the outer lanes: index 38 raised by 5 becomes 39, and without a string
        // list its fret then rises by 1, not 5.
        const int np = juce::jlimit (0, kRiffPitchLaneCount - 1, p + semitones);
        newPitch.push_back (np);
        touchedPitchLanes.insert (np);
        oldString.push_back (n.string);
        oldFret.push_back (fretOf (n));
        if (strings == nullptr)
        {
            newString.push_back (n.string);
            newFret.push_back (fretOf (n) + (np - p));   // the fret follows the clamped pitch, so the two agree
            continue;
        }
        int target = (*strings)[i];
        // A natural harmonic ignores the requested string. It goes to its first candidate, or to
        // string 0 when the fret is not allowed or there is no candidate, and its fret is the
        // pitch index itself.
        if (n.getProperty (RiffNoteProperty::articulation) == naturalHarmonic)
        {
            target = riffer->isFretAllowed (0, np, true) ? harmonicStringCandidate (np + kRiffLowestNote, 0) : 0;
            newString.push_back (std::max (0, target));
            newFret.push_back (np);
            continue;
        }
        // A target outside the strings keeps the note's own string.
        if (target < 0 || target >= kRiffStringCount)
            target = n.string;
        newString.push_back (target);
        // The fret is the MIDI note less the open string's note. Pitch index 12 is note 50, so on
        // a string tuned to 45 the fret is 12 - 45 + 38 = 5.
        newFret.push_back (np - riffer->getOpenStringNote (target) + kRiffLowestNote);
    }
}

void GroupPitchNotesMoveAction::doAction (bool undo)
{
    {
        // The generator is told of the change only once every lane's index is current again.
        const RiffContent::IndexBatch batch (riffer->getContent());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& times = undo ? oldTimes[i] : newTimes[i];
            const int s = undo ? oldString[i] : newString[i];
            const int f = undo ? oldFret[i] : newFret[i];
            relocateNote (*riffer, notes[i], undo ? oldPitch[i] : newPitch[i], s < 0 ? notes[i]->string : s,
                          f < 0 && s < 0 ? fretOf (*notes[i]) : f, times.first, times.second);
        }
        // Covers the lanes the notes left as well as those they entered, since both lists of notes
        // have changed.
        for (int lane : touchedPitchLanes)
            riffer->getContent().getLane (lane).rebuildIndex();
    }
    if (tickDelta != 0)
        riffer->getContent().getVelocityLane().resortPending = true;
    markNoteKindsDirty (*riffer, noteKinds);
}

juce::UndoableAction* GroupPitchNotesMoveAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, sameGroup<GroupPitchNotesMoveAction>,
                                   [] (GroupPitchNotesMoveAction& merged, const GroupPitchNotesMoveAction& first)
                                   {
                                       merged.oldTimes = first.oldTimes;
                                       merged.oldPitch = first.oldPitch;
                                       merged.oldFret = first.oldFret;
                                       merged.oldString = first.oldString;
                                       TickRange::unite (merged.range, first.range);
                                       // An undo of the merged action returns notes to lanes only
                                       // the first one knew: after moves from 10 to 12 and from 12
                                       // to 15, lane 10 has to be rebuilt too.
                                       merged.touchedPitchLanes.insert (first.touchedPitchLanes.begin(), first.touchedPitchLanes.end());
                                   });
}

//==============================================================================
GroupStringNotesMoveAction::GroupStringNotesMoveAction (KQRiffer& r, RiffNoteList list, int offset, int delta)
    : NoteMoveActionBase (r, {}), GroupNotesActionBase (std::move (list)), tickDelta (delta)
{
    range = moveRange (notes, tickDelta);
    for (const auto& note : notes)
    {
        const auto& n = *note;
        oldTimes.push_back ({ n.begin, n.end });
        newTimes.push_back ({ n.begin + tickDelta, n.end + tickDelta });
        oldPitch.push_back (n.pitchIndex);
        // Legato notes, FX notes and natural harmonics move in time only; -1 in the string list
        // marks them for doAction.
        if (! n.isTone() || n.getProperty (RiffNoteProperty::articulation) == naturalHarmonic)
        {
            for (auto* values : { &newString, &oldString, &newFret, &oldFret })
                values->push_back (-1);
            continue;
        }
        const int s = n.string;
        const int ns = juce::jlimit (0, kRiffStringCount - 1, s + offset);
        const int f = fretOf (n);
        // m is the MIDI note that sounds now and t the fret that gives the same note on the new
        // string, possibly one that string cannot play.
        const int m = r.getOpenStringNote (s) + f;
        const int t = m - r.getOpenStringNote (ns);
        const int maxF = r.getMaxFret (ns, false);
        int nf = 0;
        if (r.isFretAllowed (ns, t, false))
            nf = juce::jlimit (0, std::max (0, maxF), t);
        else if (s < ns)
        {
            // Going to a higher string index takes the lowest fret that differs from t by whole
            // octaves. With open strings at 40 and 45, fret 2 sounds 42, so t is -3 and fret 9 is
            // chosen, sounding 54. Without a match the highest fret is used.
            nf = maxF;
            for (int i = 0; i <= maxF; ++i)
                if (std::abs (i - t) % 12 == 0)
                {
                    nf = i;
                    break;
                }
        }
        else
        {
            // Going the other way takes the highest such fret. Fret 20 on a string at 45 sounds
            // 65; on one at 40 with 22 frets t is 25, and fret 13 sounds 53. Without a match the
            // fret stays 0.
            for (int i = maxF; i >= 0; --i)
                if (std::abs (i - t) % 12 == 0)
                {
                    nf = i;
                    break;
                }
        }
        oldString.push_back (s);
        newString.push_back (ns);
        oldFret.push_back (f);
        newFret.push_back (nf);
    }
}

void GroupStringNotesMoveAction::doAction (bool undo)
{
    {
        const RiffContent::IndexBatch batch (riffer->getContent());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& n = notes[i];
            const auto& times = undo ? oldTimes[i] : newTimes[i];
            if (oldString[i] < 0)
            {
                relocateNote (*riffer, n, n->pitchIndex, n->string, fretOf (*n), times.first, times.second);
                continue;
            }
            const int ts = undo ? oldString[i] : newString[i];
            const int tf = undo ? oldFret[i] : newFret[i];
            // Doing works the pitch out from the open strings as they are tuned at that moment,
            // undoing takes the stored one. Fret 9 on a string at 45 gives 45 + 9 - 38 = 16.
            const int pitch = undo ? oldPitch[i] : riffer->getOpenStringNote (ts) + tf - kRiffLowestNote;
            // A pitch off the lanes (a string whose reach the tuning changed) keeps the note where it is.
            if (pitch < 0 || pitch >= kRiffPitchLaneCount)
                relocateNote (*riffer, n, n->pitchIndex, n->string, fretOf (*n), times.first, times.second);
            else
                relocateNote (*riffer, n, pitch, ts, tf, times.first, times.second);
        }
    }
    // The begins change only when the notes also move in time; a pure string change leaves the
    // velocity lane as it is.
    if (tickDelta != 0)
        riffer->getContent().getVelocityLane().resortPending = true;
    markNoteKindsDirty (*riffer, noteKinds);
}

juce::UndoableAction* GroupStringNotesMoveAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, sameGroup<GroupStringNotesMoveAction>,
                                   [] (GroupStringNotesMoveAction& merged, const GroupStringNotesMoveAction& first)
                                   {
                                       merged.oldTimes = first.oldTimes;
                                       merged.oldString = first.oldString;
                                       merged.oldFret = first.oldFret;
                                       merged.oldPitch = first.oldPitch;
                                       TickRange::unite (merged.range, first.range);
                                   });
}

//==============================================================================
GroupStringNotesForceChangeStringAndFret::GroupStringNotesForceChangeStringAndFret (KQRiffer& r, RiffNoteList list,
                                                                                    const std::vector<int>& strings,
                                                                                    const std::vector<int>& frets)
    : NoteMoveActionBase (r, {}), GroupNotesActionBase (std::move (list))
{
    // Starts inverted, from the riff's length down and from 0 up, so that only notes that are
    // changed shape the range.
    int s = r.getContent().getLengthInTicks(), e = 0;
    // A single value serves all notes and a longer list is read note by note. An empty list, or a
    // place past the end of a longer one, gives -1.
    auto entry = [] (const std::vector<int>& values, size_t j) { return values.empty() ? -1 : values.size() == 1 ? values[0] : j < values.size() ? values[j] : -1; };
    for (size_t j = 0; j < notes.size(); ++j)
    {
        const auto& n = *notes[j];
        const int rs = entry (strings, j);
        const int rf = entry (frets, j);
        const bool harmonic = n.isTone() && n.getProperty (RiffNoteProperty::articulation) == naturalHarmonic;
        // A natural harmonic may only go to one of its two candidate strings. A missing second
        // candidate is -1 and cannot match, because negative strings are refused before the
        // comparison.
        const bool skip = ! n.isTone() || rs < 0 || rs >= kRiffStringCount
                          || (harmonic && rs != harmonicStringCandidate (n.getMidiNote(), 0) && rs != harmonicStringCandidate (n.getMidiNote(), 1));
        if (skip)
        {
            for (auto* l : { &newString, &oldString, &newFret, &oldFret })
                l->push_back (-1);
            continue;
        }
        newString.push_back (rs);
        oldString.push_back (n.string);
        oldFret.push_back (fretOf (n));
        // A negative fret means that the note keeps the one it has.
        newFret.push_back (rf < 0 ? fretOf (n) : rf);
        changesAnything = true;
        s = std::min (s, n.begin);
        e = std::max (e, n.end);
    }
    range = { s, std::max (s, e) };
}

void GroupStringNotesForceChangeStringAndFret::doAction (bool undo)
{
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // Also passes over the skipped notes, whose four entries are all -1 and therefore equal.
        if (oldString[i] == newString[i] && oldFret[i] == newFret[i])
            continue;
        const auto& n = notes[i];
        // Pitch and times are handed back unchanged: only the string and fret are set, without
        // working the pitch out again from them.
        relocateNote (*riffer, n, n->pitchIndex, undo ? oldString[i] : newString[i], undo ? oldFret[i] : newFret[i], n->begin, n->end);
    }
    markNoteKindsDirty (*riffer, noteKinds);
}

juce::UndoableAction* GroupStringNotesForceChangeStringAndFret::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, sameGroup<GroupStringNotesForceChangeStringAndFret>,
                                   [] (GroupStringNotesForceChangeStringAndFret& merged, const GroupStringNotesForceChangeStringAndFret& first)
                                   {
                                       merged.oldString = first.oldString;
                                       merged.oldFret = first.oldFret;
                                   });
}
