/*
 * Checks how sample groups choose a take, how regions load its audio, and how gain and memory use
 * are worked out. RegionBench writes ramp samples into one compact file, and the tests build
 * regions over its offsets, either singly or as the takes of cycle groups. Choices are compared by
 * take number, audio by calling rampFloat for the same frame and channel. Memory is checked
 * against a running total read before the regions exist. Regions made by the bench are handed a
 * pointer to its gain, so the bench has to outlive them.
 */
#include "tests/engine/sample_fixtures.h"

#include "core/base/MusicHelpers.h"

#include <array>
#include <cmath>
#include <set>

using zev::test::rampFloat;
using zev::test::RampSpec;
using zev::test::TempHome;
using zev::test::writeRampFile;

namespace
{
// Regions built straight from a compact file of ramp samples.
class RegionBench
{
public:
    // The initialisers rely on the member order: the path needs the temporary home, the write
    // needs the path, and the database file needs the written data. offsets[i] is where sample i
    // starts, so a sample number must stay below the number of specs.
    explicit RegionBench (const std::vector<RampSpec>& specs)
        : path (home.home().getChildFile ("regions.kqs")), offsets (writeRampFile (path, specs)),
          file (std::make_shared<KQDBFile> ("DB", "regions.kqs", path))
    {
    }

    std::unique_ptr<KQSampleRegion> region (std::size_t sample, bool streaming, int blockFrames,
                                            KQSampleSettings settings = {})
    {
        return std::make_unique<KQSampleRegion> (settings, file, (std::uint64_t) offsets[sample], streaming,
                                                 blockFrames, &unityGain);
    }

    /** A cycle group holding samples 0..n-1 as cycles 0..n-1. */
    KQCycleGroup& cycleGroup (KQSampleGroup& group, int n, int rootNote = 40, int layer = 0)
    {
        // The number comes from the size before insertion, so the first cycle group gets 1.
        // Callers hold on to the returned reference while adding further groups, so adding one
        // must not move those already there.
        auto& c = group.addCycleGroup ((int) group.getCycleGroups().size() + 1, rootNote, layer);
        for (int i = 0; i < n; ++i)
        {
            KQSampleSettings s;
            s.groupId = group.getId();
            s.rootNote = s.lowNote = s.highNote = rootNote;
            s.velocityLayer = layer;
            s.cycle = i;
            s.cycleSelection = isCycleSelectionGroup (group.getId());
            // EXPECT is used because a googletest ASSERT returns void, which does not compile in a
            // function that returns a reference. These regions follow the gain of their group, not
            // unityGain.
            EXPECT_TRUE (c.addRegion (s, file, (std::uint64_t) offsets[(std::size_t) i], false, 1024, group.getGainReference()));
        }
        return c;
    }

    // Members are destroyed in reverse order, so the bench lets go of the database file before the
    // temporary home goes.
    TempHome home;
    juce::File path;
    std::vector<std::int64_t> offsets;
    std::shared_ptr<KQDBFile> file;
    float unityGain = 1.0f;
};

std::vector<int> cyclesOf (const std::vector<KQSampleRegion*>& regions)
{
    // A null pick becomes -1, which is no take number, so a missing region fails the comparison
    // instead of crashing the test.
    std::vector<int> v;
    for (auto* r : regions)
        v.push_back (r != nullptr ? r->getSettings().cycle : -1);
    return v;
}

// Descending. A velocity has to be above a split to stay in the layer before it: 96 gives layer 0,
// 95 gives layer 1.
const std::array<int, 3> kSplits { 95, 63, 31 };
} // namespace

