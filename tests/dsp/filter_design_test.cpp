/*
 * Verifies the Butterworth designs and the filter objects built on them, from pole positions up to
 * processed samples. Parameters go in as an array, a prototype is laid out and turned into a
 * cascade of second-order stages, and the tests look at each of these levels. Responses are
 * compared with a reference table, and processing is compared with the response. The smoothed
 * variant keeps two designs: the target, which answers response queries at once, and a transition
 * design that glides towards it as blocks are processed.
 */
#include "dsp/SmoothedFilterDesign.h"
#include "tests/dsp/DspTestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

using namespace Dsp;
using LowPass6 = FilterDesign<Butterworth::Design::LowPass<6>>;
using LowPass2 = FilterDesign<Butterworth::Design::LowPass<2>>;
using HighPass6 = FilterDesign<Butterworth::Design::HighPass<6>>;
using BandPass6 = FilterDesign<Butterworth::Design::BandPass<6>>;
using SmoothLP = SmoothedFilterDesign<Butterworth::Design::LowPass<6>>;

namespace
{
    // The fourth value is the resonance for low-pass and high-pass, but the bandwidth in Hz for
    // band-pass, where frequency is the centre.
    FilterParams paramsOf (double rate, int order, double frequency, double q)
    {
        FilterParams p;
        p[0] = rate;
        p[1] = order;
        p[2] = frequency;
        p[3] = q;
        return p;
    }

    // Every kind other than "lp" and "hp" becomes a band-pass, so a misspelt kind does not fail
    // here.
    std::unique_ptr<Filter> makeFilter (const std::string& kind)
    {
        if (kind == "lp") return std::make_unique<LowPass6>();
        if (kind == "hp") return std::make_unique<HighPass6>();
        return std::make_unique<BandPass6>();
    }

    // Steady-state gain of a sine through the filter, measured on the processed samples.
    double measuredGain (Filter& f, double frequency, double rate)
    {
        // Only the second half of the 16384 samples is measured, which gives the start-up
        // transient 8192 samples to die away.
        const int n = 16384;
        std::vector<float> left ((size_t) n), right ((size_t) n);

        for (int i = 0; i < n; ++i)
            left[(size_t) i] = right[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);

        float* ch[2] = { left.data(), right.data() };
        f.processBlock (n, ch);
        // The right channel carries the same sine only because processBlock takes two channels.
        // The peak is read from samples and can lie slightly below the true crest, which the
        // caller's tolerance has to cover.
        return zev::test::peakFrom (left, (size_t) n / 2);
    }
}

TEST (ButterworthDesigns, MatchTheScipyReferenceOnTheGrid)
{
    const auto rows = zev::test::readFixtureCsv ("butterworth_responses.csv");
    ASSERT_GT (rows.size(), 1000u);

    // Counting each kind separately makes the test fail if the fixture loses one of them while its
    // total still looks large enough.
    std::map<std::string, int> checkedByKind;
    double worst = 0.0;

    for (const auto& r : rows)
    {
        ASSERT_EQ (r.size(), 8u);
        const auto kind = r[0];
        const int order = std::stoi (r[1]);
        const double rate = std::stod (r[2]), frequency = std::stod (r[3]), param = std::stod (r[4]);
        const double at = std::stod (r[5]);
        Complex expected (std::stod (r[6]), std::stod (r[7]));

        // The reference normalises to a positive gain; the first-order high-pass stage keeps the
        // sign of its numerator -1 + z^-1, so odd high-pass orders come out inverted.
        if (kind == "hp" && order % 2 == 1)
            expected = -expected;

        // A band whose low edge is clamped to 1e-8 rad/sample is normalised a hair above DC,
        // where both evaluations lose digits to 1 - cos w.
        const bool clampedBand = kind == "bp" && frequency - param / 2 <= 0.0;
        const double tolerance = clampedBand ? 1.0e-5 : 1.0e-8;

        auto filter = makeFilter (kind);
        filter->setAllParams (paramsOf (rate, order, frequency, param));
        // getResponse takes the frequency as a fraction of the rate, so 0.5 is half the rate.
        const auto actual = filter->getResponse (at / rate);

        // The difference is complex, so a wrong phase counts as much as a wrong gain. Below a gain
        // of 1e-3 the error is measured against 1e-3, because a relative error deep in the stop
        // band would only show rounding.
        const double error = std::abs (actual - expected) / std::max (std::abs (expected), 1.0e-3);
        worst = std::max (worst, error);
        EXPECT_LT (error, tolerance) << kind << " order " << order << " rate " << rate << " f " << frequency
                                  << " param " << param << " at " << at << " Hz";
        ++checkedByKind[kind];
    }

    EXPECT_GT (checkedByKind["lp"], 300);
    EXPECT_GT (checkedByKind["hp"], 300);
    EXPECT_GT (checkedByKind["bp"], 300);
    RecordProperty ("worstRelativeError", std::to_string (worst));
}

