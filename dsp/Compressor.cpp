/*
 * Compresses mono or stereo audio: a follower tracks the level, a table turns it into a target
 * gain, and a smoother moves the applied gain toward that target. Times and makeup are atomics
 * with a version counter that applySettings checks at the start of process. Threshold, ratio and
 * knee make the worker build a new table, which takePendingTable installs. Each piece of at most
 * kMaxBlock samples runs either sample by sample through detect or in separate passes, and can
 * leave its levels, outputs and gains in buffers for feedMeters.
 */
#include "dsp/Compressor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Times of 0 or less would make the followers unstable.
    float clampTime (float ms) noexcept { return juce::jlimit (0.001f, 100000.0f, ms); }

    /** 20 x log10 (x) for a positive normal x, within about 2e-10 dB: the exponent's octaves plus a short
        series for the mantissa, a few times cheaper than the library's logarithm on the per-sample path. */
    inline double fastDb (double x) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        // Bits 52 to 62 hold the exponent with a bias of 1023; putting 1023 back in the next line
        // leaves the mantissa alone as a number from 1 up to 2.
        int octaves = (int) ((bits >> 52) & 0x7ff) - 1023;
        bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
        double m;
        std::memcpy (&m, &bits, sizeof (m));

        // Halving mantissas above sqrt (2) keeps t small enough for the short series. For x = 0.1
        // the parts are -4 and 1.6, which become -3 and 0.8, so t is -0.111 and the result -20 dB.
        if (m > 1.4142135623730951)
        {
            m *= 0.5;
            ++octaves;
        }

        // ln m = 2 atanh t, |t| <= 0.172: the odd series to t^11 leaves an error under 2e-11 (2e-10 dB).
        const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
        double p = 1.0 / 11.0;
        p = p * t2 + 1.0 / 9.0;
        p = p * t2 + 1.0 / 7.0;
        p = p * t2 + 1.0 / 5.0;
        p = p * t2 + 1.0 / 3.0;
        p = p * t2 + 1.0;
        constexpr double ln2 = 0.6931471805599453, dbPerNeper = 8.685889638065035;   // 20 / ln 10
        return ((double) octaves * ln2 + 2.0 * t * p) * dbPerNeper;
    }

    /** 20 x log10 (x), at least -100 (-100 for x of 0 or less). Below 1e-5 the floor holds anyway, which
        keeps denormals away from fastDb. */
    inline double toDbFloor (double x) noexcept
    {
        // The negated comparison sends NaN to the floor as well.
        if (! (x > 1.0e-5))
            return -100.0;

        return std::max (-100.0, fastDb (x));
    }

