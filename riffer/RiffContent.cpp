/*
 * Holds a riff's notes, controller points, chord blocks and header, and keeps the lanes consistent
 * while they are edited. A tone note is one shared object found in two lanes, so a change of its
 * begin or end has to be followed up in both of them. Placing, moving and removing notes do not
 * rebuild the chains on a string; that is left to the relink methods, which need the string lanes
 * in their final order. Copying shares notes and blocks with the source, while moving hands the
 * note lanes over and swaps points and blocks. The chord block lookups rely on the list being in
 * order of begin, so a begin changed in place needs a sort before the next query.
 */
#include "riffer/RiffContent.h"

#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "riffer/KQRiffer.h"
#include "riffer/RiffScale.h"

#include <algorithm>

namespace
{
// Values are controller lane numbers: 0 is the bend lane, 2, 65 and 8 are the CC lanes of those
// numbers, and -1 is the velocity lane.
constexpr std::array<std::int32_t, kControllerSlotCount> kDefaultSlotLanes { 0, 2, -1, 65, 8 };

// Checked before a cast to size_t, where a negative index would turn into a huge one.
bool isPitchLaneIndex (int index) noexcept { return index >= 0 && index < kRiffPitchLaneCount; }
bool isStringIndex (int s) noexcept { return s >= 0 && s < kRiffStringCount; }
} // namespace

RiffContent::RiffContent()
{
    // Set before the first note goes in, for the string lanes alone; the pitch, legato and FX
    // lanes keep the order a lane starts with.
    for (int s = 0; s < kRiffStringCount; ++s)
        lanes[(size_t) (kRiffFirstStringLane + s)].setPitchOrdered (true);
    setDefaults();
}

// Delegating to the default constructor first gives the string lanes their ordering and builds the
// controller lanes that assign copies into.
RiffContent::RiffContent (const RiffContent& other) : RiffContent()
{
    assign (other);
}

RiffContent::RiffContent (RiffContent&& other) noexcept : RiffContent()
{
    *this = std::move (other);
}

RiffContent::~RiffContent()
{
    // Not left to the members' own destructors: notes that an undo action or a copy still holds
    // may have raw links to notes that die here, and clearElements cuts those first.
    clearElements();
}

RiffContent& RiffContent::assign (const RiffContent& other)
{
    // Without this, self-assignment would take the lists as both source and target.
    if (this == &other)
        return *this;
    for (int i = 0; i < kRiffLaneCount; ++i)
        lanes[(size_t) i] = other.lanes[(size_t) i];
    ccSlotVisible = other.ccSlotVisible;
    ccSlotLane = other.ccSlotLane;
    ccTopSlot = other.ccTopSlot;

    // The loop below indexes both lists with one counter, so the two sizes have to agree first.
    if (controllerLanes.size() != other.controllerLanes.size())
        buildControllerLanes();
    for (size_t i = 0; i < controllerLanes.size(); ++i)
        *controllerLanes[i] = *other.controllerLanes[i];
    velocityLane = other.velocityLane;
    {
        // Guards this riff's list against readers on other threads; the lock of the other riff is
        // not taken.
        const juce::ScopedWriteLock sl (chordLock);
        chordBlocks = other.chordBlocks;
    }

    path = other.path;
    name = other.name;
    extension = other.extension;
    clean = other.clean;
    author = other.author;
    category = other.category;
    tempo = other.tempo;
    type = other.type;
    rating = other.rating;
    numerator = other.numerator;
    denominator = other.denominator;
    quantizeIndex = other.quantizeIndex;
    version = other.version;
    instrument = other.instrument;
    measures = other.measures;
    savedMeasures = other.savedMeasures;
    loopEnabled = other.loopEnabled;
    loopStart = other.loopStart;
    loopEnd = other.loopEnd;
    keyIndex = other.keyIndex;
    return *this;
}

