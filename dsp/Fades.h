#pragma once

// Precomputed fades that hide a change in a running signal: a fade-out to silence and a
// crossfade from an old to a new signal. The owner starts a fade by setting `position` to 0.

#include <juce_dsp/juce_dsp.h>

#include <vector>

class KQFade
{
public:
    /** Throws std::range_error "crossFade, the time is too small!" when the fade is shorter than
        2 samples at 44100 Hz. Message thread; no allocation. */
    explicit KQFade (float seconds);
    virtual ~KQFade() = default;

    /** Stores the rate and the new length; the subclasses rebuild their curves on every call.
        Throws the same range error below 2 samples (rate and length are already stored then).
        Not while the fade runs on the audio thread; the subclasses allocate. */
    virtual void setSampleRate (float rate);

    bool isRunning() const noexcept { return position >= 0; }

    int position = -1;
    int length = 0;
    float seconds = 0.0f;
    float sampleRate = 44100.0f;
    int curveKind = 1;          // 0 linear, 1 logarithmic (a crossfade is linear: equal gain)

protected:
    static void fillFadeIn (std::vector<float>& curve, int n, int kind);
    static void fillFadeOut (std::vector<float>& curve, int n, int kind);
};

class KQFadeOut : public KQFade
{
public:
    explicit KQFadeOut (float seconds);

    void setSampleRate (float rate) override;

    /** Fades both channels of the block in place, silencing what follows the end of the fade.
        Audio thread; no allocation. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;
    void processMono (juce::dsp::AudioBlock<float>& block) noexcept;

    std::vector<float> fadeOutCurve;

private:
    void run (juce::dsp::AudioBlock<float>& block, int channels) noexcept;
};

class KQCrossFade : public KQFade
{
public:
    explicit KQCrossFade (float seconds);

    void setSampleRate (float rate) override;

    /** Mixes the new signal into `output` (which holds the old one) from `offset` on; once the
        fade has ended the output is the new signal. Audio thread; no allocation. */
    void process (const juce::dsp::AudioBlock<float>& newBlock, juce::dsp::AudioBlock<float>& output, int offset) noexcept;
    void processMono (const juce::dsp::AudioBlock<float>& newBlock, juce::dsp::AudioBlock<float>& output, int offset) noexcept;

    std::vector<float> fadeInCurve;
    std::vector<float> fadeOutCurve;

private:
    void run (const juce::dsp::AudioBlock<float>& newBlock, juce::dsp::AudioBlock<float>& output, int offset, int channels) noexcept;
};