#pragma GCC diagnostic ignored "-Wpsabi"
    using Doubles = double __attribute__ ((vector_size (32)));
    using Bits = unsigned long long __attribute__ ((vector_size (32)));
    using Masks = long long __attribute__ ((vector_size (32)));
    using Ints = int __attribute__ ((vector_size (16)));

    /** What KQCompressor::gainForLevel reads of its table. */
    struct GainLookup
    {
        const double* values;
        int count;   // at least two
        double start, step, inverseStep, startDb, startLinear;
    };

    [[gnu::always_inline]] inline Doubles splat (double v) noexcept { return Doubles { v, v, v, v }; }

    /** gainForLevel of four levels at once: each lane takes exactly the steps the scalar code takes (fastDb,
        the floor, the table's start and end, the interpolation), its branches as selects. */
    [[gnu::always_inline]] inline Doubles gainsOfFour (const GainLookup& t, Doubles x) noexcept
    {
        // False for NaN too, so such a lane ends with a gain of 1, as in gainForLevel.
        const Masks valid = x > splat (t.startLinear);

        Bits bits;
        std::memcpy (&bits, &x, sizeof (bits));
        // The exponent as a double, exactly: 2^52 + e with e in the low bits, less 2^52.
        Bits exponentBits = ((bits >> 52) & 0x7ff) | 0x4330000000000000ull;
        Doubles octaves;
        std::memcpy (&octaves, &exponentBits, sizeof (octaves));
        octaves = (octaves - splat (0x1p52)) - splat (1023.0);
        Bits mantissaBits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
        Doubles m;
        std::memcpy (&m, &mantissaBits, sizeof (m));
        const Masks upper = m > splat (1.4142135623730951);
        m = upper ? m * 0.5 : m;
        octaves = upper ? octaves + 1.0 : octaves;

        const Doubles t1 = (m - 1.0) / (m + 1.0), t2 = t1 * t1;
        Doubles p = splat (1.0 / 11.0);
        p = p * t2 + 1.0 / 9.0;
        p = p * t2 + 1.0 / 7.0;
        p = p * t2 + 1.0 / 5.0;
        p = p * t2 + 1.0 / 3.0;
        p = p * t2 + 1.0;
        constexpr double ln2 = 0.6931471805599453, dbPerNeper = 8.685889638065035;
        Doubles db = (octaves * ln2 + 2.0 * t1 * p) * dbPerNeper;
        db = splat (-100.0) < db ? db : splat (-100.0);
        // Zero, negative and denormal lanes have been through the bit steps with meaningless
        // results; this select replaces them with the floor.
        db = x > splat (1.0e-5) ? db : splat (-100.0);

        const Masks unity = ~valid | (splat (t.startDb) >= db);
        db = db > 0.0 ? splat (-0.001) : db;

        const Doubles pos = (db - t.start) * t.inverseStep;
        const Doubles last = splat ((double) (t.count - 2));
        // Unity lanes read the table too, so their index must be in range as well: positions under
        // 0, or NaN, become 0, and the top is count - 2 so that i + 1 still exists. With five
        // values the last pair is 3 and 4.
        const Doubles clamped = pos >= 0.0 ? (pos > last ? last : pos) : splat (0.0);
        const Ints i = __builtin_convertvector (clamped, Ints);
        const Doubles xi = t.start + __builtin_convertvector (i, Doubles) * t.step;
        const Doubles v0 { t.values[i[0]], t.values[i[1]], t.values[i[2]], t.values[i[3]] };
        const Doubles v1 { t.values[i[0] + 1], t.values[i[1] + 1], t.values[i[2] + 1], t.values[i[3] + 1] };
        // Linear interpolation between two neighbours. With start -60, step 0.05 and db -59.98, i
        // is 0 and the weights are 0.03 x 20 = 0.6 for v0 and 0.02 x 20 = 0.4 for v1.
        const Doubles g = ((xi + t.step - db) * v0 + (db - xi) * v1) * t.inverseStep;
        return unity ? splat (1.0) : g;
    }

#if defined(__SANITIZE_THREAD__)
 #define ZEV_COMPRESSOR_CLONES
#else
 // The function is built twice and the processor's features pick the version at load time; the
 // helpers above are forced inline so that their code is compiled with each version's instruction
 // set.
 #define ZEV_COMPRESSOR_CLONES [[gnu::target_clones ("avx2", "default")]]
#endif

    /** out[i] = gainsOfFour of levels[i], four at a time; the rest (fewer than four) is left to the caller. */
    ZEV_COMPRESSOR_CLONES int gainsForLevels (const GainLookup& t, const double* __restrict levels,
                                              double* __restrict out, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            Doubles x;
            std::memcpy (&x, levels + i, sizeof (x));
            const Doubles g = gainsOfFour (t, x);
            std::memcpy (out + i, &g, sizeof (g));
        }
        // For n = 10 this is 8, the index where the caller's scalar loop goes on.
        return i;
    }
}

