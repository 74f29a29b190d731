/*
 * Implements one delay tap: a stereo ring with feedback, followed by optional cut filters, pan and
 * level. For each block prepareChunk picks up a posted ring, refreshes gains and filters and sets
 * the delay target; processStereo or processMono then handles each sample. ensureCapacity builds
 * rings and posts them through nextLine, and a replaced ring goes to the worker, so that the audio
 * side need not allocate or free them. Until a ring exists the tap outputs silence.
 */
#include "dsp/EchoTap.h"

#include "tables/EditorTables.h"

#include <cmath>
#include <cstring>
#include <new>

KQEchoTap::KQEchoTap()
    : lowCutCoefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)),
      highCutCoefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f))
{
    // Left and right share one coefficient object, so updateFilters changes both by writing it
    // once.
    lowCutLeft.coefficients = lowCutCoefficients;
    lowCutRight.coefficients = lowCutCoefficients;
    highCutLeft.coefficients = highCutCoefficients;
    highCutRight.coefficients = highCutCoefficients;

    for (auto* f : { &lowCutLeft, &lowCutRight, &highCutLeft, &highCutRight })
        f->reset();

    updateFilters (44100.0f);
}

KQEchoTap::~KQEchoTap()
{
    delete line;
}

double KQEchoTap::delaySeconds (double bpm, int unit, int grid, int numSteps) noexcept
{
    const double b = std::isfinite (bpm) ? std::trunc (bpm) : 120.0;
    const double tempo = b < 1.0 ? 1.0 : (b > 300.0 ? 300.0 : b);
    // A host that reports a denominator of 0 (or garbage) must not divide the delay by it.
    const int u = unit <= 0 ? 4 : juce::jmin (unit, 64);
    const int g = juce::jlimit (0, 17, grid);
    const int s = juce::jlimit (1, 64, numSteps);
    const double factor = (size_t) g < kDelaySyncFactors.size() ? kDelaySyncFactors[(size_t) g] : 0.25;
    // With unit 4, a factor of 0.25, two steps and 120 bpm this is 4 * 0.25 * 2 * 60 / 120 = 1
    // second.
    const double t = (double) u * factor * (double) s * 60.0 / tempo;
    return juce::jmin (t, kMaxSeconds);
}

int KQEchoTap::delaySamples (double bpm, int unit, int grid, int numSteps, double rate) noexcept
{
    const float t = (float) delaySeconds (bpm, unit, grid, numSteps);
    const float n = t * (float) rate;

    // At least one sample, because a length of 0 means that no delay is set yet, which the process
    // methods answer with silence.
    if (! std::isfinite (n) || n < 1.0f)
        return 1;

    const double cap = kMaxSeconds * rate;
    return (int) juce::jmin ((double) n, cap);
}

int KQEchoTap::capacityFor (int n, double rate) noexcept
{
    const int maxLength = (int) (kMaxSeconds * rate) + 1;
    const int wanted = juce::jmax (1, n);
    // A quarter more plus 64, so slightly longer delays fit without a new ring: 22050 samples get
    // 22050 + 5512 + 64 = 27626.
    const int roomy = wanted + wanted / 4 + 64;
    return juce::jmax (wanted, juce::jmin (roomy, maxLength + 64));
}

void KQEchoTap::makePanGains (float pan, float& l, float& r) noexcept
{
    // The near side stays at 1 and the far side falls linearly: pan -50 gives 1 and 0.5.
    if (pan <= 0.0f)
    {
        l = 1.0f;
        r = std::abs (1.0f + pan * 0.01f);
    }
    else
    {
        l = std::abs (1.0f - pan * 0.01f);
        r = 1.0f;
    }
}

