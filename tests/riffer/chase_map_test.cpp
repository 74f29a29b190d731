// The chase of any tick, prebuilt with each rebuild: it answers every tick as the chase built for that tick
// would, and a host's jump anywhere gets its chase in the jump's own block, at the jump's sample, without
// the audio path allocating.
#include "riffer/ZUNRiffer.h"
#include "tests/riffer/riffer_test_support.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace
{
struct Riff
{
    Riff()
    {
        riffer.setGeneratorHeld (true);   // the test plays the generator
        riffer.getContent().setMeasureCount (4);
        riffer.contentChanged();
    }

    std::shared_ptr<KQRiffToneNote> tone (int string, int fret, int begin, int end, int articulation = 0, int slide = 0,
                                          bool muted = false, int velocity = 80)
    {
        auto note = riffer.makeToneNote (begin, velocity, string, fret);
        note->end = end;
        note->articulation = articulation;
        note->slideOutType = slide;
        note->muted = muted;
        note->buildMidiMessages();
        EXPECT_TRUE (riffer.getContent().addNote (note));
        return note;
    }

    void point (int lane, int tick, float value, int curve = ControlPoint::stair)
    {
        riffer.getContent().getControllerLane (lane)->insertPoint (riffer.makeControlPoint (lane, tick, value, curve));
    }

    /** The chase as the generator builds it for one tick, applied. */
    KQChaseSet builtChase (int tick)
    {
        riffer.prepareChase (tick);
        player().applyPendingChanges();
        return player().getChase();
    }

    KQMidiPlayerV1& player() { return riffer.getPlayer(); }

    ZUNRiffer riffer;
};

std::string describe (const KQSequenceEvents& events)
{
    std::ostringstream s;
    for (const auto& e : events)
    {
        s << std::hex << (int) e.bytes[0] << std::dec;
        for (int i = 1; i < e.size; ++i)
            s << ' ' << (int) e.bytes[i];
        s << ';';
    }
    return s.str();
}
} // namespace

TEST (RiffChaseMap, AnswersEveryTickAsTheChaseBuiltForThatTick)
{
    Riff riff;
    riff.tone (1, 2, 480, 900, 3);                     // palm mute
    riff.tone (2, 4, 480, 700, 2);                     // same begin, higher lane: loses the tie
    riff.tone (0, 5, 1000, 1300, 0, 1, false, 127);    // accent with a slide out
    riff.tone (3, 1, 1100, 1200, 0, 0, true);          // muted: passed over
    riff.tone (2, 0, 1400, 1900, 4);                   // slide in
    riff.riffer.getContent().addNote (riff.riffer.newFXNote (100, 0, 2000, 2100));
    auto legato = riff.riffer.newLegatoNote (0, 90, 2400, 2500);
    legato->buildMidiMessages();
    riff.riffer.getContent().addNote (legato);
    riff.tone (1, 7, 2400, 2600, 2);                   // begins with the legato note and wins: its lane is lower
    riff.tone (0, 3, 3000, 3400, 0, 2);
    riff.point (8, 200, 90.0f);                        // CC 7: stairs
    riff.point (8, 1500, 10.0f);
    riff.point (2, 600, 20.0f, ControlPoint::curve);   // CC 1: a curve up and a stair
    riff.point (2, 1800, 120.0f);
    riff.point (kBendLane, 900, -50.0f, ControlPoint::curve);
    riff.point (kBendLane, 2600, 40.0f, ControlPoint::curve);
    riff.point (kBendLane, 3200, 0.0f);
    riff.riffer.servePart (RiffPart::everything);
    riff.player().applyPendingChanges();
    const auto& map = riff.player().getChaseMap();
    ASSERT_TRUE (map.isBuilt());

    KQChaseSet fromMap;
    fromMap.keySwitches.reserve (KQChaseMap::kMaxKeySwitches * 2);
    fromMap.controllers.reserve (KQChaseMap::kMaxControllers);
    int withSwitches = 0, withCurveValues = 0;
    for (int tick = 0; tick < 3700; ++tick)
    {
        const auto built = riff.builtChase (tick);
        map.fill (tick, riff.player().getLengthInTicks(), fromMap);
        ASSERT_EQ (fromMap.tick, built.tick) << tick;
        ASSERT_EQ (describe (fromMap.keySwitches), describe (built.keySwitches)) << tick;
        ASSERT_EQ (describe (fromMap.controllers), describe (built.controllers)) << tick;
        withSwitches += built.keySwitches.empty() ? 0 : 1;
        withCurveValues += built.controllers.size() == 3 ? 1 : 0;
    }
    // The fixture reaches what it means to: switches before most notes, all three lanes in force.
    EXPECT_GT (withSwitches, 2000);
    EXPECT_GT (withCurveValues, 500);

    // A shorter metre ends the riff at 2880, before the last note, with no rebuild: that note is no one's next.
    riff.riffer.setTimeSignature (3, 8);
    ASSERT_EQ (riff.player().getLengthInTicks(), 2880);
    for (int tick = 2400; tick < 2880; ++tick)
    {
        map.fill (tick, riff.player().getLengthInTicks(), fromMap);
        ASSERT_EQ (describe (fromMap.keySwitches), describe (riff.builtChase (tick).keySwitches)) << tick;
    }
    EXPECT_TRUE (fromMap.keySwitches.empty());
}