KQCompressor::KQCompressor (KQFxWorker& w)
    : grHistory (75.0f, 44100.0f),
      inputLeft (75.0f, -70.0f, 44100.0f), inputRight (75.0f, -70.0f, 44100.0f),
      outputLeft (75.0f, -70.0f, 44100.0f), outputRight (75.0f, -70.0f, 44100.0f),
      inputLevels ((size_t) kMaxBlock * 2), outputSamples ((size_t) kMaxBlock * 2), gains ((size_t) kMaxBlock),
      curve (-60.0f, 0.0f, 0.0f, 0.05f),
      worker (w),
      curveJob (w, [this] { rebuildCurve(); })
{
    boundaryPositions.reserve (64);

    gainSmoother.setAttack (0.01);
    gainSmoother.setRelease (0.1);
    peakFollower.setAttack (0.001);
    peakFollower.setRelease (0.001);
    rmsFollower.setAttack (0.001);
    rmsFollower.setRelease (0.001);
    autoGainFollower.setTime (10000.0);
    crestAverager.setTime (50.0);
    autoReleaseSmoother.setRelease (2000.0);
    setSampleRate (44100.0);

    const float t = threshold.load(), r = ratio.load();
    // The curve starts on the line output = input, bends at the threshold and ends at 0 dB in. For
    // -20 dB and ratio 4 the end is -20 + 5 = -15, a slope of 5 / 20 = 1/4.
    curve.addPoint ({ -60.0f, -60.0f });
    curve.addPoint ({ t, t });
    curve.addPoint ({ 0.0f, t - t / r });
    curve.rebuildSegments();
    curveThreshold = t;
    curveRatio = r;

    // The first table is built here but takes the usual way in: it has no effect until
    // takePendingTable installs it.
    auto first = std::make_unique<Table>();
    first->table = curve.buildTable();
    first->threshold = t;
    first->ratio = r;
    pendingTable.post (std::move (first));
    appliedVersion = settingsVersion.load();
}

KQCompressor::~KQCompressor()
{
    // The job's callback uses this object's curve and table slot, so it is detached before
    // anything is torn down.
    curveJob.detach();
    delete activeTable;
}

void KQCompressor::setSampleRate (double rate)
{
    sampleRate = (float) rate;
    peakFollower.setSampleRate (rate);
    rmsFollower.setSampleRate (rate);
    gainSmoother.setSampleRate (rate);
    autoGainFollower.setSampleRate (rate);
    crestAverager.setSampleRate (rate);
    autoReleaseSmoother.setSampleRate (rate);
}

//==============================================================================
void KQCompressor::setAttackTime (float ms) noexcept
{
    // A non-finite value is dropped and the previous one stays; the other setters that take a
    // number do the same.
    if (! std::isfinite (ms))
        return;

    attackTime.store (clampTime (ms));
    // Raised after the value is stored: applySettings reads the version first, so when it sees the
    // new version it also sees the value.
    settingsVersion.fetch_add (1);
}

void KQCompressor::setReleaseTime (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;

    releaseTime.store (clampTime (ms));
    settingsVersion.fetch_add (1);
}

void KQCompressor::setMakeupGain (float db) noexcept
{
    if (! std::isfinite (db))
        return;

    makeupGainDb.store (juce::jmin (db, 48.0f));
    settingsVersion.fetch_add (1);
}

void KQCompressor::setLevelAttackTime (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;

    levelAttackTime.store (clampTime (ms));
    settingsVersion.fetch_add (1);
}

void KQCompressor::setLevelReleaseTime (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;

    levelReleaseTime.store (clampTime (ms));
    settingsVersion.fetch_add (1);
}

void KQCompressor::setThreshold (float db) noexcept
{
    // Steps of 0.01 or less don't cost a table rebuild. The comparison is with the stored, limited
    // value, so asking again for -70 passes it, and rebuildCurve then finds nothing changed.
    if (! std::isfinite (db) || ! (std::abs (db - threshold.load()) > 0.01f))
        return;

    // The lower limit keeps the corner above the curve's first point at -60.
    threshold.store (juce::jlimit (-59.9f, 0.0f, db));
    curveJob.requestRun();
}

void KQCompressor::setRatio (float x) noexcept
{
    if (! std::isfinite (x) || ! (std::abs (x - ratio.load()) > 0.01f))
        return;

    // A ratio of 1 puts the end point at t - t = 0, a straight line with no compression; the limit
    // also rules out division by zero.
    ratio.store (juce::jmax (1.0f, x));
    curveJob.requestRun();
}