TEST (ButterworthDesigns, ResonancePlacesTheFirstPolePair)
{
    struct Case { double x, re, im; };
    const Case cases[] = { { 40, -0.0787, 1 }, { 20, -0.4720, 1 }, { 10, -0.7174, 1 }, { 2, -0.9644, 1 },
                           { 1, -1, 1 }, { 0.7071, -1, 0.9881 }, { 0.1, -1, 0.7690 }, { 0.02, -1, 0.0787 } };

    // Serves merely as storage: designPrototype writes into its analog layout, and the digital
    // part is not used.
    Butterworth::Design::LowPass<6> d;

    for (const auto& c : cases)
    {
        // At x = 1 the pair sits at -1 ± i. A larger x moves it towards the imaginary axis, as
        // with -0.0787 at 40, and so sharpens the peak. A smaller x pulls the two poles towards
        // the real axis, as with 0.0787 at 0.02.
        Butterworth::designPrototype (d.analog, 2, c.x);
        ASSERT_EQ (d.analog.poleCount, 2);
        EXPECT_NEAR (d.analog.entries[0].pole1.real(), c.re, 5.0e-5) << "x " << c.x;
        EXPECT_NEAR (d.analog.entries[0].pole1.imag(), c.im, 5.0e-5) << "x " << c.x;
        EXPECT_EQ (d.analog.entries[0].pole2, std::conj (d.analog.entries[0].pole1));
        EXPECT_TRUE (std::isinf (d.analog.entries[0].zero1.real()));
    }

    // Outside the range the pair would leave the left half-plane; it stays at the limit.
    Butterworth::designPrototype (d.analog, 2, 60.0);
    // The result for 60 is the same as for 40 in the table above. A negative real part is what
    // keeps the filter stable.
    EXPECT_NEAR (d.analog.entries[0].pole1.real(), -0.0787, 5.0e-5);
    EXPECT_LT (d.analog.entries[0].pole1.real(), 0.0);
}

TEST (ButterworthDesigns, PrototypeLayoutsByOrder)
{
    Butterworth::Design::LowPass<6> d;
    const double s2 = std::sqrt (2.0);

    // An ordinary sixth-order layout has poles at 105, 135 and 165 degrees. Here entry 0 is the
    // pair that x controls, placed at 135 degrees for x = 1, and the other two keep their usual
    // angles. The radius is the square root of 2, so 135 degrees reads as -1 + i.
    Butterworth::designPrototype (d.analog, 6, 1.0);
    ASSERT_EQ (d.analog.poleCount, 6);
    EXPECT_NEAR (std::abs (d.analog.entries[0].pole1 - Complex (-1, 1)), 0.0, 1e-12);
    EXPECT_NEAR (std::abs (d.analog.entries[1].pole1 - Complex (-1, 1)), 0.0, 1e-12);
    EXPECT_NEAR (std::abs (d.analog.entries[2].pole1 - s2 * std::polar (1.0, 11.0 * juce::MathConstants<double>::pi / 12.0)), 0.0, 1e-12);

    Butterworth::designPrototype (d.analog, 3, 5.0);
    // poleCount counts poles, not entries: the pair in entry 0 and the real pole in entry 1 make
    // three.
    ASSERT_EQ (d.analog.poleCount, 3);
    EXPECT_TRUE (d.analog.entries[1].isSingle());
    EXPECT_EQ (d.analog.entries[1].pole1, Complex (-1, 0));

    // Order 1 ignores the resonance: one real pole at -1.
    Butterworth::designPrototype (d.analog, 1, 30.0);
    ASSERT_EQ (d.analog.poleCount, 1);
    EXPECT_EQ (d.analog.entries[0].pole1, Complex (-1, 0));

    // An order beyond the storage is held to the design's maximum instead of writing past it.
    Butterworth::designPrototype (d.analog, 9, 1.0);
    EXPECT_EQ (d.analog.poleCount, 6);
}