// Afterwards the other riff holds this one's former controller points and chord blocks, because
// those are swapped and not discarded. They live until that riff is cleared or destroyed.
RiffContent& RiffContent::operator= (RiffContent&& other) noexcept
{
    if (this == &other)
        return *this;
    for (int i = 0; i < kRiffLaneCount; ++i)
        lanes[(size_t) i] = std::move (other.lanes[(size_t) i]);
    ccSlotVisible = other.ccSlotVisible;
    ccSlotLane = other.ccSlotLane;
    ccTopSlot = other.ccTopSlot;
    // The generator thread may hold a lane while a state is loaded: the lanes stay, their points move under
    // their locks.
    if (controllerLanes.size() == other.controllerLanes.size())
        for (size_t i = 0; i < controllerLanes.size(); ++i)
            controllerLanes[i]->swap (*other.controllerLanes[i]);
    else
        controllerLanes.swap (other.controllerLanes);
    velocityLane.swap (other.velocityLane);
    velocityLane.items.swap (other.velocityLane.items);
    // The flag describes the items just swapped, so it has to travel with them; otherwise a
    // pending re-sort would be lost on one side and run needlessly on the other.
    std::swap (velocityLane.resortPending, other.velocityLane.resortPending);
    {
        const juce::ScopedWriteLock sl (chordLock);
        chordBlocks.swap (other.chordBlocks);
    }

    path = std::move (other.path);
    name = std::move (other.name);
    extension = std::move (other.extension);
    clean = other.clean;
    author = std::move (other.author);
    category = other.category;
    tempo = other.tempo;
    type = other.type;
    rating = other.rating;
    numerator = other.numerator;
    denominator = other.denominator;
    quantizeIndex = other.quantizeIndex;
    version = std::move (other.version);
    instrument = std::move (other.instrument);
    measures = other.measures;
    savedMeasures = other.savedMeasures;
    loopEnabled = other.loopEnabled;
    loopStart = other.loopStart;
    loopEnd = other.loopEnd;
    keyIndex = other.keyIndex;
    return *this;
}

// The position in the list is the lane number: bend at 0, then CC n at index n. getControllerLane
// indexes by it directly, so the order of the pushes matters.
void RiffContent::buildControllerLanes()
{
    // Emptied before they are destroyed, since points may be shared with another holder that
    // outlives these lanes.
    for (auto& lane : controllerLanes)
        lane->clear();
    controllerLanes.clear();
    controllerLanes.reserve (kControllerLaneCount);
    controllerLanes.push_back (std::make_unique<BendController>());
    for (int n = 1; n < kControllerLaneCount; ++n)
        controllerLanes.push_back (std::make_unique<CCController> (n));
}

void RiffContent::setDefaults()
{
    path = getAppInfo().getRiffFolder();
    name = translateKey ("__riffUntitledName");
    // A new riff is one of our own documents: a state written now restores the same extension.
    extension = ".briff";
    clean = true;
    author = "Quorl Dariv";
    category = 0;
    tempo = 120.0f;
    type = 0;
    rating = 0;
    numerator = 4;
    denominator = 4;
    quantizeIndex = 4;
    keyIndex = 0;
    // Both counts are set together. If they differed, setClean (true, false) would find an unsaved
    // change of length and mark a fresh riff modified.
    measures = 16;
    savedMeasures = 16;
    loopEnabled = false;
    loopStart = loopEnd = 0;
    buildControllerLanes();
    resetControllerSlots();
}

void RiffContent::resetControllerSlots() noexcept
{
    ccSlotVisible.fill (true);
    ccSlotLane = kDefaultSlotLanes;
    // Slot 2 has lane -1 in the defaults, so the velocity lane is the one on top.
    ccTopSlot = 2;
}

