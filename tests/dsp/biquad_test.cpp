/*
 * Checks the filter classes against reference values, against the rules of their setters and
 * against each other. Expected numbers come from a CSV fixture, from short calculations, or from a
 * second set of filters that does the same work by a simpler route. Coefficients, sample histories
 * and ramps persist between calls, so the order of setup, process and query calls inside a test is
 * part of what it checks. Where two processing routes should agree, the samples are compared for
 * exact equality.
 */
#include "dsp/Biquad.h"
#include "dsp/ButterworthBandFilters.h"
#include "dsp/SwitchableFilters.h"
#include "tests/dsp/DspTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    // The same seed gives the same samples, so a test can rebuild an input that was since
    // overwritten by in-place filtering. Values lie from -1 up to, but not including, 1.
    std::vector<float> noise (int n, int seed)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = random.nextFloat() * 2.0f - 1.0f;
        return x;
    }

    // Turns Hz into radians per sample: 22050 Hz at a rate of 44100 gives 0.5 * 6.2831855, which
    // is pi.
    float omega (float hz, float rate) { return hz / rate * 6.2831855f; }
}

TEST (RBJBiquads, CoefficientsAndMagnitudesMatchTheScipyReference)
{
    const auto rows = zev::test::readFixtureCsv ("rbj_biquads.csv");
    // Without a lower bound on the row count, an empty or truncated fixture would let the loop
    // below pass without testing anything.
    ASSERT_GT (rows.size(), 200u);

    for (const auto& r : rows)
    {
        // Stops before r[11] could be read past the end. The columns are five settings, the probe
        // frequency in radians per sample, the expected level and five coefficients.
        ASSERT_EQ (r.size(), 12u);
        const int type = std::stoi (r[0]);
        const float rate = std::stof (r[1]), frequency = std::stof (r[2]), q = std::stof (r[3]), gain = std::stof (r[4]);
        const float w = std::stof (r[5]);
        const double expectedDb = std::stod (r[6]);

        BiquadFilter f;
        f.setup (type, rate, frequency, q, gain);
        const auto& s = f.getStage (0);
        const double expected[] = { std::stod (r[7]), std::stod (r[8]), std::stod (r[9]), std::stod (r[10]), std::stod (r[11]) };
        const double actual[] = { s.b0, s.b1, s.b2, s.a1, s.a2 };

        // The bound is relative above 1 and absolute below it: an expected 2.0 allows 2e-12, an
        // expected 0.001 still allows 1e-12.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (actual[i], expected[i], 1e-12 * std::max (1.0, std::abs (expected[i]))) << "type " << type << " coefficient " << i;

        // Magnitudes are single precision by design: 1 + a1 cos w + a2 cos 2w cancels in float
        // far below the rate, and deep in a stop band only the first digits survive.
        const double tolerance = expectedDb <= -60.0 || w < 0.005f ? 0.5 : (w < 0.02f ? 0.1 : 0.01);
        EXPECT_NEAR (f.getMagnitudeDb (w), expectedDb, tolerance) << "type " << type << " f " << frequency << " q " << q << " w " << w;
    }
}

