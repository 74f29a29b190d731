/*
 * Carries a riff's MIDI events from the code that builds them to the audio thread, and turns the
 * same events into a Standard MIDI File. New lists are sorted and swapped into pending slots under
 * sequenceLock; applyPendingChanges tries that lock and swaps them with the applied lists, which
 * leaves the old storage in the pending slots to be freed elsewhere. Playback places each list's
 * nextIndex with a seek and moves it forward through dispatchTick or renderRange. Export merges
 * the newest content, pending before applied, into one sorted list and writes it as bytes.
 * KQMidiGeneratorFlags separately records which parts of the riff wait to be rebuilt.
 */
#include "riffer/KQMidiMessageSequence.h"

#include <algorithm>
#include <cmath>

namespace
{
// Has to agree with the 480 that writeSingleTrackFile puts in the file header, or an exported file
// would run at another speed than renderRange.
constexpr double kTicksPerQuarter = 480.0;

// Stable, so events of one tick keep the order in which they were added. The binary search in seek
// and the loops that stop at the first later event both rely on this order.
void sortByTick (KQSequenceEvents& events)
{
    std::stable_sort (events.begin(), events.end(),
                      [] (const KQSequenceEvent& a, const KQSequenceEvent& b) { return a.tick < b.tick; });
}

// True for note-on and note-off on any channel, including a note-on with velocity 0. The size is
// tested before the status byte is read.
bool isNoteMessage (const juce::MidiMessage& m) noexcept
{
    const auto* d = m.getRawData();
    return m.getRawDataSize() == 3 && ((d[0] & 0xF0) == 0x80 || (d[0] & 0xF0) == 0x90);
}
} // namespace

//==============================================================================
KQSequenceEvent KQSequenceEvent::make (double tick, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                                       int stringIndex) noexcept
{
    KQSequenceEvent e;
    e.tick = tick;
    e.bytes[0] = status;
    e.bytes[1] = d1;
    e.bytes[2] = d2;
    // The low four bits are the channel, so they are masked off first. Program change (0xC0) and
    // channel pressure (0xD0) have one data byte: 0xC3 gives size 2, 0x91 gives size 3.
    const int kind = status & 0xF0;
    e.size = (std::uint8_t) (kind == 0xC0 || kind == 0xD0 ? 2 : 3);
    e.stringIndex = stringIndex;
    return e;
}

KQSequenceEvent KQSequenceEvent::fromMessage (const juce::MidiMessage& m, int stringIndex) noexcept
{
    KQSequenceEvent e;
    e.tick = m.getTimeStamp();
    // At most three bytes are kept, which is enough for any channel message. A longer message,
    // such as a sysex, would be cut short, so it does not belong in these lists.
    const int n = std::min (3, m.getRawDataSize());
    for (int i = 0; i < n; ++i)
        e.bytes[i] = m.getRawData()[i];
    e.size = (std::uint8_t) n;
    e.stringIndex = stringIndex;
    return e;
}

juce::MidiMessage KQSequenceEvent::toMessage() const
{
    if (size == 0)
        return juce::MidiMessage (0xF8, tick);   // a timing clock stands in for an empty event
    juce::MidiMessage m (bytes, (int) size, tick);
    return m;
}

//==============================================================================
KQMidiMessageSequence::KQMidiMessageSequence()
    : tracks ((size_t) kMaxTracks), trackLanes ((size_t) kMaxTracks, 0),
      tempoEvent (zev::smf::makeTempoEvent (120.0f)), timeSignatureEvent (zev::smf::makeTimeSignatureEvent (4, 4))
{
    // Room is taken once here, so that filling mapChase from chaseFor up to these counts does not
    // have to grow the vectors during playback.
    mapChase.keySwitches.reserve ((size_t) KQChaseMap::kMaxKeySwitches * 2);
    mapChase.controllers.reserve ((size_t) KQChaseMap::kMaxControllers);
}

// The note-off carries the tick of its own note-on, because sorting may put other events between
// the two. dispatchTick reads it to drop the ends of notes that began before a given tick; the
// note-on gets -1, which that test ignores.
void KQMidiMessageSequence::addNotePair (KQSequenceEvents& list, const KQSequenceEvent& on, const KQSequenceEvent& off)
{
    list.push_back (on);
    list.back().noteOnTick = -1.0;
    list.push_back (off);
    list.back().noteOnTick = on.tick;
}

