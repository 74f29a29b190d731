/*
 * Checks a compressor from its static curve up to its processed samples. The curve tests build a
 * model from three points and compare its gain table or knee ends with computed numbers. The
 * compressor tests set parameters, run the manual worker so that it builds the table, and then
 * process blocks, taking a pending table before each. That order matters, because a new table
 * takes effect only once it is taken. The resulting gain is held against the drawn path, a settled
 * value or a second compressor.
 */
#include "dsp/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace
{
    // The drawn curve, evaluated independently of the table builder: straight lines, and the knee
    // as a cubic Bezier with both inner control points on the corner, solved by bisection.
    double drawnGainDb (const std::vector<CurvePathElement>& path, double x)
    {
        if (path.empty())
            return 0.0;

        // px and py hold the end of the part walked so far, as input and output in dB. Results are
        // output minus input, so a point on the diagonal gives 0 dB.
        double px = path[0].x1, py = path[0].y1;

        if (x <= px)
            return py - px;

        for (size_t i = 1; i < path.size(); ++i)
        {
            const auto& e = path[i];

            if (e.kind == CurvePathElement::lineTo)
            {
                // A line of zero width, from two points sharing x, is passed over, since
                // interpolating across it would divide by zero.
                if (x <= e.x1 && e.x1 > px)
                    return py + (x - px) * (e.y1 - py) / (e.x1 - px) - x;

                px = e.x1;
                py = e.y1;
            }
            else if (e.kind == CurvePathElement::curveTo)
            {
                if (x <= e.x2)
                {
                    // With both inner control points on the corner, 3t(1-t)^2 + 3t^2(1-t) shrinks
                    // to 3t(1-t). For a knee from -33 over -18 to -3, t = 0.5 gives x = -4.125 -
                    // 13.5 - 0.375 = -18.
                    auto bx = [&] (double t) { return (1 - t) * (1 - t) * (1 - t) * px + 3 * t * (1 - t) * e.x1 + t * t * t * e.x2; };
                    double lo = 0.0, hi = 1.0;

                    // Bisection needs bx to rise with t, which holds while px <= x1 <= x2. Sixty
                    // halvings narrow t to about 1e-18.
                    for (int it = 0; it < 60; ++it)
                    {
                        const double mid = 0.5 * (lo + hi);
                        (bx (mid) < x ? lo : hi) = mid;
                    }

                    const double t = 0.5 * (lo + hi);
                    // For threshold -18 and ratio 4 the knee ends at (-3, -14.25), so t = 0.5
                    // gives y = -19.41 and a gain of about -1.41 dB at the corner.
                    const double y = (1 - t) * (1 - t) * (1 - t) * py + 3 * t * (1 - t) * e.y1 + t * t * t * e.y2;
                    return y - x;
                }

                px = e.x2;
                py = e.y2;
            }
        }

        // Past the last point its gain is kept, so input above 0 dB gets the gain of the curve's
        // right end.
        return py - px;
    }

    // The points follow the diagonal up to the threshold and then a slope of 1 / ratio up to 0 dB
    // input. Threshold -18 and ratio 4 put the last one at -18 + 4.5 = -13.5 dB. The ratio must
    // not be 0.
    KQCurveModel makeCurve (float threshold, float ratio, bool soft)
    {
        KQCurveModel m (-60.0f, 0.0f, soft ? 0.5f : 0.0f, 0.05f);
        m.addPoint ({ -60.0f, -60.0f });
        m.addPoint ({ threshold, threshold });
        m.addPoint ({ 0.0f, threshold - threshold / ratio });
        m.rebuildSegments();
        return m;
    }

    double toDb (double g) { return 20.0 * std::log10 (g); }

    // Works in place, so a caller that still needs the input has to copy it first. The length
    // comes from l alone, so r must be at least as long.
    void processChunked (KQCompressor& c, std::vector<float>& l, std::vector<float>& r)
    {
        for (size_t s = 0; s < l.size(); s += 512)
        {
            const size_t n = std::min<size_t> (512, l.size() - s);
            float* ch[2] = { l.data() + s, r.data() + s };
            juce::dsp::AudioBlock<float> block (ch, 2, n);
            c.takePendingTable();
            c.process (block);
        }
    }
}

