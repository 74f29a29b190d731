// What a strict plug-in validator checks of both built plug-ins, loaded by file in our host as a validator
// loads them: the host's bypass switch with the buses as the plug-in makes them gives silence at every block
// size (not the wrapper's scratch memory), and a state given back leaves no parameter where the host had put
// it, switches left between their two states included.

#include "tests/plugin/InstalledHome.h"
#include "tests/support/PluginFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace zev::test;

namespace
{
/** Samples of a 32-bit float WAV that are not exactly zero (NaNs included); -1 when it cannot be read. */
int nonZeroSamples (const juce::File& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || ! reader->usesFloatingPointData)
        return -1;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    int count = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            count += audio.getSample (c, i) != 0.0f ? 1 : 0;
    return count;
}
} // namespace

class Validator : public ::testing::TestWithParam<PluginBuild>
{
protected:
    ProcessResult host (juce::StringArray args) const
    {
        args.insert (0, hostProgram().getFullPathName());
        args.insert (1, "--plugin");
        args.insert (2, GetParam().file().getFullPathName());
        return runProcess (args);
    }
};

TEST_P (Validator, TheHostsBypassGivesSilenceAtEveryBlockSize)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    const auto wav = installed.home.home().getChildFile ("bypassed.wav");
    const auto song = sourceDir().getChildFile ("examples/walking.mid").getFullPathName();

    // The same song sounds when the switch is off, so silence means the bypass.
    auto r = host ({ "--no-bus-setup", "--midi", song, "--seconds", "2", "--out", wav.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_GT (peakOf (wav), 0.01f) << r.output;

    for (const char* block : { "64", "333", "512", "2048" })
    {
        SCOPED_TRACE (block);
        for (const bool buses : { false, true })
        {
            juce::StringArray args { "--param", "Bypass=On", "--midi", song, "--seconds", "2", "--block", block,
                                     "--float-wav", "--out", wav.getFullPathName() };
            if (! buses)
                args.add ("--no-bus-setup");
            wav.deleteFile();
            r = host (args);
            ASSERT_EQ (r.exitCode, 0) << r.output;
            EXPECT_EQ (nonZeroSamples (wav), 0) << (buses ? "buses switched on" : "the plug-in's own buses");
        }
    }
}

TEST_P (Validator, AStateGivenBackLeavesNoParameterWhereTheHostHadPutIt)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    for (const char* seed : { "1", "2", "3", "4" })
    {
        SCOPED_TRACE (seed);
        const auto r = host ({ "--check-state-restore", seed });
        EXPECT_EQ (r.exitCode, 0) << "seed " << seed << "\n" << r.output;
        EXPECT_TRUE (r.output.contains ("state restore: 0 of ")) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, Validator, ::testing::ValuesIn (kPluginBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });
