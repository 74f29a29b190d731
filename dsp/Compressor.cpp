#include "dsp/Compressor.h"

#include <cmath>

namespace
{
    // Times of 0 or less would make the followers unstable.
    float clampTime (float ms) noexcept { return juce::jlimit (0.001f, 100000.0f, ms); }

    double toDbFloor (double x) noexcept
    {
        if (! (x > 0.0))
            return -100.0;

        return std::max (-100.0, 20.0 * std::log10 (x));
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
    curve.addPoint ({ -60.0f, -60.0f });
    curve.addPoint ({ t, t });
    curve.addPoint ({ 0.0f, t - t / r });
    curve.rebuildSegments();
    curveThreshold = t;
    curveRatio = r;

    auto first = std::make_unique<Table>();
    first->table = curve.buildTable();
    first->threshold = t;
    first->ratio = r;
    pendingTable.post (std::move (first));
    appliedVersion = settingsVersion.load();
}

KQCompressor::~KQCompressor()
{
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
    if (! std::isfinite (ms))
        return;

    attackTime.store (clampTime (ms));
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
    if (! std::isfinite (db) || ! (std::abs (db - threshold.load()) > 0.01f))
        return;

    threshold.store (juce::jlimit (-59.9f, 0.0f, db));
    curveJob.requestRun();
}

void KQCompressor::setRatio (float x) noexcept
{
    if (! std::isfinite (x) || ! (std::abs (x - ratio.load()) > 0.01f))
        return;

    ratio.store (juce::jmax (1.0f, x));
    curveJob.requestRun();
}

void KQCompressor::setSoftKnee (bool on) noexcept
{
    if (softKnee.exchange (on) != on)
        curveJob.requestRun();
}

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

    auto table = std::make_unique<Table>();
    table->table = curve.buildTable();
    table->threshold = t;
    table->ratio = r;
    pendingTable.post (std::move (table));
}

//==============================================================================
void KQCompressor::takePendingTable() noexcept
{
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
    autoGainFollower.offsetDb = (1.0 - 1.0 / (double) next->ratio) * (double) next->threshold * 0.5;
}

void KQCompressor::applySettings() noexcept
{
    const int v = settingsVersion.load (std::memory_order_acquire);

    if (v == appliedVersion)
        return;

    appliedVersion = v;
    const double attack = attackTime.load(), release = releaseTime.load();
    gainSmoother.setAttack (attack);
    gainSmoother.setRelease (release);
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
    double db = toDbFloor (x);

    if (lookup == nullptr || lookupStart >= db)
        return 1.0;

    if (db > 0.0)
        db = -0.001;

    return lookup->lookup (db);
}

double KQCompressor::computeAutoGain (float d) noexcept
{
    const float dIn = d > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (d)) : -100.0f;
    const double gDb = toDbFloor (gain) - autoGainFollower.offsetDb;
    double& state = autoGainFollower.state;
    state += autoGainFollower.getCoefficient() * (gDb - state);

    if (gDb - state + dIn > 0.0)
        state = gDb + dIn;

    const double out = gDb - state;
    return out > -100.0 ? (double) (float) std::pow (10.0, out * 0.05) : 0.0;
}

double KQCompressor::detect (double d, bool rms, bool autoRel) noexcept
{
    if (autoRel)
    {
        const double a = crestAverager.getCoefficient();
        crestPeak = std::max (crestPeak + a * (d - crestPeak), d);
        crestMean = crestMean + a * (d - crestMean);
        double t = (double) releaseCeilingMs / (crestPeak / crestMean) - (double) attackTime.load (std::memory_order_relaxed);

        if (! (t > 0.0))
            t = 1e-6;

        autoReleaseSmoother.setRelease (t);
    }

    if (rms)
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
    const double c = gain > target ? smoother.attack.coefficient : smoother.release.coefficient;
    gain = (1.0 - c) * gain + c * target;

    if (autoGain.load (std::memory_order_relaxed))
        return computeAutoGain ((float) d);

    return (double) (float) (gain * makeupLinear);
}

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
    const bool rms = rmsDetection.load (std::memory_order_relaxed);
    const bool autoRel = autoRelease.load (std::memory_order_relaxed);
    // Peak detection without auto release follows the magnitude; the other modes its square.
    const bool squared = rms || autoRel;

    for (int i = 0; i < n; ++i)
    {
        if (r != nullptr)
        {
            const float a = std::abs (l[i]), b = std::abs (r[i]);
            const double m = a > b ? a : b;
            const double g = detect (squared ? m * m : m, rms, autoRel);
            l[i] = (float) ((double) l[i] * g);
            r[i] = (float) ((double) r[i] * g);
            inputLevels[(size_t) (2 * i)] = a;
            inputLevels[(size_t) (2 * i + 1)] = b;
            outputSamples[(size_t) (2 * i)] = l[i];
            outputSamples[(size_t) (2 * i + 1)] = r[i];
        }
        else
        {
            const float in = l[i];
            const double g = detect (std::abs ((double) in), rms, autoRel);
            l[i] = (float) ((double) in * g);
            inputLevels[(size_t) (2 * i)] = in;
            outputSamples[(size_t) (2 * i)] = l[i];
        }

        gains[(size_t) i] = (float) gain;
    }

    if (meterFeedOn.load (std::memory_order_relaxed))
        feedMeters (n, r != nullptr);
}

void KQCompressor::feedMeters (int n, bool stereo) noexcept
{
    meterChannels.store (stereo ? 2 : 1, std::memory_order_relaxed);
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

            grHistory.pushPoint();
        }
    }
}

void KQCompressor::readMeters (float input[2], float output[2], float& gainReduction) noexcept
{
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
    inputLeft.reset();
    inputRight.reset();
    outputLeft.reset();
    outputRight.reset();
    grHistory.reset();
}