TEST (RBJBiquads, SetupRules)
{
    BiquadFilter f;

    // Never set up: silence.
    auto x = noise (64, 1);
    // Noise goes in, so the zeros checked next must have been written by the filter and cannot be
    // leftovers of a silent input.
    f.processMono (64, x.data());
    for (float v : x)
        EXPECT_EQ (v, 0.0f);

    // q below 1e-6 (0.000001f is just below it) is ignored; 0.0000011 designs.
    for (float q : { 0.0000005f, 0.000001f })
    {
        // A b0 of 0 proves the refusal only because f has had no valid setup yet; this loop has to
        // stay ahead of the first accepted one.
        f.setup (4, 44100, 1000, q, 0);
        EXPECT_EQ (f.getStage (0).b0, 0.0) << q;
    }
    f.setup (4, 44100, 1000, 0.0000011f, 0);
    EXPECT_NE (f.getStage (0).b0, 0.0);

    // Invalid rate, frequency or type keeps the design.
    f.setup (4, 44100, 1000, 1, 0);
    // No valid setup follows until the comparison, so one check covers all three refusals. The
    // call with type 9 also asks for 3000 Hz, which makes a design that slipped through easier to
    // notice. Stage 1 is checked too, since each channel has its own copy of the coefficients.
    const double b0 = f.getStage (0).b0;
    f.setup (4, 0, 1000, 1, 0);
    f.setup (4, 44100, -1, 1, 0);
    f.setup (9, 44100, 3000, 1, 0);
    EXPECT_EQ (f.getStage (0).b0, b0);
    EXPECT_EQ (f.getStage (1).b0, b0);
    EXPECT_FLOAT_EQ (f.mapQ (1.0f), 0.7071f);

    // A peaking band at 0 Hz has no defined width; the previous design stays.
    BiquadFilter zero;
    zero.setup (2, 44100, 1000, 1, 6);
    // b1 is the value to watch because in this design it depends on the cosine of the frequency,
    // so moving from 1000 Hz to 0 Hz would change it.
    const double before = zero.getStage (0).b1;
    zero.setup (2, 44100, 0, 1, 6);
    EXPECT_EQ (zero.getStage (0).b1, before);

    // A 0 dB peaking band is flat.
    BiquadFilter peak;
    peak.setup (2, 48000, 1000, 2, 0);
    // At 0 dB the numerator equals the denominator. Dividing by a0 then makes b0 equal 1, and the
    // zeros cancel the poles. The samples are compared with 1e-6 because the recursion still
    // rounds.
    EXPECT_NEAR (peak.getStage (0).b0, 1.0, 1e-15);
    EXPECT_NEAR (peak.getStage (0).b1, peak.getStage (0).a1, 1e-15);
    auto y = noise (256, 2), ref = y;
    peak.processMono (256, y.data());
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR (y[i], ref[i], 1e-6f);

    // Low-pass at Nyquist reads the floor; shelves reach their gain at the far end.
    BiquadFilter lp, hs, ls;
    lp.setup (4, 44100, 1000, 1, 0);
    // The low-pass has its zeros at z = -1, so the gain at pi is zero and its logarithm has no
    // finite value; the result is held at -100.
    EXPECT_EQ (lp.getMagnitudeDb (juce::MathConstants<float>::pi), -100.0f);
    hs.setup (3, 44100, 2000, 1, 6);
    ls.setup (1, 44100, 2000, 1, 6);
    EXPECT_NEAR (hs.getMagnitudeDb (omega (21000, 44100)), 6.0f, 0.1f);
    EXPECT_NEAR (hs.getMagnitudeDb (omega (20, 44100)), 0.0f, 0.05f);
    EXPECT_NEAR (ls.getMagnitudeDb (omega (20, 44100)), 6.0f, 0.05f);

    std::vector<float> none, out { 1.0f };
    // out starts with one element to show that old contents are dropped: the result has as many
    // entries as there are frequencies, here none.
    lp.getMagnitudesDb (none, out);
    EXPECT_TRUE (out.empty());
}

