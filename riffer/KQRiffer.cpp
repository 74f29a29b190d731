/*
 * Holds the riff's content for editing and turns it into what the player plays. Edits change the
 * content, mostly under contentLock, and raise flags for the parts they touched. A background
 * thread takes one flag at a time, renders that part into event lists and hands them to the
 * player, together with a chase map after note and lane changes. Tempo, metre and loop range go
 * straight to the player and its clock, with the riff's own tempo and metre held back while the
 * host is followed. A position change needs its chase built before the request is posted, because
 * the audio thread acts on the request at its next slice.
 */
#include "riffer/KQRiffer.h"

#include "riffer/RiffDocument.h"
#include "riffer/RiffKeyMapping.h"
#include "riffer/RiffMidiRenderer.h"

#include <algorithm>
#include <cmath>

class KQRiffer::Generator final : public juce::Thread
{
public:
    explicit Generator (KQRiffer& r) : juce::Thread ("Riffer Midi Generator"), riffer (r) {}

    // Loops until asked to exit. Each pass serves at most one job, so the exit flag is checked
    // between two rebuilds and a stop never has to wait for a whole backlog.
    void run() override
    {
        while (! threadShouldExit())
        {
            // After a served job the loop goes round without waiting, so pending work drains at
            // full speed and the pause comes only when nothing was left.
            if (riffer.serveGenerator())
                continue;
            // A chase the audio thread waits for is served within a few milliseconds.
            wait (5);
        }
    }

private:
    KQRiffer& riffer;
};

// The generator is created here but does not run until startGenerator, so the thread cannot touch
// a riffer that is still being constructed.
KQRiffer::KQRiffer() : editController (std::make_unique<RiffEditController> (*this)), generator (std::make_unique<Generator> (*this))
{
    applyRiffTiming();
    setQuantize (content.quantizeIndex);
}

KQRiffer::~KQRiffer()
{
    // The thread goes first: it reads the content while rendering and must not meet elements that
    // are being cleared.
    stopGenerator();
    // The content's elements go back to the pools before the pools go.
    content.clearElements();
}

void KQRiffer::startGenerator()
{
    generator->startThread();
}

void KQRiffer::stopGenerator()
{
    // The flag is set before the wake-up, so a thread pulled out of its 5 ms wait sees it at the
    // loop's test. stopThread then gives a running rebuild up to two seconds to finish.
    generator->signalThreadShouldExit();
    generator->notify();
    generator->stopThread (2000);
}

int KQRiffer::getRiffLengthTicks() const noexcept
{
    return content.getLengthInTicks();
}

//==============================================================================
void KQRiffer::setOpenStringPitch (int string, int note) noexcept
{
    // A string outside the tuning is ignored. Storing the pitch does not touch existing notes:
    // their pitchIndex was computed from the tuning in force when makeToneNote built them.
    if (string >= 0 && string < (int) tuning.size())
        tuning[(size_t) string].store (note, std::memory_order_relaxed);
}

int KQRiffer::getOpenStringNote (int string) const noexcept
{
    if (string < 0 || string >= (int) tuning.size())
        return 40;
    return tuning[(size_t) string].load (std::memory_order_relaxed);
}

// The offsets lie an octave below the pitch such a harmonic sounds: at fret 7 it sounds 19
// semitones above the open string and the table gives 7, so an open string of 40 returns 47. Other
// frets give the open note less an octave.
int KQRiffer::naturalHarmonicNote (int string, int fret) const noexcept
{
    const int o = getOpenStringNote (string);
    switch (fret)
    {
        case 3: return o + 19;
        case 5: return o + 12;
        case 7: return o + 7;
        case 9: return o + 16;
        case 12: return o;
        default: return o - 12;
    }
}

// True when the previous linked note slides out and either starts together with this one or
// started earlier and overlaps it by more than two ticks. For a note at 480, a predecessor ending
// at 482 does not count and one ending at 483 does.
bool KQRiffer::isSlideTarget (const KQRiffToneNote& note) const noexcept
{
    const auto* p = note.prevLinked;
    return p != nullptr && p->slideOutType != 0
        && (p->begin == note.begin || (p->begin < note.begin && p->end > note.begin + 2));
}