void KQMidiMessageSequence::setPendingNotes (NoteList list, KQSequenceEvents events)
{
    // Sorting is done before the lock is taken: the audio thread only tries the lock, so a long
    // hold would delay its pick-up of changes.
    sortByTick (events);
    {
        const KQSpinLock::ScopedLock sl (sequenceLock);
        std::swap (pendingNotes[list], events);
        notesChanged[list] = true;
    }
    // `events` now holds the replaced pending content or what the audio thread swapped out: freed here.
}

// Queues the full new content of one controller lane; an empty list asks for the lane's removal. A
// lane has at most one waiting entry, so a second call before the audio thread has picked up the
// first replaces its events.
void KQMidiMessageSequence::queueTrack (int lane, KQSequenceEvents events)
{
    sortByTick (events);
    // Declared outside the locked scope so that the retired event lists moved into it are freed
    // after the lock is released.
    std::vector<PendingTrack> garbage;
    {
        const KQSpinLock::ScopedLock sl (sequenceLock);
        for (auto it = pendingTracks.begin(); it != pendingTracks.end();)
        {
            if (it->retired)
            {
                garbage.push_back (std::move (*it));
                it = pendingTracks.erase (it);
            }
            else
                ++it;
        }

        // Retired entries are gone by now, so a match is still waiting to be applied and its
        // events can be exchanged. The replaced ones leave in `events`.
        auto existing = std::find_if (pendingTracks.begin(), pendingTracks.end(),
                                      [lane] (const PendingTrack& p) { return p.lane == lane; });
        if (existing != pendingTracks.end())
            std::swap (existing->events, events);
        else
            pendingTracks.push_back ({ lane, std::move (events), false });
    }
}

void KQMidiMessageSequence::setPendingChase (KQChaseSet newChase)
{
    // Only the key switches are put in tick order here; the rest of the set is passed on as given.
    sortByTick (newChase.keySwitches);
    const KQSpinLock::ScopedLock sl (sequenceLock);
    std::swap (pendingChase, newChase);
    chaseChanged = true;
}

void KQMidiMessageSequence::setPendingLoopChase (KQChaseSet newChase)
{
    sortByTick (newChase.keySwitches);
    const KQSpinLock::ScopedLock sl (sequenceLock);
    std::swap (pendingLoopChase, newChase);
    loopChaseChanged = true;
}

void KQMidiMessageSequence::setPendingChaseMap (KQChaseMap map)
{
    {
        const KQSpinLock::ScopedLock sl (sequenceLock);
        std::swap (pendingChaseMap, map);
        chaseMapChanged = true;
    }
    // `map` now holds the replaced pending map or the one the audio thread swapped out: freed here.
}

void KQMidiMessageSequence::setMarkers (std::vector<juce::MidiMessage> newMarkers)
{
    const KQSpinLock::ScopedLock sl (sequenceLock);
    std::swap (markers, newMarkers);
}

void KQMidiMessageSequence::setTempoEvent (const juce::MidiMessage& m)
{
    // The copy is made before the lock and, being declared first, is destroyed after it, so the
    // old message's storage is also released outside the lock.
    juce::MidiMessage copy (m);
    const KQSpinLock::ScopedLock sl (sequenceLock);
    std::swap (tempoEvent, copy);
}

void KQMidiMessageSequence::setTimeSignatureEvent (const juce::MidiMessage& m)
{
    juce::MidiMessage copy (m);
    const KQSpinLock::ScopedLock sl (sequenceLock);
    std::swap (timeSignatureEvent, copy);
}

// Frees what the audio thread has handed back. The containers are declared before the locked
// scope, so the lock covers only swaps and list upkeep while the event storage is freed after it.
void KQMidiMessageSequence::releaseRetired()
{
    KQSequenceEvents lists[kNumNoteLists];
    std::vector<PendingTrack> garbage;
    KQChaseSet oldChase;
    {
        const KQSpinLock::ScopedLock sl (sequenceLock);
        // A cleared flag means the pending slot holds content swapped out by applyPendingChanges.
        // A set flag means it holds new content not yet applied, which must stay.
        for (int l = 0; l < kNumNoteLists; ++l)
            if (! notesChanged[l])
                std::swap (lists[l], pendingNotes[l]);
        if (! chaseChanged)
            std::swap (oldChase, pendingChase);
        for (auto it = pendingTracks.begin(); it != pendingTracks.end();)
        {
            if (it->retired)
            {
                garbage.push_back (std::move (*it));
                it = pendingTracks.erase (it);
            }
            else
                ++it;
        }
    }
}