TEST (SampleRegions, RoundRobinOrders)
{
    RegionBench bench (std::vector<RampSpec> (4, RampSpec {}));
    KQSampleGroup group (59, "Sustain", "DB");
    auto& three = bench.cycleGroup (group, 3, 40);
    auto& two = bench.cycleGroup (group, 2, 41);

    std::vector<KQSampleRegion*> picks;
    // Twelve picks make four passes over three takes. A pass starts one take later than the one
    // before: 0 1 2, then 1 2 0, then 2 0 1, and the fourth is back at 0 1 2.
    for (int i = 0; i < 12; ++i)
        picks.push_back (three.nextRoundRobin (false, nullptr));
    EXPECT_EQ (cyclesOf (picks), (std::vector<int> { 0, 1, 2, 1, 2, 0, 2, 0, 1, 0, 1, 2 }));

    picks.clear();
    // Two takes just alternate. Shifting the start as above would give 0 1 1 0 and play take 1
    // twice running.
    for (int i = 0; i < 4; ++i)
        picks.push_back (two.nextRoundRobin (false, nullptr));
    EXPECT_EQ (cyclesOf (picks), (std::vector<int> { 0, 1, 0, 1 }));

    // The second voice of a note: two takes after its partner, or the current take without advancing.
    auto* partner = three.getRegion (2);
    // Two after take 2 of three is (2 + 2) % 3 = 1. With two takes the same sum leads back to the
    // partner itself, (1 + 2) % 2 = 1, so the current take is given there.
    EXPECT_EQ (three.nextRoundRobin (true, partner)->getSettings().cycle, 1);
    EXPECT_EQ (two.nextRoundRobin (true, two.getRegion (1))->getSettings().cycle, 0);
    EXPECT_EQ (two.getPosition(), 0) << "the partner pick does not advance";

    // The reset has to clear the rotation as well as the position, or the next pass would start at
    // a later take.
    group.resetRoundRobin();
    EXPECT_EQ (three.getPosition(), 0);
    EXPECT_EQ (three.getRotation(), 0);
    EXPECT_EQ (three.nextRoundRobin (false, nullptr)->getSettings().cycle, 0);
}

TEST (SampleRegions, SharedPositionAndRandomTakes)
{
    RegionBench bench (std::vector<RampSpec> (3, RampSpec {}));
    KQSampleGroup sustain (59, "Sustain", "DB");
    auto& a = bench.cycleGroup (sustain, 3, 40);
    auto& b = bench.cycleGroup (sustain, 2, 41);

    // One external position alternates through the takes of every cycle group it is used with.
    int external = 0;
    // A braced list is evaluated left to right, so the calls use the position in the written
    // order. After b plays take 1 the position wraps to (1 + 1) % 2 = 0, which is why a then
    // starts again at 0 and does not reach take 2.
    std::vector<KQSampleRegion*> picks { a.nextExternal (external), b.nextExternal (external), a.nextExternal (external),
                                         a.nextExternal (external) };
    EXPECT_EQ (cyclesOf (picks), (std::vector<int> { 0, 1, 0, 1 }));
    external = 7;
    EXPECT_EQ (a.nextExternal (external)->getSettings().cycle, 0) << "a position past the takes gives take 0";
    // The position moves on from its old value, not from the take that was played: (7 + 1) % 3 =
    // 2.
    EXPECT_EQ (external, 2);

    // Unpitched groups ignore the shared position and go round robin.
    KQSampleGroup scratch (39, "Scratch", "DB");
    auto& s = bench.cycleGroup (scratch, 2, 0);
    // Set to 1 so that the two sources differ: the shared position would give take 1, the group's
    // own round robin gives take 0.
    external = 1;
    EXPECT_EQ (s.nextExternal (external)->getSettings().cycle, 0);
    EXPECT_EQ (external, 1);

    // Random: never the same take twice in a row, reproducible from a seed, every take reached.
    setRandomState ({});
    std::vector<int> first;
    for (int i = 0; i < 200; ++i)
        first.push_back (a.nextRandom()->getSettings().cycle);
    for (std::size_t i = 1; i < first.size(); ++i)
        ASSERT_NE (first[i], first[i - 1]);
    EXPECT_EQ (std::set<int> (first.begin(), first.end()).size(), 3u);

    // As no take may repeat, a pick depends on the one before it. The group is therefore reset
    // together with the random state before the sequence is drawn again.
    a.resetRoundRobin();
    setRandomState ({});
    std::vector<int> again;
    for (int i = 0; i < 200; ++i)
        again.push_back (a.nextRandom()->getSettings().cycle);
    EXPECT_EQ (again, first);
}