//==============================================================================
int KQRiffer::legatoTypeForVelocity (int type, int) const noexcept { return type; }
// Both mappings return their input here, so with them updateLegatoTypeFromVelocity finds no
// difference and reports no change.
int KQRiffer::velocityForLegatoType (int, int velocity) const noexcept { return velocity; }

bool KQRiffer::updateArticulationFromVelocity (const RiffNotePtr& note)
{
    const auto* t = asToneNote (note.get());
    if (t == nullptr)
        return false;
    // Only articulations 0 and 1 follow the velocity, with the border at 126: type 0 at velocity
    // 127 becomes 1, type 1 at 125 becomes 0. Any other articulation stays as it is.
    const int a = t->articulation == 0 && t->velocity >= 126 ? 1 : t->articulation == 1 && t->velocity < 126 ? 0 : t->articulation;
    if (a == t->articulation)
        return false;
    // The change goes through the edit controller and not straight into the note. The return value
    // tells the caller whether anything changed.
    editController->setNoteArticulation (note, a);
    return true;
}

bool KQRiffer::updateLegatoTypeFromVelocity (const RiffNotePtr& note)
{
    if (note == nullptr || note->kind != KQRiffElementBase::legatoKind)
        return false;
    const int type = static_cast<const KQRiffLegatoNote&> (*note).legatoType;
    const int t = legatoTypeForVelocity (type, note->velocity);
    if (t == type)
        return false;
    editController->setLegatoType (note, t);
    return true;
}

bool KQRiffer::updateFromVelocity (const RiffNotePtr& note)
{
    // The legato test runs only when the articulation test changed nothing, so a call makes at
    // most one edit.
    return updateArticulationFromVelocity (note) || updateLegatoTypeFromVelocity (note);
}

// The new note is one tick long. Its pitchIndex counts from kRiffLowestNote and not from MIDI note
// 0, so code that needs the MIDI note has to add that constant back.
std::shared_ptr<KQRiffToneNote> KQRiffer::makeToneNote (int begin, int velocity, int string, int fret)
{
    auto note = newToneNote (velocity, 65, 0, begin, begin + 1);
    note->fret = fret;
    note->string = (std::int16_t) string;
    note->pitchIndex = (std::int16_t) (getOpenStringNote (string) + fret - kRiffLowestNote);
    return note;
}

ControlPointPtr KQRiffer::makeControlPoint (int lane, int tick, float value, int curveType)
{
    const auto range = controllerLaneRange (lane);
    // The value is limited to the lane's range before the point exists, so callers may pass an
    // unclamped one.
    return controlPointPool.make (lane, tick, juce::jlimit (range.getStart(), range.getEnd(), value), curveType);
}

ChordBlockPtr KQRiffer::makeChordBlock (int base, int root, TickRange range)
{
    return chordBlockPool.make (base, root, range.start, range.end);
}

//==============================================================================
int KQRiffer::getNumerator() const noexcept
{
    // Numerator and denominator are tested as a pair in both getters, so a metre the riff cannot
    // hold reads as 4/4 and never as a mix of one stored and one default number.
    return isValidTimeSignature (content.numerator, content.denominator) ? (int) content.numerator : 4;
}

int KQRiffer::getDenominator() const noexcept
{
    return isValidTimeSignature (content.numerator, content.denominator) ? (int) content.denominator : 4;
}

int KQRiffer::setTimeSignature (int newNumerator, int newDenominator)
{
    // An invalid metre changes nothing, and the caller still gets the ticks of the measure in
    // force.
    if (! isValidTimeSignature (newNumerator, newDenominator))
        return getTicksPerMeasure();
    // The generator reads the metre under the content lock while it rebuilds.
    const juce::ScopedLock edits (contentLock);
    content.numerator = newNumerator;
    content.denominator = newDenominator;
    // While the host is followed, the clock keeps the host's metre. The riff's own is stored all
    // the same and reaches the clock when setFollowsHost switches back.
    if (! followsHost())
        player.clock.updateMetre (newNumerator, newDenominator);
    // The length is a number of measures, so it moves with the metre even when the clock does not:
    // four measures fall from 7680 ticks in 4/4 to 5760 in 3/4.
    player.setLengthTicks (getRiffLengthTicks());
    return getTicksPerMeasure();
}