//==============================================================================
void KQMidiMessageSequence::setTrack (PendingTrack& pending) noexcept
{
    // Runs under the lock held by applyPendingChanges. The first numTracks entries are in use and
    // trackLanes runs parallel to them, so both arrays have to be changed together.
    for (int i = 0; i < numTracks; ++i)
    {
        if (trackLanes[(size_t) i] != pending.lane)
            continue;

        // The old events go into the pending entry, which the caller retires, so nothing is freed
        // here.
        std::swap (tracks[(size_t) i].events, pending.events);
        if (tracks[(size_t) i].events.empty())
        {
            // Later tracks move up; swapping keeps every vector's storage where it is.
            for (int j = i; j + 1 < numTracks; ++j)
            {
                // The whole source is swapped, so each later track keeps its own nextIndex. With
                // lanes 3, 7, 9 and 7 removed, the table becomes 3, 9 and numTracks drops from 3
                // to 2.
                std::swap (tracks[(size_t) j], tracks[(size_t) j + 1]);
                trackLanes[(size_t) j] = trackLanes[(size_t) j + 1];
            }
            --numTracks;
        }
        return;
    }

    // An unknown lane with no events has nothing to remove, and a full table takes no further
    // lane.
    if (pending.events.empty() || numTracks >= kMaxTracks)
        return;

    auto& slot = tracks[(size_t) numTracks];
    std::swap (slot.events, pending.events);
    slot.nextIndex = 0;
    trackLanes[(size_t) numTracks] = pending.lane;
    ++numTracks;
}

// Returns true only when note lists or tracks were exchanged; new chase data alone gives false. It
// also returns false when another thread holds the lock, and the flags then stay set so that a
// later call picks the changes up.
bool KQMidiMessageSequence::applyPendingChanges() noexcept
{
    if (! sequenceLock.tryEnter())
        return false;

    bool applied = false;
    for (int l = 0; l < kNumNoteLists; ++l)
    {
        if (! notesChanged[l])
            continue;
        // Clearing the flag also marks the pending slot as disposable: after the swap it holds the
        // replaced list, which releaseRetired or the next setPendingNotes frees.
        notesChanged[l] = false;
        std::swap (notes[l].events, pendingNotes[l]);
        applied = true;
    }

    for (auto& p : pendingTracks)
    {
        if (p.retired)
            continue;
        setTrack (p);
        // The entry is only marked, not erased, since erasing would free its events on this
        // thread. queueTrack and releaseRetired take it out later.
        p.retired = true;
        applied = true;
    }

    if (chaseChanged)
    {
        chaseChanged = false;
        std::swap (appliedChase, pendingChase);
    }
    if (loopChaseChanged)
    {
        loopChaseChanged = false;
        std::swap (appliedLoopChase, pendingLoopChase);
    }
    if (chaseMapChanged)
    {
        chaseMapChanged = false;
        std::swap (appliedChaseMap, pendingChaseMap);
    }

    sequenceLock.exit();
    return applied;
}

// With a built map the result is worked out for the tick and stored in mapChase, so the returned
// pointer shows new content after the next call. Without one, the lookup falls back to findChase.
const KQChaseSet* KQMidiMessageSequence::chaseFor (int tick) noexcept
{
    if (! appliedChaseMap.isBuilt())
        return findChase (tick);
    appliedChaseMap.fill (tick, getLengthInTicks(), mapChase);
    return &mapChase;
}

void KQMidiMessageSequence::seek (Source& s, int tick) noexcept
{
    const auto& e = s.events;
    if (tick <= 0 || e.empty())
    {
        s.nextIndex = 0;
        return;
    }
    const auto it = std::lower_bound (e.begin(), e.end(), (double) tick,
                                      [] (const KQSequenceEvent& x, double t) { return x.tick < t; });
    const auto index = (int) (it - e.begin());
    // The index is held at the last event when every event lies before the tick. With events at 0,
    // 480 and 960, tick 480 gives index 1, and tick 2000 gives 3, held at 2; renderRange then
    // passes over that event by its `from` test.
    s.nextIndex = std::min (index, (int) e.size() - 1);
}

void KQMidiMessageSequence::setPlayPosition (int tick) noexcept
{
    for (int i = 0; i < numTracks; ++i)
        seek (tracks[(size_t) i], tick);
    for (auto& n : notes)
        seek (n, tick);
}

