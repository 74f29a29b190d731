/*
 * Checks the DSP and preset tables, and the small functions beside them, against literal values
 * and against values worked out again in the test. Where one table follows from another, the test
 * rebuilds it, so a change to one side alone fails. Floats are compared exactly where the tested
 * code must do the same single-precision arithmetic, and with a tolerance where a decimal literal
 * or a power of ten adds its own rounding. The tests share only the constants they read, so their
 * order does not matter.
 */
#include "tables/DspTables.h"
#include "tables/PresetTables.h"
#include "tests/tables/TableExpect.h"

#include <cmath>

using zev::test::entriesOf;
using zev::test::tableIs;

TEST (DspConstants, HalfbandCoefficientsNestedAndFlat)
{
    ASSERT_EQ (kHalfbandAllpassCoefficients.size(), 2u);
    EXPECT_EQ (kHalfbandAllpassCoefficients[0], (std::vector<float> { 0.1108f, 0.6428f }));
    EXPECT_EQ (kHalfbandAllpassCoefficients[1], (std::vector<float> { 0.3651f, 0.8853f }));

    // The flat list reads the nested one stage by stage, branch 0 before branch 1.
    std::vector<float> byStage;
    for (size_t stage = 0; stage < 2; ++stage)
        for (const auto& branch : kHalfbandAllpassCoefficients)
            byStage.push_back (branch[stage]);

    // The rebuilt list ties the two tables to each other; the literal below pins the order too, so
    // a wrong loop here cannot hide a wrong table.
    EXPECT_EQ (kHalfbandAllpassCoefficientsFlat, byStage);
    EXPECT_EQ (kHalfbandAllpassCoefficientsFlat, (std::vector<float> { 0.1108f, 0.3651f, 0.6428f, 0.8853f }));
}

TEST (DspConstants, EqAxisEndsAreSinglePrecisionLogs)
{
    // The argument is a float, so this is the float overload of log10. The comparison is exact: a
    // constant rounded in another way by one bit fails.
    EXPECT_EQ (kEqAxisLogMin, std::log10 (20.0f));
    EXPECT_EQ (kEqAxisLogMax, std::log10 (20000.0f));
    EXPECT_FLOAT_EQ (kEqAxisLogMin, 1.30103004f);
    EXPECT_FLOAT_EQ (kEqAxisLogMax, 4.30103016f);
    EXPECT_EQ (kEqDbGridSteps, (std::vector<int> { 6, 12, 18, 24, 30, 36 }));
}

TEST (DspConstants, EqFrequencyGridSpansTwentyHertzToTwentyKilohertz)
{
    // Starts with a stale entry and is reused for the calls below, so the function must replace
    // the contents, not append, and must clear them for a count of 0.
    std::vector<float> grid { 99.0f };

    eqAxisLog10Frequencies (0, grid);
    EXPECT_TRUE (grid.empty());

    // With one point there is no interval (n - 1 is 0), so the result is just the low end.
    eqAxisLog10Frequencies (1, grid);
    ASSERT_EQ (grid.size(), 1u);
    EXPECT_EQ (grid[0], kEqAxisLogMin);

    eqAxisLog10Frequencies (2, grid);
    ASSERT_EQ (grid.size(), 2u);
    EXPECT_NEAR (std::pow (10.0f, grid[0]), 20.0f, 1.0e-4f);
    // Neighbouring floats near 4.3 lie about 4.8e-7 apart, which is about 0.02 Hz at 20 kHz; hence
    // the wider margin than at 20 Hz.
    EXPECT_NEAR (std::pow (10.0f, grid[1]), 20000.0f, 0.05f);

    eqAxisLog10Frequencies (3, grid);
    ASSERT_EQ (grid.size(), 3u);
    // Halfway in log10 is (1.30103 + 4.30103) / 2 = 2.80103, the geometric mean of the ends: sqrt
    // (20 * 20000) = 632.46 Hz.
    EXPECT_NEAR (grid[1], 2.80103f, 1.0e-5f);
    EXPECT_NEAR (std::pow (10.0f, grid[1]), 632.46f, 0.01f);

    // The running sum stays in single precision, so a long grid drifts as a float sum does.
    const int n = 1000;
    eqAxisLog10Frequencies (n, grid);
    ASSERT_EQ ((int) grid.size(), n);
    const float step = (kEqAxisLogMax - kEqAxisLogMin) / (float) (n - 1);
    float sum = kEqAxisLogMin;
    // Repeats the addition step by step. Computing low end + i * step here would round differently
    // and could break the exact comparison.
    for (int i = 0; i < n; ++i, sum += step)
        ASSERT_EQ (grid[(size_t) i], sum) << "point " << i;
    EXPECT_NEAR (grid.back(), kEqAxisLogMax, 1.0e-4f);
}