TEST (RiffChaseMap, FollowsTheRiffItWasBuiltFromAndNeverOutgrowsItsLists)
{
    Riff riff;
    auto& map = riff.player().getChaseMap();
    EXPECT_EQ (riff.player().chaseFor (500), nullptr) << "no map, no chase built: nothing to send";
    riff.riffer.servePart (RiffPart::everything);
    riff.player().applyPendingChanges();
    ASSERT_TRUE (map.isBuilt());
    const auto* empty = riff.player().chaseFor (500);
    ASSERT_NE (empty, nullptr) << "an empty riff's chase is known: nothing";
    EXPECT_EQ (empty->tick, 500);
    EXPECT_TRUE (empty->keySwitches.empty() && empty->controllers.empty());

    // A point on every controller lane: the chase holds one message each, in storage reserved beforehand.
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
        riff.point (lane, 10, lane == kBendLane ? 30.0f : 64.0f);
    riff.tone (1, 2, 700, 800, 3, 2);
    riff.riffer.servePart (RiffPart::everything);
    riff.player().applyPendingChanges();
    zev::test::AllocationGuard guard;
    const auto* full = riff.player().chaseFor (500);
    EXPECT_EQ (guard.count(), 0);
    ASSERT_NE (full, nullptr);
    EXPECT_EQ ((int) full->controllers.size(), kControllerLaneCount);
    EXPECT_EQ (full->keySwitches.size(), 6u) << "palm mute, slide, string";
    EXPECT_EQ (describe (full->controllers), describe (riff.builtChase (500).controllers));

    // A riffer whose first rebuild is one controller lane still knows its notes' switches.
    Riff fresh;
    fresh.tone (1, 2, 700, 800, 3);
    fresh.point (8, 10, 64.0f);
    fresh.riffer.servePart (RiffPart::controllerLane, 8);
    fresh.player().applyPendingChanges();
    const auto* first = fresh.player().chaseFor (500);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (describe (first->keySwitches), describe (fresh.builtChase (500).keySwitches));
    EXPECT_FALSE (first->keySwitches.empty());
}

//==============================================================================
namespace
{
/** The riff of the jump table in a host: 8 samples a tick, 64 ticks a block of 512. */
struct HostRig : Riff
{
    static constexpr double kSamplesPerTick = 8.0;
    static constexpr double bps = 1.0 / (kSamplesPerTick * kRiffTicksPerQuarter);

    HostRig()
    {
        player().setOutput (&out);
        out.sent.reserve (1 << 14);
        out.releases.reserve (1024);
        out.cycleResets.reserve (64);
        midi.ensureSize (4096);

        tone (1, 2, 1000, 1400, 3);                // palm mute on string 1
        tone (2, 5, 2000, 2600, 0, 1);             // slide out on string 2
        tone (0, 7, 4000, 4200, 2);                // harmonic on string 0
        point (8, 100, 90.0f);                     // CC 7
        point (8, 3000, 10.0f);
        riffer.getContent().loopEnabled = true;
        riffer.setLoopRange (1920, 3840);
        riffer.servePart (RiffPart::everything);
        player().resyncPlayer();
        player().startWithHost (0);
        block (0.0);
    }

