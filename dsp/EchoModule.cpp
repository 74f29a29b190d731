/*
 * Runs up to six delay taps in parallel on one input and writes their sum, at two different gains,
 * to a wet and a send block. Setters store atomics and, where the delay or the set of sounding
 * taps may change, request a job that builds delay lines away from the audio thread. For each
 * block process first calls prepareChunk, which fixes the list of sounding taps, the gains and the
 * delay targets, and then loops over the samples. soundingList, soundingCount and both gains are
 * written only in prepareChunk.
 */
#include "dsp/EchoModule.h"

#include <cmath>

KQEchoMeters::KQEchoMeters()
    : inputLeft (50.0f, -200.0f, 44100.0f), inputRight (50.0f, -200.0f, 44100.0f),
      wetLeft (50.0f, -200.0f, 44100.0f), wetRight (50.0f, -200.0f, 44100.0f),
      sendLeft (50.0f, -200.0f, 44100.0f), sendRight (50.0f, -200.0f, 44100.0f)
{
}

void KQEchoMeters::trackStereo (float inL, float inR, float wetL, float wetR, float sendL, float sendR, float g) noexcept
{
    inputLeft.trackPeak (inL);
    inputRight.trackPeak (inR);
    wetLeft.trackPeak (wetL, g);
    wetRight.trackPeak (wetR, g);
    sendLeft.trackPeak (sendL);
    sendRight.trackPeak (sendR);

    // One history's tick times all six pushes, so the curves stay aligned point by point.
    if (inputLeft.tick())
    {
        inputLeft.pushPoint();
        inputRight.pushPoint();
        wetLeft.pushPoint();
        wetRight.pushPoint();
        sendLeft.pushPoint();
        sendRight.pushPoint();
    }
}

void KQEchoMeters::trackMono (float in, float wet, float send, float g) noexcept
{
    inputLeft.trackPeak (in);
    wetLeft.trackPeak (wet, g);
    sendLeft.trackPeak (send);

    if (inputLeft.tick())
    {
        inputLeft.pushPoint();
        wetLeft.pushPoint();
        sendLeft.pushPoint();
    }
}

void KQEchoMeters::reset() noexcept
{
    inputLeft.reset();
    inputRight.reset();
    wetLeft.reset();
    wetRight.reset();
    sendLeft.reset();
    sendRight.reset();
}

//==============================================================================
KQEchoModule::KQEchoModule (KQFxWorker& w) : worker (w), job (w, [this] { ensureLines(); })
{
    for (auto& t : taps)
    {
        t = std::make_unique<KQEchoTap>();
        t->setWorker (&worker);
    }

    setSampleRate (44100.0);
}

KQEchoModule::~KQEchoModule() = default;

void KQEchoModule::setSampleRate (double rate)
{
    if ((double) sampleRate.load() == rate || ! (rate > 0.0))
        return;

    // Held while the taps delete and rebuild their lines, to keep out whoever else takes the
    // worker's lock.
    const std::lock_guard<std::recursive_mutex> g (worker.getLock());
    sampleRate.store ((float) rate);
    const double b = bpm.load();
    const int u = unit.load();

    // Sounding taps get a line at once; for the others the old one is dropped and none is
    // allocated.
    for (auto& t : taps)
        t->resetForRate ((float) rate, KQEchoTap::delaySamples (b, u, t->gridIndex.load(), t->steps.load(), rate), t->isSounding());

    rightInputDelay.setSampleRate ((float) rate);
}

void KQEchoModule::setTempo (double newBpm, int newUnit) noexcept
{
    if (! std::isfinite (newBpm))
        return;

    // Only whole beats per minute count, so jitter below one bpm changes nothing.
    const bool changed = std::trunc (newBpm) != std::trunc (bpm.load()) || newUnit != unit.load();
    // Stored before the request, so that the job reads the new values. The exact tempo is kept
    // even when no job is requested; delaySeconds truncates too, so going from 120.2 to 120.9
    // leaves the delay as it was.
    bpm.store (newBpm);
    unit.store (newUnit);

    if (changed)
        job.requestRun();
}