void KQRiffer::setTempo (float bpm)
{
    const juce::ScopedLock edits (contentLock);
    content.tempo = juce::jlimit (kRiffMinTempo, kRiffMaxTempo, bpm);
    if (! followsHost())
        player.clock.updateTempo (content.tempo);
}

void KQRiffer::setFollowsHost (bool follows, double hostBpm, int hostNumerator, int hostDenominator) noexcept
{
    // The flag is stored before the clock is written, so later calls of setTempo and
    // setTimeSignature already leave the clock to the host. Switching back restores the riff's
    // stored tempo and metre.
    hostFollowed.store (follows, std::memory_order_release);
    player.clock.updateTempo (follows ? (float) hostBpm : content.tempo);
    player.clock.updateMetre (follows ? hostNumerator : content.numerator, follows ? hostDenominator : content.denominator);
}

void KQRiffer::setHostTiming (double bpm, int hostNumerator, int hostDenominator) noexcept
{
    if (! followsHost())
        return;
    player.clock.updateTempo ((float) bpm);
    player.clock.updateMetre (hostNumerator, hostDenominator);
}

void KQRiffer::applyRiffTiming() noexcept
{
    if (! followsHost())
    {
        player.clock.updateTempo (content.tempo);
        player.clock.updateMetre (content.numerator, content.denominator);
    }
    // The length is set whether or not the host is followed, because it comes from the riff and
    // not from the clock.
    player.setLengthTicks (getRiffLengthTicks());
}

juce::String KQRiffer::getTimeSignatureText() const
{
    return juce::String (getNumerator()) + "/" + juce::String (getDenominator());
}

void KQRiffer::setQuantize (int index)
{
    quantizeIndex = index;
    content.quantizeIndex = index;
    const auto grid = quantizeGridFromIndex (index);
    // At least one tick, as the grid functions divide by it.
    gridTicks = std::max (1, grid.ticks);
    quantizeTriplet = grid.triplet;
}

int KQRiffer::ceilToGrid (int tick) const noexcept
{
    // A tick on a grid line stays there: with a grid of 120, 120 gives 120 and 130 gives 240.
    return gridTicks * (int) std::ceil ((float) tick / (float) gridTicks);
}

int KQRiffer::floorToGrid (int tick) const noexcept
{
    // Meant for ticks from 0 up: 250 on a grid of 120 gives 240, while a negative tick moves up
    // toward zero because the remainder keeps its sign.
    return tick - tick % gridTicks;
}

// Snaps a tick to the plain grid, or to `positions`: ascending offsets within one beat, as
// makeSwingPositions builds them. With {0, 140, 240, 380, 480} and a beat of 480, tick 1060 lies
// 100 into its beat; 140 is nearer than 0, so the result is 1100.
int KQRiffer::quantizeTick (int tick, const std::vector<int>& positions) const noexcept
{
    if (positions.empty())
        return (int) std::round ((float) tick / (float) gridTicks) * gridTicks;

    const int c = tick % getTicksPerBeat();
    for (size_t i = 0; i + 1 < positions.size(); ++i)
    {
        const int d = positions[i];
        const int e = positions[i + 1];
        // The comparison is strict, so a tick halfway between two positions goes to the earlier
        // one.
        if (d <= c && c < e)
            return tick - c + (e - c < c - d ? e : d);
    }
    // Reached when the offset lies in no pair, as with a list of one position or one that ends
    // before the beat does; the tick then takes the last position of its own beat.
    return tick - c + positions.back();
}