TEST (SampleRegions, VelocitySplitsChooseTheLayer)
{
    struct Case
    {
        int layers, velocity, expected;
    };
    // With two layers it is the middle split, 63, that divides them: 64 stays in layer 0 and 63
    // goes to layer 1. A single layer is chosen at both ends of the velocity range.
    const Case cases[] = {
        { 4, 127, 0 }, { 4, 96, 0 }, { 4, 95, 1 }, { 4, 80, 1 }, { 4, 63, 2 }, { 4, 40, 2 }, { 4, 31, 3 }, { 4, 10, 3 },
        { 3, 127, 0 }, { 3, 80, 1 }, { 3, 40, 2 }, { 3, 1, 2 },
        { 2, 127, 0 }, { 2, 64, 0 }, { 2, 63, 1 }, { 2, 1, 1 },
        { 1, 1, 0 }, { 1, 127, 0 },
        { 6, 1, 3 },   // more layers than splits: the last split decides
    };
    for (const auto& c : cases)
        EXPECT_EQ (KQSampleGroup::chooseVelocityLayer (c.velocity, c.layers, kSplits), c.expected)
            << c.layers << " layers, velocity " << c.velocity;

    // Through selectRegion: four layers at note 40, one at 45; a note that is no root note finds nothing.
    RegionBench bench (std::vector<RampSpec> (1, RampSpec {}));
    KQSampleGroup group (59, "Sustain", "DB");
    for (int layer = 0; layer < 4; ++layer)
        bench.cycleGroup (group, 1, 40, layer);
    bench.cycleGroup (group, 1, 45, 0);
    int external = 0;
    for (const auto& [velocity, layer] : { std::pair { 127, 0 }, { 80, 1 }, { 40, 2 }, { 10, 3 } })
    {
        auto* r = group.selectRegion (40, velocity, kSplits, 0, external, false, nullptr);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->getSettings().velocityLayer, layer);
    }
    // Velocity 10 would mean layer 3 at note 40, but note 45 has one layer, so the choice depends
    // on the layers of the note played.
    EXPECT_EQ (group.selectRegion (45, 10, kSplits, 0, external, false, nullptr)->getSettings().velocityLayer, 0);
    EXPECT_EQ (group.selectRegion (41, 100, kSplits, 0, external, false, nullptr), nullptr);
    // The note map counts the layers of a root note, here the four added in the loop.
    EXPECT_EQ (group.getNoteMap().at (40), 4);
}

TEST (SampleRegions, LayerDatabasesFollowThePartnersTake)
{
    RegionBench bench (std::vector<RampSpec> (3, RampSpec {}));
    KQSampleGroup main (59, "Sustain", "ZEVFg");
    KQSampleGroup layer (59, "Sustain", "ZEVFgCom1");
    auto& mainTakes = bench.cycleGroup (main, 3);
    bench.cycleGroup (layer, 2);

    int external = 0;
    for (int i = 0; i < 3; ++i)
    {
        auto* partner = mainTakes.getRegion (i);
        // Partner takes 0, 1 and 2 give layer takes 0, 1 and 0, since 2 % 2 = 0.
        auto* r = layer.selectRegion (40, 100, kSplits, 0, external, false, partner);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->getSettings().cycle, i % 2) << "a take the layer lacks wraps round";
    }
    EXPECT_EQ (layer.getCycleGroups()[0]->getPosition(), 0) << "following a partner does not advance the layer";
}

TEST (SampleRegions, PreloadSizesOfStreamingAndMemoryRegions)
{
    constexpr int B = 1024;
    struct Case
    {
        const char* what;
        std::uint64_t frames;
        std::int64_t cue;
        int expectedBlocks;    // including the first
        std::int64_t expectedPreloadEnd;
    };
    // Block 2 covers frames 2048 to 3071. A cue at 2100 is 52 frames into it and blocks 0 to 2 are
    // enough; at 2600 it is 552 frames in and block 3 is loaded too. The block count and the
    // preload end are both limited by the sample: 3000 frames fit in three blocks, and the end is
    // 3000, not 3072.
    const Case cases[] = {
        { "no cue", 10000, 0, 1, B },
        { "cue early in block 2", 10000, 2100, 3, 3 * B },
        { "cue late in block 2", 10000, 2600, 4, 4 * B },
        { "cue late in block 2 near the end", 3000, 2600, 3, 3000 },
        { "cue far past the sample", 3000, 1000000, 3, 3000 },
        { "sample shorter than a block", 300, 0, 1, 300 },
    };

    // The total may already include other regions, so the checks use differences from this value
    // and not absolute numbers.
    const auto baseline = sampleMemoryBytes();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RegionBench bench ({ { 2, 3, c.frames } });
        KQSampleSettings s;
        s.cueStart = c.cue;
        {
            // The inner scope destroys the region before the total is compared with the baseline
            // again.
            auto r = bench.region (0, true, B, s);
            ASSERT_TRUE (r->isOpen());
            EXPECT_EQ (r->getSettings().preloadedBlockCount, c.expectedBlocks);
            EXPECT_EQ (r->getPreloadedBlockTotal(), c.expectedBlocks - 1);
            EXPECT_EQ (r->getPreloadEnd(), c.expectedPreloadEnd);
            // Whole blocks are counted, at two channels of four bytes: a 300 frame sample still
            // counts 1024 * 2 * 4 = 8192 bytes.
            EXPECT_EQ (r->getCountedBytes(), (std::int64_t) c.expectedBlocks * B * 2 * 4);
            EXPECT_EQ (sampleMemoryBytes() - baseline, r->getCountedBytes());

            // The blocks follow each other; frames past the sample are zero and so are guards past it.
            for (int block = 0; block < c.expectedBlocks; ++block)
                for (int j : { 0, B - 1 })
                {
                    const auto frame = (std::uint64_t) (block * B + j);
                    // Preset to a value that differs from the expected zeros, so an output frameAt
                    // leaves unwritten is noticed.
                    float l = 9, rr = 9;
                    r->frameAt (j, block, l, rr);
                    EXPECT_EQ (l, frame < c.frames ? rampFloat (frame, 0, 3) : 0.0f) << "block " << block;
                    EXPECT_EQ (rr, frame < c.frames ? rampFloat (frame, 1, 3) : 0.0f);
                }
            const float* guard = r->getGuardFrames (0);
            // The guard of block 0 repeats the first frame of block 1, frame 1024, or is zero when
            // the sample ends before it.
            EXPECT_EQ (guard[0], c.frames > (std::uint64_t) B ? rampFloat (B, 0, 3) : 0.0f);
            // This index is one past the last preloaded block, and the value there is 1.0, not
            // audio.
            EXPECT_EQ (r->getGuardFrames (c.expectedBlocks)[0], 1.0f);
            EXPECT_FALSE (r->getReader().getFile()->isOpen()) << "the preload closes the file";
        }
        EXPECT_EQ (sampleMemoryBytes(), baseline) << "a region gives back exactly what it counted";
    }

    // A memory region holds the whole sample; a purged streaming region holds nothing.
    RegionBench bench ({ { 1, 2, 5000 } });
    {
        auto memory = bench.region (0, false, B);
        EXPECT_EQ (memory->getFirstBlock().size(), 5000u);
        EXPECT_EQ (memory->getPreloadEnd(), 0);
        EXPECT_EQ (memory->getCountedBytes(), 5000 * 4);

        // The flag is read while the region is built. It is put back at once so that regions built
        // later load normally.
        purgeAtStart = true;
        auto purgedRegion = bench.region (0, true, B);
        purgeAtStart = false;
        EXPECT_TRUE (purgedRegion->isOpen());
        EXPECT_EQ (purgedRegion->getPurgeState(), KQSampleRegion::purged);
        EXPECT_EQ (purgedRegion->getPreloadEnd(), 0);
        EXPECT_EQ (purgedRegion->getCountedBytes(), 0);

        // Handing over a first block takes the region out of the purged state: it then counts 1024
        // * 4 bytes and its preload ends at frame 1024.
        std::vector<float> block (B, 0.25f);
        purgedRegion->cacheFirstBlock (block.data(), B, B);
        EXPECT_EQ (purgedRegion->getPurgeState(), KQSampleRegion::firstBlockCached);
        EXPECT_EQ (purgedRegion->getPreloadEnd(), B);
        EXPECT_EQ (purgedRegion->getCountedBytes(), B * 4);
        float l = 0, r = 0;
        purgedRegion->frameAt (10, 0, l, r);
        // The sample has one channel, so left and right both receive the same value.
        EXPECT_EQ (l, 0.25f);
        EXPECT_EQ (r, 0.25f);
    }
    EXPECT_EQ (sampleMemoryBytes(), baseline);
}