void RiffContent::clearElements()
{
    // Snapshots and undo actions share notes with this riff. A tone note sits in two lanes here, so a use
    // count of 2 means it is freed now: the links into it are cut so none dangles, while the chains among
    // notes another holder keeps stay as they are.
    std::vector<const KQRiffToneNote*> freed;
    // First pass: collect the notes about to die. One reference from the pitch lane and one from
    // the string lane make 2; a note that an undo action also holds has 3 and survives.
    for (int s = 0; s < kRiffStringCount; ++s)
        for (auto& n : lanes[(size_t) (kRiffFirstStringLane + s)].getNotes())
            if (n.use_count() <= 2)
                if (const auto* tone = asToneNote (n.get()))
                    freed.push_back (tone);
    if (! freed.empty())
    {
        // Sorted once, so that each link check below is a binary search and not a scan of the
        // whole list.
        std::sort (freed.begin(), freed.end());
        const auto isFreed = [&freed] (const KQRiffToneNote* t) { return t != nullptr && std::binary_search (freed.begin(), freed.end(), t); };
        // Second pass, over the survivors. It has to run before the lanes are cleared, because the
        // use counts tell survivors from freed notes only while both lanes still hold them.
        for (int s = 0; s < kRiffStringCount; ++s)
            for (auto& n : lanes[(size_t) (kRiffFirstStringLane + s)].getNotes())
                if (auto* tone = asToneNote (n.get()); tone != nullptr && n.use_count() > 2)
                {
                    if (isFreed (tone->nextLinked))
                        tone->nextLinked = nullptr;
                    if (isFreed (tone->prevLinked))
                        tone->prevLinked = nullptr;
                }
    }
    for (auto& lane : lanes)
        lane.clear();
    for (auto& lane : controllerLanes)
        lane->clear();
    {
        const juce::ScopedWriteLock sl (chordLock);
        chordBlocks.clear();
    }
    velocityLane.items.clear();
    velocityLane.resortPending = false;
}

void RiffContent::rebuildAllMidi (KQRiffer&)
{
    // Goes through the pitch lanes and the string lanes alike, so a tone note is rebuilt once for
    // each of the two lanes it sits in.
    for (auto& lane : lanes)
        for (auto& n : lane.getNotes())
            n->buildMidiMessages();
}

//==============================================================================
bool RiffContent::insertIntoLane (const RiffNotePtr& note, bool pitchLane)
{
    if (note == nullptr)
        return false;
    if (note->isTone())
    {
        // Both indices are checked although one call uses just one of them. So once addNote's
        // first insertion has succeeded, its second cannot be refused and leave the note in a
        // single lane.
        if (! isPitchLaneIndex (note->pitchIndex) || ! isStringIndex (note->string))
            return false;
        lanes[(size_t) (pitchLane ? note->pitchIndex : kRiffFirstStringLane + note->string)].insert (note);
        return true;
    }
    // Any other kind gets -1 and is refused below.
    const int lane = note->kind == KQRiffElementBase::legatoKind ? kRiffLegatoLane
                   : note->kind == KQRiffElementBase::fxKind     ? kRiffFxLane
                                                                 : -1;
    // Legato and FX notes have a single lane, which counts as their pitch lane; asking for a
    // string lane is refused.
    if (lane < 0 || note->pitchIndex != lane || ! pitchLane)
        return false;
    lanes[(size_t) lane].insert (note);
    return true;
}

// MIDI note 40 on string 1 has pitch index 2 and goes into lanes 2 and 43. The chain links are not
// touched here, so the string has to be relinked afterwards.
bool RiffContent::addNote (const RiffNotePtr& note)
{
    if (! insertIntoLane (note, true))
        return false;
    if (note->isTone())
        insertIntoLane (note, false);
    return true;
}

// A neighbour's link is cut only if it still points at this note, so a neighbour already linked
// elsewhere keeps its new link. The two neighbours are not joined to each other; relinkStringLane
// does that.
void RiffContent::unlinkToneNote (KQRiffToneNote& note) noexcept
{
    if (note.prevLinked != nullptr && note.prevLinked->nextLinked == &note)
        note.prevLinked->nextLinked = nullptr;
    if (note.nextLinked != nullptr && note.nextLinked->prevLinked == &note)
        note.nextLinked->prevLinked = nullptr;
    note.prevLinked = note.nextLinked = nullptr;
}