TEST (CompressorCurve, HardKneeTableFollowsTheTwoLines)
{
    auto m = makeCurve (-18.0f, 4.0f, false);
    const auto path = m.getPathCopy();
    ASSERT_EQ (path.size(), 3u);
    EXPECT_EQ (path[1].kind, CurvePathElement::lineTo);
    EXPECT_FLOAT_EQ (path[1].x1, -18.0f);
    EXPECT_FLOAT_EQ (path[2].y1, -13.5f);

    const auto table = m.buildTable();
    // 60 dB in steps of 0.05 dB make 1200 intervals, hence 1201 entries with both ends included.
    ASSERT_EQ (table->values.size(), 1201u);

    for (int i = 0; i <= 1200; i += 50)
    {
        const double x = -60.0 + 0.05 * i;
        // Above the threshold each further dB of input loses 0.75 dB: at -10 dB that is 8 x 0.75 =
        // 6 dB, a factor of 0.501. The last entry, at 0 dB, loses 13.5 dB.
        const double expected = x <= -18.0 ? 1.0 : std::pow (10.0, -0.75 * (x + 18.0) / 20.0);
        EXPECT_NEAR (table->values[(size_t) i], expected, 1e-4) << "entry " << i;
    }

    EXPECT_NEAR (table->values[1200], 0.2113, 1e-4);
}

TEST (CompressorCurve, KneeIsShapedAndClampedIntoTheInputRange)
{
    struct Case { float threshold; float x0, x2; };
    // The knee is 30 dB wide, half the input range, and centred on the threshold. Around -59.9 it
    // would start at -74.9 and around -1 it would end at 14, so there it is shifted inside with
    // its width kept.
    const Case cases[] = { { -18.0f, -33.0f, -3.0f }, { -59.9f, -60.0f, -30.0f }, { -1.0f, -30.0f, 0.0f } };

    for (const auto& c : cases)
    {
        auto m = makeCurve (c.threshold, 4.0f, true);
        ASSERT_EQ (m.getKnees().size(), 1u);
        EXPECT_NEAR (m.getKnees()[0].x0, c.x0, 1e-4) << c.threshold;
        EXPECT_NEAR (m.getKnees()[0].x2, c.x2, 1e-4) << c.threshold;
    }

    // The soft knee meets the straight lines at its ends.
    auto m = makeCurve (-18.0f, 4.0f, true);
    // An entry's index is (dB + 60) / 0.05, so -33 dB is 27 / 0.05 = 540 and -3 dB is 1140.
    const auto table = m.buildTable();
    EXPECT_NEAR (table->values[540], 1.0, 1e-4);                                   // -33 dB
    EXPECT_NEAR (table->values[1140], std::pow (10.0, -0.75 * 15.0 / 20.0), 1e-3); // -3 dB

    // Threshold 0: the last two points share x, one line, no knee, unity everywhere.
    auto flat = makeCurve (0.0f, 4.0f, true);
    EXPECT_TRUE (flat.getKnees().empty());
    const auto unity = flat.buildTable();

    for (double v : unity->values)
        ASSERT_NEAR (v, 1.0, 1e-9);
}

// From a threshold of -15 dB upwards the 30 dB knee ends at 0 dB, on the table's last entry. A
// zero there would mute full-scale input.
TEST (CompressorCurve, SoftKneeReachingFullScaleLeavesNoZeroGainInTheTable)
{
    for (float threshold : { -15.0f, -14.0f, -10.0f, -5.0f, -1.0f })
        for (float ratio : { 2.0f, 4.0f, 8.0f })
        {
            auto m = makeCurve (threshold, ratio, true);
            const auto table = m.buildTable();
            // At 0 dB input the output level is also the gain: -15 with ratio 2 gives -7.5 dB, or
            // 0.42. Dividing by it below makes the tolerance relative.
            const double endGain = std::pow (10.0, (threshold - threshold / ratio) / 20.0);

            for (size_t i = 0; i < table->values.size(); ++i)
                ASSERT_GT (table->values[i], 0.0) << "threshold " << threshold << " ratio " << ratio << " entry " << i;

            EXPECT_NEAR (table->values.back() / endGain, 1.0, 1e-3) << threshold << " " << ratio;
        }
}