TEST (ButterworthDesigns, CascadeStructureAndGainSpread)
{
    LowPass6 lp;
    lp.setAllParams (paramsOf (44100, 5, 1000, 1));
    // A reference into the filter's own design. It shows the new coefficients after the next
    // setAllParams without being fetched again.
    const auto& c = lp.getDesign().cascade;
    // Order 5 is two pole pairs and one real pole, hence three stages, the last without
    // second-order terms.
    ASSERT_EQ (c.getStageCount(), 3);
    EXPECT_EQ (c.getStage (2).a2, 0.0);   // the last stage is first order
    EXPECT_EQ (c.getStage (2).b2, 0.0);
    EXPECT_NEAR (std::abs (lp.getResponse (0.0)), 1.0, 1e-12);

    // Every stage carries the same share: b0 of each pair stage is the stage gain.
    lp.setAllParams (paramsOf (44100, 6, 1000, 1));
    const double g = c.getStageGain();
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ (c.getStage (i).b0, g);

    HighPass6 hp;
    hp.setAllParams (paramsOf (48000, 4, 500, 2));
    // A high-pass is normalised at half the rate, where the low-pass above is normalised at 0 Hz.
    EXPECT_NEAR (std::abs (hp.getResponse (0.5)), 1.0, 1e-12);

    // Band-pass: 12 poles in 6 stages, zeros alternating double at -1 and double at +1.
    BandPass6 bp;
    bp.setAllParams (paramsOf (44100, 6, 1000, 400));
    const auto& bc = bp.getDesign().cascade;
    // The band-pass transform doubles the number of poles, so order 6 gives 12 poles in six
    // stages.
    ASSERT_EQ (bc.getStageCount(), 6);
    EXPECT_EQ (bp.listPoleZeros().size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        const auto& s = bc.getStage (i);
        // A double zero at -1 gives the numerator 1 + 2z^-1 + z^-2, and one at +1 gives 1 - 2z^-1
        // + z^-2. That is why b1 / b0 alternates between 2 and -2.
        EXPECT_NEAR (s.b1 / s.b0, i % 2 == 0 ? 2.0 : -2.0, 1e-12) << "stage " << i;
        EXPECT_NEAR (s.b2 / s.b0, 1.0, 1e-12);
    }

    // normalFrequency is in radians per sample and getResponse expects cycles, hence the division
    // by two pi. The gain is exactly 1 at this point.
    const double w0 = bp.getDesign().digital.normalFrequency;
    EXPECT_NEAR (std::abs (bp.getResponse (w0 / juce::MathConstants<double>::twoPi)), 1.0, 1e-12);

    // A band reaching below 0 Hz starts at 1e-8 radians per sample.
    bp.setAllParams (paramsOf (44100, 2, 50, 400));
    const double wh = juce::MathConstants<double>::twoPi * 250.0 / 44100.0;
    // The edges would be 50 - 200 = -150 Hz and 50 + 200 = 250 Hz. The lower one becomes 1e-8,
    // whose half is the 0.5e-8 here, and the centre is the geometric mean of the two edges after
    // the tangent warping.
    EXPECT_NEAR (bp.getDesign().digital.normalFrequency, 2.0 * std::atan (std::sqrt (std::tan (wh / 2) * std::tan (0.5e-8))), 1e-15);
}

TEST (FilterObjects, ProcessingFollowsTheResponse)
{
    struct Case { const char* kind; int order; double frequency, param, probe; };
    const Case cases[] = { { "lp", 6, 1000, 1, 500 }, { "lp", 3, 2000, 8, 2100 }, { "hp", 4, 3000, 0.5, 2500 },
                           { "bp", 3, 2000, 1000, 2300 }, { "hp", 1, 200, 1, 1000 } };

    for (const auto& c : cases)
    {
        auto f = makeFilter (c.kind);
        f->setAllParams (paramsOf (44100, c.order, c.frequency, c.param));
        const double expected = std::abs (f->getResponse (c.probe / 44100.0));
        // The bound is 2e-3 for gains up to 1 and grows in proportion above that, so a resonant
        // peak is judged by relative error.
        EXPECT_NEAR (measuredGain (*f, c.probe, 44100), expected, 2e-3 * std::max (1.0, expected)) << c.kind << " " << c.order;
    }
}