// Finds the lane from the note's current pitch index or string. Take the note out before changing
// either, or the search goes to the wrong lane and the old entry stays.
void RiffContent::removeFromLane (const RiffNotePtr& note, bool pitchLane)
{
    if (note == nullptr)
        return;
    if (note->isTone() && ! pitchLane)
    {
        if (isStringIndex (note->string))
            lanes[(size_t) (kRiffFirstStringLane + note->string)].remove (note.get());
        return;
    }
    if (isPitchLaneIndex (note->pitchIndex) || note->pitchIndex == kRiffLegatoLane || note->pitchIndex == kRiffFxLane)
        lanes[(size_t) note->pitchIndex].remove (note.get());
}

void RiffContent::removeNote (const RiffNotePtr& note)
{
    if (note == nullptr)
        return;
    removeFromLane (note, true);
    // Legato and FX notes have neither a string lane nor links, so they are finished after the
    // first removal.
    if (auto* tone = asToneNote (note.get()))
    {
        removeFromLane (note, false);
        unlinkToneNote (*tone);
    }
}

void RiffContent::setNoteBegin (const RiffNotePtr& note, int tick)
{
    if (note == nullptr || note->begin == tick)
        return;
    if (note->isTone())
    {
        if (! isStringIndex (note->string) || ! isPitchLaneIndex (note->pitchIndex))
            return;
        auto& stringLane = lanes[(size_t) (kRiffFirstStringLane + note->string)];
        // Looked up before anything changes: a note that is not in its string lane keeps its old
        // begin, and the pitch lane is left as it was.
        const auto at = stringLane.find (note.get());
        if (at == stringLane.end())
            return;
        stringLane.moveNoteBegin (at, tick);
        auto& pitchLane = lanes[(size_t) note->pitchIndex];
        // The string lane has already changed the begin of the shared note, so the pitch lane may
        // now be out of order. It is sorted first, as the index has to describe the final order.
        pitchLane.sort();
        pitchLane.rebuildIndex();
        return;
    }
    if (note->pitchIndex != kRiffLegatoLane && note->pitchIndex != kRiffFxLane)
        return;
    auto& lane = lanes[(size_t) note->pitchIndex];
    const auto at = lane.find (note.get());
    if (at != lane.end())
        lane.moveNoteBegin (at, tick);
}

void RiffContent::setNoteEnd (const RiffNotePtr& note, int tick)
{
    if (note == nullptr || note->end == tick)
        return;
    // Lanes are ordered by begin, so a new end needs no sort. It can change which notes overlap,
    // though, and therefore both lanes rebuild their index.
    note->end = tick;
    if (note->isTone() && isStringIndex (note->string))
        lanes[(size_t) (kRiffFirstStringLane + note->string)].rebuildIndex();
    if (isPitchLaneIndex (note->pitchIndex) || note->pitchIndex == kRiffLegatoLane || note->pitchIndex == kRiffFxLane)
        lanes[(size_t) note->pitchIndex].rebuildIndex();
}

RiffContent::IndexBatch::IndexBatch (RiffContent& c) : content (c)
{
    // Counts nested batches: only the step from 0 to 1 defers the lanes, and only the step back to
    // 0 in the destructor releases them. An inner batch changes nothing.
    if (content.indexBatchDepth++ == 0)
        for (auto& lane : content.lanes)
            lane.setIndexDeferred (true);
}

RiffContent::IndexBatch::~IndexBatch()
{
    if (--content.indexBatchDepth == 0)
        for (auto& lane : content.lanes)
            lane.setIndexDeferred (false);
}

