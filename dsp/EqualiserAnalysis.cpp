/*
 * Turns the audio before and after the filters into smoothed spectrum curves, and the audio after
 * them into meter points. The feeding side gathers channel 0 into frames and pushes finished ones
 * into a lock-free ring per side; the reading side pops a frame, windows and transforms it, maps
 * the bins onto a logarithmic frequency axis and smooths the result. The reader lock guards the
 * analyser and the curves, but feeding takes no lock, so a rate change, which replaces the buffers
 * and rings, must not overlap with feeding.
 */
#include "dsp/EqualiserAnalysis.h"

#include "tables/DspTables.h"

#include <boost/math/interpolators/cardinal_cubic_b_spline.hpp>

#include <cmath>
#include <cstring>

namespace
{
    constexpr int kRingFrames = 32;
}

EQSpectrumAnalyser::EQSpectrumAnalyser()
{
    configure();
}

// Sizes are powers of two, as the transform needs. Rates match within 0.1 Hz, so 44099.95 gets
// 2048 rather than 1024; an unlisted rate above 44100, such as 192000, gets 8192.
int EQSpectrumAnalyser::fftSizeForRate (float rate) noexcept
{
    auto near = [rate] (double r) { return std::abs ((double) rate - r) <= 0.1; };

    if (rate < 44100.0f && ! near (44100.0))
        return 1024;

    if (near (44100.0) || near (48000.0))
        return 2048;

    if (near (88200.0) || near (96000.0))
        return 4096;

    return 8192;
}

void EQSpectrumAnalyser::setSampleRate (float rate)
{
    if (rate == sampleRate)
        return;

    sampleRate = rate;
    configure();
}

void EQSpectrumAnalyser::setNumPoints (int n)
{
    if (n == points)
        return;

    points = n;
    configure();
}

// Rebuilds everything derived from the rate or the point count, so it must run after either
// changes.
void EQSpectrumAnalyser::configure()
{
    N = fftSizeForRate (sampleRate);
    fft = std::make_unique<juce::dsp::FFT> ((int) std::log2 ((double) N));

    window.resize ((size_t) N);
    double sum = 0.0;
    const float denominator = (float) (N - 1);

    for (int i = 0; i < N; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / denominator;
        // The four-term Blackman-Harris window, whose low side lobes keep a loud tone from
        // spilling over distant bins.
        const double w = 0.35875 - 0.48829 * (double) std::cos (a) + 0.14128 * (double) std::cos (2.0f * a)
                         - 0.01168 * (double) std::cos (3.0f * a);
        window[(size_t) i] = (float) w;
        sum += (double) (float) w;
    }

    // Brings the window's mean to 1, so windowing doesn't lower the level a steady tone shows.
    const float scale = (float) ((double) N / sum);

    for (auto& w : window)
        w *= scale;

    binWidth = sampleRate / (float) N;
    binsPerHz = (float) (1.0 / (double) binWidth);

    displayFrequencies.resize ((size_t) juce::jmax (0, points));
    binIndices.resize ((size_t) juce::jmax (0, points));

    if (points > 0)
    {
        // Points are evenly spaced in log10 of frequency; a single point takes step 0 to avoid
        // dividing by zero.
        const float step = points > 1 ? (kEqAxisLogMax - kEqAxisLogMin) / (float) (points - 1) : 0.0f;
        float e = kEqAxisLogMin;

        for (int i = 0; i < points; ++i)
        {
            displayFrequencies[(size_t) i] = std::pow (10.0f, e);
            // Takes the bin at or below the frequency: at 44100 Hz with N = 2048, 1000 Hz gives
            // 46.4, so bin 46.
            binIndices[(size_t) i] = (int) std::floor (displayFrequencies[(size_t) i] * binsPerHz);
            e += step;
        }
    }

    splineBins = (int) ((float) splineLimit * binsPerHz);
}

