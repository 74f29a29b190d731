#pragma once

// Whole-sample delay lines whose new length is requested from any thread and applied on the
// audio thread, so the audio thread never works on storage that is being resized. Until the
// change is applied the line passes samples through undelayed.

#include <algorithm>
#include <atomic>
#include <vector>

class CircularBuffer
{
public:
    virtual ~CircularBuffer() = default;

    /** Any thread; no allocation. The line passes through until applyPendingResize. */
    virtual void setLengthSeconds (float seconds) noexcept;
    /** Any thread; no allocation. The caller passes 1 or more. */
    virtual void setLengthSamples (int samples) noexcept;
    /** Owner's prepare, while the line is not processed; no pass-through phase. */
    virtual void setSampleRate (float rate) noexcept;
    /** Audio thread (or while not processed); no allocation. */
    virtual void clear() noexcept { position = 0; }
    virtual int getStorageSize() const noexcept { return 0; }
    /** Audio thread; see applyPendingResize. */
    virtual void applyResize() { resizePending.exchange (false); }

    /** Applies a pending length change, then ends the pass-through. Audio thread, once per block
        before process; allocates only when the storage grows beyond what the line reserved. */
    void applyPendingResize();

    /** The requested delay in samples. Any thread. */
    int getLengthSamples() const noexcept   { return lengthSamples.load(); }
    float getLengthSeconds() const noexcept { return lengthSeconds.load(); }
    float getSampleRate() const noexcept    { return sampleRate.load(); }
    bool isPassingThrough() const noexcept  { return passThrough.load(); }
    bool isResizePending() const noexcept   { return resizePending.load(); }

protected:
    CircularBuffer (float seconds, float rate) noexcept;

    int position = 0;
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<float> lengthSeconds { 0.0f };
    std::atomic<int> lengthSamples { 0 };
    std::atomic<bool> resizePending { false };
    std::atomic<bool> passThrough { false };

    /** The length process uses; changed only by applyResize on the audio thread. */
    int activeLength = 0;
};

class CircularBufferMono : public CircularBuffer
{
public:
    /** Length = seconds x rate truncated. Message thread; allocates. */
    CircularBufferMono (float seconds, float rate);

    void clear() noexcept override;
    int getStorageSize() const noexcept override { return (int) storage.size(); }
    void applyResize() override;

    /** Delays one sample in place (unchanged while passing through). Audio thread; no allocation. */
    void process (float& sample) noexcept
    {
        if (passThrough.load (std::memory_order_acquire) || activeLength <= 0)
            return;

        float& slot = storage[(size_t) position];
        const float out = slot;
        slot = sample;
        sample = out;

        if (++position >= activeLength)
            position = 0;
    }

    /** process() over a run of samples: the run swaps places with the ring, one stretch up to the ring's end
        at a time. Audio thread; no allocation. */
    void processBlock (float* samples, int n) noexcept
    {
        if (passThrough.load (std::memory_order_acquire) || activeLength <= 0)
            return;
        float* const ring = storage.data();
        const int length = activeLength;
        int p = position;
        while (n > 0)
        {
            const int k = std::min (n, length - p);
            float* __restrict slots = ring + p;
            float* __restrict run = samples;
            for (int i = 0; i < k; ++i)
            {
                const float out = slots[i];
                slots[i] = run[i];
                run[i] = out;
            }
            samples += k;
            n -= k;
            p += k;
            if (p >= length)
                p = 0;
        }
        position = p;
    }

private:
    std::vector<float> storage;
};