// Walks the unmuted notes in lane order as pairs of neighbours and rewrites the link of a pair
// only if at least one of the two touches the range. Links between two notes outside it stay as
// they are. Muted notes lose their links wherever they lie.
void RiffContent::relinkStringLane (int s, TickRange range)
{
    if (! isStringIndex (s))
        return;
    const auto& notes = lanes[(size_t) (kRiffFirstStringLane + s)].getNotes();
    if (notes.empty())
        return;
    // The cast needs no check, because insertIntoLane lets nothing but tone notes into a string
    // lane.
    auto tone = [] (const RiffNotePtr& n) { return static_cast<KQRiffToneNote*> (n.get()); };
    if (notes.size() == 1)
    {
        tone (notes.front())->prevLinked = tone (notes.front())->nextLinked = nullptr;
        return;
    }

    size_t i = 0;
    // Leading muted notes are passed over to find the first note that can start a chain.
    for (; i < notes.size() && notes[i]->muted; ++i)
        tone (notes[i])->prevLinked = tone (notes[i])->nextLinked = nullptr;
    if (i == notes.size())
        return;

    auto* p = tone (notes[i]);
    p->prevLinked = nullptr;
    tone (notes.back())->nextLinked = nullptr;
    bool pIn = p->overlaps (range);

    for (++i; i < notes.size(); ++i)
    {
        auto* d = tone (notes[i]);
        if (d->muted)
        {
            d->prevLinked = d->nextLinked = nullptr;
            continue;
        }
        const bool dIn = d->overlaps (range);
        if (pIn || dIn)
        {
            // Notes that begin together are linked; otherwise the earlier one must last more than
            // 2 ticks past the later one's begin. If p ends at 100, a note beginning at 97 is
            // linked (100 > 99), but one beginning at 98 is not (100 > 100 fails).
            const bool link = d->begin == p->begin || (p->begin < d->begin && p->end > d->begin + 2);
            p->nextLinked = link ? d : nullptr;
            d->prevLinked = link ? p : nullptr;
        }
        // A muted note never becomes p, so the link leads across it to the next unmuted note.
        p = d;
        pIn = dIn;
    }
    // Only muted notes follow the last unmuted one: it leads into none of them.
    p->nextLinked = nullptr;
}

void RiffContent::relinkStringNotes (TickRange range)
{
    if (range.end - range.start <= 0)
        return;
    for (int s = 0; s < kRiffStringCount; ++s)
        relinkStringLane (s, range);
}

void RiffContent::retuneString (KQRiffer& riffer, int s)
{
    // The pitch lanes can be emptied without losing a note: the string lanes still hold each tone
    // note, and the loop below refills the pitch lanes from them.
    for (int i = 0; i < kRiffPitchLaneCount; ++i)
        lanes[(size_t) i].clear();

    const int open = riffer.getOpenStringNote (s);
    for (int t = 0; t < kRiffStringCount; ++t)
        for (auto& n : lanes[(size_t) (kRiffFirstStringLane + t)].getNotes())
        {
            auto* tone = static_cast<KQRiffToneNote*> (n.get());
            if (t == s && tone->articulation != 2)
            {
                // The fret stays and the pitch follows the string: with an open note of 43, fret 5
                // gives 43 + 5 - 38 = 10, which is MIDI note 48.
                const int pitch = open + tone->fret - kRiffLowestNote;
                if (isPitchLaneIndex (pitch))
                    tone->pitchIndex = (std::int16_t) pitch;
                else
                    tone->fret = tone->getMidiNote() - open; // beyond the lanes: the note keeps its pitch
                tone->string = (std::int16_t) s;
                tone->buildMidiMessages();
            }
            // Done for the notes of all strings, not just the retuned one, since every pitch lane
            // was cleared above.
            lanes[(size_t) tone->pitchIndex].insert (n);
        }

    // Equal pitches on one string now begin together in another order.
    for (int t = 0; t < kRiffStringCount; ++t)
    {
        auto& lane = lanes[(size_t) (kRiffFirstStringLane + t)];
        lane.sort();
        lane.rebuildIndex();
    }
    riffer.markDirty (RiffPart::toneNotes);
}