TEST (FilterObjects, ChannelStatesAndEntryPoints)
{
    LowPass6 a, b;
    const auto p = paramsOf (44100, 4, 3000, 1);
    a.setAllParams (p);
    b.setAllParams (p);

    juce::Random random (7);
    std::vector<float> x (301), y (301);
    for (auto& v : x)
        v = random.nextFloat() * 2 - 1;

    // processMono then processBlock continues channel 0 from where the mono call left it.
    std::vector<float> first (x.begin(), x.begin() + 100), rest (x.begin() + 100, x.end()), other (201, 0.0f);
    // Channel 0 is filtered in two pieces through two entry points, 100 + 201 samples. The other
    // filter does all 301 in one call through a third, and exact equality shows that they share
    // one state per channel.
    a.processMono (100, first.data());
    float* ch[2] = { rest.data(), other.data() };
    a.processBlock (201, ch);

    std::vector<float> whole = x;
    b.processChannelTo (0, 301, whole.data(), y.data());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (first[(size_t) i], y[(size_t) i]);
    for (int i = 0; i < 201; ++i)
        EXPECT_EQ (rest[(size_t) i], y[(size_t) i + 100]);

    // In place equals out of place.
    LowPass6 c, d;
    c.setAllParams (p);
    d.setAllParams (p);
    std::vector<float> inPlace = x, out (x.size());
    // Two filters are needed, because a second run through the same one would start from the
    // history of the first.
    c.processChannelTo (1, 301, inPlace.data(), inPlace.data());
    d.processChannelTo (1, 301, x.data(), out.data());
    EXPECT_EQ (inPlace, out);

    // A channel outside the two states writes nothing.
    std::vector<float> untouched (10, 5.0f);
    d.processChannelTo (2, 10, x.data(), untouched.data());
    EXPECT_EQ (untouched, std::vector<float> (10, 5.0f));
}

TEST (FilterObjects, SilenceIsNotExactZeroAndClearingKeepsTheOffset)
{
    LowPass2 f;
    f.setAllParams (paramsOf (44100, 2, 5000, 1));
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    float* ch[2] = { l.data(), r.data() };
    // The offset changes sign once per sample. After the odd count of 63 it has gone from +1e-8 to
    // -1e-8.
    f.processBlock (63, ch);

    EXPECT_DOUBLE_EQ (f.getChannelState (0).getOffset(), -1.0e-8);  // 63 flips from +1e-8
    // The offset passes through the filter, so silent input gives tiny values and not exact zeros.
    EXPECT_NE (l[62], 0.0f);

    f.clearState();
    EXPECT_EQ (f.getChannelState (0).getStageState (0).w1, 0.0);
    EXPECT_DOUBLE_EQ (f.getChannelState (0).getOffset(), -1.0e-8);

    f.processBlock (1, ch);
    // Clearing did not restart the alternation: one more sample flips -1e-8 to +1e-8, whereas a
    // reset offset would now be negative.
    EXPECT_DOUBLE_EQ (f.getChannelState (0).getOffset(), 1.0e-8);
    EXPECT_NE (l[0], 0.0f);
}