void KQCompressor::setSoftKnee (bool on) noexcept
{
    if (softKnee.exchange (on) != on)
        curveJob.requestRun();
}

// Run by curveJob. It reads the settings afresh, so one run can answer several requests, and the
// curve... members record what the last table was built from.
void KQCompressor::rebuildCurve()
{
    const float t = threshold.load(), r = ratio.load();
    const bool knee = softKnee.load();

    if (t == curveThreshold && r == curveRatio && knee == curveSoftKnee)
        return;

    if (knee != curveSoftKnee)
        curve.setKneeFactor (knee ? 0.5f : 0.0f);

    curve.setPoint (2, { 0.0f, t - t / r }, false);
    curve.setPoint (1, { t, t }, false);
    curve.rebuildSegments();
    curveThreshold = t;
    curveRatio = r;
    curveSoftKnee = knee;

    // A new table for each change, because the audio side may still be reading the previous one.
    // It carries its threshold and ratio, so the automatic gain's offset changes together with the
    // curve.
    auto table = std::make_unique<Table>();
    table->table = curve.buildTable();
    table->threshold = t;
    table->ratio = r;
    pendingTable.post (std::move (table));
}

//==============================================================================
void KQCompressor::takePendingTable() noexcept
{
    // Checked before the take: without room to retire the old table the new one stays pending for
    // a later call, and nothing has to be freed here.
    if (! pendingTable.hasItem() || ! worker.canRetire())
        return;

    auto* next = pendingTable.take();

    if (next == nullptr)
        return;

    if (activeTable != nullptr)
        worker.retire (activeTable);

    activeTable = next;
    lookup = next->table.get();
    lookupStart = lookup->start;
    // A little under the start's amplitude: every level up to it is at or below the start in dB.
    lookupStartLinear = std::pow (10.0, lookupStart / 20.0) * (1.0 - 1.0e-9);
    // Half of the curve's reduction at 0 dB: for -20 dB and ratio 4, 0.75 x -20 x 0.5 = -7.5.
    autoGainFollower.offsetDb = (1.0 - 1.0 / (double) next->ratio) * (double) next->threshold * 0.5;
}

void KQCompressor::applySettings() noexcept
{
    const int v = settingsVersion.load (std::memory_order_acquire);

    if (v == appliedVersion)
        return;

    // The version read above is recorded, not a fresh one, so a setter that comes in during the
    // loads below causes another pass next time.
    appliedVersion = v;
    const double attack = attackTime.load(), release = releaseTime.load();
    gainSmoother.setAttack (attack);
    gainSmoother.setRelease (release);
    // Only the attack: with automatic release, detect sets this smoother's release for each
    // sample.
    autoReleaseSmoother.setAttack (attack);
    const double la = levelAttackTime.load(), lr = levelReleaseTime.load();
    peakFollower.setAttack (la);
    peakFollower.setRelease (lr);
    rmsFollower.setAttack (la);
    rmsFollower.setRelease (lr);
    const float db = makeupGainDb.load();
    makeupLinear = db > -100.0f ? (double) std::pow (10.0f, db * 0.05f) : 0.0;
}

double KQCompressor::gainForLevel (double x) const noexcept
{
    // Levels at or below the table's start are never compressed: no logarithm for them.
    if (lookup == nullptr || ! (x > lookupStartLinear))
        return 1.0;

    double db = toDbFloor (x);

    if (lookupStart >= db)
        return 1.0;

    // Anything above full scale gets the gain of the curve's top end.
    if (db > 0.0)
        db = -0.001;

    return lookup->lookup (db);
}

