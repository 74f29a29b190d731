/*
 * Records requested delay lengths and sample rates, and turns them into a ring length later, in
 * applyPendingResize. The length setters switch the line to pass-through before they touch the
 * length, and the flag is dropped only once the ring has been resized. Storage grows but isn't
 * shrunk, so a shorter length just uses its front part.
 */
#include "dsp/CircularBuffer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Enough for every line of the rack at 192 kHz, so that lengths set later grow the storage
    // without allocating on the audio thread.
    constexpr size_t reservedSamples = 4096;

    int truncatedSamples (float seconds, float rate) noexcept
    {
        // A float outside int's range has no defined conversion, so non-finite or huge products
        // count as 0; 0.01 s at 44100 Hz gives 441.
        const float n = seconds * rate;
        return std::isfinite (n) && std::abs (n) < 2.0e9f ? (int) n : 0;
    }
}

CircularBuffer::CircularBuffer (float seconds, float rate) noexcept
{
    sampleRate.store (rate);
    lengthSeconds.store (seconds);
    lengthSamples.store (truncatedSamples (seconds, rate));
    activeLength = lengthSamples.load();
}

void CircularBuffer::setLengthSeconds (float seconds) noexcept
{
    lengthSeconds.store (seconds);
    passThrough.store (true);
    const int n = truncatedSamples (seconds, sampleRate.load());
    lengthSamples.store (n <= 0 ? 1 : n);
    resizePending.exchange (true);
}

void CircularBuffer::setLengthSamples (int samples) noexcept
{
    passThrough.store (true);
    lengthSamples.store (samples);
    lengthSeconds.store ((float) samples / sampleRate.load());
    resizePending.exchange (true);
}

void CircularBuffer::setSampleRate (float rate) noexcept
{
    sampleRate.store (rate);
    // The length in seconds is kept, so the sample count follows the rate.
    const int n = truncatedSamples (rate, lengthSeconds.load());
    lengthSamples.store (n < 1 ? 1 : n);
    resizePending.exchange (true);
}

void CircularBuffer::applyPendingResize()
{
    if (resizePending.load())
        applyResize();

    // Pairs with the acquire load in process, which then sees the finished resize.
    passThrough.store (false, std::memory_order_release);
}

//==============================================================================
CircularBufferMono::CircularBufferMono (float seconds, float rate) : CircularBuffer (seconds, rate)
{
    storage.reserve (std::max (reservedSamples, (size_t) std::max (0, activeLength)));

    if (activeLength > 0)
        storage.assign ((size_t) activeLength, 0.0f);
}

void CircularBufferMono::clear() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    position = 0;
}

void CircularBufferMono::applyResize()
{
    position = 0;
    const int n = lengthSamples.load();

    if (n > 0 && (int) storage.size() < n)
        storage.resize ((size_t) n, 0.0f);

    activeLength = std::min (n, (int) storage.size());
    resizePending.exchange (false);
}