// Overwrites samples, which must hold N input values and have room for 2 * N, because the
// transform works in place. Shorter input leaves out as all zeros.
void EQSpectrumAnalyser::analyse (std::vector<float>& samples, std::vector<double>& out)
{
    out.assign ((size_t) points, 0.0);

    if ((int) samples.size() < 2 * N || fft == nullptr)
        return;

    juce::FloatVectorOperations::multiply (samples.data(), window.data(), N);
    std::fill (samples.begin() + N, samples.end(), 0.0f);
    fft->performRealOnlyForwardTransform (samples.data(), true);
    // Replaces the DC bin, so a constant offset in the audio doesn't lift the low end of the
    // curve.
    samples[0] = 1e-14f;
    samples[1] = 0.0f;

    // Only computed bins (0 ... N/2) are read, whatever the rate.
    const int half = N / 2;
    const int lastSplineBin = juce::jmin (splineBins, half);
    std::vector<double> magnitudes ((size_t) lastSplineBin + 1);

    for (int k = 0; k <= lastSplineBin; ++k)
        magnitudes[(size_t) k] = std::hypot ((double) samples[(size_t) (2 * k)], (double) samples[(size_t) (2 * k + 1)]);

    // Boost throws when it has to estimate the end slopes from fewer than five points; the plain
    // bin lookup then takes over.
    const bool canSpline = magnitudes.size() >= 5;
    boost::math::interpolators::cardinal_cubic_b_spline<double> spline;

    // The knot spacing is one bin in Hz, so the spline can be evaluated directly at a display
    // frequency.
    if (canSpline)
        spline = boost::math::interpolators::cardinal_cubic_b_spline<double> (
            magnitudes.begin(), magnitudes.end(), 0.0, 1.0 / (double) binsPerHz);

    for (int i = 0; i < points; ++i)
    {
        const float f = displayFrequencies[(size_t) i];
        const int b = binIndices[(size_t) i];

        // At low frequencies several display points can share one bin, which would draw steps; the
        // spline curves between bins instead. Higher points read their bin, and those beyond N/2
        // stay 0.
        if (f <= (float) splineLimit && canSpline)
            out[(size_t) i] = (double) (float) spline ((double) f);
        else if (b >= 0 && b <= half)
            out[(size_t) i] = std::hypot ((double) samples[(size_t) (2 * b)], (double) samples[(size_t) (2 * b + 1)]);
        else
            out[(size_t) i] = 0.0;
    }
}

//==============================================================================
SpectrumFrameBuffer::SpectrumFrameBuffer (float rate, int size)
    : samples ((size_t) size * 2, 0.0f), hop ((int) (rate / 15.0f)), N (size)
{
}

// Keeps the last N samples of each hop and returns true when a hop ends, about 15 times a second.
// At 44100 Hz the hop is 2940, so with N = 2048 the first 892 samples are counted but not stored.
// The caller must copy the frame before feeding again.
bool SpectrumFrameBuffer::feed (const float* x, int n) noexcept
{
    const int H = hop, gapEnd = H - N;

    if (fill + n <= gapEnd)
    {
        fill += n;
        return false;
    }

    if (fill + n <= H)
    {
        // e is how much of the frame is filled after this block. With fill 800 and n 512, e is
        // 420, so the block's last 420 samples go to the frame's start.
        const int e = fill + n - gapEnd;
        const int k = juce::jmin (n, e);
        std::memcpy (samples.data() + (e - k), x + (n - k), sizeof (float) * (size_t) k);
        fill += n;

        if (fill >= H)
        {
            fill = 0;
            return true;
        }

        return false;
    }

    // The block runs past the hop's end. With fill 2700 and n 512, over is 272: the first 240
    // samples complete the frame and the next hop starts with fill 272.
    const int over = fill + n - H;
    const int k = juce::jmin (n - over, N);

    if (k > 0)
        std::memcpy (samples.data() + (N - k), x + (n - over - k), sizeof (float) * (size_t) k);

    fill = over >= H ? 0 : over;
    return true;
}

//==============================================================================
SpectrumFrameRing::SpectrumFrameRing (int cap, int length)
    : capacity (cap), frameLength (length), frames ((size_t) cap, std::vector<float> ((size_t) length, 0.0f))
{
}

// When the write position has wrapped, the difference is taken around the ring: write 2, read 30
// and capacity 32 give 4.
int SpectrumFrameRing::getNumReady() const noexcept
{
    const int w = writePosition.load (std::memory_order_acquire);
    const int r = readPosition.load (std::memory_order_acquire);
    return w >= r ? w - r : capacity - (r - w);
}

// For a single producer. One slot stays empty so that equal positions mean empty, hence 32 slots
// hold 31 frames. When full, the new frame is dropped and the feeding thread never waits.
void SpectrumFrameRing::push (const std::vector<float>& frame) noexcept
{
    const int w = writePosition.load (std::memory_order_relaxed);
    const int next = (w + 1) % capacity;

    if (next == readPosition.load (std::memory_order_acquire))
        return;

    std::memcpy (frames[(size_t) w].data(), frame.data(), sizeof (float) * (size_t) juce::jmin (frameLength, (int) frame.size()));
    // Published after the copy, with release order, so the reader can't see the position before
    // the frame's data.
    writePosition.store (next, std::memory_order_release);
}

// For a single consumer. out keeps its size, and anything past the frame length is left untouched.
bool SpectrumFrameRing::pop (std::vector<float>& out) noexcept
{
    const int r = readPosition.load (std::memory_order_relaxed);

    if (r == writePosition.load (std::memory_order_acquire))
        return false;

    std::memcpy (out.data(), frames[(size_t) r].data(), sizeof (float) * (size_t) juce::jmin (frameLength, (int) out.size()));
    // Frees the slot once the copy is done; earlier, the producer could overwrite it during the
    // read.
    readPosition.store ((r + 1) % capacity, std::memory_order_release);
    return true;
}