TEST (Compressor, SteppedLevelsFollowTheDrawnCurveWithoutDropoutAboveFullScale)
{
    struct Case { float threshold, ratio; bool soft; };
    const Case cases[] = { { -12.0f, 4.0f, true }, { -15.0f, 2.0f, true }, { -1.0f, 8.0f, true },
                           { -24.0f, 2.0f, false }, { -24.0f, 3.0f, true }, { -40.0f, 8.0f, false } };

    for (const auto& c : cases)
    {
        KQFxWorker worker (KQFxWorker::manual);
        KQCompressor comp (worker);
        // Short times let the gain settle within each 8192-sample step, as only the last sample of
        // a step is measured.
        comp.setAttackTime (1.0f);
        comp.setReleaseTime (10.0f);
        comp.setLevelAttackTime (0.2f);
        comp.setLevelReleaseTime (1.0f);
        comp.setMakeupGain (0.0f);
        comp.setThreshold (c.threshold);
        comp.setRatio (c.ratio);
        comp.setSoftKnee (c.soft);
        worker.runPendingWork();
        const auto path = comp.getCurvePath();

        const int stepLength = 8192;
        std::vector<float> levels;

        // Gives 22 levels, the last one +3 dB, above full scale.
        for (float db = -60.0f; db <= 3.01f; db += 3.0f)
            levels.push_back (db);

        std::vector<float> l (levels.size() * stepLength), r (l.size());

        for (size_t s = 0; s < levels.size(); ++s)
            for (int i = 0; i < stepLength; ++i)
            {
                // Flipping the sign on each sample keeps the magnitude constant, so a peak
                // detector sees a flat level. The right side is half as loud and inverted, yet the
                // expected gain is that of the louder left side.
                const float a = std::pow (10.0f, levels[s] / 20.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
                l[s * stepLength + (size_t) i] = a;
                r[s * stepLength + (size_t) i] = -a * 0.5f;
            }

        // Processing overwrites l, so the copy is needed to work out the gain afterwards.
        const auto input = l;
        processChunked (comp, l, r);

        for (size_t s = 0; s < levels.size(); ++s)
        {
            const size_t at = (s + 1) * stepLength - 1;
            const double measured = toDb (l[at] / input[at]);
            // Levels of 0 and +3 dB are both held to the right end of the curve: threshold -12
            // with ratio 4 expects -9 dB for each.
            const double expected = drawnGainDb (path, juce::jmin ((double) levels[s], -0.001));
            EXPECT_NEAR (measured, expected, 0.2) << "threshold " << c.threshold << " ratio " << c.ratio
                                                  << " soft " << c.soft << " level " << levels[s];
        }
    }
}

TEST (Compressor, DefaultsPassQuietSignalsAndSettleOnTheCurveAtFullScale)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQCompressor comp (worker);
    comp.setThreshold (-18.0f);
    comp.setRatio (2.0f);
    comp.setAttackTime (2.0f);
    comp.setReleaseTime (300.0f);
    comp.setMakeupGain (3.0f);
    worker.runPendingWork();

    // The quiet level runs first on the same compressor, so the step up to 0 dB is followed by the
    // short attack. In the other order the quiet run would have to wait for the far longer
    // release.
    for (float level : { -24.0f, 0.0f })
    {
        std::vector<float> l (44100), r (44100);

        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = std::pow (10.0f, level / 20.0f);

        processChunked (comp, l, r);
        // At 0 dB input, ratio 2 halves the 18 dB above the threshold, leaving -9 dB or 0.355. The
        // current gain excludes the makeup gain, while the output check below adds its 3 dB.
        const double expectedGain = level < -18.0f ? 1.0 : std::pow (10.0, -9.0 / 20.0);
        EXPECT_NEAR (comp.getCurrentGain(), expectedGain, 2e-3) << level;
        EXPECT_NEAR (l.back() / std::pow (10.0f, level / 20.0f), expectedGain * std::pow (10.0, 3.0 / 20.0), 3e-3) << level;
    }
}

