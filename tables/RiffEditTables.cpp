/*
 * Provides the riff editor's choice texts and turns stored bend and vibrato names back into
 * positions. Both lookups share one linear search, which falls back to position 0, the "No Bend"
 * or "NV" entry.
 */
#include "tables/RiffEditTables.h"
#include "tables/TableInit.h"

const juce::StringArray kGenNoteCountChoices ZEV_TABLE_INIT {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "Random"
};

const juce::StringArray kGenStyleNames ZEV_TABLE_INIT { "Default", "Blues", "Funk", "Metal", "Pop" };

const juce::StringArray kGenVelocityVariations ZEV_TABLE_INIT {
    "0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50"
};

const juce::String kTimeStretchFactors[6] ZEV_TABLE_INIT { "0.5", "0.75", "2/3", "4/3", "3/2", "2" };

// Runs parallel to kTimeStretchFactors, so both must keep the same order: position 1 is "0.75" and
// 3/4. Integers keep 2/3 and 4/3 exact.
const KQRatio kTimeStretchRatios[6] { { 1, 2 }, { 3, 4 }, { 2, 3 }, { 4, 3 }, { 3, 2 }, { 2, 1 } };

const juce::StringArray kCcCurveTypeIds ZEV_TABLE_INIT { "__riffCCStair", "__riffCCCurve" };

const juce::String kBendTypeNames[4] ZEV_TABLE_INIT { "No Bend", "Bend", "Bend/Release", "Release" };

const juce::String kVibratoTypeNames[5] ZEV_TABLE_INIT {
    "NV", "Vib Rate 1/8", "Vib Rate 1/16", "Vib Rate 1/32", "Vib Rate 1/64"
};

const juce::String kNoteKindAbbrevs[2] ZEV_TABLE_INIT { "LEG", "FX" };

namespace
{
// N is deduced from the array, so the loop bound follows the table's size. The comparison is
// case-sensitive: "Release" gives 3, "release" gives 0.
template <size_t N>
int positionOr0 (const juce::String (&names)[N], const juce::String& name) noexcept
{
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return (int) i;

    return 0;
}
}

int bendTypeFromName (const juce::String& name) noexcept
{
    return positionOr0 (kBendTypeNames, name);
}

int vibratoTypeFromName (const juce::String& name) noexcept
{
    return positionOr0 (kVibratoTypeNames, name);
}