//==============================================================================
KQEQHistory::KQEQHistory()
{
    riseDetector.setTime (0.01);
    fallDetector.setTime (0.2);
    beforeSide.buffer = std::make_unique<SpectrumFrameBuffer> (44100.0f, analyser.N);
    afterSide.buffer = std::make_unique<SpectrumFrameBuffer> (44100.0f, analyser.N);
    beforeSide.ring = std::make_unique<SpectrumFrameRing> (kRingFrames, analyser.N);
    afterSide.ring = std::make_unique<SpectrumFrameRing> (kRingFrames, analyser.N);
    setNumDisplayPoints (501);
}

void KQEQHistory::setSampleRate (float rate)
{
    const std::lock_guard<std::mutex> g (readerLock);
    // Must come first: it settles N, which sizes the new buffers and rings. Frames still queued
    // are discarded.
    analyser.setSampleRate (rate);

    for (auto* side : { &beforeSide, &afterSide })
    {
        side->buffer = std::make_unique<SpectrumFrameBuffer> (rate, analyser.N);
        side->ring = std::make_unique<SpectrumFrameRing> (kRingFrames, analyser.N);
    }

    riseDetector.setSampleRate (rate);
    fallDetector.setSampleRate (rate);
}

// A changed count restarts both smoothed curves from zero; the same count leaves them running.
void KQEQHistory::setNumDisplayPoints (int n)
{
    const std::lock_guard<std::mutex> g (readerLock);

    if (n == displayPoints.load())
        return;

    displayPoints.store (n);
    analyser.setNumPoints (n);
    currentFrame.assign ((size_t) n, 0.0);
    beforeSide.smoothed.assign ((size_t) n, 0.0);
    afterSide.smoothed.assign ((size_t) n, 0.0);
}

void KQEQHistory::feedMeters (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int n = (int) block.getNumSamples();
    const bool stereo = block.getNumChannels() >= 2;
    const float* l = block.getChannelPointer (0);
    const float* r = stereo ? block.getChannelPointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        leftMeter.trackPeak (l[i]);

        if (stereo)
            rightMeter.trackPeak (r[i]);

        // The left meter's tick times both channels, so left and right points stay aligned.
        if (leftMeter.tick())
        {
            leftMeter.pushPoint();

            if (stereo)
                rightMeter.pushPoint();
        }
    }
}

void KQEQHistory::feedSpectrum (const juce::dsp::AudioBlock<float>& block, bool before) noexcept
{
    if (block.getNumChannels() < 1 || block.getNumSamples() == 0)
        return;

    // Meters have their own switch and run even with the spectrum off.
    if (! before && metersOn.load (std::memory_order_relaxed))
        feedMeters (block);

    if (! spectrumOn.load (std::memory_order_relaxed))
        return;

    auto& side = before ? beforeSide : afterSide;

    if (side.buffer->feed (block.getChannelPointer (0), (int) block.getNumSamples()))
        side.ring->push (side.buffer->samples);
}

// Call with the reader lock held, since work and currentFrame serve both sides. Consumes at most
// one frame; without one, out is left as it was.
bool KQEQHistory::readSide (Side& side, float* out)
{
    work.resize ((size_t) analyser.N * 2);

    if (! side.ring->pop (work))
        return false;

    analyser.analyse (work, currentFrame);
    const double rise = riseDetector.getCoefficient(), fall = fallDetector.getCoefficient();
    const size_t n = std::min (currentFrame.size(), side.smoothed.size());

    for (size_t i = 0; i < n; ++i)
    {
        // Rising and falling values use separate coefficients: with c = 0.25, a smoothed 2 and a
        // new 4 give 2.5.
        const double c = currentFrame[i] > side.smoothed[i] ? rise : fall;
        side.smoothed[i] = (1.0 - c) * side.smoothed[i] + c * currentFrame[i];

        // out holds pairs; the odd entries are written here and the even ones are left to the
        // caller.
        if (out != nullptr)
            out[2 * i + 1] = (float) side.smoothed[i];
    }

    return true;
}

bool KQEQHistory::readSpectrumFrames (float* before, float* after)
{
    const std::lock_guard<std::mutex> g (readerLock);
    // Both sides are read before the results are combined; a direct || would skip the second side
    // whenever the first had a frame.
    const bool a = readSide (beforeSide, before);
    const bool b = readSide (afterSide, after);
    return a || b;
}

void KQEQHistory::clearDisplayData()
{
    const std::lock_guard<std::mutex> g (readerLock);
    std::fill (currentFrame.begin(), currentFrame.end(), 0.0);
    leftMeter.reset();
    rightMeter.reset();
}