std::vector<int> KQRiffer::makeSwingPositions (int swingPercent) const
{
    const int g = gridTicks;
    const int n = getTicksPerBeat() / g;
    std::vector<int> out;
    // A grid as long as the beat or longer has no off-beat line to shift. The empty list makes
    // quantizeTick use the plain grid.
    if (n <= 1)
        return out;
    // Odd lines move later by a third of the grid at 100 percent; the two minus signs cancel. At
    // 50 percent and a grid of 120 the shift is 20, which gives 0, 140, 240 and 380 in a beat of
    // 480.
    for (int i = 0; i < n; ++i)
        out.push_back ((i % 2) == 0 ? i * g : i * g - (int) ((float) swingPercent * (float) g * -0.01f / 3.0f));
    // The beat's end closes the list, so that a tick late in the beat can snap to the next one.
    if (out.back() < getTicksPerBeat())
        out.push_back (getTicksPerBeat());
    return out;
}

int KQRiffer::positionToTick (const RiffPosition& p) const noexcept
{
    // All fields count from 0. In 4/4, measure 1, beat 2, sixteenth 1, tick 10 is 1920 + 960 + 120
    // + 10 = 3010.
    return p.measure * getTicksPerMeasure() + p.beat * getTicksPerBeat() + p.sixteenth * 120 + p.tick;
}

// Inverse of positionToTick for ticks from 0 up. In 4/4, 3010 gives measure 1; its beat 6 from the
// start, modulo 4, is beat 2; the remaining 130 ticks are sixteenth 1 and tick 10.
RiffPosition KQRiffer::tickToPosition (int tick) const noexcept
{
    const int num = std::max (1, getNumerator());
    RiffPosition p;
    p.measure = tick / getTicksPerMeasure();
    p.beat = (tick / getTicksPerBeat()) % num;
    const int r = tick % getTicksPerMeasure() - p.beat * getTicksPerBeat();
    p.sixteenth = r / 120;
    p.tick = r % 120;
    return p;
}

std::pair<bool, int> KQRiffer::parsePositionText (const juce::String& text) const
{
    juce::StringArray parts;
    parts.addTokens (text, ".", "");
    if (parts.size() != 4)
        return { false, -1 };
    const int ticksPerMeasure = getTicksPerMeasure();
    // The products are 64 bits wide, so a huge typed measure number fails the range test below
    // instead of wrapping into a valid tick.
    const juce::int64 tick = (juce::int64) ticksPerMeasure * (parts[0].getIntValue() - 1)
                           + (juce::int64) getTicksPerBeat() * (parts[1].getIntValue() - 1)
                           + 120 * (juce::int64) (parts[2].getIntValue() - 1) + parts[3].getIntValue();
    // The limit is the longest riff allowed, not the present length, so a caller may get a tick
    // past the riff's end.
    if (tick < 0 || tick >= (juce::int64) kRiffMaxMeasures * ticksPerMeasure)
        return { false, -1 };
    return { true, (int) tick };
}

//==============================================================================
void KQRiffer::markDirty (RiffPart part) noexcept
{
    // A lane needs its number: without one the whole riff is rebuilt.
    generatorFlags.markPart (part == RiffPart::controllerLane ? RiffPart::everything : part);
}

void KQRiffer::markLaneDirty (int lane) { generatorFlags.markPart (RiffPart::controllerLane, lane); }

bool KQRiffer::takeDirtyPart (RiffPart part) noexcept { return generatorFlags.takeFlag (part); }

bool KQRiffer::isDirtyPart (RiffPart part) const noexcept { return generatorFlags.isPartRaised (part); }

//==============================================================================
void KQRiffer::seekTo (int tick)
{
    // The last valid position is one tick before the end.
    tick = juce::jlimit (0, juce::jmax (0, player.getLengthInTicks() - 1), tick);
    // The chase comes before the request: the audio thread may take the seek at once and should
    // find the chase for that tick waiting.
    prepareChase (tick);
    player.requestSeek (tick);
}