    /** One host block from tick a (the host's position): the player's calls as the processor makes them,
        counting what they allocate; a jump first when `jump`. Its events, relative to the block. */
    std::vector<zev::test::RecordingRiffOutput::Sent> block (double a, bool jump = false)
    {
        midi.clear();
        {
            zev::test::AllocationGuard guard;
            if (jump)
                player().seekForHost ((int) std::ceil (a));
            player().renderNextBlock (midi, a, a + 512 * bps * kRiffTicksPerQuarter, bps);
            player().resyncPlayer();
            allocations += guard.count();
        }
        std::vector<zev::test::RecordingRiffOutput::Sent> got;
        for (const auto m : midi)
            got.push_back ({ m.samplePosition, m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : (std::uint8_t) 0 });
        next = a + 64.0;
        return got;
    }

    zev::test::RecordingRiffOutput out;
    juce::MidiBuffer midi;
    long allocations = 0;
    double next = 0.0;
};

/** What looks like a chase in a block up to sample `until`: key-switch notes (24..29, 98, 100..103) and
    controllers, as "status key value@sample". (Later, the riff's own key switches play before its notes.) */
std::vector<std::string> chaseEvents (const std::vector<zev::test::RecordingRiffOutput::Sent>& got, long until)
{
    std::vector<std::string> out;
    for (const auto& e : got)
    {
        if (e.sample > until)
            continue;
        const int kind = e.status & 0xF0;
        const bool keySwitch = (kind == 0x90 || kind == 0x80) && ((e.d1 >= 24 && e.d1 <= 29) || e.d1 == 98 || (e.d1 >= 100 && e.d1 <= 103));
        if (keySwitch || kind == 0xB0 || kind == 0xE0)
        {
            std::ostringstream s;
            s << std::hex << (int) e.status << std::dec << ' ' << (int) e.d1 << ' ' << (int) e.d2 << '@' << e.sample;
            out.push_back (s.str());
        }
    }
    return out;
}

/** The chase of a key switch pair and CC 7 at sample o. */
std::vector<std::string> expectedChase (std::initializer_list<std::pair<int, int>> switches, int cc7, int o)
{
    std::vector<std::string> out;
    for (const auto& [key, velocity] : switches)
    {
        out.push_back ("90 " + std::to_string (key) + " " + std::to_string (velocity) + "@" + std::to_string (o));
        out.push_back ("80 " + std::to_string (key) + " " + std::to_string (velocity) + "@" + std::to_string (o + 1));
    }
    out.push_back ("b0 7 " + std::to_string (cc7) + "@" + std::to_string (o));
    return out;
}

std::vector<std::string> sorted (std::vector<std::string> v)
{
    std::sort (v.begin(), v.end());
    return v;
}
} // namespace

TEST (RiffPlayerHost, AJumpAnywhereSendsItsChaseInTheJumpsFirstBlockAtItsSample)
{
    // Palm mute (26) on string 1 (101) at 1000; sustain (24) with slide 28 on string 2 (102) at 2000;
    // harmonic (25, which names no string) at 4000. CC 7 is 90 from 100 and 10 from 3000; the loop runs 1920-3840.
    const std::initializer_list<std::pair<int, int>> first { { 26, 30 }, { 101, 30 } };
    const std::initializer_list<std::pair<int, int>> second { { 24, 30 }, { 28, 30 }, { 102, 30 } };
    const std::initializer_list<std::pair<int, int>> third { { 25, 30 } };
    const struct
    {
        const char* name;
        double position;   // the host's, in ticks: the riff jumps to the next whole tick
        int sample;        // where the chase belongs in the block
        std::vector<std::string> chase;
    } jumps[] = {
        { "into a held note", 1200.5, 4, expectedChase (second, 90, 4) },
        { "onto a note's start", 1000.0, 0, expectedChase (first, 90, 0) },
        { "onto a note's end", 1400.0, 0, expectedChase (second, 90, 0) },
        { "past the last note", 5000.25, 6, { "b0 7 10@6" } },
        { "into another bar than the loop's", 3900.0, 0, expectedChase (third, 10, 0) },
        { "onto the loop's start", 1920.0, 0, expectedChase (second, 90, 0) },
        { "back to where the riff began", 700.875, 1, expectedChase (first, 90, 1) },
    };

    HostRig rig;
    for (const auto& j : jumps)
    {
        SCOPED_TRACE (j.name);
        rig.block (rig.next);   // playing on before the jump
        EXPECT_EQ (sorted (chaseEvents (rig.block (j.position, true), j.sample + 1)), sorted (j.chase));
        const auto after = rig.block (rig.next);
        EXPECT_TRUE (chaseEvents (after, 1).empty()) << "once";
        EXPECT_TRUE (std::none_of (after.begin(), after.end(), [] (const auto& e) { return e.status == 0xB0; })) << "once";
    }

    // The same jump again and again: each time the same chase.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (sorted (chaseEvents (rig.block (1200.5, true), 5)), sorted (expectedChase (second, 90, 4))) << i;

    // Seeking never replays a note that began earlier: into the held note, only its successor's switches.
    const auto inside = rig.block (1100.0, true);
    EXPECT_TRUE (std::none_of (inside.begin(), inside.end(), [] (const auto& e) { return (e.status & 0xF0) == 0x90 && e.d1 == 47; }));

    EXPECT_EQ (rig.allocations, 0) << "the audio path allocates nothing";
}

