/*
 * Launches the host program as a child process and judges the built plug-ins by its exit code, the
 * "name: value" lines it prints and the WAV it writes. The kBuilds table drives the parameterized
 * suite, so its test bodies run once for VST3 and once for VST2, with field() pulling single
 * values out of the printed text. The last test covers refusals instead: exit code 3 for a path
 * that cannot be loaded, 2 for a call without arguments.
 */
#include "tests/support/PluginFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

using namespace zev::test;

namespace
{
struct Build
{
    const char* label;
    // Held as a function, so the path is worked out when a test asks for it and not while the
    // static table is built.
    juce::File (*file)();
    const char* format;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// struct's raw bytes.
void PrintTo (const Build& b, std::ostream* os) { *os << b.label; }

const Build kBuilds[] = { { "VST3", vst3Bundle, "VST3" }, { "VST2", vst2Library, "VST" } };

// Takes the first line that starts with the name and cuts at the first ": " only, so "name: A: B"
// gives "A: B". With no such line the result is empty, and the caller's comparison fails.
juce::String field (const juce::String& output, const juce::String& name)
{
    for (auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (name + ": "))
            return line.fromFirstOccurrenceOf (": ", false, false).trim();
    return {};
}
} // namespace

class PluginFile : public ::testing::TestWithParam<Build>
{
};

TEST_P (PluginFile, LoadsWithNameMakerAndStereoOutput)
{
    const auto& b = GetParam();
    ASSERT_TRUE (b.file().exists()) << b.file().getFullPathName();
    auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", b.file().getFullPathName(), "--info" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (field (r.output, "format"), b.format);
    EXPECT_EQ (field (r.output, "name"), "Quorl Zev");
    EXPECT_EQ (field (r.output, "maker"), "Quorl Dariv");
    EXPECT_EQ (field (r.output, "outputs"), "2");
    EXPECT_EQ (field (r.output, "midi in"), "yes");
    EXPECT_EQ (field (r.output, "latency"), "0");
}

TEST_P (PluginFile, RendersSilenceOfTheRequestedLengthAtCommonRatesWithoutALibrary)
{
    const auto& b = GetParam();
    const TempHome home;   // no settings files: no library to load
    for (int rate : { 44100, 48000, 96000 })
    {
        SCOPED_TRACE (rate);
        auto wav = juce::File::createTempFile (".wav");
        // A block of 333 divides none of the lengths: 66150 samples at 44.1 kHz are 198 blocks and
        // 216 samples more, so the length check below also covers a partial last block.
        auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", b.file().getFullPathName(), "--note", "40",
                               "--seconds", "1.5", "--rate", juce::String (rate), "--block", "333", "--out",
                               wav.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;

        juce::WavAudioFormat format;
        // The reader takes over the released stream, and the true argument has the stream deleted
        // if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->sampleRate, rate);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::ceil (1.5 * rate));
        EXPECT_EQ (reader->bitsPerSample, 24u);

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            EXPECT_EQ (audio.getMagnitude (c, 0, audio.getNumSamples()), 0.0f);
        // The reader holds the file open through its stream, and some systems refuse to delete an
        // open file.
        reader.reset();
        wav.deleteFile();
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, PluginFile, ::testing::ValuesIn (kBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });

TEST (PluginHost, RefusesAMissingPathAndANonPluginFileWithAMessage)
{
    auto missing = runProcess ({ hostProgram().getFullPathName(), "--plugin", "/nowhere/Quorl Zev.vst3", "--info" });
    EXPECT_EQ (missing.exitCode, 3);
    EXPECT_TRUE (missing.output.contains ("no such file")) << missing.output;

    // createTempFile only picks an unused name; the write below creates the file, so this case
    // differs from the missing path above.
    auto text = juce::File::createTempFile (".so");
    text.replaceWithText ("not a plug-in");
    auto bogus = runProcess ({ hostProgram().getFullPathName(), "--plugin", text.getFullPathName(), "--info" });
    EXPECT_EQ (bogus.exitCode, 3);
    EXPECT_TRUE (bogus.output.contains ("not a plug-in") || bogus.output.contains ("failed to load")) << bogus.output;
    text.deleteFile();

    auto usage = runProcess ({ hostProgram().getFullPathName() });
    EXPECT_EQ (usage.exitCode, 2);
}