TEST (SampleRegions, BlocksReadAcrossALoopKeepTheirAudio)
{
    constexpr int B = 512;
    // Loop 1000..2000 in mode 2: a streaming block across the end holds audio in every frame.
    RegionBench bench ({ { 1, 3, 3000 } });
    KQSampleSettings s;
    s.useLoop = 2;
    s.loopStart = 1000;
    s.loopEnd = 2000;
    auto r = bench.region (0, true, B, s);
    ASSERT_TRUE (r->isOpen());
    // The preload has closed the file, so it must be opened again before blocks can be read
    // directly.
    ASSERT_TRUE (r->openFile());

    std::vector<float> block (B, 9.0f);
    std::array<float, 4> guard {};
    // Frames 1800 to 1999 fill the first 200 places, then the read jumps to 1000 and takes 312
    // more. It returns the next frame to read, 1312.
    EXPECT_EQ (r->readBlock (1800, B, block.data(), guard.data(), true), 1000 + (B - 200));
    // Just before the loop end the audio is faded into what precedes the loop start. Frame 1999 is
    // almost entirely frame 999, so frame 1000 follows it without a jump.
    const float fadeEnd = 1.0f / 441.0f * rampFloat (1999, 0, 3) + 440.0f / 441.0f * rampFloat (999, 0, 3);
    EXPECT_EQ (block[199], fadeEnd);
    EXPECT_EQ (block[200], rampFloat (1000, 0, 3));
    EXPECT_EQ (block[B - 1], rampFloat (1000 + B - 201, 0, 3));
    for (float v : block)
        ASSERT_NE (v, 0.0f) << "audio after the crossing was zeroed";
    EXPECT_EQ (guard[0], rampFloat (1000 + B - 200, 0, 3));
    EXPECT_EQ (r->getLastReadEnd(), 1000 + (B - 200));

    // Past the loop end the read goes straight on; after the last frame the block and its guards are zero.
    EXPECT_EQ (r->readBlock (2900, B, block.data(), guard.data(), true), 3000);
    EXPECT_EQ (block[99], rampFloat (2999, 0, 3));
    EXPECT_EQ (block[100], 0.0f);
    EXPECT_EQ (block[B - 1], 0.0f);
    EXPECT_EQ (guard[0], 0.0f);
    EXPECT_EQ (r->readBlock (5000, B, block.data(), guard.data(), false), 5000) << "nothing read";
    EXPECT_EQ (block[0], 0.0f);
    r->closeFile();
}

TEST (SampleRegions, GainFollowsTheGroupAndTheSettings)
{
    RegionBench bench ({ { 1, 2, 100 } });
    KQSampleSettings s;
    s.gain = 0.5f;
    // Set before the region is built, so the first product is already 0.5 * 0.8 = 0.4.
    bench.unityGain = 0.8f;
    auto r = bench.region (0, false, 256, s);
    EXPECT_FLOAT_EQ (r->effectiveGain(), 0.4f);
    r->setGain (2.0f);
    EXPECT_FLOAT_EQ (r->effectiveGain(), 1.6f);
    bench.unityGain = 1.0f;
    // The group gain was changed behind the region's back, so the product is worked out again
    // here: 2.0 * 1.0.
    r->updateGain();
    EXPECT_FLOAT_EQ (r->effectiveGain(), 2.0f);
}
