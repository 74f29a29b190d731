/*
 * Connects the equaliser's filter interface to smoothed Butterworth designs, which do the
 * filtering and hold the channel states. The set-up methods translate frequencies, order and
 * resonance into the design's parameter list and submit it in one call, so related values change
 * together. Band-pass edges are also remembered here, since the design stores a centre and a width
 * and moving one edge needs the other. Designs are changed without a lock, so the owner must
 * serialise set-up with processing.
 */
#include "dsp/ButterworthBandFilters.h"

#include <cfloat>

MITFilter::MITFilter (std::unique_ptr<Dsp::Filter> filter) noexcept : design (std::move (filter))
{
    numChannels = 2;
}

void MITFilter::process (int numSamples, float* const* channels)
{
    design->processBlock (numSamples, channels);
}

void MITFilter::processChannel (int channel, const float* source, float* destination, int numSamples)
{
    design->processChannelTo (channel, numSamples, source, destination);
}

void MITFilter::processMono (int numSamples, float* samples)
{
    design->processMono (numSamples, samples);
}

float MITFilter::getMagnitudeDb (float w)
{
    // The factor is 1 / (2 * pi), turning radians per sample into cycles per sample: pi becomes
    // 0.5, half the sample rate.
    const double f = (double) (w * 0.15915494f);
    return magnitudeToDb (std::abs (design->getResponse (f)));
}

void MITFilter::getMagnitudesDb (const std::vector<float>& w, std::vector<float>& out)
{
    out.resize (w.size());

    for (size_t i = 0; i < w.size(); ++i)
        out[i] = getMagnitudeDb (w[i]);
}

void MITFilter::reset()
{
    design->clearState();
}

//==============================================================================
void LHPassFilter::setup (float sampleRate, float frequency, int order, float q)
{
    // Starts from the defaults, so anything not put below returns to its default instead of
    // keeping an earlier setting.
    auto p = design->getDefaultParams();
    auto put = [&] (int kind, double v)
    {
        const int i = design->findParamOfKind (kind);
        // A negative index means that the design has no parameter of this kind; the value is then
        // dropped.
        if (i >= 0)
            p[i] = v;
    };

    put (Dsp::paramSampleRate, (double) sampleRate);
    put (Dsp::paramFrequency, (double) clampFrequency (sampleRate, frequency));
    put (Dsp::paramResonance, (double) mapQ (q));
    put (Dsp::paramOrder, (double) order);
    design->setAllParams (p);
}

void LHPassFilter::setQ (float q) noexcept
{
    design->setParamOfKind (Dsp::paramResonance, (double) q);
}

LowPassFilter::LowPassFilter()
    : LHPassFilter (std::make_unique<Dsp::SmoothedLowPass6> (kTransitionSamples)) {}

float LowPassFilter::clampFrequency (float, float frequency) const noexcept
{
    // A request for 20 Hz becomes 50 Hz, while 1000 Hz passes unchanged.
    return juce::jmax (50.0f, frequency);
}

HighPassFilter::HighPassFilter()
    : LHPassFilter (std::make_unique<Dsp::SmoothedHighPass6> (kTransitionSamples)) {}

float HighPassFilter::clampFrequency (float sampleRate, float frequency) const noexcept
{
    // At 48000 Hz the limit is 23900 Hz, which keeps the cutoff below half the rate.
    return juce::jmin (frequency, (float) ((double) sampleRate * 0.5 - 100.0));
}

//==============================================================================
BandPassFilter::BandPassFilter()
    : MITFilter (std::make_unique<Dsp::SmoothedBandPass6> (kTransitionSamples)) {}

void BandPassFilter::setup (float sampleRate, int order, float low, float high) noexcept
{
    lowFrequency = low;
    highFrequency = high;

    auto p = design->getDefaultParams();
    auto put = [&] (int kind, double v)
    {
        const int i = design->findParamOfKind (kind);
        if (i >= 0)
            p[i] = v;
    };

    put (Dsp::paramOrder, (double) order);
    put (Dsp::paramSampleRate, (double) sampleRate);
    // Edges of 200 and 1000 Hz give a centre of 600 Hz and a width of 800 Hz.
    put (Dsp::paramFrequency, (double) (low + high) * 0.5);
    put (Dsp::paramBandwidth, (double) (high - low));
    design->setAllParams (p);
}

void BandPassFilter::setBand (float low, float high) noexcept
{
    lowFrequency = low;
    highFrequency = high;

    // Starts from the current parameters, not the defaults, because the rate and order of the last
    // setup must survive an edge change.
    auto p = design->getParams();
    auto put = [&] (int kind, double v)
    {
        const int i = design->findParamOfKind (kind);
        if (i >= 0)
            p[i] = v;
    };

    put (Dsp::paramFrequency, (double) ((low + high) * 0.5f));
    put (Dsp::paramBandwidth, (double) (high - low));
    design->setAllParams (p);
}

void BandPassFilter::setLowFrequency (float x) noexcept
{
    if (std::abs (x - lowFrequency) > 0.001f)
        setBand (x, highFrequency);
}

void BandPassFilter::setHighFrequency (float x) noexcept
{
    // From 2 Hz upwards neighbouring floats lie further apart than this tolerance, so there it
    // amounts to a test for equality.
    if (std::abs (highFrequency - x) <= FLT_EPSILON)
        return;

    // An edge at or below the low one would give a zero or negative bandwidth, so the previous
    // band stays.
    if (x > lowFrequency)
        setBand (lowFrequency, x);
}