TEST (Compressor, RmsDetectionOfAFullScaleSineSettlesNearMinusSevenAndAHalfDb)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQCompressor comp (worker);
    comp.setThreshold (-18.0f);
    comp.setRatio (2.0f);
    comp.setAttackTime (2.0f);
    comp.setReleaseTime (300.0f);
    comp.setLevelAttackTime (10.0f);
    comp.setLevelReleaseTime (10.0f);
    comp.setRmsDetection (true);
    worker.runPendingWork();

    std::vector<float> l (44100 * 3), r (l.size());

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 44100.0);

    processChunked (comp, l, r);
    // A full-scale sine has an RMS level of -3.01 dB, 14.99 dB above the threshold, and ratio 2
    // removes half of that. Peak detection would settle near -9 dB, outside the tolerance.
    EXPECT_NEAR (toDb (comp.getCurrentGain()), -7.5, 0.3);
}

TEST (Compressor, AutomaticGainNeverLiftsAFullScaleInputAboveZeroDb)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQCompressor comp (worker);
    comp.setAutoGain (true);
    comp.setThreshold (-18.0f);
    comp.setRatio (2.0f);
    worker.runPendingWork();

    std::vector<float> l (8192, 1.0f), r (8192, 1.0f);
    processChunked (comp, l, r);

    // Checking from the first sample covers the attack too, when the reduction has not yet settled
    // and added gain would show.
    for (float x : l)
        ASSERT_LE (x, 1.0f + 1e-6f);
}

TEST (Compressor, NewTableWaitsForTheAudioSideAndOnlyTheLastOneArrives)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQCompressor comp (worker);
    // Takes whatever construction left waiting, so the pending checks start from a known state.
    comp.takePendingTable();
    EXPECT_FALSE (comp.hasPendingTable());

    comp.setThreshold (-30.0f);
    worker.runPendingWork();
    comp.setThreshold (-40.0f);
    worker.runPendingWork();
    EXPECT_TRUE (comp.hasPendingTable());
    // The level is linear, 1.0 being 0 dB. The gain is still that of threshold -18 and ratio 4,
    // -13.5 dB, although two newer tables have been built.
    EXPECT_NEAR (comp.gainForLevel (1.0), std::pow (10.0, -0.75 * 18.0 / 20.0), 1e-3) << "old table until taken";

    comp.takePendingTable();
    EXPECT_FALSE (comp.hasPendingTable());
    // Threshold -40 gives -30 dB, a factor of 0.032. The table for -30 would give -22.5 dB or
    // 0.075, so the tolerance tells them apart.
    EXPECT_NEAR (comp.gainForLevel (1.0), std::pow (10.0, -0.75 * 40.0 / 20.0), 1e-3);

    // A change of less than 0.01 dB builds nothing.
    comp.setThreshold (-40.005f);
    worker.runPendingWork();
    EXPECT_FALSE (comp.hasPendingTable());
}

TEST (Compressor, MeterPointsArriveEvery588SamplesAtAnyRate)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQCompressor comp (worker);
    comp.setSampleRate (48000.0);
    comp.meterFeedOn = true;

    // 1176 is twice 588. In chunks of 512, 512 and 152 the first point falls inside the second
    // block, so the count has to carry over between blocks.
    std::vector<float> l (1176, 0.5f), r (1176, 0.25f);
    processChunked (comp, l, r);

    // -1000 marks a value that no reading has written yet.
    float in[2] = { -1000.0f, -1000.0f }, out[2] = { -1000.0f, -1000.0f }, gr = -1000.0f;

    for (int point = 0; point < 2; ++point)
    {
        comp.readMeters (in, out, gr);
        EXPECT_NEAR (in[0], 20.0f * std::log10 (0.5f), 0.01f);
        EXPECT_NEAR (in[1], 20.0f * std::log10 (0.25f), 0.01f);
    }

    gr = -1000.0f;
    comp.readMeters (in, out, gr);
    EXPECT_EQ (gr, -1000.0f) << "only two points are due after 1176 samples";
}