// Goes through every track slot, not just the first numTracks, so unused slots are reset too.
void KQMidiMessageSequence::rewindIndices() noexcept
{
    for (auto& t : tracks)
        t.nextIndex = 0;
    for (auto& n : notes)
        n.nextIndex = 0;
}

// Sends everything from nextIndex up to and including `tick`, so ticks that were jumped over are
// caught up in one call. The index moves on before `send` runs, and each event is sent once until
// a seek or rewind.
template <typename Send>
void KQMidiMessageSequence::dispatchSource (Source& s, int tick, Send&& send) noexcept
{
    const auto& e = s.events;
    const int size = (int) e.size();
    while (s.nextIndex >= 0 && s.nextIndex < size && e[(size_t) s.nextIndex].tick <= (double) tick)
        send (e[(size_t) s.nextIndex++]);
}

// Controller tracks go first, so a bend or controller of the same tick reaches the target before
// the notes it applies to.
void KQMidiMessageSequence::dispatchTick (KQSequenceTarget& target, int tick, int noteOffFilterTick) noexcept
{
    for (int i = 0; i < numTracks; ++i)
        dispatchSource (tracks[(size_t) i], tick, [&target] (const KQSequenceEvent& e) { target.sendSequenceEvent (e); });

    const auto filtered = [&target, noteOffFilterTick] (const KQSequenceEvent& e)
    {
        // With a filter tick of 960, the end of a note begun at 480 is dropped and that of a note
        // begun at 960 is sent. Note-offs without a recorded start always pass.
        if (e.isNoteOff() && e.noteOnTick >= 0.0 && e.noteOnTick < (double) noteOffFilterTick)
            return;
        target.sendSequenceEvent (e);
    };
    dispatchSource (notes[toneList], tick, filtered);
    dispatchSource (notes[fxList], tick, filtered);
    dispatchSource (notes[legatoList], tick, filtered);
}

// Adds the events with from <= tick < b to the buffer; `a` is the tick that falls on sample 0. The
// end is exclusive, so an event exactly at b is left for the next block and not sent twice.
void KQMidiMessageSequence::renderRange (juce::MidiBuffer& midi, double from, double a, double b,
                                         double beatsPerSample, int lastSample) noexcept
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // speeds, before the division below.
    if (! (beatsPerSample > 0.0))
        return;
    // At 120 bpm and 48000 Hz, beatsPerSample is 2 / 48000, which makes 50 samples a tick; an
    // event 2.5 ticks after `a` lands on sample 125.
    const double samplesPerTick = 1.0 / (kTicksPerQuarter * beatsPerSample);

    const auto render = [&] (Source& s)
    {
        const auto& e = s.events;
        const int size = (int) e.size();
        while (s.nextIndex >= 0 && s.nextIndex < size)
        {
            const auto& ev = e[(size_t) s.nextIndex];
            if (ev.tick >= b)
                break;
            ++s.nextIndex;
            // An event before the range was passed over by a seek or an earlier block: never sent late.
            if (ev.tick < from || ev.size == 0)
                continue;
            // An event between `from` and a later `a` gives a negative offset and is moved to
            // sample 0; the upper limit keeps rounding from passing the end of the block.
            const int offset = std::clamp ((int) ((ev.tick - a) * samplesPerTick), 0,
                                           std::max (0, lastSample));
            midi.addEvent (ev.bytes, (int) ev.size, offset);
        }
    };

    // The buffer keeps events of one sample in the order they are added, so this call order
    // decides which comes first: tone notes, then controllers, then legato and effect notes.
    render (notes[toneList]);
    for (int i = 0; i < numTracks; ++i)
        render (tracks[(size_t) i]);
    render (notes[legatoList]);
    render (notes[fxList]);
}

bool KQMidiMessageSequence::isEmpty() const noexcept
{
    // Looks at the applied content only; changes still pending do not count.
    return numTracks == 0 && notes[0].events.empty() && notes[1].events.empty() && notes[2].events.empty();
}