TEST (FilterObjects, ParameterDescriptors)
{
    LowPass2 lp2;
    BandPass6 bp;

    EXPECT_EQ (lp2.getParamCount(), 4);
    // The highest order offered is the one the design was instantiated with, here 2.
    EXPECT_EQ (lp2.describeParam (1).maximum, 2.0);
    EXPECT_EQ (lp2.getDisplayName(), "Butterworth Low Pass");
    EXPECT_EQ (bp.getDisplayName(), "Butterworth Band Pass");
    EXPECT_EQ (lp2.getKindCode(), 0);
    EXPECT_EQ (bp.getKindCode(), 1);

    try
    {
        (void) lp2.describeParam (4);
        FAIL() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "invalid usage of ParamInfo");
    }

    const auto q = lp2.describeParam (3);
    EXPECT_EQ (q.label, "Resonance");
    EXPECT_DOUBLE_EQ (q.nativeValue (0.0), 1.0 / 16.0);
    EXPECT_DOUBLE_EQ (q.nativeValue (1.0), 16.0);
    // The control scale is logarithmic: halfway between 1/16 and 16 lies sqrt(1/16 * 16) = 1. On a
    // linear scale the middle would be about 8.
    EXPECT_DOUBLE_EQ (q.controlValue (1.0), 0.5);
    EXPECT_EQ (q.text (1.0), "1.000");

    const auto fc = lp2.describeParam (2);
    EXPECT_EQ (fc.text (2000.0), "2000 Hz");
    EXPECT_NEAR (fc.nativeValue (fc.controlValue (440.0)), 440.0, 1e-9);
    EXPECT_EQ (lp2.describeParam (1).nativeValue (0.74), 2.0);   // integer mapping rounds
    EXPECT_EQ (bp.describeParam (2).label, "Center Frequency");
    EXPECT_EQ (bp.describeParam (3).shortName, "BW");

    EXPECT_EQ (lp2.findParamOfKind (paramResonance), 3);
    // A kind that the design lacks is reported as -1, a value that must not be used as a parameter
    // index.
    EXPECT_EQ (bp.findParamOfKind (paramResonance), -1);
    EXPECT_EQ (bp.findParamOfKind (paramBandwidth), 3);

    const auto defaults = bp.getDefaultParams();
    EXPECT_EQ (defaults[0], 44100.0);
    EXPECT_EQ (defaults[3], 1720.0);
    EXPECT_EQ (defaults[4], 0.0);

    // Resonance on a band-pass is ignored and designs nothing.
    bp.setAllParams (paramsOf (44100, 2, 1000, 300));
    const auto before = bp.getResponse (0.02);
    bp.setParamOfKind (paramResonance, 10.0);
    EXPECT_EQ (bp.getResponse (0.02), before);
    EXPECT_EQ (bp.getParams()[3], 300.0);
}

TEST (SmoothedFilters, GlideOverTheSpanAndEndExactlyOnTheTarget)
{
    SmoothLP f (2048);
    std::vector<float> l (512, 0.1f), r (512, 0.1f);
    float* ch[2] = { l.data(), r.data() };

    // There is no earlier setting to glide from, so the transition design starts on this one.
    f.setAllParams (paramsOf (44100, 2, 1000, 1));
    EXPECT_EQ (f.getRemainingSamples(), 0);       // the first configuration does not ramp
    f.processBlock (512, ch);
    EXPECT_EQ (f.getRemainingSamples(), 0);

    const auto target = paramsOf (44100, 2, 3000, 1);
    f.setAllParams (target);
    EXPECT_EQ (f.getRemainingSamples(), 2048);

    // The curve shows the target at once while the sound follows.
    LowPass6 reference;
    reference.setAllParams (target);
    EXPECT_EQ (f.getResponse (0.03), reference.getResponse (0.03));

    f.processBlock (512, ch);
    f.processMono (512, l.data());                // mono calls count toward the same ramp
    // 1024 of 2048 samples are done, half of the way from 1000 to 3000 Hz.
    EXPECT_NEAR (f.getTransitionParams()[2], 2000.0, 1e-9);   // linear in Hz

    // processChannelTo filters with the target design and leaves the ramp where it is.
    f.processChannelTo (0, 512, l.data(), r.data());
    EXPECT_EQ (f.getRemainingSamples(), 1024);

    // A block shorter than the rest of the ramp continues the same straight line.
    f.processBlock (100, ch);
    // The slope stays 2000 Hz per 2048 samples whatever the block size, so 100 samples add about
    // 97.7 Hz.
    EXPECT_NEAR (f.getTransitionParams()[2], 2000.0 + 2000.0 * 100 / 2048, 1e-9);
    f.processBlock (412, ch);
    // 100 + 412 + 512 are the 1024 samples that were left. The end values are then compared
    // exactly, so no rounding from the interpolation may remain.
    f.processBlock (512, ch);
    EXPECT_EQ (f.getRemainingSamples(), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.getTransitionParams()[i], target[i]);
}