//==============================================================================
void KQEchoTap::updateFilters (float rate) noexcept
{
    const float lc = lowCutFrequency.load (std::memory_order_relaxed);
    const float hc = highCutFrequency.load (std::memory_order_relaxed);
    const bool rateChanged = rate != appliedRate;
    const float nyquistGuard = rate * 0.49f;

    // The array holds b0, b1, b2, a0, a1, a2, while the target stores five values already divided
    // by a0; hence index 3 is skipped. Writing in place avoids an allocation and keeps the object
    // the filters share.
    auto write = [] (juce::dsp::IIR::Coefficients<float>& target, const std::array<float, 6>& c)
    {
        auto* raw = target.getRawCoefficients();
        const float a0 = c[3];

        if (! (std::abs (a0) > 0.0f))
            return;

        raw[0] = c[0] / a0;
        raw[1] = c[1] / a0;
        raw[2] = c[2] / a0;
        raw[3] = c[4] / a0;
        raw[4] = c[5] / a0;
    };

    if ((rateChanged || lc != appliedLowCut) && lc > 0.0f)
    {
        write (*lowCutCoefficients, juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, juce::jmin (lc, nyquistGuard), 0.7071f));
        appliedLowCut = lc;
    }

    if ((rateChanged || hc != appliedHighCut) && hc > 0.0f)
    {
        write (*highCutCoefficients, juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, juce::jmin (hc, nyquistGuard), 0.7071f));
        appliedHighCut = hc;
    }

    appliedRate = rate;
}

void KQEchoTap::prepareChunk (int wanted, float rate) noexcept
{
    // A ring is taken only when the worker can accept the old one, which should not be freed here;
    // otherwise the posted ring waits for a later block.
    if (worker != nullptr && nextLine.hasItem() && worker->canRetire())
    {
        if (auto* fresh = nextLine.take())
        {
            const int newCap = fresh->capacity();

            if (line != nullptr)
            {
                // The newest history moves to the start of the larger ring; reads continue as before.
                const int oldCap = line->capacity();
                const int k = juce::jmin (oldCap, newCap);
                // Oldest sample first. With oldCap 100, newCap 150 and position 30: k = 100, start
                // = 30 and first = 70, so 30 to 99 go to 0 to 69, and 0 to 29 follow at 70 to 99.
                // position becomes 100, and position - length finds the same samples.
                const int start = (position - k + oldCap) % oldCap;
                const int first = juce::jmin (k, oldCap - start);

                for (auto [from, to] : { std::pair { &line->left, &fresh->left }, std::pair { &line->right, &fresh->right } })
                {
                    std::memcpy (to->data(), from->data() + start, sizeof (float) * (size_t) first);
                    std::memcpy (to->data() + first, from->data(), sizeof (float) * (size_t) (k - first));
                }

                position = k % newCap;
                worker->retire (line);
            }
            else
            {
                position = 0;
                length = 0;
            }

            line = fresh;

            // readDelayed wraps an index once only, so neither read distance may exceed the ring;
            // a running glide is dropped.
            if (length > newCap || glideFrom > newCap)
            {
                length = juce::jmin (length, newCap);
                glidePosition = -1;
            }
        }
    }

    feedback = (float) ((double) feedbackPercent.load (std::memory_order_relaxed) * 0.01);

    const float db = levelDb.load (std::memory_order_relaxed);

    if (db != appliedLevelDb)
    {
        appliedLevelDb = db;
        level = db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
    }

    const float pan = panValue.load (std::memory_order_relaxed);

    if (pan != appliedPan)
    {
        appliedPan = pan;
        makePanGains (pan, leftGain, rightGain);
    }

    updateFilters (rate);

    if (line == nullptr)
        return;

    const int cap = line->capacity();

    // Too long a delay keeps the current length until a larger ring arrives, and a running glide
    // finishes first. wanted is compared again each block, so a postponed change is picked up
    // later.
    if (wanted > cap || wanted == length || glidePosition >= 0)
        return;

    if (length <= 0)
    {
        length = wanted;
        return;
    }

    glideFrom = length;
    length = wanted;
    glideLength = juce::jmax (1, (int) (kGlideSeconds * (double) rate));
    glidePosition = 0;
}