//==============================================================================
std::pair<int, int> RiffContent::chooseStringAndFret (KQRiffer& riffer, int n, int t, const RiffNotePtr& exclude) const
{
    const auto& order = riffer.stringOrder;
    const int first = order.empty() ? 0 : order.front();
    auto open = [&riffer] (int s) { return riffer.getOpenStringNote (s); };
    const auto* ex = exclude.get();

    // Below the open note of the first string in the preferred order, the search is skipped and
    // string 0 is used.
    if (n < open (first))
        return { 0, n - open (0) };

    // First choice: a string whose neighbouring notes enclose the pitch, so that the new note
    // continues its line. With 45 before and 50 after, 47 fits. A missing neighbour counts as the
    // open note, so a string without either fits only its own open pitch.
    for (int s = 0; s < kRiffStringCount; ++s)
    {
        const auto& lane = lanes[(size_t) (kRiffFirstStringLane + s)];
        const auto prev = lane.previousNoteBefore (t + 1, true, ex);
        const auto next = lane.nextNoteFrom (t - 1, true, ex);
        const int a = prev != nullptr ? prev->getMidiNote() : open (s);
        const int b = next != nullptr ? next->getMidiNote() : open (s);
        if (std::min (a, b) <= n && n <= std::max (a, b))
            return { s, n - open (s) };
    }

    // At least 1, so the remainder below never divides by zero. With 768 ticks to a measure, tick
    // 1000 gives 1000 - 232 = 768 as the start.
    const int measureTicks = std::max (1, riffer.getTicksPerMeasure());
    const int measureStart = t - t % measureTicks;
    bool emptyMeasure = true;
    for (int s = 0; s < kRiffStringCount && emptyMeasure; ++s)
    {
        const auto& lane = lanes[(size_t) (kRiffFirstStringLane + s)];
        const auto& notes = lane.getNotes();
        // A note that began earlier than the longest span before the measure cannot reach into it,
        // so the search may start there. With a start of 768 and a longest span of 300, that is
        // tick 468.
        const int from = measureStart - lane.getLongestSpan();
        auto it = std::lower_bound (notes.begin(), notes.end(), from, [] (const RiffNotePtr& x, int b) { return x->begin < b; });
        for (; it != notes.end() && (*it)->begin <= t; ++it)
            if ((*it)->end > measureStart)
            {
                emptyMeasure = false;
                break;
            }
    }
    // Nothing has sounded in this measure up to the tick, so there is no hand position to keep and
    // the preferred order decides.
    if (emptyMeasure)
        for (int s : order)
            if (riffer.isFretAllowed (s, n - open (s), false))
                return { s, n - open (s) };

    // The note that began last on any string stands for the current hand position. If several
    // began together, the lowest string number wins, because the comparison is strict.
    RiffNotePtr u;
    for (int s = 0; s < kRiffStringCount; ++s)
        if (auto prev = lanes[(size_t) (kRiffFirstStringLane + s)].previousNoteBefore (t + 1, true, ex))
            if (u == nullptr || prev->begin > u->begin)
                u = prev;

    if (u != nullptr)
    {
        const int uFret = u->getProperty (RiffNoteProperty::fret);
        // The preferred string is the starting candidate before its fret has been checked; the
        // others must be playable to compete.
        int candidate = first;
        int distance = std::abs (n - open (candidate) - uFret);
        for (int s = 0; s < kRiffStringCount; ++s)
        {
            if (s == first || ! riffer.isFretAllowed (s, n - open (s), false))
                continue;
            const int d = std::abs (n - open (s) - uFret);
            // An equal distance also replaces the candidate, so ties go to the later string. With
            // the last fret at 5, fret 4 (distance 1) beats fret 9 (distance 4).
            if (d <= distance)
            {
                candidate = s;
                distance = d;
            }
        }
        // Needed for the preferred string, which may have stayed the candidate unchecked; any
        // other candidate has passed this test in the loop.
        if (riffer.isFretAllowed (candidate, n - open (candidate), false))
            return { candidate, n - open (candidate) };
        return { -1, -1 };
    }

    // No string has an earlier note to measure from, so the first playable one by number is taken.
    for (int s = 0; s < kRiffStringCount; ++s)
        if (riffer.isFretAllowed (s, n - open (s), false))
            return { s, n - open (s) };
    return { -1, -1 };
}

