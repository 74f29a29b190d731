#pragma once

// Shared by the tests that load the built plug-ins: a home with the test library installed and the settings
// files the installation writes, and the peak level of a render.

#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zev::test
{
struct InstalledHome
{
    InstalledHome()
    {
        folder = home.home().getChildFile ("library");
        ok = zevlib::buildTestLibrary (folder, error);
        writeLibrarySettings (folder, true, 1);
    }

    TempHome home;
    juce::File folder;
    juce::String error;
    bool ok = false;
};

/** The largest sample magnitude of a WAV file on any channel; -1 when it cannot be read. */
inline float peakOf (const juce::File& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr)
        return -1.0f;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = juce::jmax (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
    return peak;
}
} // namespace zev::test
