// The host's scripted transport: what the play head reports block after block, as a DAW's transport would.
#include "tests/support/AllocationGuard.h"
#include "tools/zevhost/HostTransport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevhost;

namespace
{
// A script that fails to parse marks the test failed but does not end it: EXPECT_TRUE goes on, and
// the caller gets whatever the parser left in the script.
TransportScript parse (const char* text)
{
    TransportScript s;
    juce::String error;
    EXPECT_TRUE (parseTransportScript (text, s, error)) << error;
    return s;
}

// One render block as the host would see it. The position belongs to the block's first sample;
// renderSample keeps counting while the transport stands still and across loop jumps, where the
// position's own sample time does not.
struct Block
{
    std::int64_t renderSample;
    juce::AudioPlayHead::PositionInfo info;
    int length;
};

/** Blocks as the render cuts them: at most `size` samples, shorter where the transport changes. */
std::vector<Block> play (const TransportScript& script, double rate, int size, std::int64_t total)
{
    ScriptedPlayHead head (script, rate);
    std::vector<Block> blocks;
    while (head.getRenderSample() < total)
    {
        // The length and the position are both read before advance() moves the head, so they
        // describe the same block. The total only decides whether another block begins, so the
        // last one may run past it: 4 s at 44100 Hz is 176400 samples, and the last block of 480
        // starts at 176160 and ends at 176640.
        const int n = head.samplesToNextChange (size);
        const auto info = head.getPosition();
        EXPECT_TRUE (info.hasValue());
        blocks.push_back ({ head.getRenderSample(), *info, n });
        head.advance (n);
    }
    return blocks;
}
} // namespace

TEST (ScriptedTransport, PositionsAgreeAcrossBlocksInSamplesSecondsAndQuarters)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto blocks = play (parse ("bpm=100,sig=3/4"), rate, 480, (std::int64_t) (4 * rate));
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            const auto& p = blocks[i].info;
            const auto samples = *p.getTimeInSamples();
            EXPECT_EQ (samples, blocks[i].renderSample);
            EXPECT_DOUBLE_EQ (*p.getTimeInSeconds(), (double) samples / rate);
            EXPECT_NEAR (*p.getPpqPosition(), (double) samples / rate * 100.0 / 60.0, 1.0e-9);
            // The small addition keeps floor() in the right bar when a bar line comes out a hair
            // below a whole number. At 48000 Hz a bar of 3 quarters lasts 86400 samples, so block
            // 180 starts right on quarter 3 and must report bar 1, counted from 0.
            const double bar = std::floor (*p.getPpqPosition() / 3.0 + 1.0e-9);
            EXPECT_DOUBLE_EQ (*p.getPpqPositionOfLastBarStart(), bar * 3.0);
            EXPECT_EQ (*p.getBarCount(), (std::int64_t) bar);
            EXPECT_EQ (p.getTimeSignature()->numerator, 3);
            EXPECT_EQ (p.getTimeSignature()->denominator, 4);
            EXPECT_DOUBLE_EQ (*p.getBpm(), 100.0);
            EXPECT_TRUE (p.getIsPlaying());
            EXPECT_FALSE (p.getIsLooping());
            // One tempo, no switches and no loop: nothing may shorten a block.
            EXPECT_EQ (blocks[i].length, 480);
        }
    }
}

