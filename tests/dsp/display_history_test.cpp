/*
 * Exercises the queues that carry level points to a display. Tracked samples gather in an
 * accumulator, a push turns it into one decibel point, and pops return the points in order or a
 * fixed value when none is waiting. A counter decides after how many samples a point is due. The
 * last test runs one writer thread against one reader thread, the arrangement in which no point
 * may be lost.
 */
#include "dsp/DisplayHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (DisplayHistories, EmptyQueuesAnswerTheirEmptyValue)
{
    KQInOutHistory reverb;
    EXPECT_EQ (reverb[0].popValue(), -60.0f);

    KQGRHistory gr (75.0f, 44100.0f);
    EXPECT_EQ (gr.popValue(), 1.0f);
    // 44100 samples per second / 75 points per second = 588.
    EXPECT_EQ (gr.getSamplesPerPoint(), 588);

    KQWaveSend send (50.0f, -200.0f, 44100.0f);
    const auto p = send.popPair();
    EXPECT_EQ (p.first, -200.0f);
    EXPECT_EQ (p.second, -200.0f);
}

TEST (DisplayHistories, PointsArePeaksInDecibelsWithTheirFloor)
{
    KQInOutHistory h;
    // 2205 samples at 44100 Hz make 20 points per second. The loop below stops one sample short of
    // that to show that nothing is published early.
    EXPECT_EQ (h[0].getSamplesPerPoint(), 2205);

    for (int i = 0; i < 2204; ++i)
        h.trackStereo (0.5f, -0.2f, 0.0f, i == 100 ? 0.1f : 0.0f);

    EXPECT_EQ (h[0].getNumReady(), 0);
    h.trackStereo (0.0f, 0.0f, 0.0f, 0.0f);             // the 2205th sample completes the point
    ASSERT_EQ (h[0].getNumReady(), 1);

    EXPECT_NEAR (h[0].popValue(), -6.0206f, 1e-3f);
    EXPECT_EQ (h[1].popValue(), -60.0f);                 // signed samples: negative only reads the floor
    EXPECT_EQ (h[2].popValue(), -60.0f);
    EXPECT_NEAR (h[3].popValue(), -20.0f, 1e-4f);

    // With a floor at -200 dB the floor gain is 0, and a point without positive samples is -100.
    KQWaveHistory deep (50.0f, -200.0f, 44100.0f);
    // 44100 / 50 = 882 ticks, exactly one point. No level is tracked in between, so the point is
    // made from an untouched accumulator.
    for (int i = 0; i < 882; ++i)
        if (deep.tick())
            deep.pushPoint();
    EXPECT_EQ (deep.popValue(), -100.0f);

    KQGRHistory gr (75.0f, 44100.0f);
    // The smallest gain of the period wins, so the later 0.8 does not replace 0.5, which is
    // -6.0206 dB.
    gr.trackMin (0.5f);
    gr.trackMin (0.8f);
    gr.pushPoint();
    EXPECT_NEAR (gr.popValue(), -6.0206f, 1e-3f);

    KQWaveSend send (50.0f, -200.0f, 44100.0f);
    // The first value of the pair keeps its maximum, 1.0 or 0 dB; the second keeps its minimum,
    // 0.25 or -12.0412 dB.
    send.trackPeak (0.1f, 0.5f);
    send.trackPeak (1.0f, 0.25f);
    send.trackPeak (0.5f, 1.0f);
    send.pushPoint();
    const auto p = send.popPair();
    EXPECT_NEAR (p.first, 0.0f, 1e-5f);
    EXPECT_NEAR (p.second, -12.0412f, 1e-3f);
}