//==============================================================================
void KQMidiMessageSequence::collectEvents (std::vector<KQExportEvent>& out) const
{
    {
        // The applied lists are exchanged only under this lock, so they hold still while being
        // read. An applyPendingChanges call that comes in meanwhile gives up and leaves its
        // changes pending.
        const KQSpinLock::ScopedLock sl (sequenceLock);

        // The newest content of each track: a pending one replaces (or removes) the applied one.
        const auto pendingFor = [this] (int lane) -> const PendingTrack*
        {
            for (const auto& p : pendingTracks)
                if (! p.retired && p.lane == lane)
                    return &p;
            return nullptr;
        };
        const auto addAll = [&out] (const KQSequenceEvents& events)
        {
            for (const auto& e : events)
                out.push_back ({ e.toMessage(), e.stringIndex });
        };

        for (int i = 0; i < numTracks; ++i)
        {
            const auto* p = pendingFor (trackLanes[(size_t) i]);
            addAll (p != nullptr ? p->events : tracks[(size_t) i].events);
        }
        // Adds the lanes that wait for their first pick-up; those already in the table were
        // covered by the loop above and would otherwise appear twice.
        for (const auto& p : pendingTracks)
        {
            if (p.retired)
                continue;
            bool applied = false;
            for (int i = 0; i < numTracks && ! applied; ++i)
                applied = trackLanes[(size_t) i] == p.lane;
            if (! applied)
                addAll (p.events);
        }

        for (const auto& m : markers)
            out.push_back ({ m, -1 });

        for (int l = 0; l < kNumNoteLists; ++l)
            addAll (notesChanged[l] ? pendingNotes[l] : notes[l].events);
    }

    // Stable, so at equal ticks the order of collection holds: controllers, markers, then notes.
    // `out` is sorted as a whole, including anything the caller had put in it.
    std::stable_sort (out.begin(), out.end(), [] (const KQExportEvent& a, const KQExportEvent& b)
                      { return a.message.getTimeStamp() < b.message.getTimeStamp(); });
}

juce::MidiMessage KQMidiMessageSequence::getTempoEvent() const
{
    const KQSpinLock::ScopedLock sl (sequenceLock);
    return tempoEvent;
}

juce::MidiMessage KQMidiMessageSequence::getTimeSignatureEvent() const
{
    const KQSpinLock::ScopedLock sl (sequenceLock);
    return timeSignatureEvent;
}

bool KQMidiMessageSequence::hasToneNotes() const
{
    const KQSpinLock::ScopedLock sl (sequenceLock);
    // Picks pending over applied content by the same rule as collectEvents, so the two agree on
    // what the newest notes are.
    return ! (notesChanged[toneList] ? pendingNotes[toneList] : notes[toneList].events).empty();
}

juce::MemoryBlock KQMidiMessageSequence::makeMidiFileData (bool withStringKeySwitches, bool perStringChannels,
                                                           const std::function<int (int)>& stringToChannel) const
{
    std::vector<KQExportEvent> collected;
    collectEvents (collected);

    std::vector<juce::MidiMessage> events;
    // The five extra places are for tempo, time signature, the two resets below and the closing
    // controller.
    events.reserve (collected.size() + 5);
    auto tempo = getTempoEvent();
    tempo.setTimeStamp (0.0);
    auto signature = getTimeSignatureEvent();
    signature.setTimeStamp (0.0);
    events.push_back (tempo);
    events.push_back (signature);
    if (! hasToneNotes())
    {
        // Without tone notes the file starts with the bend at its centre (0x40 << 7 = 8192) and
        // the modulation wheel at 0.
        events.push_back (juce::MidiMessage (0xE0, 0x00, 0x40, 0.0));
        events.push_back (juce::MidiMessage (0xB0, 0x01, 0x00, 0.0));
    }

    for (auto& e : collected)
    {
        auto& m = e.message;
        // The string key switches are notes; a controller or bend whose first data byte is 100 to 103 stays.
        if (! withStringKeySwitches && isNoteMessage (m))
        {
            const int key = m.getRawData()[1];
            if (key >= 100 && key <= 103)
                continue;
        }
        if (perStringChannels && e.stringIndex >= 0 && e.stringIndex <= 3 && stringToChannel)
        {
            // The channel is 1 to 16 here but 0 to 15 in the status byte: status 0x93 with channel
            // 5 becomes 0x94. Any other answer leaves the message's channel alone, and markers are
            // never touched because their string index is -1.
            const int c = stringToChannel (e.stringIndex);
            const int status = m.getRawData()[0];
            if (c >= 1 && c <= 16 && status < 0xF0)
            {
                // The bytes can be changed in place because `collected` holds this call's own
                // copies of the messages.
                auto* raw = const_cast<juce::uint8*> (m.getRawData());
                raw[0] = (juce::uint8) ((status & 0xF0) | (c - 1));
            }
        }
        events.push_back (m);
    }

    const int length = getLengthInTicks();
    const double lastTick = events.empty() ? 0.0 : std::nearbyint (events.back().getTimeStamp());
    // Stretches the track to the sequence's length with a sustain-pedal-off. For a length of 1920
    // and a last event at 1900 it goes at 1919; a rounded last tick below the length is at most
    // length - 1, so tick order holds.
    if (lastTick < (double) length)
        events.push_back (juce::MidiMessage (0xB0, 0x40, 0x00, (double) (length - 1)));

    return zev::smf::writeSingleTrackFile (events);
}