void KQRiffer::resizeMeasures (int measures)
{
    const juce::ScopedLock edits (contentLock);
    if (measures == content.measures)
        return;
    const int ticks = getTicksPerMeasure();
    const int oldMeasures = content.measures;
    content.setMeasureCount (measures);
    // Uses the count the content holds after the call, not the requested one. Growing from 4 to 6
    // measures of 4/4 gives [7680, 11520); shrinking gives an empty range.
    const TickRange grown = content.measures > oldMeasures ? TickRange { oldMeasures * ticks, content.measures * ticks }
                                                           : TickRange::emptyRange();

    const int length = content.getLengthInTicks();
    player.setLengthTicks (length);
    if (player.getCurrentTick() >= length)
    {
        prepareChase (length - 1);
        player.requestPositionWithinLength();
    }
    // A loop that begins inside the shortened riff is cut at its end; one that begins at or past
    // the end is emptied. With a length of 7680, the loop 5760 to 9600 becomes 5760 to 7680, and
    // 7680 to 9600 becomes 0 to 0.
    if (content.loopEnd > length)
    {
        if (content.loopStart < length)
            content.loopEnd = length;
        else
            content.loopStart = content.loopEnd = 0;
        applyRiffLoop();
    }
    // Raising the flag before the relinking is fine because contentLock is held: servePart takes
    // the same lock, so it renders only after the strings are linked.
    markDirty (RiffPart::everything);
    if (! grown.isEmpty())
        for (int s = 0; s < kRiffStringCount; ++s)
            content.relinkStringLane (s, grown);
}

void KQRiffer::applyRiffLoop() noexcept
{
    player.setLoopEnabled (content.loopEnabled);
    player.setLoopRange (content.loopStart, content.loopEnd);
    // Raised after the range is set; the generator thread builds the loop's chase from the content
    // on a later pass, so the caller does not wait for it.
    loopChaseRequest.store (true, std::memory_order_release);
}

void KQRiffer::setLoopRange (int start, int end)
{
    const juce::ScopedLock edits (contentLock);
    const int length = content.getLengthInTicks();
    content.loopStart = juce::jlimit (0, length, start);
    // The end cannot fall before the start: a request of 100 to 50 gives the empty loop 100 to
    // 100.
    content.loopEnd = juce::jlimit ((int) content.loopStart, length, end);
    applyRiffLoop();
}

void KQRiffer::prepareChase (int tick)
{
    player.setPendingChase (buildChase (tick));
}

void KQRiffer::prepareLoopChase()
{
    const juce::ScopedLock edits (contentLock);
    // Cleared before the build, so a request raised meanwhile stays up and causes another build.
    // Clearing it afterwards would lose that request.
    loopChaseRequest.store (false, std::memory_order_release);
    const bool loops = content.loopEnabled && content.loopEnd > content.loopStart;
    // Without a usable loop the chase is built for tick 0, which yields an empty one.
    player.setPendingLoopChase (buildChase (loops ? (int) content.loopStart : 0));
}

namespace
{
/** The key switches a chase sends for the next note `tone`: the articulation (with its velocity), the slide
    and the string, each as a key and a velocity. Returns how many (at most KQChaseMap::kMaxKeySwitches). */
int chaseKeySwitches (const KQRiffToneNote& tone, std::uint8_t* keys, std::uint8_t* velocities)
{
    // Building the messages writes into the note, so it is done on a copy and the riff's own note
    // stays as it is.
    KQRiffToneNote copy (tone);
    copy.buildMidiMessages();
    const auto key = [] (const juce::MidiMessage& m) { return m.getRawDataSize() >= 2 ? (int) m.getRawData()[1] : 0; };
    const auto& art = copy.messages[KQRiffToneNote::articulationOnSlot];
    const int k = key (art);
    const int v = art.isNoteOnOrOff() ? std::min (127, (int) art.getVelocity()) : 0;
    const int s = key (copy.messages[KQRiffToneNote::slideOutOnSlot]);
    const auto& str = copy.messages[KQRiffToneNote::stringOnSlot];
    const int g = str.isNoteOn() ? key (str) : 0;

    int n = 0;
    const auto add = [&] (int note, int velocity)
    {
        keys[n] = (std::uint8_t) note;
        velocities[n] = (std::uint8_t) velocity;
        ++n;
    };
    // The articulation goes out only for keys 24 to 29 and 98, and keeps its own velocity; the
    // slide and string keys use the fixed one. At most three entries are written, which the
    // caller's arrays must hold.
    if ((k >= 24 && k <= 29) || k == 98)
        add (k, v);
    if (s > 0)
        add (s, zev::riffkeys::kKeySwitchVelocity);
    if (g >= zev::riffkeys::kFirstStringKey && g <= zev::riffkeys::kLastStringKey)
        add (g, zev::riffkeys::kKeySwitchVelocity);
    return n;
}
} // namespace