TEST (ScriptedTransport, StartsAndStopsOnTheirSampleAndGoesOnFromWhereItStopped)
{
    const double rate = 48000.0;
    // The expected values below use 120 bpm, which the script leaves unset: quarter 2 is then 1 s,
    // or sample 48000 of the song, and the switches fall on render samples 12000, 48000 and 72000.
    const auto blocks = play (parse ("pos=2,start=0.25,stop=1,start=1.5"), rate, 512, 96000);
    bool sawStop = false;
    for (const auto& b : blocks)
    {
        const auto at = b.renderSample;
        // The ranges are half open: a block starting on 12000 already plays and one starting on
        // 48000 is already stopped. To get there the block at 11776 is cut to 224 samples and the
        // one at 47840 to 160.
        const bool shouldPlay = (at >= 12000 && at < 48000) || at >= 72000;
        EXPECT_EQ (b.info.getIsPlaying(), shouldPlay) << at;
        // A block never runs over a switch.
        for (const std::int64_t edge : { 12000, 48000, 72000 })
            EXPECT_FALSE (at < edge && at + b.length > edge) << at;
        // Samples played so far, without the pause. At 60000 this is 48000 - 12000 = 36000, which
        // puts the song at quarter 3.5; at 80000 another 8000 are added. Before 12000 both
        // minimums are equal and give 0.
        const double played = (double) (std::min<std::int64_t> (at, 48000) - std::min<std::int64_t> (at, 12000)
                                        + std::max<std::int64_t> (0, at - 72000));
        EXPECT_NEAR (*b.info.getPpqPosition(), 2.0 + played / rate * 2.0, 1.0e-9) << at;
        EXPECT_EQ (*b.info.getTimeInSamples(), 48000 + (std::int64_t) played) << at;
        sawStop = sawStop || (at == 48000 && ! b.info.getIsPlaying());
    }
    EXPECT_TRUE (sawStop);
}

TEST (ScriptedTransport, ALoopJumpsBackOnTheSampleItsEndFallsOnAsOftenAsAsked)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // 100 bpm in 4/4: bar 2 ends at quarter 8, 4.8 s in, after the start at 0.25 s.
        const auto start = std::llround (0.25 * rate);
        // The jump is due on the first whole sample at or after the loop's end; the small
        // subtraction stops ceil() from adding a sample for a rounding error. At 44100 Hz this
        // gives 11025 + 211680 = 222705. Rendering 6 s more covers 10 quarters, enough to show a
        // second, unwanted jump at quarter 8.
        const auto end = start + (std::int64_t) std::ceil (4.8 * rate - 1.0e-6);
        const auto blocks = play (parse ("bpm=100,start=0.25,loop=1-2,loops=1"), rate, 512, end + (std::int64_t) (6 * rate));
        int jumps = 0;
        for (size_t i = 1; i < blocks.size(); ++i)
        {
            const auto& b = blocks[i];
            if (*b.info.getPpqPosition() < *blocks[i - 1].info.getPpqPosition())
            {
                ++jumps;
                EXPECT_EQ (b.renderSample, end);
                EXPECT_DOUBLE_EQ (*b.info.getPpqPosition(), 0.0);
                EXPECT_EQ (*b.info.getTimeInSamples(), 0);
                EXPECT_DOUBLE_EQ (*b.info.getPpqPositionOfLastBarStart(), 0.0);
            }
            // Looping is reported even before the start at 0.25 s and ends with the last jump, not
            // with the last pass. The loop points stay in the position after that.
            EXPECT_EQ (b.info.getIsLooping(), b.renderSample < end) << b.renderSample;
            EXPECT_DOUBLE_EQ (b.info.getLoopPoints()->ppqStart, 0.0);
            EXPECT_DOUBLE_EQ (b.info.getLoopPoints()->ppqEnd, 8.0);
            if (b.renderSample >= end)
            {
                EXPECT_NEAR (*b.info.getPpqPosition(), (double) (b.renderSample - end) / rate * 100.0 / 60.0, 1.0e-9);
            }
        }
        EXPECT_EQ (jumps, 1) << "one jump back, then the song plays on past the loop's end";
    }
}