bool KQMidiMessageSequence::writeMidiFile (const juce::File& file, bool withStringKeySwitches, bool perStringChannels,
                                           std::function<int (int)> stringToChannel)
{
    // The bytes are complete before the file is opened, so no lock is held during disk access.
    const auto data = makeMidiFileData (withStringKeySwitches, perStringChannels, stringToChannel);

    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return false;
    // The stream opens an existing file at its end. Going back to 0 and truncating there makes
    // this a replacement rather than an addition.
    if (! out.setPosition (0) || out.truncate().failed())
        return false;
    if (! out.write (data.getData(), data.getSize()))
        return false;
    // Writes are buffered, so a disk error may show up only once the buffer is flushed; the status
    // is read after that.
    out.flush();
    return out.getStatus().wasOk();
}

//==============================================================================
void KQMidiGeneratorFlags::markPart (RiffPart which, int lane)
{
    const int part = static_cast<int> (which);
    if (which == RiffPart::everything)
    {
        // A full rebuild covers every single part and lane, so the smaller requests are dropped
        // before the flag for everything is raised.
        for (int p = 1; p < kNumParts; ++p)
            parts[p].store (0);
        {
            const KQSpinLock::ScopedLock sl (queueLock);
            laneQueue.clear();
        }
        parts[0].store (1);
        return;
    }

    // A waiting full rebuild already includes whatever is being marked now.
    if (parts[0].load() != 0)
        return;

    if (part > 0 && part < kNumParts)
    {
        parts[part].store (1);
        return;
    }

    if (which == RiffPart::controllerLane)
    {
        const KQSpinLock::ScopedLock sl (queueLock);
        // A lane is queued once, however often it is edited before the generator takes it.
        if (std::find (laneQueue.begin(), laneQueue.end(), lane) == laneQueue.end())
            laneQueue.push_back (lane);
    }
}

// Hands out one piece of waiting work, or false when there is none. Flags are tried from index 0,
// the full rebuild, upwards; lanes follow in the order they were queued, once no flag is found
// set.
bool KQMidiGeneratorFlags::takePart (RiffPart& part, int& lane)
{
    for (int p = 0; p < kNumParts; ++p)
    {
        std::uint8_t expected = 1;
        // The flag is cleared at the moment of taking, before the work starts, so a mark made
        // during the work sets it again and leads to another pass.
        if (parts[p].compare_exchange_strong (expected, 0))
        {
            part = static_cast<RiffPart> (p);
            lane = 0;
            return true;
        }
    }

    const KQSpinLock::ScopedLock sl (queueLock);
    if (laneQueue.empty())
        return false;
    part = RiffPart::controllerLane;
    lane = laneQueue.front();
    laneQueue.pop_front();
    return true;
}

// Answers for the queue alone: while a full rebuild waits, markPart does not queue lanes, so this
// gives false for them.
bool KQMidiGeneratorFlags::isLaneQueued (int lane) const
{
    const KQSpinLock::ScopedLock sl (queueLock);
    return std::find (laneQueue.begin(), laneQueue.end(), lane) != laneQueue.end();
}

//==============================================================================
namespace zev::smf
{
void appendVariableLength (juce::MemoryOutputStream& out, std::uint32_t value)
{
    // Keeps 28 bits, the most that four groups of seven can hold.
    value &= 0x0FFFFFFFu;
    std::uint8_t groups[4];
    int n = 0;
    // Groups are collected lowest first and written highest first, all but the last with the top
    // bit set. 480 splits into 0x60 and 0x03 and is written as 83 60. The body runs at least once,
    // so 0 gives a single 00 byte.
    do
    {
        groups[n++] = (std::uint8_t) (value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 4);

    while (n > 1)
        out.writeByte ((char) (groups[--n] | 0x80));
    out.writeByte ((char) groups[0]);
}

namespace
{
void writeBigEndian (juce::MemoryOutputStream& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xFF));
}
} // namespace