// Builds what must be sent before playing from `tick`: the key switches of the next note and the
// controller values in force. Takes contentLock itself; callers that already hold it may call it,
// as the lock is re-entrant.
KQChaseSet KQRiffer::buildChase (int tick)
{
    const juce::ScopedLock edits (contentLock);
    KQChaseSet chase;
    // Nothing comes before the riff's start, so there is nothing to restore.
    if (tick <= 0)
        return chase;
    chase.tick = tick;

    // The first non-muted note at or after the tick over the note lanes; the lower lane wins a tie.
    std::shared_ptr<KQRiffNote> next;
    // Not the virtual length: the thread may still run while a derived riffer is being destroyed.
    int nextBegin = content.getLengthInTicks();
    int nextLane = -1;
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
    {
        const auto& l = content.getLane (lane);
        const juce::ScopedReadLock sl (l.getLock());
        const auto& notes = l.getNotes();
        // Taking the first match relies on the lane's notes being ordered by begin.
        const auto first = std::find_if (notes.begin(), notes.end(),
                                         [tick] (const auto& n) { return ! n->muted && n->begin >= tick; });
        if (first != notes.end() && (*first)->begin < nextBegin)
        {
            next = *first;
            nextBegin = next->begin;
            nextLane = lane;
        }
    }

    // Only the nearest note counts. If it lies outside the pitch lanes, no key switch is sent,
    // even when a tone note follows later.
    if (next != nullptr && nextLane < kRiffPitchLaneCount)
        if (const auto* tone = asToneNote (next.get()))
        {
            std::uint8_t keys[KQChaseMap::kMaxKeySwitches], velocities[KQChaseMap::kMaxKeySwitches];
            const int n = chaseKeySwitches (*tone, keys, velocities);
            for (int i = 0; i < n; ++i)
            {
                // Each key switch is pressed and released at once, so the chase leaves no key
                // held.
                chase.keySwitches.push_back (KQSequenceEvent::make (0, 0x90, keys[i], velocities[i]));
                chase.keySwitches.push_back (KQSequenceEvent::make (0, 0x80, keys[i], velocities[i]));
            }
        }

    chaseControllers (tick, chase.controllers);
    return chase;
}

// Rebuilds only the changed half of the draft, which stays here between calls. The player is given
// a copy, so later rebuilds do not alter a map already handed over.
KQChaseMap KQRiffer::buildChaseMap (bool notes, bool lanes)
{
    const juce::ScopedLock edits (contentLock);
    // A part never built counts as changed: a map is built only whole.
    if (notes || ! chaseMapDraft.isBuilt())
        rebuildChaseNoteStarts();
    if (lanes || ! chaseMapDraft.isBuilt())
        rebuildChaseLanes();
    chaseMapDraft.markBuilt();
    return chaseMapDraft;
}