TEST (ScriptedTransport, TempoChangesFollowTheMapAndALoopReturnsToTheTempoAtItsStart)
{
    const double rate = 48000.0;
    // 120 bpm to quarter 4 (2 s), then 60 bpm; the loop covers bars 1 and 2 (8 quarters: 2 s + 4 s).
    const auto script = parse ("bpm=120,bpm=60@4,loop=1-2,loops=2");
    EXPECT_DOUBLE_EQ (script.secondsAt (8.0), 6.0);
    // Before quarter 0 the first tempo holds: two quarters at 120 bpm are one second.
    EXPECT_DOUBLE_EQ (script.secondsAt (-2.0), -1.0);
    // With no start item the transport plays from sample 0. The jumps fall on 6 s and 12 s, so 13
    // s show both and a little of what follows.
    const auto blocks = play (script, rate, 1000, (std::int64_t) (13 * rate));
    int jumps = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& b = blocks[i];
        const auto local = b.renderSample % (std::int64_t) (6 * rate);   // each pass lasts 6 s exactly
        if (i > 0 && *b.info.getPpqPosition() < *blocks[i - 1].info.getPpqPosition())
            ++jumps;
        // This comes after the count, since the block at 12 s is itself the second jump.
        if (b.renderSample >= (std::int64_t) (12 * rate))
            continue;   // past the last jump: the song plays on
        EXPECT_EQ (*b.info.getTimeInSamples(), local) << b.renderSample;
        const double seconds = (double) local / rate;
        // At 5 s into a pass: 4 quarters in the first 2 s, then 3 more at one a second, so quarter
        // 7. The block at exactly 2 s already has 60 bpm.
        const double expectedPpq = seconds < 2.0 ? seconds * 2.0 : 4.0 + (seconds - 2.0);
        EXPECT_NEAR (*b.info.getPpqPosition(), expectedPpq, 1.0e-9) << b.renderSample;
        EXPECT_DOUBLE_EQ (*b.info.getBpm(), seconds < 2.0 ? 120.0 : 60.0) << b.renderSample;
    }
    EXPECT_EQ (jumps, 2);
}

TEST (ScriptedTransport, TheAudioThreadsCallsNeverAllocate)
{
    // Script and head are built before the guard exists, so what they allocate is not counted. The
    // first jump comes 5 s of playing into the script, at 5.6 s of the render because of the late
    // start and the pause, well within the 10 s below.
    const auto script = parse ("bpm=120,bpm=90@6,sig=3/4,start=0.1,stop=2,start=2.5,loop=1-3");
    ScriptedPlayHead head (script, 48000.0);
    double sum = 0.0;
    long allocations = 0;
    {
        zev::test::AllocationGuard guard;
        while (head.getRenderSample() < 10 * 48000)
        {
            const int n = head.samplesToNextChange (256);
            if (const auto info = head.getPosition())
                sum += *info->getPpqPosition() + (double) *info->getTimeInSamples();
            head.advance (n);
        }
        // The count is taken out of the guard's scope in a plain variable, which keeps the test
        // macros' own allocations out of it.
        allocations = guard.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (head.getLoopJumps(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (ScriptedTransport, ScriptsThatCannotBePlayedAreRefusedWithTheItemNamed)
{
    const struct
    {
        const char* text;
        // Text the error must contain. For an unknown key only the key is asked for, not the whole
        // item.
        const char* named;
    } cases[] = {
        { "bpm=0", "bpm=0" },           { "bpm=120@x", "bpm=120@x" }, { "sig=3/5", "sig=3/5" },
        { "sig=0/4", "sig=0/4" },       { "start=-1", "start=-1" },   { "stop=99999", "stop=99999" },
        { "loop=3-2", "loop=3-2" },     { "loop=0-2", "loop=0-2" },   { "loops=-1", "loops=-1" },
        { "tempo=120", "tempo" },       { "bpm", "bpm" },             { "pos=nan", "pos=nan" },
    };
    for (const auto& c : cases)
    {
        TransportScript s;
        juce::String error;
        EXPECT_FALSE (parseTransportScript (c.text, s, error)) << c.text;
        EXPECT_TRUE (error.contains (c.named)) << c.text << ": " << error;
    }
    // A script file: one item a line, comments and blank lines left out.
    const auto s = parse ("# a song\nbpm=90\n\nsig=6/8  # compound\nstart=1,loop=2-3\n");
    EXPECT_DOUBLE_EQ (s.bpm, 90.0);
    EXPECT_EQ (s.numerator, 6);
    EXPECT_EQ (s.denominator, 8);
    // A bar of 6/8 is 6 * 4 / 8 = 3 quarters. Bars count from 1 and the last is included, so bars
    // 2 to 3 run from quarter 3 to quarter 9.
    EXPECT_DOUBLE_EQ (s.loopStartPpq, 3.0);
    EXPECT_DOUBLE_EQ (s.loopEndPpq, 9.0);
    ASSERT_EQ (s.switches.size(), 1u);
}