void KQEchoModule::setGrid (int index) noexcept
{
    for (auto& t : taps)
        t->gridIndex.store (juce::jlimit (0, 17, index));

    job.requestRun();
}

void KQEchoModule::setTapParameter (int tap, int kind, float value) noexcept
{
    if (tap < 0 || tap >= kNumTaps || ! std::isfinite (value))
        return;

    auto& t = *taps[(size_t) tap];
    const bool flag = value > 0.5f;

    // Steps, activated and enabled can raise the need for memory, so these kinds also request a
    // job. Cut frequencies are stored as they come; the tap limits them against its sample rate
    // when it computes the filters.
    switch (kind)
    {
        case 0: t.lowCutFrequency.store (value); break;
        case 1: t.highCutFrequency.store (value); break;
        case 2: t.panValue.store (juce::jlimit (-100.0f, 100.0f, value)); break;
        case 3: t.levelDb.store (juce::jmin (value, 24.0f)); break;
        case 4: t.steps.store (juce::jlimit (1, 64, (int) value)); job.requestRun(); break;
        case 5: t.lowCutOn.store (flag); break;
        case 6: t.highCutOn.store (flag); break;
        case 7: t.feedbackPercent.store (juce::jlimit (0.0f, 100.0f, value)); break;
        case 8: t.activated.store (flag); job.requestRun(); break;
        case 9: t.enabled.store (flag); job.requestRun(); break;
        default: break;
    }
}

// Looks at activated only, so the tap it returns sounds only if it is also enabled.
int KQEchoModule::addTap() noexcept
{
    for (int i = 0; i < kNumTaps; ++i)
    {
        if (! taps[(size_t) i]->activated.load())
        {
            setTapActivated (i, true);
            return i;
        }
    }

    return -1;
}

int KQEchoModule::getSoundingCount() const noexcept
{
    int n = 0;

    for (auto& t : taps)
        n += t->isSounding() ? 1 : 0;

    return n;
}

void KQEchoModule::ensureLines()
{
    // The same inputs and the same delaySamples call as in prepareChunk, so a line built here fits
    // the delay the audio thread will ask for.
    const double rate = sampleRate.load();
    const double b = bpm.load();
    const int u = unit.load();

    // Taps that are off get no memory, whatever their settings ask for.
    for (auto& t : taps)
        if (t->isSounding())
            t->ensureCapacity (KQEchoTap::delaySamples (b, u, t->gridIndex.load(), t->steps.load(), rate), rate);
}

//==============================================================================
void KQEchoModule::prepareChunk() noexcept
{
    const float rate = sampleRate.load (std::memory_order_relaxed);
    const double b = bpm.load (std::memory_order_relaxed);
    const int u = unit.load (std::memory_order_relaxed);
    const int previous = soundingCount;
    int n = 0;

    // The list is fixed for the whole block; a tap switched on or off meanwhile takes effect at
    // the next one.
    for (auto& t : taps)
        if (t->isSounding())
            soundingList[(size_t) n++] = t.get();

    // With no tap sounding the old factor stays, which avoids 1 / 0; the sums are zero then
    // anyway.
    if (n > 0)
        normaliser = (float) (1.0 / (double) n);

    const float sDb = sendDb.load (std::memory_order_relaxed);
    const float rDb = reverbSendDb.load (std::memory_order_relaxed);

    // The powers are computed only after a change. The applied levels start at 1000, which the
    // setters' 24 dB cap keeps out of reach, so the first block gets here. Example: -9 dB with
    // three taps gives 0.355 / 3, about 0.118. Levels of -100 dB or less give exactly zero.
    if (n != previous || sDb != appliedSendDb || rDb != appliedReverbSendDb)
    {
        appliedSendDb = sDb;
        appliedReverbSendDb = rDb;
        sendGain = (sDb > -100.0f ? std::pow (10.0f, sDb * 0.05f) : 0.0f) * normaliser;
        reverbSendGain = (rDb > -100.0f ? std::pow (10.0f, rDb * 0.05f) : 0.0f) * normaliser;
    }

    // process runs this delay only while two or more taps sound, so it can still hold input from
    // the last such time; without the clear that would be heard again.
    if (previous < 2 && n >= 2)
        rightInputDelay.clear();

    soundingCount = n;

    for (int i = 0; i < n; ++i)
    {
        auto* t = soundingList[(size_t) i];
        const int wanted = KQEchoTap::delaySamples (b, u, t->gridIndex.load (std::memory_order_relaxed),
                                                    t->steps.load (std::memory_order_relaxed), rate);
        // May install a new line, so the capacity is compared only afterwards.
        t->prepareChunk (wanted, rate);

        // A tap that outgrew its ring asks for a larger one; the request itself never blocks.
        if (wanted > t->getCapacity())
            job.requestRun();
    }
}