double KQCompressor::computeAutoGain (float d) noexcept
{
    const float dIn = d > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (d)) : -100.0f;
    const double gDb = toDbFloor (gain) - autoGainFollower.offsetDb;
    double& state = autoGainFollower.state;
    // state follows the gain in dB slowly, and the output is the gain less that average, so a
    // constant reduction is gradually made up to 0 dB.
    state += autoGainFollower.getCoefficient() * (gDb - state);

    // Raises the average at once when the output and dIn together would pass 0 dB. With dIn = -3
    // and a difference of 5, state becomes gDb - 3, the output 3 dB and the sum 0.
    if (gDb - state + dIn > 0.0)
        state = gDb + dIn;

    const double out = gDb - state;
    return out > -100.0 ? (double) (float) std::pow (10.0, out * 0.05) : 0.0;
}

// Advances the followers by one sample and returns the factor for it; `gain` keeps the smoothed
// gain without makeup. The flags are template arguments, so unused steps drop out of each loop.
template <bool rms, bool autoRel, bool withAutoGain>
inline double KQCompressor::detect (double d, double attackMs) noexcept
{
    if constexpr (autoRel)
    {
        const double a = crestAverager.getCoefficient();
        crestPeak = std::max (crestPeak + a * (d - crestPeak), d);
        crestMean = crestMean + a * (d - crestMean);
        // A spiky signal gets a shorter release: with a peak 4 times the mean, a quarter of
        // releaseCeilingMs less the attack time.
        double t = (double) releaseCeilingMs / (crestPeak / crestMean) - attackMs;

        // Also catches the NaN from 0 / 0 when both crest values are 0.
        if (! (t > 0.0))
            t = 1e-6;

        autoReleaseSmoother.setRelease (t);
    }

    if constexpr (rms)
    {
        const double c = d > meanSquare ? rmsFollower.attack.coefficient : rmsFollower.release.coefficient;
        meanSquare = (1.0 - c) * meanSquare + c * d;
        level = std::sqrt (meanSquare);
    }
    else
    {
        level = peakFollower.step (level, d);
    }

    const auto& smoother = autoRel ? autoReleaseSmoother : gainSmoother;
    const double target = gainForLevel (level);
    // The gain falls with the attack time and recovers with the release time.
    const double c = gain > target ? smoother.attack.coefficient : smoother.release.coefficient;
    gain = (1.0 - c) * gain + c * target;

    // Automatic gain replaces the manual makeup; makeupLinear isn't used in these modes.
    if constexpr (withAutoGain)
        return computeAutoGain ((float) d);

    return (double) (float) (gain * makeupLinear);
}

// Treats the first two channels and leaves others as they are. Tables aren't taken here: until
// takePendingTable has installed one, gainForLevel gives 1.
void KQCompressor::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    applySettings();
    const int channels = (int) block.getNumChannels();
    int n = (int) block.getNumSamples();

    if (channels < 1 || n < 1)
        return;

    float* l = block.getChannelPointer (0);
    float* r = channels > 1 ? block.getChannelPointer (1) : nullptr;

    while (n > 0)
    {
        const int k = std::min (n, kMaxBlock);
        processPiece (l, r, k);
        l += k;

        if (r != nullptr)
            r += k;

        n -= k;
    }
}

void KQCompressor::processPiece (float* l, float* r, int n) noexcept
{
    // Each switch is read once, so a change from another thread takes effect at the next piece and
    // not within a loop.
    const bool rms = rmsDetection.load (std::memory_order_relaxed);
    const bool autoRel = autoRelease.load (std::memory_order_relaxed);
    const bool withAutoGain = autoGain.load (std::memory_order_relaxed);
    // RMS with automatic gain, for example, gives 1 | 4 = 5, and the cases below unpack the same
    // bits into template arguments.
    const int mode = (rms ? 1 : 0) | (autoRel ? 2 : 0) | (withAutoGain ? 4 : 0);
    // Read once: the meters are fed from what this piece stored for them.
    const bool feed = meterFeedOn.load (std::memory_order_relaxed);

    // One loop per mode, the choice made once per piece.
    if (passesAllowed && lookup != nullptr && (mode == 0 || mode == 1))
    {
        if (rms)
            processPieceInPasses<true> (l, r, n, feed);
        else
            processPieceInPasses<false> (l, r, n, feed);
    }
    else switch (mode)
    {
        case 0: processPieceWith<false, false, false> (l, r, n); break;
        case 1: processPieceWith<true, false, false> (l, r, n); break;
        case 2: processPieceWith<false, true, false> (l, r, n); break;
        case 3: processPieceWith<true, true, false> (l, r, n); break;
        case 4: processPieceWith<false, false, true> (l, r, n); break;
        case 5: processPieceWith<true, false, true> (l, r, n); break;
        case 6: processPieceWith<false, true, true> (l, r, n); break;
        default: processPieceWith<true, true, true> (l, r, n); break;
    }

    if (feed)
        feedMeters (n, r != nullptr);
}