TEST (RBJBiquads, RedesignKeepsHistoryAndChannelsAreIndependent)
{
    BiquadFilter a, b;
    a.setup (4, 44100, 500, 1, 0);
    b.setup (4, 44100, 500, 1, 0);

    auto l = noise (200, 3), r = noise (200, 4);
    auto l2 = l, r2 = r;
    float* ch[2] = { l.data(), r.data() };
    a.process (100, ch);
    // Only the coefficients may change here. The second block has to continue from the samples
    // remembered at the end of the first.
    a.setup (4, 44100, 5000, 1, 0);
    float* ch2[2] = { l.data() + 100, r.data() + 100 };
    a.process (100, ch2);

    // Reference: the same with processChannel per channel; a reset would show as a difference.
    b.processChannel (0, l2.data(), l2.data(), 100);
    b.processChannel (1, r2.data(), r2.data(), 100);
    b.setup (4, 44100, 5000, 1, 0);
    b.processChannel (0, l2.data() + 100, l2.data() + 100, 100);
    b.processChannel (1, r2.data() + 100, r2.data() + 100, 100);
    EXPECT_EQ (l, l2);
    EXPECT_EQ (r, r2);

    BiquadFilter fresh;
    fresh.setup (4, 44100, 5000, 1, 0);
    // Guards the comparison above, which would also hold if both filters lost their history. The
    // fresh filter has the same final coefficients but starts from zero, so its output for the
    // same 100 samples must differ. The input is regenerated from seed 3 because l was filtered in
    // place.
    auto tail = std::vector<float> (l2.begin() + 100, l2.end());
    auto input = noise (200, 3);
    std::vector<float> freshOut (input.begin() + 100, input.end());
    fresh.processMono (100, freshOut.data());
    EXPECT_NE (tail, freshOut);

    // processContext needs two input channels; a one-channel input leaves the output alone.
    juce::AudioBuffer<float> in (1, 32), out (2, 32);
    in.clear();
    out.clear();
    out.setSample (0, 0, 3.0f);
    juce::dsp::AudioBlock<float> inBlock (in), outBlock (out);
    a.processContext (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
    EXPECT_EQ (out.getSample (0, 0), 3.0f);
}

TEST (ButterworthBandFilters, SetupClampsAndBandEdges)
{
    LowPassFilter lp;
    lp.setup (44100, 20, 4, 1);
    // Parameter 0 is the rate, 1 the order, 2 the frequency and 3 the resonance, or the bandwidth
    // for a band-pass. The requested 20 Hz is raised to the lower limit of 50.
    EXPECT_EQ (lp.getDesign().getParams()[2], 50.0);
    EXPECT_EQ (lp.getDesign().getParams()[1], 4.0);

    HighPassFilter hp;
    hp.setup (44100, 22000, 2, 1);
    // The upper limit is 100 Hz below half the rate: 22050 - 100 = 21950 here, and 24000 - 100 =
    // 23900 at 48000.
    EXPECT_EQ (hp.getDesign().getParams()[2], 21950.0);
    hp.setup (48000, 30000, 2, 1);
    EXPECT_EQ (hp.getDesign().getParams()[2], 23900.0);
    hp.setQ (3.0f);
    EXPECT_EQ (hp.getDesign().getParams()[3], 3.0);
    EXPECT_EQ (hp.getDesign().getParams()[0], 48000.0);

    BandPassFilter bp;
    bp.setup (44100, 4, 100, 1000);
    // The edges are stored as centre and width: (100 + 1000) / 2 = 550 and 1000 - 100 = 900.
    EXPECT_EQ (bp.getDesign().getParams()[2], 550.0);
    EXPECT_EQ (bp.getDesign().getParams()[3], 900.0);

    bp.setup (48000, 4, 100, 1000);
    bp.setBand (200, 2000);
    EXPECT_EQ (bp.getDesign().getParams()[0], 48000.0);
    EXPECT_EQ (bp.getDesign().getParams()[1], 4.0);
    EXPECT_EQ (bp.getDesign().getParams()[2], 1100.0);
    EXPECT_EQ (bp.getDesign().getParams()[3], 1800.0);

    // A change this small is dropped, so the edge still reads exactly 200. The next call is
    // refused for another reason: a high edge of 150 would lie below the low edge.
    bp.setLowFrequency (200.0005f);
    EXPECT_EQ (bp.getLowFrequency(), 200.0f);
    bp.setHighFrequency (150.0f);
    EXPECT_EQ (bp.getHighFrequency(), 2000.0f);
    bp.setLowFrequency (300.0f);
    EXPECT_EQ (bp.getDesign().getParams()[2], 1150.0);
}

TEST (ButterworthBandFilters, MagnitudesShowTheTargetWhileTheSoundGlides)
{
    LowPassFilter lp;
    lp.setup (44100, 1000, 4, 1);
    // The second setup is what starts a ramp; the first one takes effect directly. The magnitudes
    // below must already describe 4000 Hz.
    lp.setup (44100, 4000, 4, 1);

    Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<6>> target;
    auto p = target.getDefaultParams();
    p[0] = 44100; p[1] = 4; p[2] = 4000; p[3] = 1;
    target.setAllParams (p);

    const std::vector<float> w { omega (100, 44100), omega (4000, 44100), omega (9000, 44100) };
    std::vector<float> db;
    lp.getMagnitudesDb (w, db);
    ASSERT_EQ (db.size(), 3u);

    for (size_t i = 0; i < w.size(); ++i)
    {
        EXPECT_EQ (db[i], lp.getMagnitudeDb (w[i]));
        // getResponse takes cycles per sample, so w is multiplied by 1 / (2 pi), about 0.15915494.
        EXPECT_NEAR (db[i], 20.0 * std::log10 (std::abs (target.getResponse ((double) (w[i] * 0.15915494f)))), 1e-4);
    }

    // processChannel uses the target design and leaves the ramp; process advances it.
    auto& smoothed = static_cast<Dsp::SmoothedLowPass6&> (lp.getDesign());
    auto x = noise (512, 5);
    lp.processChannel (0, x.data(), x.data(), 512);
    EXPECT_EQ (smoothed.getRemainingSamples(), 2048);
    auto y = noise (512, 6);
    float* ch[2] = { x.data(), y.data() };
    lp.process (512, ch);
    // 2048 - 512 = 1536. The earlier processChannel call took nothing off the ramp, and the reset
    // that follows neither ends nor restarts it.
    EXPECT_EQ (smoothed.getRemainingSamples(), 1536);
    lp.reset();
    EXPECT_EQ (smoothed.getRemainingSamples(), 1536);
}

TEST (SwitchableFilters, RunsTheOwnersListInSeries)
{
    SwitchableFilters::FilterList list;
    // The chain works on the owner's list through a pointer: filters added to the list later take
    // part without another call, and the list must outlive the chain.
    SwitchableFilters chain (&list);

    auto x = noise (128, 7), y = noise (128, 8);
    const auto x0 = x, y0 = y;
    float* ch[2] = { x.data(), y.data() };
    chain.process (128, ch);
    EXPECT_EQ (x, x0);                        // an empty list passes the signal through
    EXPECT_EQ (chain.getMagnitudeDb (0.1f), 0.0f);

    auto a = std::make_shared<BiquadFilter>(), b = std::make_shared<BiquadFilter>();
    a->setup (4, 44100, 2000, 1, 0);
    b->setup (2, 44100, 500, 1, 6);
    list.push_back (a);
    list.push_back (b);

    BiquadFilter ra, rb;
    ra.setup (4, 44100, 2000, 1, 0);
    rb.setup (2, 44100, 500, 1, 6);

    chain.process (128, ch);
    auto rx = x0, ry = y0;
    float* rch[2] = { rx.data(), ry.data() };
    ra.process (128, rch);
    rb.process (128, rch);
    EXPECT_EQ (x, rx);
    EXPECT_EQ (y, ry);

    // Continues on the output of the stereo pass without a reset, so the mono route must pick up
    // channel 0's history where process left it.
    chain.processMono (128, x.data());
    ra.processMono (128, rx.data());
    rb.processMono (128, rx.data());
    EXPECT_EQ (x, rx);
}

TEST (RBJBiquads, AChainGivesEachFiltersOwnProcessInTurnBitForBit)
{
    // Chains of one to six filters (four at a time, then the rest), carried over pieces of several lengths.
    const struct { int type; float hz, q, db; } designs[] = { { 2, 80, 1, 4 },   { 1, 200, 0.7f, -6 }, { 3, 4000, 1, 3 },
                                                             { 0, 40, 0.7f, 0 }, { 4, 9000, 1, 0 },    { 2, 900, 3, -9 } };
    // With groups of four, counts 1 to 3 use only the remainder path, 4 only the group path, and 5
    // and 6 both.
    for (int count = 1; count <= 6; ++count)
    {
        std::vector<std::unique_ptr<BiquadFilter>> chained, single;
        std::vector<BiquadFilter*> pointers;
        for (int k = 0; k < count; ++k)
            for (auto* list : { &chained, &single })
            {
                list->push_back (std::make_unique<BiquadFilter>());
                list->back()->setup (designs[k].type, 48000.0f, designs[k].hz, designs[k].q, designs[k].db);
            }
        for (auto& f : chained)
            pointers.push_back (f.get());

        auto x = noise (3000, 3), y = noise (3000, 4);
        auto rx = x, ry = y;
        int at = 0;
        // The pieces add up to 3000, the length of the buffers. The single sample and the run of 7
        // show whether state survives very short calls.
        for (const int n : { 1, 7, 512, 1000, 1480 })
        {
            BiquadFilter::processChain (pointers.data(), count, x.data() + at, y.data() + at, n);
            float* ch[2] = { rx.data() + at, ry.data() + at };
            for (auto& f : single)
                f->process (n, ch);
            at += n;
        }
        EXPECT_EQ (x, rx) << count << " filters";
        EXPECT_EQ (y, ry) << count << " filters";
        // Equal output is not enough: a history left wrong at the end of the last piece would only
        // be heard in the next call.
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const auto &a = chained[(size_t) k]->getStage (c), &b = single[(size_t) k]->getStage (c);
                EXPECT_TRUE (a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2) << count << " filters, " << k;
            }
    }
}
