#pragma once

// Plays the loaded plug-in on the audio device: JUCE's processor player (device callback, MIDI input callback
// and MIDI collector) with a fixed play head (a stopped song in 4/4 at the host's tempo, since the host has
// no transport), an output volume, and a recorder that keeps up to 540 seconds of what the device plays in
// memory allocated before recording starts, and writes it as a 16-bit stereo WAV file.

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

namespace tessary
{
class KQPluginProcessorPlayer : public juce::AudioProcessorPlayer,
                                public juce::AudioPlayHead,
                                public juce::AudioProcessorListener
{
public:
    /** The longest recording. */
    static constexpr double kMaxRecordSeconds = 540.0;

    /** Allocates the record buffer for 44100 Hz. Message thread. */
    explicit KQPluginProcessorPlayer (double initialTempo);
    ~KQPluginProcessorPlayer() override;

    /** Beats per minute the plug-in reads. Set on the message thread, read on the audio thread. */
    std::atomic<double> tempo;
    /** Linear volume, 0 to 1, applied to every output sample from the next block on. */
    std::atomic<float> outputGain { 1.0f };

    /** Audio thread: the plug-in's block, the volume, then the recording. No allocation. */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    /** Audio thread (the plug-in asks): 4/4, position 0, stopped, at `tempo`. */
    juce::Optional<PositionInfo> getPosition() const override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** Sizes the record buffer for `sampleRate` (2 x rate x 540 samples; allocates only when the size
        changes), stops recording without saving and empties it. Message or loader thread, never audio. */
    void prepareRecordBuffer (double sampleRate);

    /** On: empties the buffer and starts appending. Off: stops and asks where to save (saveRecording).
        Message thread. */
    void setRecording (bool shouldRecord);
    bool isRecording() const noexcept { return recording.load(); }

    /** Asks for a file with a save dialog and writes the recording there. Message thread; modal. */
    void saveRecording();

    /** Writes the recorded samples to `file` (replacing it) as a 16-bit stereo WAV at the record rate;
        false when it cannot be written. Message thread, while not recording. */
    bool writeRecording (const juce::File& file) const;

    /** Samples recorded per channel. Any thread. */
    int getRecordedSamples() const noexcept { return recordPosition.load(); }
    /** Whether the buffer is full (recording stays on but nothing more is appended). Any thread. */
    bool isRecordBufferFull() const noexcept { return recordPosition.load() >= recordLength.load(); }
    int getRecordCapacity() const noexcept { return recordLength.load(); }
    double getRecordSampleRate() const noexcept { return recordSampleRate; }
    const juce::AudioBuffer<float>& getRecordBuffer() const noexcept { return recordBuffer; }

    /** Milliseconds counter of the first block the device played with sound in it since the last
        resetFirstSound; 0 while it was all silent. Any thread. */
    juce::uint32 getFirstSoundTime() const noexcept { return firstSoundAt.load(); }
    void resetFirstSound() noexcept { firstSoundAt = 0; }

private:
    juce::AudioBuffer<float> recordBuffer;
    std::atomic<int> recordPosition { 0 };
    std::atomic<int> recordLength { 0 };
    double recordSampleRate = 44100.0;
    std::atomic<bool> recording { false };
    bool bufferClear = false;
    std::atomic<juce::uint32> firstSoundAt { 0 };
    // Held by whoever changes the buffer's size; the audio thread only tries it and skips the copy when it
    // is taken, so it never waits.
    juce::SpinLock bufferLock;

    void clearBuffer();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPluginProcessorPlayer)
};
} // namespace tessary