template <bool rms>
void KQCompressor::processPieceInPasses (float* l, float* r, int n, bool feed) noexcept
{
    // detect()'s steps for a mode without automatic release or gain, reordered: the level follower over the
    // piece, then each level's target gain (independent of one another, so they overlap instead of waiting on
    // the gain's chain), then the gain smoother. Every value is computed as detect() computes it. The
    // followers choose their coefficient without a branch: the direction changes with every wave.
    alignas (32) double levelAt[kMaxBlock];
    alignas (32) double targetAt[kMaxBlock];
    n = std::min (n, kMaxBlock);

    const double levelAttack = rms ? rmsFollower.attack.coefficient : peakFollower.attack.coefficient;
    const double levelRelease = rms ? rmsFollower.release.coefficient : peakFollower.release.coefficient;
    // The state is worked on in locals and written back after the loop; in peak mode ms passes
    // through unchanged.
    double lv = level, ms = meanSquare;
    const auto follow = [&] (double d) {
        if constexpr (rms)
        {
            const double c = d > ms ? levelAttack : levelRelease;
            ms = (1.0 - c) * ms + c * d;
            lv = std::sqrt (ms);
        }
        else
        {
            const double up = (1.0 - levelAttack) * lv + levelAttack * d;
            const double down = (1.0 - levelRelease) * lv;
            lv = d > lv ? up : down;
        }
        return lv;
    };

    float* levels = inputLevels.data();
    if (r != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = std::abs (l[i]), b = std::abs (r[i]);
            // One level from the louder channel drives both, so the stereo balance doesn't shift.
            const double m = a > b ? a : b;
            levelAt[i] = follow (rms ? m * m : m);
        }
        // The input levels are copied before the gain loop overwrites l and r.
        if (feed)
            for (int i = 0; i < n; ++i)
            {
                levels[2 * i] = std::abs (l[i]);
                levels[2 * i + 1] = std::abs (r[i]);
            }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            levelAt[i] = follow (std::abs ((double) l[i]));
        if (feed)
            for (int i = 0; i < n; ++i)
                levels[2 * i] = l[i];
    }
    level = lv;
    meanSquare = ms;

    int done = 0;
    // Interpolation needs two values; with fewer, done stays 0 and the scalar loop does the whole
    // piece.
    if (lookup->values.size() >= 2)
    {
        const GainLookup table { lookup->values.data(), (int) lookup->values.size(), lookup->start, lookup->step,
                                 lookup->inverseStep, lookupStart, lookupStartLinear };
        done = gainsForLevels (table, levelAt, targetAt, n);
    }
    for (int i = done; i < n; ++i)
        targetAt[i] = gainForLevel (levelAt[i]);

    const double attack = gainSmoother.attack.coefficient, release = gainSmoother.release.coefficient;
    const double makeup = makeupLinear;
    double g = gain;
    float* outputs = outputSamples.data();
    float* gainTrace = gains.data();
    for (int i = 0; i < n; ++i)
    {
        const double c = g > targetAt[i] ? attack : release;
        // Each gain depends on the one before, so this pass stays sequential. With g = 1, a target
        // of 0.5 and c = 0.1 the new gain is 0.95.
        g = (1.0 - c) * g + c * targetAt[i];
        const double out = (double) (float) (g * makeup);
        l[i] = (float) ((double) l[i] * out);
        if (r != nullptr)
            r[i] = (float) ((double) r[i] * out);
        // The trace excludes makeup, so the meter shows the reduction alone.
        if (feed)
            gainTrace[i] = (float) g;
    }
    gain = g;
    if (feed)
        for (int i = 0; i < n; ++i)
        {
            outputs[2 * i] = l[i];
            if (r != nullptr)
                outputs[2 * i + 1] = r[i];
        }
}