void KQEchoModule::process (const juce::dsp::AudioBlock<float>& input, juce::dsp::AudioBlock<float>& wet,
                            juce::dsp::AudioBlock<float>& send) noexcept
{
    const int channels = (int) input.getNumChannels();
    const int n = (int) juce::jmin (input.getNumSamples(), wet.getNumSamples(), send.getNumSamples());

    // On a mismatch both outputs are left unwritten and the taps do not advance.
    if (channels < 1 || n < 1 || (int) wet.getNumChannels() < juce::jmin (channels, 2)
        || (int) send.getNumChannels() < juce::jmin (channels, 2))
        return;

    prepareChunk();
    const float g = sendGain;
    const float rg = reverbSendGain;
    const int count = soundingCount;

    if (channels >= 2)
    {
        rightInputDelay.applyPendingResize();
        const float* inL = input.getChannelPointer (0);
        const float* inR = input.getChannelPointer (1);
        float* aL = wet.getChannelPointer (0);
        float* aR = wet.getChannelPointer (1);
        float* bL = send.getChannelPointer (0);
        float* bR = send.getChannelPointer (1);

        for (int i = 0; i < n; ++i)
        {
            float r = inR[i];

            // Delayed once, ahead of the tap loop, so that every tap gets the same late right
            // sample.
            if (count >= 2)
                rightInputDelay.process (r);

            const float l = inL[i];
            float outL = 0.0f, outR = 0.0f;

            for (int k = 0; k < count; ++k)
            {
                // Fresh copies for each tap, since processStereo replaces its arguments; this
                // keeps the taps parallel instead of chained.
                float tl = l, tr = r;
                soundingList[(size_t) k]->processStereo (tl, tr);
                outL += tl;
                outR += tr;
            }

            aL[i] = outL * g;
            aR[i] = outR * g;
            bL[i] = outL * rg;
            bR[i] = outR * rg;
        }
    }
    else
    {
        const float* in = input.getChannelPointer (0);
        float* a = wet.getChannelPointer (0);
        float* s = send.getChannelPointer (0);

        for (int i = 0; i < n; ++i)
        {
            float out = 0.0f;

            for (int k = 0; k < count; ++k)
            {
                float x = in[i];
                soundingList[(size_t) k]->processMono (x);
                out += x;
            }

            a[i] = out * g;
            s[i] = out * rg;
        }
    }

    // Comes last because it reads the finished blocks. wet already includes g, which is passed
    // along beside it.
    if (meterFeedOn.load (std::memory_order_relaxed))
        feedMeters (input, wet, send, g);
}

void KQEchoModule::feedMeters (const juce::dsp::AudioBlock<float>& x, const juce::dsp::AudioBlock<float>& a,
                               const juce::dsp::AudioBlock<float>& b, float g) noexcept
{
    const int n = (int) juce::jmin (x.getNumSamples(), a.getNumSamples(), b.getNumSamples());

    if (x.getNumChannels() >= 2)
    {
        for (int i = 0; i < n; ++i)
            meters.trackStereo (x.getSample (0, i), x.getSample (1, i), a.getSample (0, i), a.getSample (1, i),
                                b.getSample (0, i), b.getSample (1, i), g);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            meters.trackMono (x.getSample (0, i), a.getSample (0, i), b.getSample (0, i), g);
    }
}
