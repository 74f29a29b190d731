// Riff notes: the MIDI block each kind builds, properties, equality and overlap; the element pools and the
// riffer's factories.

#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

namespace
{
struct Msg
{
    bool on;
    int key;
    int velocity;
    double time;
};

// Passing true lets a velocity-0 note-on count as on, and also as off, so the direction check
// alone doesn't tell the two apart at velocity 0. Times are compared exactly, which works because
// they come from whole ticks.
void expectMessage (const juce::MidiMessage& m, Msg want, const char* what)
{
    SCOPED_TRACE (what);
    if (want.on)
        EXPECT_TRUE (m.isNoteOn (true));
    else
        EXPECT_TRUE (m.isNoteOff (true));
    EXPECT_EQ (m.getChannel(), 1);
    EXPECT_EQ (m.getNoteNumber(), want.key);
    EXPECT_EQ (m.getVelocity(), want.velocity);
    EXPECT_EQ (m.getTimeStamp(), want.time);
}
} // namespace

TEST (RiffNotes, ToneNoteBlocksFollowTheirFields)
{
    struct Case
    {
        int pitchIndex, string, articulation, slideOut, velocity, offVelocity;
        // Expected output for the inputs on the line above: the note's own pair first, then the
        // articulation, string and slide-out key switches.
        int key, onVelocity, offVel, articKey, stringKey, stringVelocity, slideKey;
    };
    // The key is pitchIndex + 38, so 2 gives 40 and 20 gives 58. Articulations 0 and 1 share key
    // switch 24, a string switch is 100 + string, and slide-out types 1 and 2 give 28 and 29.
    // Velocities wrap to a byte before the cap at 127: 300 becomes 44, while 200 stays 200 and is
    // then capped.
    const Case cases[] = {
        // palm mute on the low E string: key 40, key switch 26, string 100
        { 2, 0, 3, 0, 100, 65, 40, 100, 65, 26, 100, 30, 0 },
        // natural harmonic: key switch 25 and no string switch
        { 10, 1, 2, 0, 90, 64, 48, 90, 64, 25, 0, 0, 0 },
        // an unknown articulation plays key switch 127
        { 10, 1, 7, 0, 90, 64, 48, 90, 64, 127, 101, 30, 0 },
        // legato slide and hammer-on slide-out switches
        { 20, 2, 0, 1, 80, 65, 58, 80, 65, 24, 102, 30, 28 },
        { 20, 3, 1, 2, 80, 65, 58, 80, 65, 24, 103, 30, 29 },
        // velocity 200 is sent as 127, an off-velocity of 0 as 0; 256 wraps to its low byte
        { 5, 0, 0, 0, 200, 0, 43, 127, 0, 24, 100, 30, 0 },
        { 5, 0, 4, 0, 256 + 12, 300, 43, 12, 44, 27, 100, 30, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pitch " << c.pitchIndex << " articulation " << c.articulation << " slide " << c.slideOut);
        KQRiffToneNote note (c.velocity, c.offVelocity, c.articulation, 960, 1440);
        note.pitchIndex = (std::int16_t) c.pitchIndex;
        note.string = (std::int16_t) c.string;
        note.slideOutType = c.slideOut;
        // The block is built from the fields as they stand at this call, so it has to follow the
        // three assignments above.
        note.buildMidiMessages();
        const auto* m = note.getMessages();
        expectMessage (m[0], { true, c.key, c.onVelocity, 960 }, "note-on");
        expectMessage (m[1], { false, c.key, c.offVel, 1440 }, "note-off");
        // Key switches carry time 0, not the note's begin of 960, and their note-off repeats the
        // velocity of 30.
        expectMessage (m[2], { true, c.articKey, 30, 0 }, "articulation on");
        expectMessage (m[3], { false, c.articKey, 30, 0 }, "articulation off");
        EXPECT_EQ (m[4].getNoteNumber(), c.stringKey);
        EXPECT_EQ (m[4].getVelocity(), c.stringVelocity);
        EXPECT_EQ (m[5].getNoteNumber(), c.stringKey);
        expectMessage (m[8], { true, c.slideKey, 30, 0 }, "slide-out on");
        expectMessage (m[9], { false, c.slideKey, 30, 0 }, "slide-out off");
        EXPECT_EQ (note.getKeyNumber(), c.key);
        EXPECT_EQ (note.getRenderMessages(), m);
    }
}

TEST (RiffNotes, LegatoAndFxBlocks)
{
    // Type 1 alone selects key 98 here; 0 and the out-of-range values 5 and -1 all land on 27.
    const std::pair<int, int> legato[] = { { 0, 27 }, { 1, 98 }, { 5, 27 }, { -1, 27 } };
    for (auto [type, key] : legato)
    {
        KQRiffLegatoNote note (200, type, 10, 20);
        note.buildMidiMessages();
        const auto* m = note.getMessages();
        expectMessage (m[0], { true, key, 127, 10 }, "legato on");
        expectMessage (m[1], { false, key, 127, 20 }, "legato off");
        expectMessage (m[2], { true, key, 127, 10 }, "copy of on");
        expectMessage (m[3], { false, key, 127, 20 }, "copy of off");
        EXPECT_EQ (note.getRenderMessages(), m);
    }

    // Articulations 0 and 4 sit at 78 + n, while 5, 8 and 13 sit at 84 + n. The keys therefore
    // jump from 82 to 89 between articulations 4 and 5.
    const std::pair<int, int> fx[] = { { 0, 78 }, { 4, 82 }, { 5, 89 }, { 8, 92 }, { 13, 97 } };
    for (auto [artic, key] : fx)
    {
        KQRiffFXNote note (64, artic, 0, 5);
        note.buildMidiMessages();
        expectMessage (note.getMessages()[0], { true, key, 64, 0 }, "fx on");
        expectMessage (note.getMessages()[1], { false, key, 64, 5 }, "fx off");
        // The renderer gets a shared block of default messages for FX notes.
        EXPECT_NE (note.getRenderMessages(), note.getMessages());
        // A default-constructed juce::MidiMessage is an empty sysex, so this tells a placeholder
        // from a built note message.
        EXPECT_TRUE (note.getRenderMessages()[0].isSysEx());
    }
}

TEST (RiffNotes, PropertiesByIndexPerKind)
{
    KQRiffToneNote tone (70, 65, 3, 100, 200);
    tone.fret = 5;
    tone.slideOutType = 2;
    KQRiffLegatoNote legato (70, 1, 100, 200);
    KQRiffFXNote fx (70, 9, 100, 200);

    struct Case
    {
        KQRiffNote* note;
        int index, value;
    };
    // Indices 2, 3 and 4 are begin, end and velocity. The higher ones depend on the kind: index 7
    // is the legato type on a legato note but absent on a tone note, and absent reads as -1.
    const Case cases[] = {
        { &tone, 2, 100 }, { &tone, 3, 200 }, { &tone, 4, 70 }, { &tone, 8, 5 }, { &tone, 9, 65 }, { &tone, 10, 2 },
        { &tone, 11, 3 }, { &tone, 5, -1 }, { &tone, 7, -1 }, { &tone, 6, -1 }, { &tone, 0, -1 },
        { &legato, 7, 1 }, { &legato, 8, -1 }, { &legato, 6, -1 }, { &legato, 3, 200 },
        { &fx, 6, 9 }, { &fx, 7, -1 }, { &fx, 11, -1 }, { &fx, 5, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.note->getProperty (c.index), c.value) << "kind " << c.note->kind << " property " << c.index;

    // The returned reference aliases the field itself, so assigning through index 8 changes fret
    // directly.
    tone.propertyRef (8) = 7;
    EXPECT_EQ (tone.fret, 7);
    tone.propertyRef (7) = 99; // a property the kind lacks writes nowhere
    EXPECT_EQ (tone.getProperty (7), -1);
    EXPECT_EQ (tone.legacyBegin, 0);
}

TEST (RiffNotes, EqualityAndOverlap)
{
    KQRiffToneNote a (80, 65, 0, 0, 480), b (80, 65, 3, 0, 480);
    b.fret = 9;
    EXPECT_TRUE (a.equals (b)) << "articulation and fret are not compared";
    b.muted = true;
    EXPECT_FALSE (a.equals (b));

    // Ranges include their begin and exclude their end. 0-480 and 480-960 only touch, 0-481 shares
    // tick 480 with the second, and the empty range 0-0 overlaps nothing even though it starts
    // inside 0-10.
    const struct { int b1, e1, b2, e2; bool overlap; } cases[] = {
        { 0, 480, 480, 960, false }, { 0, 481, 480, 960, true }, { 100, 200, 0, 1000, true }, { 0, 0, 0, 10, false },
    };
    for (auto c : cases)
    {
        KQRiffFXNote x (1, 0, c.b1, c.e1), y (1, 0, c.b2, c.e2);
        EXPECT_EQ (x.overlaps (y), c.overlap) << c.b1 << "-" << c.e1 << " / " << c.b2 << "-" << c.e2;
    }
}

TEST (RiffNotes, CopiesAndClonesKeepTheNoteData)
{
    // Declared ahead of the note handles, so that they are released before the riffer whose pools
    // hold the notes.
    ZUNRiffer riffer;
    auto tone = riffer.makeToneNote (960, 100, 1, 3);
    tone->selected = true;
    tone->chordMark = true;
    tone->articulation = 3;
    tone->slideOutType = 1;
    tone->buildMidiMessages();

    auto copy = std::static_pointer_cast<KQRiffToneNote> (tone->clone (riffer));
    EXPECT_NE (copy, tone);
    EXPECT_TRUE (copy->equals (*tone));
    // Selection and chord mark belong to the original's place in the editor state and start
    // cleared on a clone, unlike articulation and slide-out.
    EXPECT_FALSE (copy->selected);
    EXPECT_FALSE (copy->chordMark);
    EXPECT_EQ (copy->articulation, 3);
    // Slide-out type 1 gives key 28 in slot 8, and the clone has it without a buildMidiMessages
    // call of its own.
    EXPECT_EQ (copy->getMessages()[8].getNoteNumber(), 28);
    // The clone must be tied to its own owner; a link carried over from the original would return
    // the wrong note here.
    EXPECT_EQ (copy->shared_from_this(), copy);

    auto legato = riffer.newLegatoNote (1, 90, 0, 10);
    auto legatoCopy = legato->clone (riffer);
    EXPECT_EQ (legatoCopy->getProperty (7), 1);
    EXPECT_EQ (legatoCopy->pitchIndex, 40);

    // A stack object has no shared_ptr owner, so shared_from_this must throw instead of handing
    // out a pointer that would later free it.
    KQRiffFXNote unowned (1, 0, 0, 1);
    EXPECT_THROW ((void) unowned.shared_from_this(), std::bad_weak_ptr);
}

//==============================================================================
TEST (RiffPools, SlotsFillInOrderAndFreedSlotsComeBackFirst)
{
    ElementPool<ControlPoint> pool;
    std::vector<std::shared_ptr<ControlPoint>> held;
    for (int i = 0; i < 64; ++i)
    {
        held.push_back (pool.make (1, i, 0.0f, 0));
        // locate gives block index and slot index. A block has 64 slots, so these allocations run
        // from (0, 0) to (0, 63).
        EXPECT_EQ (pool.locate (held.back().get()), std::make_pair (0, i));
    }
    EXPECT_EQ (pool.getFullBlockCount(), 1);
    EXPECT_EQ (pool.getBlockCount(), 2) << "the 64th allocation opens a second block";

    held.push_back (pool.make (1, 64, 0.0f, 0));
    EXPECT_EQ (pool.locate (held.back().get()), std::make_pair (1, 0));

    // A freed slot of the full block is the next one served.
    held[17].reset();
    EXPECT_EQ (pool.getFullBlockCount(), 0);
    auto again = pool.make (1, 99, 0.0f, 0);
    EXPECT_EQ (pool.locate (again.get()), std::make_pair (0, 17));

    // 64 + 1 allocated, one freed and one served again leaves 65. The emptied handle at index 17
    // stays in the vector as null and frees nothing when it is cleared.
    EXPECT_EQ (pool.getUsedSlotCount(), 65);
    held.clear();
    again.reset();
    EXPECT_EQ (pool.getUsedSlotCount(), 0);
}

namespace
{
// Counts constructions and destructions in static members, so tests can see exactly how often a
// pool runs a destructor.
struct Counted
{
    static inline int alive = 0;
    static inline int destroyed = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; ++destroyed; }
};
} // namespace

TEST (RiffPools, ADoubleFreeDestroysOnceAndForeignAddressesAreIgnored)
{
    // The counters outlive a test run, so they are reset for the case where the test is repeated
    // in one process.
    Counted::alive = Counted::destroyed = 0;
    {
        ElementPool<Counted> pool;
        // allocate returns bare storage: the caller constructs in place, and free runs the
        // destructor. Using make here would add a shared_ptr that frees the slot once more.
        auto* raw = new (pool.allocate()) Counted();
        pool.free (raw);
        pool.free (raw);
        EXPECT_EQ (Counted::destroyed, 1);
        EXPECT_EQ (pool.getUsedSlotCount(), 0);

        // Raises alive to 1 without using a slot. Being declared after the pool, it is destroyed
        // before it.
        Counted outside;
        pool.free (&outside);
        EXPECT_EQ (Counted::destroyed, 1);

        // Elements still in use when the pool goes are destroyed with it, once each.
        for (int i = 0; i < 70; ++i)
            new (pool.allocate()) Counted();
        EXPECT_EQ (Counted::alive, 71);
    }
    EXPECT_EQ (Counted::alive, 0);
    // One from the explicit free, one for the outside object and 70 from the pool's destructor,
    // which has to cover both the full block and the partly used one.
    EXPECT_EQ (Counted::destroyed, 72);
}

TEST (RiffPools, ElementsOfManyBlocksFreedInAnyOrderComeBackToTheirOwnBlocks)
{
    ElementPool<ControlPoint> pool;
    std::vector<std::shared_ptr<ControlPoint>> held;
    for (int i = 0; i < 64 * 300; ++i)
        held.push_back (pool.make (1, i, 0.0f, 0));
    ASSERT_EQ (pool.getFullBlockCount(), 300);

    // One slot freed in every other block: those blocks reopen, and the freed slots are served first.
    std::set<std::pair<int, int>> freed;
    for (int b = 298; b >= 0; b -= 2)
    {
        // Slots fill in order, so this index is slot 5 of block b; for b = 298 it is element
        // 19077. The location has to be read before the reset, while the element still exists.
        auto& element = held[(size_t) (b * 64 + 5)];
        freed.insert (pool.locate (element.get()));
        element.reset();
    }
    EXPECT_EQ (pool.getFullBlockCount(), 150);
    EXPECT_EQ (pool.getUsedSlotCount(), 64 * 300 - 150);
    // Comparing sets leaves the order in which reopened blocks are served open. A slot served
    // twice would still show, since the set would then hold fewer than 150 entries.
    std::set<std::pair<int, int>> served;
    for (int i = 0; i < 150; ++i)
    {
        held.push_back (pool.make (2, i, 0.0f, 0));
        served.insert (pool.locate (held.back().get()));
    }
    EXPECT_EQ (served, freed);
    EXPECT_EQ (pool.getFullBlockCount(), 300);

    // A fixed seed keeps the shuffle repeatable, and mixing the handles makes releases hop between
    // blocks instead of walking them in order.
    std::mt19937 random (7);
    std::shuffle (held.begin(), held.end(), random);
    held.clear();
    EXPECT_EQ (pool.getUsedSlotCount(), 0);
    EXPECT_EQ (pool.getFullBlockCount(), 0);
}

TEST (RiffPools, TwoThreadsAllocatingAndFreeingShareOnePool)
{
    ZUNRiffer riffer;
    auto& pool = riffer.getToneNotePool();
    auto work = [&riffer] (int seed)
    {
        juce::Random random (seed);
        std::vector<std::shared_ptr<KQRiffToneNote>> held;
        for (int i = 0; i < 20000; ++i)
        {
            // At 200 held notes the loop has to free, and with none held it has to allocate, so
            // the erase branch never asks for a random index into an empty vector.
            if (held.size() < 200 && (held.empty() || random.nextBool()))
                held.push_back (riffer.newToneNote (i & 127, 65, 0, i, i + 1));
            else
                held.erase (held.begin() + random.nextInt ((int) held.size()));
        }
        // A slot handed to both threads would have had its ownership link overwritten, so each
        // surviving note must still lead back to its own handle.
        for (auto& n : held)
            ASSERT_EQ (n->shared_from_this(), n);
    };
    std::thread other (work, 1);
    work (2);
    other.join();
    // Checked after the join, when the note lists of both threads are gone.
    EXPECT_EQ (pool.getUsedSlotCount(), 0);
}

TEST (RiffPools, FactoriesBuildReadyElements)
{
    ZUNRiffer riffer;
    auto tone = riffer.makeToneNote (960, 100, 1, 3);
    EXPECT_EQ (tone->begin, 960);
    EXPECT_EQ (tone->end, 961);
    EXPECT_EQ (tone->velocity, 100);
    EXPECT_EQ (tone->offVelocity, 65);
    EXPECT_EQ (tone->articulation, 0);
    EXPECT_EQ (tone->string, 1);
    EXPECT_EQ (tone->fret, 3);
    // String 1 at fret 3 sounds key 48, and 48 - 38 is 10. In the stringless case below, 40 + 2
    // gives key 42 and index 4.
    EXPECT_EQ (tone->pitchIndex, 10);
    EXPECT_TRUE (tone->getMessages()[0].isSysEx()) << "messages are built later";

    EXPECT_EQ (riffer.makeToneNote (0, 100, -1, 2)->pitchIndex, 4) << "no string: the open note 40";

    auto legato = riffer.newLegatoNote (1, 80, 0, 10);
    auto fx = riffer.newFXNote (80, 8, 0, 10);
    EXPECT_EQ (legato->pitchIndex, 40);
    EXPECT_EQ (legato->string, -1);
    EXPECT_EQ (fx->pitchIndex, 41);
    EXPECT_EQ (fx->string, -1);

    auto point = riffer.makeControlPoint (0, 480, 250.0f, 1);
    EXPECT_EQ (point->value, 100.0f) << "kept within the pitch-bend range";
    EXPECT_EQ (point->tickProportion, 0.5f);
    EXPECT_EQ (point->lane, 0);
    // Lane 8 is limited to 0 to 127, whereas lane 0 stopped 250 at 100: the limits depend on the
    // lane.
    EXPECT_EQ (riffer.makeControlPoint (8, 0, 130.0f, 0)->value, 127.0f);
    EXPECT_EQ (riffer.makeControlPoint (8, 0, -3.0f, 0)->value, 0.0f);

    auto block = riffer.makeChordBlock (3, 7, { 0, 1920 });
    EXPECT_EQ (block->chord.getName(), "Gsus4");
    EXPECT_EQ (block->end, 1920);
}