RiffNotePtr RiffContent::makeNoteForPitchIndex (KQRiffer& riffer, int tick, int velocity, int pitchIndex) const
{
    if (pitchIndex == kRiffLegatoLane)
        return riffer.newLegatoNote (0, velocity, tick, tick + 1);
    if (pitchIndex == kRiffFxLane)
        return riffer.newFXNote (velocity, 8, tick, tick + 1);
    if (! isPitchLaneIndex (pitchIndex))
        return nullptr;

    // Row 2 asks for MIDI note 40. Nothing is excluded, as the new note is in no lane yet.
    const auto [s, fret] = chooseStringAndFret (riffer, pitchIndex + kRiffLowestNote, tick, nullptr);
    // A tone note without a string would sound as an FX pair and switch Auto Legato through key 99.
    if (! isStringIndex (s))
        return nullptr;
    return riffer.makeToneNote (tick, velocity, s, fret);
}

//==============================================================================
RiffNotePtr RiffContent::findNoteAt (int lane, int tick) const
{
    // An index out of range finds nothing here, whereas getLane would clamp it and answer for the
    // first or last lane.
    if (lane < 0 || lane >= kRiffLaneCount)
        return nullptr;
    return lanes[(size_t) lane].getNoteContaining (tick);
}

std::vector<RiffNotePtr> RiffContent::collectNotesFromLanes (bool includeMuted, bool toneOnly, bool sortByBegin) const
{
    std::vector<RiffNotePtr> out;
    // Starting above the pitch lanes makes each tone note appear once, from its string lane.
    for (int lane = toneOnly ? kRiffFirstStringLane : kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
        for (auto& n : lanes[(size_t) lane].getNotes())
            if (includeMuted || ! n->muted)
                out.push_back (n);
    // Stable, so notes that begin together keep the lane order: legato, FX, then the strings by
    // number.
    if (sortByBegin)
        std::stable_sort (out.begin(), out.end(), [] (const RiffNotePtr& a, const RiffNotePtr& b) { return a->begin < b->begin; });
    return out;
}

MidiController* RiffContent::getControllerLane (int lane) noexcept
{
    // Tested first, because -1 is a valid request here and would fail the range check below.
    if (lane == kVelocityLane)
        return &velocityLane;
    return lane >= 0 && lane < (int) controllerLanes.size() ? controllerLanes[(size_t) lane].get() : nullptr;
}

const MidiController* RiffContent::getControllerLane (int lane) const noexcept
{
    // The other overload only looks the lane up and changes nothing, so casting const away is
    // harmless, and the result is const again.
    return const_cast<RiffContent*> (this)->getControllerLane (lane);
}

bool RiffContent::isVelocityLaneVisible() const noexcept
{
    // Both conditions must hold for the same slot: a hidden slot set to the velocity lane does not
    // count.
    for (int slot = 0; slot < kControllerSlotCount; ++slot)
        if (ccSlotLane[(size_t) slot] == kVelocityLane && ccSlotVisible[(size_t) slot])
            return true;
    return false;
}

//==============================================================================
void RiffContent::addChordBlock (const ChordBlockPtr& block)
{
    if (block == nullptr)
        return;
    const juce::ScopedWriteLock sl (chordLock);
    // Inserting before the first block that does not begin earlier keeps the list sorted. A new
    // block at 96 goes in front of one already at 96.
    const auto at = std::find_if (chordBlocks.begin(), chordBlocks.end(),
                                  [&block] (const ChordBlockPtr& b) { return b->begin >= block->begin; });
    chordBlocks.insert (at, block);
}

void RiffContent::removeChordBlock (const ChordBlock* block)
{
    const juce::ScopedWriteLock sl (chordLock);
    // Compares addresses and never reads through the pointer, so a null or unknown block simply
    // removes nothing.
    const auto at = std::find_if (chordBlocks.begin(), chordBlocks.end(), [block] (const ChordBlockPtr& b) { return b.get() == block; });
    if (at != chordBlocks.end())
        chordBlocks.erase (at);
}

// To be called after a block's begin has been changed in place: the lookups below search by halves
// or stop at the first later block, and would miss blocks in an unsorted list.
void RiffContent::sortChordBlocks()
{
    const juce::ScopedWriteLock sl (chordLock);
    std::stable_sort (chordBlocks.begin(), chordBlocks.end(), [] (const ChordBlockPtr& a, const ChordBlockPtr& b) { return a->begin < b->begin; });
}

std::vector<ChordBlockPtr> RiffContent::chordBlocksInRange (TickRange range) const
{
    std::vector<ChordBlockPtr> out;
    for (auto& b : chordBlocks)
    {
        // Selected blocks are left out of the result.
        if (b->selected)
            continue;
        // The list is sorted, so no later block can begin inside the range. The end is exclusive:
        // a block beginning exactly there is not returned.
        if (b->begin >= range.end)
            break;
        if (b->overlaps (range))
            out.push_back (b);
    }
    return out;
}

// The first block that begins at or after the tick, or null past the last one. With blocks at 0,
// 96 and 192, tick 100 gives the one at 192.
ChordBlockPtr RiffContent::lowerBoundChordBlock (int tick) const
{
    const auto at = std::lower_bound (chordBlocks.begin(), chordBlocks.end(), tick,
                                      [] (const ChordBlockPtr& b, int t) { return b->begin < t; });
    return at != chordBlocks.end() ? *at : nullptr;
}

// The last block that begins strictly before the tick, whether or not it still lasts there; null
// if there is none. With blocks at 0, 96 and 192, tick 192 gives the one at 96.
ChordBlockPtr RiffContent::chordBlockFrom (int tick) const
{
    ChordBlockPtr found;
    for (auto& b : chordBlocks)
    {
        if (b->begin >= tick)
            break;
        found = b;
    }
    return found;
}

//==============================================================================
void RiffContent::markModified()
{
    // Cleared before the callback runs, so that a listener asking isClean already sees the
    // modified state. The callback comes on every call, also when the riff was modified before.
    clean = false;
    if (onModified)
        onModified();
}

void RiffContent::setMeasureCount (int count)
{
    measures = juce::jlimit (kRiffMinMeasures, kRiffMaxMeasures, count);
    // Returning to the saved count does not make the riff clean again, since other edits may be
    // pending; that takes a call to setClean.
    if (measures != savedMeasures)
        markModified();
}

void RiffContent::setClean (bool isNowClean, bool markSaved)
{
    if (! isNowClean)
    {
        markModified();
        return;
    }
    // The current length becomes the one later changes are compared with, so a save has to come
    // through here.
    if (markSaved)
    {
        savedMeasures = measures;
        clean = true;
        return;
    }
    // Without a save, the riff counts as clean only if its length is the saved one. With 16
    // measures saved and 20 now, asking for clean marks it modified instead.
    if (measures == savedMeasures)
        clean = true;
    else
        markModified();
}

int RiffContent::getLengthInTicks() const noexcept
{
    // Clamped again because measures is a public member and can be set without setMeasureCount.
    const int m = juce::jlimit (kRiffMinMeasures, kRiffMaxMeasures, measures);
    // Checked before the division below, which a zero denominator would break; with an invalid
    // metre each measure counts as one whole note. In 3/4, 16 measures come to 16 * 3 quarters, or
    // 12 whole notes.
    if (! isValidTimeSignature (numerator, denominator))
        return m * kRiffTicksPerWhole;
    return m * numerator * (kRiffTicksPerWhole / denominator);
}