// Expects the events in tick order. The track goes into its own stream first, because the chunk
// header in front of it needs its length.
juce::MemoryBlock writeSingleTrackFile (const std::vector<juce::MidiMessage>& events)
{
    juce::MemoryOutputStream track;
    double previousTick = 0.0;
    int previousStatus = -1;

    for (const auto& m : events)
    {
        // Absolute ticks are rounded, not the differences, so rounding errors do not add up:
        // events at 10.4 and 20.8 become 10 and 21, with deltas 10 and 11.
        const double tick = std::nearbyint (m.getTimeStamp());
        const double delta = std::max (0.0, tick - previousTick);
        appendVariableLength (track, (std::uint32_t) std::min (delta, (double) 0x0FFFFFFF));
        previousTick = tick;

        const auto* data = m.getRawData();
        const int size = m.getRawDataSize();
        if (size <= 0)
            continue;
        const int status = data[0];

        if (status == 0xF0)
        {
            // The stored message runs F0 .. F7; the file holds F0, the length of the rest, the rest.
            track.writeByte ((char) 0xF0);
            appendVariableLength (track, (std::uint32_t) (size - 1));
            track.write (data + 1, (size_t) size - 1);
        }
        else if (status == previousStatus && status < 0xF0 && size >= 2)
        {
            // Running status: a channel message with the same status byte as the one before it
            // leaves that byte out.
            track.write (data + 1, (size_t) size - 1);
        }
        else
        {
            track.write (data, (size_t) size);
        }
        // Also set for meta and sysex events, so the channel message after one of them is written
        // with its full status byte, as the file format requires.
        previousStatus = status;
    }

    // The end-of-track event, which every track must close with, at no distance from the last
    // event.
    appendVariableLength (track, 0);
    track.writeByte ((char) 0xFF);
    track.writeByte ((char) 0x2F);
    track.writeByte ((char) 0x00);

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    // Header chunk: six bytes of data, format 1, one track, 480 ticks a quarter note. Numbers are
    // big-endian, so 480 is written as 01 E0.
    writeBigEndian (file, 6, 4);
    writeBigEndian (file, 1, 2);
    writeBigEndian (file, 1, 2);
    writeBigEndian (file, 480, 2);
    file.write ("MTrk", 4);
    writeBigEndian (file, (std::uint32_t) track.getDataSize(), 4);
    file.write (track.getData(), track.getDataSize());
    return file.getMemoryBlock();
}

juce::MidiMessage makeTempoEvent (float bpm)
{
    // The negated comparison catches NaN as well as zero and negative values; infinity needs its
    // own test.
    if (! (bpm > 0.0f) || ! std::isfinite (bpm))
        bpm = 120.0f;
    // Microseconds a quarter note whatever the metre: other programs then play the file at our speed.
    const float secondsPerQuarter = 60.0f / bpm;
    // 120 bpm gives 500000 microseconds, stored as 07 A1 20. The value has three bytes in the
    // file, so tempos below about 3.6 bpm are held at the largest one.
    const auto micros = (std::uint32_t) std::clamp ((double) secondsPerQuarter * 1000000.0, 1.0, (double) 0xFFFFFF);
    const juce::uint8 bytes[] = { 0xFF, 0x51, 0x03, (juce::uint8) (micros >> 16), (juce::uint8) (micros >> 8),
                                  (juce::uint8) micros };
    return juce::MidiMessage (bytes, 6, 0.0);
}

juce::MidiMessage makeTimeSignatureEvent (int numerator, int denominator)
{
    int power = 0;
    // The file stores the denominator as a power of two: 4 gives 2 and 8 gives 3. A value in
    // between goes up, so 6 also gives 3, and the result stops at 7, which stands for 128.
    while ((1 << power) < denominator && power < 7)
        ++power;
    // 24 MIDI clocks a click and 8 thirty-seconds a quarter note, the values every reader expects.
    const juce::uint8 bytes[] = { 0xFF, 0x58, 0x04, (juce::uint8) std::clamp (numerator, 1, 255), (juce::uint8) power,
                                  0x18, 0x08 };
    return juce::MidiMessage (bytes, 7, 0.0);
}
} // namespace zev::smf
