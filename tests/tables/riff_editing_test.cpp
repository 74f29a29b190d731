/*
 * Checks the choice lists of the riff editor together with the numbers that code reads out of
 * them. Captions serve as data here: counts and velocity spreads are parsed back from their text,
 * stretch captions must agree with a parallel table of whole-number ratios, and bend and vibrato
 * names are turned into type numbers. Editing a caption can therefore change behaviour and not
 * just what is displayed.
 */
#include "tables/RiffEditTables.h"
#include "tests/tables/TableExpect.h"

using zev::test::entriesOf;
using zev::test::tableIs;

TEST (RiffEditingVocabulary, GeneratorAndCurveLists)
{
    EXPECT_TRUE (tableIs (entriesOf (kGenNoteCountChoices), { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                                              "12", "13", "14", "15", "16", "Random" }));
    EXPECT_TRUE (tableIs (entriesOf (kGenStyleNames), { "Default", "Blues", "Funk", "Metal", "Pop" }));
    EXPECT_TRUE (tableIs (entriesOf (kGenVelocityVariations),
                          { "0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50" }));
    EXPECT_TRUE (tableIs (entriesOf (kCcCurveTypeIds), { "__riffCCStair", "__riffCCCurve" }));
    EXPECT_TRUE (tableIs (entriesOf (kBendTypeNames), { "No Bend", "Bend", "Bend/Release", "Release" }));
    EXPECT_TRUE (tableIs (entriesOf (kVibratoTypeNames),
                          { "NV", "Vib Rate 1/8", "Vib Rate 1/16", "Vib Rate 1/32", "Vib Rate 1/64" }));
    EXPECT_TRUE (tableIs (entriesOf (kNoteKindAbbrevs), { "LEG", "FX" }));

    // Count choices 1-16 and the velocity spreads are read back as numbers.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (kGenNoteCountChoices[i].getIntValue(), i + 1);
    // Spreads go up in fives, so index 10 must read as 50.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (kGenVelocityVariations[i].getIntValue(), 5 * i);
}

TEST (RiffEditingVocabulary, TimeStretchRatiosMatchTheirCaptions)
{
    EXPECT_TRUE (tableIs (entriesOf (kTimeStretchFactors), { "0.5", "0.75", "2/3", "4/3", "3/2", "2" }));

    // Numerator and denominator are compared separately, so the ratios have to stay in this
    // reduced form: 2 / 4 has the value of 1 / 2 but would fail.
    const KQRatio expected[] = { { 1, 2 }, { 3, 4 }, { 2, 3 }, { 4, 3 }, { 3, 2 }, { 2, 1 } };

    for (int i = 0; i < 6; ++i)
    {
        const auto& caption = kTimeStretchFactors[i];
        // getDoubleValue stops at the slash and would read "2/3" as 2, so such captions are split
        // and the two halves divided. "0.75" is read directly.
        const double shown = caption.containsChar ('/')
                                 ? caption.upToFirstOccurrenceOf ("/", false, false).getDoubleValue()
                                       / caption.fromFirstOccurrenceOf ("/", false, false).getDoubleValue()
                                 : caption.getDoubleValue();

        EXPECT_EQ (kTimeStretchRatios[i].numerator, expected[i].numerator) << caption;
        EXPECT_EQ (kTimeStretchRatios[i].denominator, expected[i].denominator) << caption;
        // The cast applies before the division; in whole numbers 1 / 2 would come out as 0.
        EXPECT_DOUBLE_EQ ((double) kTimeStretchRatios[i].numerator / kTimeStretchRatios[i].denominator, shown) << caption;
    }
}

TEST (RiffEditingVocabulary, BendAndVibratoTypesReadExactly)
{
    // The same text goes to both readers, so a bend name must mean 0 to the vibrato reader and the
    // other way round. A type is the position in its list: "Release" is 3, "Vib Rate 1/64" is 4.
    // Text in another case or outside the list gives 0, the same value as "No Bend" and "NV".
    const struct { const char* text; int bend; int vibrato; } cases[] = {
        { "No Bend", 0, 0 },      { "Bend", 1, 0 },          { "Bend/Release", 2, 0 }, { "Release", 3, 0 },
        { "bend", 0, 0 },         { "", 0, 0 },              { "NV", 0, 0 },           { "Vib Rate 1/8", 0, 1 },
        { "Vib Rate 1/64", 0, 4 }, { "Vib Rate 1/4", 0, 0 }, { "vib rate 1/8", 0, 0 }
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (bendTypeFromName (c.text), c.bend) << '"' << c.text << '"';
        EXPECT_EQ (vibratoTypeFromName (c.text), c.vibrato) << '"' << c.text << '"';
    }
}