float KQEchoTap::readDelayed (const std::vector<float>& ring) const noexcept
{
    const int cap = (int) ring.size();
    // With capacity 100, position 10 and length 30 the index is -20, which wraps to 80. length may
    // equal the capacity; the slot read is then the one about to be overwritten.
    int i = position - length;

    if (i < 0)
        i += cap;

    if (glidePosition < 0)
        return ring[(size_t) i];

    int j = position - glideFrom;

    if (j < 0)
        j += cap;

    const float g = (float) glidePosition / (float) glideLength;
    return (1.0f - g) * ring[(size_t) j] + g * ring[(size_t) i];
}

void KQEchoTap::processStereo (float& l, float& r) noexcept
{
    if (line == nullptr || length <= 0)
    {
        l = r = 0.0f;
        return;
    }

    float yL = readDelayed (line->left);
    float yR = readDelayed (line->right);

    if (glidePosition >= 0 && ++glidePosition >= glideLength)
        glidePosition = -1;

    // Written after the read for that reason. Feedback takes the raw delayed signal, so filters,
    // pan and level shape the output but do not build up over the repeats.
    line->left[(size_t) position] = yL * feedback + l;
    line->right[(size_t) position] = yR * feedback + r;

    if (++position >= line->capacity())
        position = 0;

    if (lowCutOn.load (std::memory_order_relaxed))
    {
        yL = lowCutLeft.processSample (yL);
        yR = lowCutRight.processSample (yR);
    }

    if (highCutOn.load (std::memory_order_relaxed))
    {
        yL = highCutLeft.processSample (yL);
        yR = highCutRight.processSample (yR);
    }

    l = yL * leftGain * level;
    r = yR * rightGain * level;
}

void KQEchoTap::processMono (float& x) noexcept
{
    if (line == nullptr || length <= 0)
    {
        x = 0.0f;
        return;
    }

    float y = readDelayed (line->left);

    if (glidePosition >= 0 && ++glidePosition >= glideLength)
        glidePosition = -1;

    line->left[(size_t) position] = y * feedback + x;

    if (++position >= line->capacity())
        position = 0;

    if (lowCutOn.load (std::memory_order_relaxed))
        y = lowCutLeft.processSample (y);

    if (highCutOn.load (std::memory_order_relaxed))
        y = highCutLeft.processSample (y);

    x = y * leftGain * level;
}

//==============================================================================
void KQEchoTap::resetForRate (float rate, int n, bool allocateLine)
{
    // Drops a posted ring too, as it was sized for the old rate. The current line is deleted
    // directly, so audio must be stopped.
    nextLine.clear();
    delete line;
    line = nullptr;
    postedCapacity = 0;
    position = 0;
    length = 0;
    glidePosition = -1;

    if (allocateLine)
    {
        try
        {
            line = new KQEchoLine (capacityFor (n, rate));
            postedCapacity = line->capacity();
            length = juce::jmin (n, postedCapacity);
        }
        catch (const std::bad_alloc&)
        {
            line = nullptr;
        }
    }

    appliedRate = 0.0f;
    updateFilters (rate);

    for (auto* f : { &lowCutLeft, &lowCutRight, &highCutLeft, &highCutRight })
        f->reset();
}

bool KQEchoTap::ensureCapacity (int n, double rate)
{
    // postedCapacity counts a ring that is posted but not yet taken, so requests repeated each
    // block do not build it twice.
    if (postedCapacity >= n)
        return true;

    try
    {
        auto fresh = std::make_unique<KQEchoLine> (capacityFor (n, rate));
        // Read before the move empties fresh. After a failed allocation the old value stays, so a
        // later request tries again.
        postedCapacity = fresh->capacity();
        nextLine.post (std::move (fresh));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("echo: no memory for a delay of " + juce::String (n) + " samples");
        return false;
    }
}