TEST (DisplayHistories, AFullQueueHoldsPointsBackInTheAccumulator)
{
    KQWaveHistory h (75.0f, -70.0f, 44100.0f);

    // Three points fill the queue. They read back as -20, -13.9794 and -10.4576 dB.
    for (float peak : { 0.1f, 0.2f, 0.3f })
    {
        h.trackPeak (peak);
        h.pushPoint();
    }

    EXPECT_EQ (h.getNumReady(), 3);
    h.trackPeak (0.9f);
    h.pushPoint();                                        // no slot: nothing written or reset
    EXPECT_EQ (h.getNumReady(), 3);
    h.trackPeak (0.4f);

    EXPECT_NEAR (h.popValue(), -20.0f, 1e-4f);
    // The pop has freed a slot. The accumulator still holds 0.9 from the push that found no room,
    // and the 0.4 tracked since cannot lower it.
    h.pushPoint();
    EXPECT_NEAR (h.popValue(), -13.9794f, 1e-3f);
    EXPECT_NEAR (h.popValue(), -10.4576f, 1e-3f);
    EXPECT_NEAR (h.popValue(), -0.9151f, 1e-3f);          // the maximum of both periods
    EXPECT_EQ (h.popValue(), -70.0f);

    h.pushPoint();
    h.reset();
    EXPECT_EQ (h.getNumReady(), 0);

    KQInOutHistory io;
    io[0].pushPoint();
    io[3].pushPoint();
    io.resetAll();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (io[i].getNumReady(), 0);
}

TEST (DisplayHistories, PointOffsetsMatchTicking)
{
    KQWaveHistory a (75.0f, -70.0f, 44100.0f);
    std::vector<int> offsets;

    a.pointOffsets (512, offsets);
    EXPECT_TRUE (offsets.empty());
    EXPECT_EQ (a.getCounter(), 512);
    a.pointOffsets (512, offsets);
    // 588 - 512 = 76 samples were still due, so the point falls on index 75, counted from zero.
    // The counter then holds 1024 - 588 = 436.
    EXPECT_EQ (offsets, std::vector<int> { 75 });
    EXPECT_EQ (a.getCounter(), 436);

    // Against tick, over odd blocks.
    KQWaveHistory c (20.0f, -60.0f, 44100.0f), d (20.0f, -60.0f, 44100.0f);
    // With 2205 samples per point, 1 + 2204 completes one on the last sample of a block, while
    // 4410 and 4411 contain two each.
    for (int n : { 1, 2204, 3000, 7, 4410, 4411, 100 })
    {
        c.pointOffsets (n, offsets);
        std::vector<int> ticked;
        for (int i = 0; i < n; ++i)
            if (d.tick())
                ticked.push_back (i);
        EXPECT_EQ (offsets, ticked) << n;
        EXPECT_EQ (c.getCounter(), d.getCounter()) << n;
    }
}

TEST (DisplayHistories, TwoThreadsLoseNothing)
{
    // The writer publishes a strictly increasing sequence; the reader must see it in order,
    // without gaps, whatever the interleaving. Run it under the thread sanitizer as well.
    KQWaveHistory h (75.0f, -100.0f, 44100.0f);
    constexpr int points = 200000;
    std::atomic<bool> done { false };
    std::vector<float> seen;
    seen.reserve (points);

    std::thread reader ([&]
    {
        // done is read before the queue. Once it is seen set, every point has been pushed, so an
        // empty queue really is the end.
        while (! done.load() || h.getNumReady() > 0)
        {
            if (h.getNumReady() > 0)
                seen.push_back (h.popValue());
            else
                std::this_thread::yield();
        }
    });

    for (int i = 1; i <= points; ++i)
    {
        // The exponent runs from -4.5 to just under -0.5 and wraps every 4000 points, which keeps
        // each level above the -100 dB floor.
        const float value = std::pow (10.0f, (float) (i % 4000) / 1000.0f - 4.5f);   // -90 dB ... -10 dB
        h.trackPeak (value);

        // Pushing into a full queue would merge two points into one. Waiting here is enough,
        // because this thread alone adds points and a free slot stays free.
        while (h.getNumReady() >= 3)
            std::this_thread::yield();

        h.pushPoint();
    }

    done = true;
    reader.join();

    ASSERT_EQ ((int) seen.size(), points);
    for (int i = 1; i <= points; ++i)
    {
        const float expectedDb = 20.0f * ((float) (i % 4000) / 1000.0f - 4.5f);
        ASSERT_NEAR (seen[(size_t) i - 1], expectedDb, 2e-3f) << i;
    }
}