template <bool rms, bool autoRel, bool withAutoGain>
void KQCompressor::processPieceWith (float* l, float* r, int n) noexcept
{
    // Peak detection without auto release follows the magnitude; the other modes its square.
    constexpr bool squared = rms || autoRel;
    const double attackMs = (double) attackTime.load (std::memory_order_relaxed);
    float* levels = inputLevels.data();
    float* outputs = outputSamples.data();
    float* gainTrace = gains.data();

    if (r != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            // Taken before the samples are overwritten in place, for the meters as well as for the
            // detector.
            const float a = std::abs (l[i]), b = std::abs (r[i]);
            const double m = a > b ? a : b;
            const double g = detect<rms, autoRel, withAutoGain> (squared ? m * m : m, attackMs);
            l[i] = (float) ((double) l[i] * g);
            r[i] = (float) ((double) r[i] * g);
            levels[2 * i] = a;
            levels[2 * i + 1] = b;
            outputs[2 * i] = l[i];
            outputs[2 * i + 1] = r[i];
            gainTrace[i] = (float) gain;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float in = l[i];
            const double g = detect<rms, autoRel, withAutoGain> (std::abs ((double) in), attackMs);
            l[i] = (float) ((double) in * g);
            levels[2 * i] = in;
            outputs[2 * i] = l[i];
            gainTrace[i] = (float) gain;
        }
    }
}

void KQCompressor::feedMeters (int n, bool stereo) noexcept
{
    meterChannels.store (stereo ? 2 : 1, std::memory_order_relaxed);
    // The left input's timing serves all the histories, so their points are pushed together and
    // stay matched.
    inputLeft.pointOffsets (n, boundaryPositions);
    size_t next = 0;

    for (int i = 0; i < n; ++i)
    {
        inputLeft.trackPeak (inputLevels[(size_t) (2 * i)]);
        outputLeft.trackPeak (outputSamples[(size_t) (2 * i)]);
        grHistory.trackMin (gains[(size_t) i]);

        if (stereo)
        {
            inputRight.trackPeak (inputLevels[(size_t) (2 * i + 1)]);
            outputRight.trackPeak (outputSamples[(size_t) (2 * i + 1)]);
        }

        if (next < boundaryPositions.size() && boundaryPositions[next] == i)
        {
            ++next;
            inputLeft.pushPoint();

            if (stereo)
                inputRight.pushPoint();

            outputLeft.pushPoint();

            if (stereo)
                outputRight.pushPoint();

            // Pushed last: readMeters checks this history alone, and a point in it means the
            // others have theirs.
            grHistory.pushPoint();
        }
    }
}

void KQCompressor::readMeters (float input[2], float output[2], float& gainReduction) noexcept
{
    // With nothing ready the caller's values stay as they were; otherwise one point is taken from
    // each history in use.
    if (grHistory.getNumReady() <= 0)
        return;

    gainReduction = grHistory.popValue();
    input[0] = inputLeft.popValue();
    output[0] = outputLeft.popValue();

    if (meterChannels.load (std::memory_order_relaxed) == 2)
    {
        input[1] = inputRight.popValue();
        output[1] = outputRight.popValue();
    }
}

void KQCompressor::resetMeters() noexcept
{
    // All are reset together, because readMeters pops them in step and judges by one.
    inputLeft.reset();
    inputRight.reset();
    outputLeft.reset();
    outputRight.reset();
    grHistory.reset();
}