//==============================================================================
TEST (PresetVocabulary, FolderKeysByPresetKind)
{
    const std::unordered_map<int, juce::String> expected {
        { 0, "GlobalPath" }, { 1, "CompPath" },  { 2, "EchoPath" },    { 3, "EQPath" },   { 4, "ReverbPath" },
        { 6, "TunePath" },   { 7, "ChordPath" }, { 8, "PatternPath" }, { 9, "RiffPath" }, { 10, "AmpPath" }
    };

    EXPECT_EQ (kPresetPathKeys, expected);
    // Kind 5 has no folder key. The check uses count because at (5) would throw.
    EXPECT_EQ (kPresetPathKeys.count (5), 0u);
    EXPECT_EQ (kPresetPathKeys.at (9), "RiffPath");
    EXPECT_EQ (kPresetPathKeys.at (6), "TunePath");
}

TEST (PresetVocabulary, TypeAndTagLists)
{
    EXPECT_TRUE (tableIs (entriesOf (kPresetStyleTags), { "Lead", "Rhythm", "Strum", "Ambience", "Slap", "Other" }));
    EXPECT_TRUE (tableIs (entriesOf (kRiffTypeNames), { "Riff", "Fill", "ARP", "Strum" }));
    EXPECT_TRUE (tableIs (entriesOf (kAmpTypeNames), { "Clean", "Overdrive", "Distortion", "Metal" }));

    const std::unordered_map<juce::String, juce::String> tags {
        { "nk", "Neck" },  { "bg", "Bridge" },  { "md", "Middle" },  { "nm", "Neck+Middle" }, { "mb", "Middle+Bridge" },
        { "pk", "Pick" },  { "fg", "Finger" },  { "th", "Thumb" },   { "st", "Strum" },       { "hi", "High G" },
        { "lo", "Low G" }, { "exp", "Modern" }, { "mas", "Classical" }, { "bt", "Both" },     { "sl", "Slide" }
    };
    // Map equality ignores order but catches a missing, extra or changed pair.
    EXPECT_EQ (kPresetTagNames, tags);
}

TEST (PresetVocabulary, MenuButtonOutlineLengths)
{
    EXPECT_EQ (kPresetMenuButtonWidth, 200);
    EXPECT_EQ (kPresetMenuButtonHeight, 26);
    EXPECT_EQ (kPresetMenuButtonRadius, 13);

    const float halfCircle = kPresetMenuButtonConstants[0];
    EXPECT_EQ (halfCircle, juce::MathConstants<float>::pi * 13.0f);
    EXPECT_NEAR (halfCircle, 40.840706f, 1.0e-5f);

    // Two straight edges of width - 2 * radius and two half circles, in single precision.
    const float straight = (float) (2 * (kPresetMenuButtonWidth - 2 * kPresetMenuButtonRadius));
    // 2 * (200 - 26) = 348; with two half circles of about 40.84 the outline comes to about
    // 429.68.
    EXPECT_EQ (straight, 348.0f);
    EXPECT_EQ (kPresetMenuButtonConstants[1], halfCircle * 2.0f + 348.0f);
    EXPECT_NEAR (kPresetMenuButtonConstants[1], 429.6814f, 1.0e-4f);
}

TEST (PresetVocabulary, MenuButtonStrokeRepaints)
{
    const float outline = kPresetMenuButtonConstants[1];
    EXPECT_EQ (presetMenuStrokeLength (1.0f), outline);
    EXPECT_EQ (presetMenuStrokeLength (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (presetMenuStrokeLength (0.5f), outline * 0.5f);

    // A step of at least 0.5 in either direction repaints. A smaller one does so only when it
    // arrives at 0 or at the full outline: 429.5 to about 429.68 repaints, 0.1 to 0.2 does not.
    // The values 100.0 and 100.5 are exact in binary, so that case sits right on the threshold.
    const struct { float from, to; bool repaint; } cases[] = {
        { 100.0f, 100.4f, false },      // a small step waits
        { 100.0f, 100.5f, true },
        { 100.5f, 100.0f, true },       // either direction
        { 100.0f, 100.0f, false },      // no change
        { 0.3f, 0.0f, true },           // back to empty, however small the step
        { 0.0f, 0.0f, false },
        { 429.5f, outline, true },      // reaching the whole outline
        { outline, outline, false },
        { 0.1f, 0.2f, false }
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetMenuStrokeNeedsRepaint (c.from, c.to), c.repaint) << c.from << " -> " << c.to;
}
