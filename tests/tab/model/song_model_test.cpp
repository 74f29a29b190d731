/*
 * Pins down the song model's plain data on its own, with no file read and no playback. One table
 * checks that written durations become whole ticks, another that a beat's swing position stretches
 * or shrinks its length in quarter notes. The last test fixes the values a fresh record starts
 * with and that copied tracks share no notes.
 */
#include "tab/model/TabSong.h"

#include <gtest/gtest.h>

namespace
{
TabDuration duration (int value, bool dotted = false, bool doubleDotted = false, int enters = 1, int times = 1)
{
    TabDuration d;
    d.value = value;
    d.dotted = dotted;
    d.doubleDotted = doubleDotted;
    d.tupletEnters = enters;
    d.tupletTimes = times;
    return d;
}
} // namespace

TEST (TabSongModel, DurationsCountTicksInIntegerArithmetic)
{
    // A quarter is 960 ticks and the rest scales from it: a double-dotted quarter is 960 * 7 / 4 =
    // 1680, a triplet eighth 480 * 2 / 3 = 320, a quintuplet sixteenth 240 * 4 / 5 = 192.
    const struct { TabDuration d; int ticks; } cases[] = {
        { duration (4), 960 },
        { duration (1), 3840 },
        { duration (64), 60 },
        { duration (64, true), 90 },
        { duration (4, false, true), 1680 },
        { duration (8, false, false, 3, 2), 320 },
        { duration (16, false, false, 5, 4), 192 },
        { duration (4, true, true), 1440 },           // dotted wins over double-dotted
        { duration (0), 0 },                          // no value: no length, never a division by zero
        { duration (4, false, false, 0, 2), 960 },    // an impossible tuplet counts as none
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.d.value);
        EXPECT_EQ (c.d.ticks(), c.ticks);
    }
}

TEST (TabSongModel, SwungBeatsLastLongerOrShorter)
{
    TabBeat beat;
    beat.voices[0].duration = duration (8);
    // Position 1 lasts 3/2 of the written eighth and position 2 lasts 1/2, so a swung pair still
    // fills one quarter: 0.75 + 0.25.
    const struct { int position; double quarters; } cases[] = { { 0, 0.5 }, { 1, 0.75 }, { 2, 0.25 } };
    for (const auto& c : cases)
    {
        beat.tripletFeelPosition = c.position;
        EXPECT_DOUBLE_EQ (beat.quarterNotes(), c.quarters) << c.position;
    }
}

TEST (TabSongModel, NewRecordsHaveTheirDefaults)
{
    const TabBeat beat;
    ASSERT_EQ (beat.voices.size(), 2u);
    EXPECT_EQ (beat.voices[0].index, 0);
    EXPECT_EQ (beat.voices[1].index, 1);
    EXPECT_TRUE (beat.voices[1].empty);
    EXPECT_EQ (beat.start, 960);
    EXPECT_EQ (beat.slideType, 6);

    const TabSong song;
    EXPECT_EQ (song.tempo, 0);
    EXPECT_TRUE (song.tracks.empty());
    EXPECT_EQ (song.pageSetup.width, 210);
    EXPECT_EQ (song.pageSetup.marginTop, 15);
    EXPECT_EQ (song.pageSetup.copyrightTemplate,
               "Copyright %COPYRIGHT%\nAll Rights Reserved - International Copyright Secured");

    const TabTrack track;
    EXPECT_EQ ((juce::uint32) track.colour, 0xFFFF0000u);
    EXPECT_EQ (track.channel.program, 25);
    // The default denominator is a whole note, so a test that wants 4/4 must set it to 4 itself.
    EXPECT_EQ (TabMeasureHeader().timeSignature.denominator.value, 1);

    // Copies are deep: changing the copy leaves the original.
    TabTrack a;
    a.measures.resize (1);
    a.measures[0].beats.resize (1);
    auto b = a;
    b.measures[0].beats[0].voices[0].notes.push_back ({});
    EXPECT_TRUE (a.measures[0].beats[0].voices[0].notes.empty());
}