void KQRiffer::rebuildChaseNoteStarts()
{
    auto& map = chaseMapDraft;
    map.clearNoteStarts();

    // Each begin's note is the one the chase of any tick after the previous begin finds: the first non-muted
    // note of that begin in its lane, the lowest lane's among lanes.
    struct Start
    {
        int begin, lane;
        std::shared_ptr<KQRiffNote> note;
    };
    // The riff's end is the player's when the map is read: a metre change moves it without a rebuild.
    std::vector<Start> found;
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
    {
        const auto& l = content.getLane (lane);
        const juce::ScopedReadLock sl (l.getLock());
        int previous = -1;
        for (const auto& n : l.getNotes())
        {
            // Notes that share a begin within a lane are reduced to the first non-muted one, the
            // same note buildChase would find.
            if (n->muted || n->begin == previous)
                continue;
            previous = n->begin;
            found.push_back ({ n->begin, lane, n });
        }
    }
    // The sort must be stable: entries were added lane by lane, so equal begins stay in lane order
    // and the first of them is the lowest lane's. The duplicate test below keeps exactly that one.
    std::stable_sort (found.begin(), found.end(), [] (const Start& a, const Start& b) { return a.begin < b.begin; });

    for (size_t i = 0; i < found.size(); ++i)
    {
        const auto& s = found[i];
        if (i > 0 && found[i - 1].begin == s.begin)
            continue;
        std::uint8_t keys[KQChaseMap::kMaxKeySwitches], velocities[KQChaseMap::kMaxKeySwitches];
        int n = 0;
        if (s.lane < kRiffPitchLaneCount)
            if (const auto* tone = asToneNote (s.note.get()))
                n = chaseKeySwitches (*tone, keys, velocities);
        // A start without key switches is added too. Otherwise a tick before it would find the
        // keys of a later note, which buildChase does not send.
        map.addNoteStart (s.begin, keys, velocities, n);
    }
}

void KQRiffer::rebuildChaseLanes()
{
    auto& map = chaseMapDraft;
    map.clearLanes();
    std::vector<KQChaseMap::Point> points;
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
    {
        const auto* controller = content.getControllerLane (lane);
        if (controller == nullptr)
            continue;
        const juce::ScopedReadLock sl (controller->getLock());
        points.clear();
        // The points are copied under the lane's read lock, so the map holds no references to the
        // lane's own points.
        for (const auto& p : controller->getPoints())
            points.push_back ({ p->tick, p->value, p->anchorValue, p->curveType });
        const auto carrier = dynamic_cast<const CCController*> (controller) != nullptr     ? KQChaseMap::Carrier::controller
                             : dynamic_cast<const BendController*> (controller) != nullptr ? KQChaseMap::Carrier::bend
                                                                                            : KQChaseMap::Carrier::none;
        // A message with value 0 serves as the pattern for the lane's bytes; the map gets at most
        // three of them.
        const auto m = controller->makeMessage (0, 1);
        map.addLane (carrier, m.getRawData(), std::min (3, m.getRawDataSize()), points);
    }
}

void KQRiffer::chaseControllers (int tick, KQSequenceEvents& out) const
{
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
    {
        const auto* controller = content.getControllerLane (lane);
        if (controller == nullptr)
            continue;
        const juce::ScopedReadLock sl (controller->getLock());
        const auto& points = controller->getPoints();
        // Only a point before the tick puts a value in force; at a point's own tick its event plays anyway.
        if (points.empty() || controller->lowerBound (tick) == points.begin())
            continue;
        // A negative value means the lane has none to send at this tick.
        const int value = controller->valueAt (tick);
        if (value >= 0)
            out.push_back (KQSequenceEvent::fromMessage (controller->makeMessage (value, 1)));
    }
}

//==============================================================================
namespace
{
KQSequenceEvents toEvents (const std::vector<juce::MidiMessage>& messages)
{
    KQSequenceEvents events;
    events.reserve (messages.size());
    for (const auto& m : messages)
        events.push_back (KQSequenceEvent::fromMessage (m));
    return events;
}
} // namespace

void KQRiffer::rebuildToneNotes()
{
    KQSequenceEvents tone;
    zev::riffrender::renderToneNotes (content, tone);
    player.setPendingNotes (KQMidiMessageSequence::toneList, std::move (tone));
}

void KQRiffer::rebuildNoteLane (int lane)
{
    KQSequenceEvents events;
    zev::riffrender::renderNotePairs (content.getLane (lane), events);
    // Every lane other than the FX lane lands in the legato list, so this must be called with
    // those two lanes only.
    player.setPendingNotes (lane == kRiffFxLane ? KQMidiMessageSequence::fxList : KQMidiMessageSequence::legatoList,
                            std::move (events));
}

