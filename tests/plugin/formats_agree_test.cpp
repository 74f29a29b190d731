// The two builds take the same parameter file and render the same audio from it, and an off-line render comes
// out the same however slow the disk is; one whose disk never answers in time ends, and the log says what to do.

#include "tests/plugin/InstalledHome.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PluginFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

using namespace zev::test;

namespace
{
juce::File factoryParameters() { return sourceDir().getChildFile ("tools/zevsetup/factory_default.params"); }

/** Name -> (normalised value, text) of every parameter zevhost lists after the factory file. */
std::map<juce::String, std::pair<float, juce::String>> parametersAfterFactoryFile (const juce::File& plugin, juce::String& log)
{
    std::map<juce::String, std::pair<float, juce::String>> out;
    const auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", plugin.getFullPathName(), "--param-file",
                                 factoryParameters().getFullPathName(), "--params" });
    log = r.output;
    if (r.exitCode != 0)
        return {};
    for (auto& line : juce::StringArray::fromLines (r.output))
        if (line.startsWith ("param "))
        {
            const auto fields = juce::StringArray::fromTokens (line.substring (6), "\t", "");
            if (fields.size() == 4)
                out[fields[1]] = { fields[2].getFloatValue(), fields[3] };
        }
    return out;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 1.0e9f;
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

/** Renders the first 6 s of an example line with the factory file into a float WAV; the extra arguments go to
    zevhost. */
juce::AudioBuffer<float> renderExample (const juce::File& plugin, const juce::String& line, const juce::File& wav,
                                        const juce::StringArray& extra, juce::String& log)
{
    juce::StringArray command { hostProgram().getFullPathName(), "--plugin", plugin.getFullPathName(), "--midi",
                                sourceDir().getChildFile ("examples/" + line + ".mid").getFullPathName(), "--rate",
                                "48000", "--block", "256", "--seconds", "6", "--param-file", factoryParameters().getFullPathName(),
                                "--float-wav", "--out", wav.getFullPathName() };
    command.addArray (extra);
    const auto r = runProcess (command, 600000);
    log = r.output;
    return r.exitCode == 0 ? readWav (wav) : juce::AudioBuffer<float>();
}
} // namespace

TEST (PluginFormats, TheFactoryParameterFileSetsTheSamePlainValuesInBoth)
{
    TempHome home;
    juce::String log3, log2;
    const auto vst3 = parametersAfterFactoryFile (vst3Bundle(), log3);
    const auto vst2 = parametersAfterFactoryFile (vst2Library(), log2);
    ASSERT_FALSE (vst3.empty()) << log3;
    ASSERT_FALSE (vst2.empty()) << log2;

    ASSERT_EQ (vst3.count ("M-Attack Time"), 1u);
    EXPECT_EQ (vst3.at ("M-Attack Time").second, "40.00");
    // Every parameter of ours (the VST3 view adds its wrapper's own, which VST2 has not).
    int compared = 0;
    for (const auto& [name, value] : vst2)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (vst3.count (name), 1u);
        EXPECT_EQ (vst3.at (name).second, value.second);
        EXPECT_NEAR (vst3.at (name).first, value.first, 1.0e-6f);
        ++compared;
    }
    EXPECT_GE (compared, 295);
}

TEST (PluginFormats, RenderTheExampleLinesAlikeAndOffLineRendersWaitForASlowDisk)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    // Blocks much shorter than the test library's samples, so that the voices stream.
    writeLibrarySettings (installed.folder, true, 1, 256);
    const auto work = installed.home.home();

    // The dense line's pedal and controllers reach a VST3 plug-in as parameter changes, its notes as events.
    for (const char* line : { "walking", "dense" })
    {
        SCOPED_TRACE (line);
        juce::String log3, log2, slowLog;
        const auto vst3 = renderExample (vst3Bundle(), line, work.getChildFile ("vst3.wav"), {}, log3);
        const auto vst2 = renderExample (vst2Library(), line, work.getChildFile ("vst2.wav"), {}, log2);
        ASSERT_GT (vst3.getNumSamples(), 48000) << log3;
        ASSERT_GT (vst2.getNumSamples(), 48000) << log2;
        EXPECT_GT (vst3.getMagnitude (0, 0, vst3.getNumSamples()), 0.01f);
        // Float rounding where the two hosts cut blocks differently; -100 dBFS is 1e-5.
        EXPECT_LT (largestDifference (vst3, vst2), 1.0e-5f);
        EXPECT_TRUE (log3.contains ("engine: 0 late stream blocks")) << log3;

        // Every pass of the disk thread 15 ms late: the render waits for it and comes out the same.
        const auto slow = renderExample (vst3Bundle(), line, work.getChildFile ("slow.wav"), { "--slow-disk", "15" }, slowLog);
        ASSERT_EQ (slow.getNumSamples(), vst3.getNumSamples()) << slowLog;
        EXPECT_EQ (largestDifference (slow, vst3), 0.0f);
        EXPECT_TRUE (slowLog.contains ("engine: 0 late stream blocks")) << slowLog;
    }
}

TEST (PluginFormats, AnOffLineRenderWhoseDiskNeverAnswersInTimeEndsAndTheLogSaysWhatToDo)
{
    InstalledHome installed;
    ASSERT_TRUE (installed.ok) << installed.error;
    writeLibrarySettings (installed.folder, true, 1, 256);
    const auto work = installed.home.home();

    // Every pass of the disk thread 5 s late: longer than a voice waits for a block.
    juce::String log;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto slow = renderExample (vst3Bundle(), "walking", work.getChildFile ("stalled.wav"), { "--slow-disk", "5000" }, log);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 40000.0) << "one whole wait, then short probes";
    ASSERT_EQ (slow.getNumSamples(), 6 * 48000) << log;
    EXPECT_FALSE (log.contains ("engine: 0 late stream blocks")) << log;

    const juce::String line ("Quorl Zev: an offline render waited in vain for sample data from the disk");
    EXPECT_EQ (log.indexOf (line), log.lastIndexOf (line)) << "one line, however many blocks were late:\n" << log;
    const auto at = log.indexOf (line);
    ASSERT_GE (at, 0) << log;
    const auto written = log.substring (at).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (written.contains ("the disk thread has been inside one read for")) << written;
    EXPECT_TRUE (written.contains ("Check that the drive holding the sample library is connected")) << written;
}