TEST (SmoothedFilters, MidRampChangeRestartsFromThePointReached)
{
    SmoothLP f (2048);
    std::vector<float> l (1024, 0.0f), r (1024, 0.0f);
    float* ch[2] = { l.data(), r.data() };

    f.setAllParams (paramsOf (44100, 2, 1000, 1));
    f.setAllParams (paramsOf (44100, 2, 3000, 1));
    f.processBlock (1024, ch);                     // halfway: 2000 Hz
    // A change during the ramp starts a full 2048 samples again, from the 2000 Hz reached and not
    // from either of the earlier settings. Halfway through it stands at 2000 - 750 = 1250.
    f.setParamOfKind (paramFrequency, 500.0);
    EXPECT_EQ (f.getRemainingSamples(), 2048);

    f.processBlock (1024, ch);
    EXPECT_NEAR (f.getTransitionParams()[2], 2000.0 + (500.0 - 2000.0) / 2.0, 1e-9);
    f.processBlock (1024, ch);
    EXPECT_EQ (f.getTransitionParams()[2], 500.0);
}

TEST (SmoothedFilters, OrderRampsInWholeSteps)
{
    SmoothLP f (2048);
    std::vector<float> l (2048, 0.0f), r (2048, 0.0f);
    float* ch[2] = { l.data(), r.data() };

    f.setAllParams (paramsOf (44100, 2, 1000, 1));
    f.setAllParams (paramsOf (44100, 6, 1000, 1));

    struct Step { int samples; int stages; };
    const Step steps[] = { { 511, 1 }, { 1, 2 }, { 511, 2 }, { 1, 2 }, { 512, 3 }, { 511, 3 }, { 1, 3 } };
    // From 2 to 6 over 2048 samples the order rises by one every 512 samples, and the fraction is
    // cut off: 511 samples give 2.998 and so still 2. A new stage appears at each odd order, so
    // order 3 needs two stages and order 5 three. The step lengths add up to 2048.
    const int orders[] = { 2, 3, 3, 4, 5, 5, 6 };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        f.processBlock (steps[i].samples, ch);
        EXPECT_EQ ((int) f.getTransitionParams()[1], orders[i]) << "step " << i;
        EXPECT_EQ (f.getTransitionDesign().cascade.getStageCount(), steps[i].stages) << "step " << i;
    }

    EXPECT_EQ (f.getRemainingSamples(), 0);
    // Stages join the cascade while it is running, so this makes sure that none of them starts
    // from values that blow up.
    for (float v : l)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (SmoothedFilters, GlideSoftensAJumpThatThePlainFilterMakesAtOnce)
{
    // A jump from 200 Hz to 8 kHz on a steady tone: the smoothed filter's output changes gradually,
    // the plain filter's jumps at once.
    SmoothLP smooth (2048);
    LowPass6 plain;
    const auto from = paramsOf (44100, 4, 200, 1), to = paramsOf (44100, 4, 8000, 1);
    smooth.setAllParams (from);
    plain.setAllParams (from);

    const int n = 8192;
    // z is a shared second channel that both filters overwrite; only a and b are evaluated.
    std::vector<float> a ((size_t) n), b ((size_t) n), z ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
        a[(size_t) i] = b[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * i / 44100.0);

    float* ca[2] = { a.data(), z.data() };
    // The first half settles both filters at 200 Hz, where the 3000 Hz tone is almost completely
    // removed.
    smooth.processBlock (4096, ca);
    float* cb[2] = { b.data(), z.data() };
    plain.processBlock (4096, cb);

    smooth.setAllParams (to);
    plain.setAllParams (to);
    float* ca2[2] = { a.data() + 4096, z.data() };
    smooth.processBlock (4096, ca2);
    float* cb2[2] = { b.data() + 4096, z.data() };
    plain.processBlock (4096, cb2);

    // Within the first 64 samples after the change the plain filter is already near full level,
    // the smoothed one still close to where it was.
    const float smoothEarly = *std::max_element (a.begin() + 4096, a.begin() + 4096 + 64);
    const float plainEarly = *std::max_element (b.begin() + 4096, b.begin() + 4096 + 64);
    // After 64 of 2048 samples the cutoff has moved by 7800 * 64 / 2048, about 244 Hz, and is
    // still far below the tone.
    EXPECT_LT (smoothEarly, 0.05f);
    EXPECT_GT (plainEarly, 0.3f);
    // Measured 512 samples after the end of the ramp, so the smoothed filter must have reached the
    // new setting and not merely be slow.
    EXPECT_GT (zev::test::peakFrom (a, 4096 + 2048 + 512), 0.9f);
}
