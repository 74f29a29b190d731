// The first note of an off-line render sounds like the same note later on: no hole where the voice leaves its
// preloaded start for the stream, at any block size, right after the load or a warm-up block.

#include "core/Zev2AudioProcessor.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

struct Rendered
{
    std::vector<float> mono;
};

/** Renders `seconds` with `note` at each of `onsets` (seconds, held 1 s) in blocks of `block`. */
Rendered renderNotes (Zev2AudioProcessor& p, int note, const std::vector<double>& onsets, double seconds, int block,
                      bool warmUp)
{
    p.setNonRealtime (true);
    p.prepareToPlay (kRate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    if (warmUp)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    Rendered r;
    const auto total = (std::int64_t) (seconds * kRate);
    for (std::int64_t done = 0; done < total; done += block)
    {
        midi.clear();
        for (double t : onsets)
        {
            const auto on = (std::int64_t) std::llround (t * kRate), off = on + (std::int64_t) kRate;
            if (on >= done && on < done + block)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), (int) (on - done));
            if (off >= done && off < done + block)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (off - done));
        }
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            r.mono.push_back (0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i)));
    }
    return r;
}

double windowDb (const Rendered& r, double onset, double from, double to)
{
    const auto a = (std::size_t) ((onset + from) * kRate), b = (std::size_t) ((onset + to) * kRate);
    double sum = 0.0;
    for (auto i = a; i < b && i < r.mono.size(); ++i)
        sum += (double) r.mono[i] * r.mono[i];
    return 10.0 * std::log10 (sum / (double) std::max<std::size_t> (1, b - a) + 1e-24);
}
} // namespace

TEST (ProcessorFirstNote, SoundsLikeTheSameNoteLaterAtEveryBlockSizeWithAndWithoutAWarmUp)
{
    // Each case is a new instance that loads the library and renders from its first block, as a bounce does.
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, false, 0, 2048);

    for (int block : { 64, 256, 1024 })
        for (bool warmUp : { false, true })
        {
            SCOPED_TRACE (juce::String (block) + " frames" + (warmUp ? ", warm-up" : ""));
            Zev2AudioProcessor p;
            const auto r = renderNotes (p, 40, { 0.0, 2.0 }, 2.4, block, warmUp);
            for (auto [from, to] : { std::pair { 0.0, 0.04 }, std::pair { 0.04, 0.1 }, std::pair { 0.1, 0.3 } })
                EXPECT_NEAR (windowDb (r, 0.0, from, to), windowDb (r, 2.0, from, to), 2.0)
                    << from * 1000 << " to " << to * 1000 << " ms after the onset";
        }
}
