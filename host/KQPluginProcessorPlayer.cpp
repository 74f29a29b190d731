/*
 * Runs each device block through the base player, then scales it, looks for the first audible
 * sample and appends it to the recording, in that order, so the recording holds what is heard at
 * the set volume. The message side empties or resizes the record buffer under bufferLock, which
 * the audio callback only tries. The recording flag gates the copy, and recordPosition tells the
 * writer how many samples count.
 */
#include "host/KQPluginProcessorPlayer.h"

namespace tessary
{
KQPluginProcessorPlayer::KQPluginProcessorPlayer (double initialTempo) : tempo (initialTempo)
{
    prepareRecordBuffer (44100.0);
}

KQPluginProcessorPlayer::~KQPluginProcessorPlayer() { setProcessor (nullptr); }

void KQPluginProcessorPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                float* const* outputs, int numOutputs, int numSamples,
                                                                const juce::AudioIODeviceCallbackContext& context)
{
    juce::AudioProcessorPlayer::audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples,
                                                                  context);
    const float gain = outputGain.load (std::memory_order_relaxed);
    if (gain != 1.0f)
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::multiply (outputs[c], gain, numSamples);

    if (firstSoundAt.load (std::memory_order_relaxed) == 0)
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr && juce::FloatVectorOperations::findMaximum (outputs[c], numSamples) > 1.0e-4f)
            {
                // 0 stands for silence so far, so a counter that reads 0 at this moment is stored
                // as 1.
                firstSoundAt = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
                break;
            }

    if (! recording.load() || numOutputs <= 0)
        return;
    // A block that meets a taken lock is left out whole; recordPosition stays put, so the next
    // block joins on without a stretch of empty samples.
    const juce::SpinLock::ScopedTryLockType locked (bufferLock);
    if (! locked.isLocked())
        return;
    const int position = recordPosition.load();
    // A block that passes the end fills the buffer to its last sample: the whole 540 seconds are kept.
    const int count = juce::jmin (numSamples, recordLength.load() - position);
    // At 44100 Hz recordLength is 23814000; from position 23813900 a block of 512 gives 100 here,
    // and the one after it gives 0.
    if (count <= 0)
        return;
    for (int c = 0; c < 2; ++c)
    {
        const float* source = outputs[c < numOutputs ? c : 0];
        if (source != nullptr)
            recordBuffer.copyFrom (c, position, source, count);
        else
            recordBuffer.clear (c, position, count);
    }
    recordPosition = position + count;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> KQPluginProcessorPlayer::getPosition() const
{
    PositionInfo info;
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setFrameRate (FrameRate());
    info.setPpqPositionOfLastBarStart (0.0);
    info.setPpqPosition (0.0);
    info.setBpm (tempo.load (std::memory_order_relaxed));
    info.setTimeInSamples (0);
    info.setIsPlaying (false);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}

void KQPluginProcessorPlayer::clearBuffer()
{
    // Callers hold bufferLock. bufferClear is true only while the buffer is known to hold zeros,
    // which spares a second pass over millions of samples.
    if (! bufferClear)
        recordBuffer.clear();
    bufferClear = true;
}

void KQPluginProcessorPlayer::prepareRecordBuffer (double rate)
{
    recording = false;
    // Waits out a copy the audio thread may be in the middle of; later blocks already see
    // recording off.
    const juce::SpinLock::ScopedLockType locked (bufferLock);
    recordSampleRate = rate;
    const int length = (int) (rate * kMaxRecordSeconds);
    if (recordBuffer.getNumChannels() != 2 || recordBuffer.getNumSamples() != length)
    {
        recordBuffer.setSize (2, length, false, false, false);
        bufferClear = false;
    }
    clearBuffer();
    recordPosition = 0;
    recordLength = length;
}

void KQPluginProcessorPlayer::setRecording (bool shouldRecord)
{
    recording = false;
    if (shouldRecord)
    {
        {
            const juce::SpinLock::ScopedLockType locked (bufferLock);
            clearBuffer();
            recordPosition = 0;
        }
        // From here on the audio thread fills the buffer; if the mark stayed true, the next
        // clearBuffer would skip its work.
        bufferClear = false;
        recording = true;
        return;
    }
    saveRecording();
}

void KQPluginProcessorPlayer::saveRecording()
{
    juce::FileChooser chooser (TRANS ("Save recording"), {}, "*.wav");
    if (! chooser.browseForFileToSave (true))
        return;
    auto file = chooser.getResult();
    if (file.getFileExtension().isEmpty())
        file = file.withFileExtension ("wav");
    if (! writeRecording (file))
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Save recording"),
                                                TRANS ("The recording could not be written to") + " \""
                                                    + file.getFullPathName() + "\".");
}

bool KQPluginProcessorPlayer::writeRecording (const juce::File& file) const
{
    // FileOutputStream appends to a file that exists, so the old one has to go first.
    if (file.exists() && ! file.deleteFile())
        return false;
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), recordSampleRate, juce::AudioChannelSet::canonicalChannelSet (2), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const int count = recordPosition.load();
    const bool written = count == 0 || writer->writeFromAudioSampleBuffer (recordBuffer, 0, count);
    // Deleting the writer completes the WAV header and closes the stream it owns, so this must
    // come before the file is checked.
    writer.reset();
    return written && file.existsAsFile();
}
} // namespace tessary