TEST (RiffPlayerHost, AJumpRightAfterAnEditChasesTheEditedRiff)
{
    HostRig rig;
    // A chase built for 1201 before the edit, then a note between 1201 and the next one, served while playing.
    rig.riffer.prepareChase (1201);
    rig.block (rig.next);
    rig.tone (3, 2, 1500, 1700, 3);   // palm mute on string 3 (103)
    rig.riffer.servePart (RiffPart::toneNotes);
    rig.block (rig.next);             // the slice that takes the rebuild over
    EXPECT_EQ (sorted (chaseEvents (rig.block (1200.5, true), 5)), sorted (expectedChase ({ { 26, 30 }, { 103, 30 } }, 90, 4)));

    // A controller edit, the same.
    rig.point (8, 1100, 55.0f);
    rig.riffer.servePart (RiffPart::controllerLane, 8);
    rig.block (rig.next);
    EXPECT_EQ (sorted (chaseEvents (rig.block (1200.5, true), 5)), sorted (expectedChase ({ { 26, 30 }, { 103, 30 } }, 55, 4)));
    EXPECT_EQ (rig.player().takeChaseRequest(), -1) << "nothing was asked of the generator";
    EXPECT_EQ (rig.allocations, 0);
}

TEST (RiffPlayer, FreeRunningSeeksAndLoopsChaseFromTheMapOnTheirOwnSample)
{
    Riff riff;
    riff.tone (1, 2, 1000, 1400, 3);   // palm mute on string 1
    riff.tone (2, 5, 2000, 2600, 0, 1);
    riff.tone (0, 7, 4000, 4200, 2);   // harmonic
    riff.point (8, 100, 90.0f);
    riff.point (8, 3000, 10.0f);
    riff.riffer.getContent().loopEnabled = true;
    riff.riffer.setLoopRange (1920, 3840);
    riff.riffer.servePart (RiffPart::everything);

    zev::test::RecordingRiffOutput out;
    auto& player = riff.player();
    player.setOutput (&out);
    player.clock.rate = 48000;
    player.clock.updateTempo (600.0f);   // 10 samples a tick
    player.requestSeek (3700);           // no chase built for it
    player.requestPlay();
    zev::test::runPlayer (player, out, 2000);

    EXPECT_EQ (out.sampleOf (0x90, 25), 0) << "the seek's chase: the harmonic at 4000";
    EXPECT_EQ (out.sampleOf (0x90, 24), 1400) << "the loop's end at 3840 chases its start, 1920";
    EXPECT_EQ (out.sampleOf (0x90, 28), 1400);
    const auto cc7 = [&out] (int value)
    {
        for (const auto& e : out.sent)
            if (e.status == 0xB0 && e.d1 == 7 && e.d2 == value)
                return e.sample;
        return -1L;
    };
    EXPECT_EQ (cc7 (10), 0);
    EXPECT_EQ (cc7 (90), 1400) << "the loop start's controller value";
    EXPECT_EQ (player.takeChaseRequest(), -1) << "nothing was asked of the generator";
}
