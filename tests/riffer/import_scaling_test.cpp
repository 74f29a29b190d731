// Riff documents and MIDI files of the sizes that once froze the editor (notes all sounding at once on one
// string, older documents' bends and vibrato, MIDI files of overlapping notes and a flood of pitch-wheel
// events) load within a few seconds even in a debug or sanitizer build, and what they load is consistent.
// bench/hostile_import_bench.cpp gives the release figures.
#include "riffer/RiffInvariants.h"
#include "riffer/RiffMidiImport.h"
#include "tests/support/HostileImports.h"

#include <gtest/gtest.h>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

/** Generous: the quadratic and cubic readings took minutes at these sizes. */
constexpr double kBudgetMs = 15000.0;
} // namespace

TEST (ImportScaling, OverlappingNotesAndOlderCurvesLoadInLinearTime)
{
    {
        const auto riff = zev::test::overlappingRiff (2000);
        ZUNRiffer riffer;
        riffer.setGeneratorHeld (true);
        const auto started = now();
        loadRiffDocument (riffer, riff.get(), ".briff");
        EXPECT_LT (now() - started, kBudgetMs);
        const auto& content = riffer.getContent();
        EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "");
        EXPECT_EQ (content.collectNotesFromLanes (true, true, true).size(), 2000u);
    }
    {
        const auto riff = zev::test::legacyBendRiff (1000);
        ZUNRiffer riffer;
        riffer.setGeneratorHeld (true);
        const auto started = now();
        loadRiffDocument (riffer, riff.get(), ".briff");
        EXPECT_LT (now() - started, kBudgetMs);
        const auto& content = riffer.getContent();
        EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "");
        for (const int lane : { 0, 2 })
        {
            const auto& points = content.getControllerLane (lane)->getPoints();
            EXPECT_FALSE (points.empty()) << lane;
            EXPECT_TRUE (std::is_sorted (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a->tick < b->tick; }))
                << lane;
            for (size_t i = 1; i < points.size(); ++i)
                ASSERT_EQ (points[i]->prev, points[i - 1].get()) << "the lane's links follow its order";
        }
        EXPECT_LE (content.getControllerLane (0)->getPoints().size(), RiffDocumentReader::kMaxLegacyBendPoints);
    }
}

TEST (ImportScaling, MidiFilesOfOverlappingNotesAndPitchWheelFloodsImportInLinearTime)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "1,000 notes of one key at once", zev::test::overlappingMidi (1000) },
        { "100,000 pitch-wheel events", zev::test::pitchWheelMidi (100000) },
    };
    for (const auto& c : cases)
    {
        ZUNRiffer riffer;
        riffer.setGeneratorHeld (true);
        MidiFileRiff made;
        juce::String error;
        const auto started = now();
        ASSERT_TRUE (makeRiffFromMidiFile (riffer, c.bytes.getData(), c.bytes.getSize(), {}, false, made, error)) << c.what << ": " << error;
        EXPECT_LT (now() - started, kBudgetMs) << c.what;
        EXPECT_EQ (checkRiffInvariants (made.content).joinIntoString ("\n"), "") << c.what;
    }
}

TEST (ImportScaling, APitchWheelFloodFourTimesAsLongTakesAboutFourTimesAsLong)
{
    // The pools once walked every block to free an element, so each import of n events cost n x blocks.
    // Best of three for each size: the machine is shared. Caches make even a linear import a little slower
    // per event at four times the size.
    auto fastest = [] (int events)
    {
        const auto bytes = zev::test::pitchWheelMidi (events);
        double best = 1.0e30;
        for (int run = 0; run < 3; ++run)
        {
            ZUNRiffer riffer;
            riffer.setGeneratorHeld (true);
            const auto started = now();
            {
                // The import and the drop of what it made: the riff is freed when another replaces it.
                MidiFileRiff made;
                juce::String error;
                EXPECT_TRUE (makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), {}, false, made, error)) << error;
            }
            best = std::min (best, now() - started);
        }
        return best;
    };
    // Large enough for the pools' blocks to dominate: the walk made the larger import 12 to 16 times as long.
    const double once = fastest (50000), fourTimes = fastest (200000);
    std::cout << "  " << once << " ms for 50,000 events, " << fourTimes << " ms for 200,000\n";
    EXPECT_LT (fourTimes, 7.0 * std::max (once, 1.0));
}