TEST (Compressor, PassesOverAPieceGiveTheSampleBySampleResultsBitForBit)
{
    // Signals that cross the threshold and the table's start both ways, with silence, steps above full
    // scale and noise; peak and RMS detection, stereo and mono, odd block sizes, meters fed or not.
    juce::Random random (54);
    std::vector<float> left (20000), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) i / 44100.0;
        // The sections are silence, +2.9 dB, -48 dB and -10.5 dB, on both sides of the -20 dB
        // threshold. The noise added to the left side peaks at 0.001, which is -60 dB.
        const float envelope = i < 3000 ? 0.0f : (i < 9000 ? 1.4f : (i < 14000 ? 0.004f : 0.3f));
        left[i] = envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                  + 0.002f * (random.nextFloat() - 0.5f);
        right[i] = envelope * 0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 163.0 * t);
    }

    for (const bool rms : { false, true })
        for (const bool stereo : { true, false })
            for (const bool meters : { false, true })
            {
                KQFxWorker worker (KQFxWorker::manual);
                // Both compressors share one worker, so a single run builds both tables. They get
                // the same settings except for the passes switch.
                KQCompressor passes (worker), reference (worker);
                for (auto* c : { &passes, &reference })
                {
                    c->setSampleRate (48000.0);
                    c->setThreshold (-20.0f);
                    c->setRatio (4.0f);
                    c->setSoftKnee (true);
                    c->setAttackTime (0.5f);
                    c->setReleaseTime (40.0f);
                    c->setLevelAttackTime (0.1f);
                    c->setLevelReleaseTime (2.0f);
                    c->setMakeupGain (2.0f);
                    c->setRmsDetection (rms);
                    c->meterFeedOn = meters;
                }
                reference.setPassesAllowed (false);
                worker.runPendingWork();

                auto l1 = left, r1 = right, l2 = left, r2 = right;
                size_t at = 0;
                for (int piece = 0; at < l1.size(); ++piece)
                {
                    // Block lengths run 1, 98, 195 and so on to 680, then 77, staying between 1
                    // and 700 and cut to what is left.
                    const size_t n = std::min<size_t> (l1.size() - at, (size_t) (1 + (piece * 97) % 700));
                    for (auto [c, l, r] : { std::tuple { &passes, &l1, &r1 }, std::tuple { &reference, &l2, &r2 } })
                    {
                        float* ch[2] = { l->data() + at, r->data() + at };
                        // In mono the block covers the left pointer only, so the right buffers
                        // keep their input.
                        juce::dsp::AudioBlock<float> block (ch, stereo ? 2 : 1, n);
                        c->takePendingTable();
                        c->process (block);
                    }
                    at += n;
                }

                const auto where = ::testing::Message() << "rms " << rms << ", stereo " << stereo << ", meters " << meters;
                // Comparing bytes allows no tolerance: even zeros of different sign would fail.
                ASSERT_EQ (std::memcmp (l1.data(), l2.data(), l1.size() * sizeof (float)), 0) << where;
                ASSERT_EQ (std::memcmp (r1.data(), r2.data(), r1.size() * sizeof (float)), 0) << where;
                EXPECT_EQ (passes.getCurrentGain(), reference.getCurrentGain()) << where;
                EXPECT_NE (l1, left) << "the compressor acts on this signal";
                // 20000 samples at one point per 588 give 34 points, more than the 30 read here.
                for (int point = 0; meters && point < 30; ++point)
                {
                    float in1[2] {}, out1[2] {}, gr1 = 0.0f, in2[2] {}, out2[2] {}, gr2 = 0.0f;
                    passes.readMeters (in1, out1, gr1);
                    reference.readMeters (in2, out2, gr2);
                    EXPECT_EQ (gr1, gr2) << where;
                    EXPECT_EQ (in1[0], in2[0]) << where;
                    EXPECT_EQ (out1[0], out2[0]) << where;
                    EXPECT_EQ (in1[1], in2[1]) << where;
                    EXPECT_EQ (out1[1], out2[1]) << where;
                }
            }
}