void KQRiffer::rebuildChords()
{
    std::vector<juce::MidiMessage> markers;
    zev::riffrender::buildChordMarkers (content, markers);
    player.setMarkers (std::move (markers));
}

void KQRiffer::rebuildControllerLane (int lane)
{
    const MidiController* controller = lane == kVelocityLane ? &content.getVelocityLane() : content.getControllerLane (lane);
    std::vector<juce::MidiMessage> messages;
    if (controller != nullptr)
        controller->renderLane (messages);
    // A lane without a controller still queues an empty event list under its number.
    player.queueTrack (lane, toEvents (messages));
}

void KQRiffer::rebuildTempoAndMetre (bool tempo, bool metre)
{
    if (tempo)
        player.setTempoEvent (zev::smf::makeTempoEvent (player.clock.tempo.load()));
    if (metre)
        player.setTimeSignatureEvent (zev::smf::makeTimeSignatureEvent (getNumerator(), getDenominator()));
}

// Runs after the new lists were handed over, so that the chase data describes the same content.
// The two flags say which half of the map is out of date.
void KQRiffer::finishRebuild (bool notes, bool lanes)
{
    player.setPendingChaseMap (buildChaseMap (notes, lanes));
    // While the riff plays, the player renews its chase when it stops; the loop's own is renewed now, as the
    // audio thread reads it only when the loop comes round.
    if (player.isPlaying())
        player.setRegenerateOnStop();
    else
        prepareChase (player.getCurrentTick());
    prepareLoopChase();
}

void KQRiffer::servePart (RiffPart part, int lane)
{
    // Held over the whole part, so the lists, the map and the chases come from one state of the
    // content. The functions called below lock it again, which a re-entrant lock allows.
    const juce::ScopedLock edits (contentLock);
    switch (part)
    {
        case RiffPart::everything:
            rebuildChords();
            for (int i = 0; i < kControllerLaneCount; ++i)
                rebuildControllerLane (i);
            rebuildToneNotes();
            rebuildNoteLane (kRiffFxLane);
            // No other case renders the legato lane, so a change there needs the whole rebuild.
            rebuildNoteLane (kRiffLegatoLane);
            rebuildTempoAndMetre (true, true);
            finishRebuild (true, true);
            break;
        case RiffPart::toneNotes:     rebuildToneNotes(); finishRebuild (true, false); break;
        case RiffPart::fxNotes:       rebuildNoteLane (kRiffFxLane); finishRebuild (true, false); break;
        // Chords, tempo and metre feed neither the note starts nor the controller lanes, so these
        // cases leave the chase data alone.
        case RiffPart::chords:        rebuildChords(); break;
        case RiffPart::tempo:         rebuildTempoAndMetre (true, false); break;
        case RiffPart::metre:         rebuildTempoAndMetre (false, true); break;
        case RiffPart::tempoAndMetre: rebuildTempoAndMetre (true, true); break;
        case RiffPart::controllerLane:
            rebuildControllerLane (lane);
            finishRebuild (false, true);
            break;
    }
}

// Does one job and returns true, or returns false when there is none or the generator is held. The
// order is by urgency: a chase the audio thread waits for, the loop's chase, then a dirty part. As
// only one job is done per call, a new chase request waits for one rebuild at most.
bool KQRiffer::serveGenerator()
{
    // Nothing is taken while held, so the requests stay up and are served afterwards.
    if (generatorHeld.load (std::memory_order_acquire))
        return false;

    const int chaseTick = player.takeChaseRequest();
    if (chaseTick >= 0)
    {
        prepareChase (chaseTick);
        return true;
    }
    if (loopChaseRequest.load (std::memory_order_acquire))
    {
        prepareLoopChase();
        return true;
    }

    RiffPart part = RiffPart::everything;
    int lane = 0;
    if (generatorFlags.takePart (part, lane))
    {
        servePart (part, lane);
        return true;
    }

    // Reached only when no job was waiting, so this clean-up never delays a chase or a rebuild.
    player.releaseRetired();
    return false;
}
