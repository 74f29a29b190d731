#pragma once

// Impulse responses for the convolution reverb: the four built-in rooms (our own, synthesised by
// tools/irgen at build time and compiled in) and one response read from a user's WAV file, each
// with the shaped versions the reverb hands to its engine (size envelope, bass and treble shelves,
// pre-delay in front).

#include "dsp/Biquad.h"

#include <juce_audio_formats/juce_audio_formats.h>

struct KQBuiltInImpulseResponse
{
    const void* data = nullptr;
    size_t size = 0;
    const char* label = "";
};

/** Rows 0 to 3: "Room", "Small Hall", "Hall", "Large Hall"; an empty image for any other row.
    Any thread; no allocation. */
KQBuiltInImpulseResponse getBuiltInImpulseResponse (int row) noexcept;

/** One response and its shaped versions. Not thread-safe: the reverb uses it under its worker's
    lock only. */
class KQImpulseResponse
{
public:
    /** Longest user response accepted: 30 s, and never more than this many frames. */
    static constexpr double kMaxUserSeconds = 30.0;
    static constexpr int kMaxFrames = 1 << 22;

    /** Reads a WAV file; an unreadable, empty or absurd file gives an invalid response. Allocates. */
    KQImpulseResponse (const juce::File& file, int headroom);
    /** Reads a WAV image without copying it first. */
    KQImpulseResponse (const void* data, size_t size, int headroom);

    bool isValid() const noexcept            { return length > 0; }
    int getLength() const noexcept           { return length; }
    int getHeadroom() const noexcept         { return headroom; }
    double getSampleRate() const noexcept    { return sampleRate; }
    const juce::String& getPath() const      { return path; }

    /** The buffer the shaping leaves current (headroom zeros, then the response). */
    const juce::AudioBuffer<float>& current() const noexcept;

    /** Stores the size and recomputes the sized buffer. */
    void setSize (int size);
    /** Brings the shelves in line with the switches. */
    void update (BiquadFilter& bass, bool bassOn, BiquadFilter& treble, bool trebleOn);
    /** Re-applies a shelf whose gain changed. */
    void refreshShelf (BiquadFilter& bass, BiquadFilter& treble, bool bassChanged);

    /** Clears both applied flags (a row that becomes current is shaped from scratch). */
    void clearApplied() noexcept             { bassApplied = trebleApplied = false; }

    int predelay = 0;
    int size = 100;
    bool bassApplied = false, trebleApplied = false;
    int order = 3;

private:
    void read (juce::AudioFormatReader* reader, bool isUserFile);
    const juce::AudioBuffer<float>& base() const noexcept;
    const juce::AudioBuffer<float>& sourceFor (bool bassShelf) const noexcept;
    void runShelf (BiquadFilter& filter, bool bassShelf);
    void runSize();

    juce::AudioBuffer<float> loaded, bassShaped, trebleShaped, sized;
    juce::String path;
    double sampleRate = 44100.0;
    int headroom = 0;
    int length = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQImpulseResponse)
};
