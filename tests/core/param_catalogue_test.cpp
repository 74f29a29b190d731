// The catalogue as built by the list, compared entry by entry with the fixture that
// tools/catalogue/extract_catalogue.py derives from the parameter catalogue document.
#include "core/base/HostParameters.h"
#include "core/Zev2AudioProcessor.h"
#include "core/ZUNParameterList.h"
#include "presets/KQPresetManager.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One fixture record, with the fields in the order of the CSV columns. The tests take their
// expected values from here, so a change in the catalogue has to reach the fixture as well.
struct CatalogueRow
{
    int index = -1;
    juce::String id, kind;
    float minimum = 0, maximum = 0, defaultValue = 0;
    // Holds only the names of the flags that are off. An empty column therefore means that all
    // flags of the parameter are on.
    std::set<juce::String> falseFlags;
    juce::String displayName;

    // A name that is not in the set reads as true, so the spelling asked for here must be exactly
    // the one used in the fixture, letter case included.
    bool flag (const char* name) const { return falseFlags.count (name) == 0; }
};

/** One CSV record: fields separated by commas, quoted fields with doubled quotes inside. */
juce::StringArray splitCsvLine (const juce::String& line)
{
    // Works through the line one character at a time, with quoted as the only state: inside quotes
    // a comma is ordinary text, outside it ends the field. The line a,"b,c",d gives the three
    // fields a then b,c then d, with the quotes themselves dropped.
    juce::StringArray fields;
    juce::String field;
    bool quoted = false;
    for (int i = 0; i < line.length(); ++i)
    {
        const auto c = line[i];
        if (quoted)
        {
            // The doubled quote has to be tested before the single one. Otherwise the first quote
            // would close the field and the second reopen it, and the quote character would be
            // lost. On the last character the look-ahead reads the string's terminating zero,
            // which is not a quote, so a closing quote at the end of the line is handled by the
            // next branch.
            if (c == '"' && line[i + 1] == '"')
            {
                field << '"';
                // Steps over the second quote of the pair, so that it is not taken for the closing
                // one.
                ++i;
            }
            else if (c == '"')
                quoted = false;
            else
                field << juce::String::charToString (c);
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
        {
            // Empty fields are kept, since the columns are found by position: a,,b gives three
            // fields with the middle one empty.
            fields.add (field);
            field.clear();
        }
        else
            field << juce::String::charToString (c);
    }
    // No comma follows the last field, so it is added here. A line that ends in a comma gets an
    // empty last field this way, and an empty line gives one empty field rather than none.
    fields.add (field);
    return fields;
}

// Reads the whole fixture into rows, in the order of the file; the host parameter test depends on
// that order. If the file cannot be opened, there are no lines and the result is empty, which the
// check for 426 rows in the first test reports.
std::vector<CatalogueRow> loadFixture()
{
    const auto file = zev::test::sourceDir().getChildFile ("tests/fixtures/catalogue.csv");
    juce::StringArray lines;
    file.readLines (lines);
    std::vector<CatalogueRow> rows;
    for (int i = 1; i < lines.size(); ++i)
    {
        // Blank lines, such as one left at the end of the file, are not records and must not count
        // as rows.
        if (lines[i].trim().isEmpty())
            continue;
        // The text was cut into lines before the quotes are looked at, so a record has to fit on
        // one line: a quoted field may hold commas but no line break.
        const auto f = splitCsvLine (lines[i]);
        // ADD_FAILURE records the error and carries on. The fatal macros cannot be used here,
        // because they return without a value and this function returns the rows. Reading on is
        // possible, as a StringArray gives an empty string for an index past its end.
        if (f.size() != 8)
            ADD_FAILURE() << "bad fixture line " << i << ": " << lines[i];
        CatalogueRow r;
        // Text that is not a number reads as 0, so a damaged index column would show up as a
        // mismatch against parameter 0 and not as a parse error.
        r.index = f[0].getIntValue();
        r.id = f[1];
        r.kind = f[2];
        // The three numbers are later compared with EXPECT_EQ, without a tolerance. The decimal
        // text in the fixture therefore needs enough digits to give the same float as the value in
        // the list.
        r.minimum = f[3].getFloatValue();
        r.maximum = f[4].getFloatValue();
        r.defaultValue = f[5].getFloatValue();
        // The flags are one field with semicolons between the names, so automatable;resettable
        // turns two flags off. The check for empty tokens drops the blanks that a doubled or
        // trailing semicolon would leave.
        for (auto& flag : juce::StringArray::fromTokens (f[6], ";", ""))
            if (flag.isNotEmpty())
                r.falseFlags.insert (flag);
        // Only the title line of the display name is in the fixture. Help lines that follow it in
        // the parameter have a test of their own further down.
        r.displayName = f[7];
        rows.push_back (r);
    }
    return rows;
}

// Turns the kind of a parameter into the word that the fixture uses for it. A kind not listed here
// becomes "?", so the comparison fails with a readable message; a new kind needs a case here and
// the same word in the CSV.
const char* kindName (int kind)
{
    switch (kind)
    {
        case KQParam::kindFloat:    return "float";
        case KQParam::kindFloatLog: return "floatlog";
        case KQParam::kindInt:      return "int";
        case KQParam::kindBool:     return "bool";
        default:                    return "?";
    }
}

// GoogleTest builds a new object of this class for each test, so every test gets its own temporary
// home and its own copy of the rows.
class Catalogue : public ::testing::Test
{
protected:
    zev::test::TempHome home;
    // Loaded while the test object is being constructed, before the body of the test runs. A bad
    // line is therefore reported against each test in this class.
    std::vector<CatalogueRow> fixture = loadFixture();
};
} // namespace

// Compares each field of the list's parameters with the fixture, then checks that ids are unique
// and that indices just outside the range give no parameter.
TEST_F (Catalogue, EveryEntryMatchesTheFixture)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // The counts are fatal checks, because the loop below covers just the rows that were loaded:
    // with a short fixture it would pass without having looked at the remaining parameters.
    ASSERT_EQ (fixture.size(), 426u);
    ASSERT_EQ (list.getCount(), 426);
    ASSERT_EQ (list.getNumParameters(), 426);

    // Collects the ids as the loop goes. A set keeps equal strings once, so two parameters sharing
    // an id would leave 425 entries instead of 426.
    std::set<juce::String> ids;
    for (const auto& row : fixture)
    {
        SCOPED_TRACE (row.index);
        // Looked up through the row's own index column and not the loop position, so this test
        // does not depend on the order of the rows.
        auto* p = list.getParameter (row.index);
        // Fatal, since the lines after it read through the pointer.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->index, row.index);
        EXPECT_EQ (p->id, row.id);
        // EXPECT_STREQ compares the characters; comparing the two char pointers with EXPECT_EQ
        // would compare addresses.
        EXPECT_STREQ (kindName (p->kind), row.kind.toRawUTF8());
        // For switches the range is not compared; only the default and the flags below are.
        if (row.kind != "bool")
        {
            EXPECT_EQ (p->minimum, row.minimum);
            EXPECT_EQ (p->maximum, row.maximum);
        }
        EXPECT_EQ (p->defaultValue, row.defaultValue);
        EXPECT_EQ (p->automatable, row.flag ("automatable"));
        EXPECT_EQ (p->resettable, row.flag ("resettable"));
        EXPECT_EQ (p->storedInState, row.flag ("storedInState"));
        EXPECT_EQ (p->tracksModified, row.flag ("tracksModified"));
        // Cuts the help lines off before comparing. A name without a line break comes back whole,
        // so the same line serves both sorts of parameter.
        EXPECT_EQ (p->displayName.upToFirstOccurrenceOf ("\n", false, false), row.displayName);
        // The host id is the list index written as decimal text, so parameter 54 has "54". It
        // stays tied to the index, which is why moving a parameter in the list would change the id
        // a host knows it by.
        EXPECT_EQ (p->hostId, juce::String (row.index));
        EXPECT_EQ (p->owner, &list);
        ids.insert (p->id);
    }
    // Reached only if no fatal check stopped the loop, so all 426 rows have added their id by now.
    EXPECT_EQ (ids.size(), 426u) << "two parameters share an id";
    // The valid indices are 0 to 425. Both neighbours of that range, 426 and -1, must give null
    // and not a parameter.
    EXPECT_EQ (list.getParameter (ZUNParameterList::kNumParameters), nullptr);
    EXPECT_EQ (list.getParameter (-1), nullptr);
}

// Ties the enumerators, the list positions and the id texts together. The place of a row in the
// table is its expected index, so mPan in the sixth row must have the value 5. The ids are
// compared as they stand, uneven spellings included: FX-Delay-Highcut-Enabled2 has a hyphen that
// FX-Delay-HighcutEnabled3 lacks.
TEST_F (Catalogue, EveryNamedIndexSpellsItsCatalogueId)
{
    using P = ParamId;
    // clang-format off
    const std::pair<ParamId, const char*> named[] = {
        { P::mMic1Vol, "M-Mic 1 Vol" },
        { P::mMic2Vol, "M-Mic 2 Vol" },
        { P::mMic3Vol, "M-Mic 3 Vol" },
        { P::mDiVol, "M-DI Vol" },
        { P::mMasterVol, "M-Master Vol" },
        { P::mPan, "M-Pan" },
        { P::mWidth, "M-Width" },
        { P::mDarivMode, "M-Dariv Mode" },
        { P::mBuzzFreq, "M-Buzz Freq" },
        { P::mBuzzToggle, "M-Buzz Toggle" },
        { P::mRelGain, "M-Rel Gain" },
        { P::mFxGain, "M-Fx Gain" },
        { P::mFaGain, "M-FA Gain" },
        { P::mFrGain, "M-FR Gain" },
        { P::mFretDariv, "M-Fret Dariv" },
        { P::mDiDelay, "M-DI Delay" },
        { P::mCapo, "M-Capo" },
        { P::mPitchBend, "M-Pitch Bend" },
        { P::mVibrato, "M-Vibrato" },
        { P::rFeedback, "R-Feedback" },
        { P::rMetronome, "R-Metronome" },
        { P::rInsertVel, "R-Insert Vel" },
        { P::rSyncToggle, "R-Sync Toggle" },
        { P::rTimeSig, "R-Time Sig" },
        { P::rQuantize, "R-Quantize" },
        { P::tSyncToggle, "T-Sync Toggle" },
        { P::tLoopToggle, "T-Loop Toggle" },
        { P::tVelProp, "T-Vel Prop" },
        { P::tVelHum, "T-Vel Hum" },
        { P::tSwing, "T-Swing" },
        { P::tDuration, "T-Duration" },
        { P::fxBypassed, "FX-Bypassed" },
        { P::fxCompToggle, "FX-Comp-Toggle" },
        { P::fxCompAttackTime, "FX-Comp-AttackTime" },
        { P::fxCompReleaseTime, "FX-Comp-ReleaseTime" },
        { P::fxCompSoftKnee, "FX-Comp-SoftKnee" },
        { P::fxCompThres, "FX-Comp-Thres" },
        { P::fxCompRatio, "FX-Comp-Ratio" },
        { P::fxCompRmsDetection, "FX-Comp-RMSDetection" },
        { P::fxCompAutoGain, "FX-Comp-AutoGain" },
        { P::fxCompAutoRelease, "FX-Comp-AutoRelease" },
        { P::fxCompMakeupGain, "FX-Comp-MakeupGain" },
        { P::fxCompCfAttackTime, "FX-Comp-CFAttackTime" },
        { P::fxCompCfReleaseTime, "FX-Comp-CFReleaseTime" },
        { P::fxEqToggle, "FX-EQ-Toggle" },
        { P::fxEqMakeupGain, "FX-EQ-MakeupGain" },
        { P::fxEqFilterType1, "FX-EQ-FilterType1" },
        { P::fxEqFilterType2, "FX-EQ-FilterType2" },
        { P::fxEqFilterType3, "FX-EQ-FilterType3" },
        { P::fxEqFilterType4, "FX-EQ-FilterType4" },
        { P::fxEqFilterType5, "FX-EQ-FilterType5" },
        { P::fxEqFilterType6, "FX-EQ-FilterType6" },
        { P::fxEqFilterType7, "FX-EQ-FilterType7" },
        { P::fxEqFilterType8, "FX-EQ-FilterType8" },
        { P::fxEqFreq1, "FX-EQ-Freq1" },
        { P::fxEqFreq2, "FX-EQ-Freq2" },
        { P::fxEqFreq3, "FX-EQ-Freq3" },
        { P::fxEqFreq4, "FX-EQ-Freq4" },
        { P::fxEqFreq5, "FX-EQ-Freq5" },
        { P::fxEqFreq6, "FX-EQ-Freq6" },
        { P::fxEqFreq7, "FX-EQ-Freq7" },
        { P::fxEqFreq8, "FX-EQ-Freq8" },
        { P::fxEqQ1, "FX-EQ-Q1" },
        { P::fxEqQ2, "FX-EQ-Q2" },
        { P::fxEqQ3, "FX-EQ-Q3" },
        { P::fxEqQ4, "FX-EQ-Q4" },
        { P::fxEqQ5, "FX-EQ-Q5" },
        { P::fxEqQ6, "FX-EQ-Q6" },
        { P::fxEqQ7, "FX-EQ-Q7" },
        { P::fxEqQ8, "FX-EQ-Q8" },
        { P::fxEqGain1, "FX-EQ-Gain1" },
        { P::fxEqGain2, "FX-EQ-Gain2" },
        { P::fxEqGain3, "FX-EQ-Gain3" },
        { P::fxEqGain4, "FX-EQ-Gain4" },
        { P::fxEqGain5, "FX-EQ-Gain5" },
        { P::fxEqGain6, "FX-EQ-Gain6" },
        { P::fxEqGain7, "FX-EQ-Gain7" },
        { P::fxEqGain8, "FX-EQ-Gain8" },
        { P::fxEqOrder1, "FX-EQ-Order1" },
        { P::fxEqOrder2, "FX-EQ-Order2" },
        { P::fxEqOrder3, "FX-EQ-Order3" },
        { P::fxEqOrder4, "FX-EQ-Order4" },
        { P::fxEqOrder5, "FX-EQ-Order5" },
        { P::fxEqOrder6, "FX-EQ-Order6" },
        { P::fxEqOrder7, "FX-EQ-Order7" },
        { P::fxEqOrder8, "FX-EQ-Order8" },
        { P::fxEqActivated1, "FX-EQ-Activated1" },
        { P::fxEqActivated2, "FX-EQ-Activated2" },
        { P::fxEqActivated3, "FX-EQ-Activated3" },
        { P::fxEqActivated4, "FX-EQ-Activated4" },
        { P::fxEqActivated5, "FX-EQ-Activated5" },
        { P::fxEqActivated6, "FX-EQ-Activated6" },
        { P::fxEqActivated7, "FX-EQ-Activated7" },
        { P::fxEqActivated8, "FX-EQ-Activated8" },
        { P::fxEqEnabled1, "FX-EQ-Enabled1" },
        { P::fxEqEnabled2, "FX-EQ-Enabled2" },
        { P::fxEqEnabled3, "FX-EQ-Enabled3" },
        { P::fxEqEnabled4, "FX-EQ-Enabled4" },
        { P::fxEqEnabled5, "FX-EQ-Enabled5" },
        { P::fxEqEnabled6, "FX-EQ-Enabled6" },
        { P::fxEqEnabled7, "FX-EQ-Enabled7" },
        { P::fxEqEnabled8, "FX-EQ-Enabled8" },
        { P::fxEqFreqEx1, "FX-EQ-Freq-Ex1" },
        { P::fxEqFreqEx2, "FX-EQ-Freq-Ex2" },
        { P::fxEqFreqEx3, "FX-EQ-Freq-Ex3" },
        { P::fxEqFreqEx4, "FX-EQ-Freq-Ex4" },
        { P::fxEqFreqEx5, "FX-EQ-Freq-Ex5" },
        { P::fxEqFreqEx6, "FX-EQ-Freq-Ex6" },
        { P::fxEqFreqEx7, "FX-EQ-Freq-Ex7" },
        { P::fxEqFreqEx8, "FX-EQ-Freq-Ex8" },
        { P::fxDelayToggle, "FX-Delay-Toggle" },
        { P::fxDelayGrid, "FX-Delay-Grid" },
        { P::fxDelayBpm, "FX-Delay-BPM" },
        { P::fxDelayBpmSync, "FX-Delay-BPMSync" },
        { P::fxDelaySend, "FX-Delay-Send" },
        { P::fxDelaySendReverb, "FX-Delay-Send-Reverb" },
        { P::fxDelayActivated1, "FX-Delay-Activated1" },
        { P::fxDelayActivated2, "FX-Delay-Activated2" },
        { P::fxDelayActivated3, "FX-Delay-Activated3" },
        { P::fxDelayActivated4, "FX-Delay-Activated4" },
        { P::fxDelayActivated5, "FX-Delay-Activated5" },
        { P::fxDelayActivated6, "FX-Delay-Activated6" },
        { P::fxDelayEnabled1, "FX-Delay-Enabled1" },
        { P::fxDelayEnabled2, "FX-Delay-Enabled2" },
        { P::fxDelayEnabled3, "FX-Delay-Enabled3" },
        { P::fxDelayEnabled4, "FX-Delay-Enabled4" },
        { P::fxDelayEnabled5, "FX-Delay-Enabled5" },
        { P::fxDelayEnabled6, "FX-Delay-Enabled6" },
        { P::fxDelayTime1, "FX-Delay-Time1" },
        { P::fxDelayTime2, "FX-Delay-Time2" },
        { P::fxDelayTime3, "FX-Delay-Time3" },
        { P::fxDelayTime4, "FX-Delay-Time4" },
        { P::fxDelayTime5, "FX-Delay-Time5" },
        { P::fxDelayTime6, "FX-Delay-Time6" },
        { P::fxDelayFeedback1, "FX-Delay-Feedback1" },
        { P::fxDelayFeedback2, "FX-Delay-Feedback2" },
        { P::fxDelayFeedback3, "FX-Delay-Feedback3" },
        { P::fxDelayFeedback4, "FX-Delay-Feedback4" },
        { P::fxDelayFeedback5, "FX-Delay-Feedback5" },
        { P::fxDelayFeedback6, "FX-Delay-Feedback6" },
        { P::fxDelayPan1, "FX-Delay-Pan1" },
        { P::fxDelayPan2, "FX-Delay-Pan2" },
        { P::fxDelayPan3, "FX-Delay-Pan3" },
        { P::fxDelayPan4, "FX-Delay-Pan4" },
        { P::fxDelayPan5, "FX-Delay-Pan5" },
        { P::fxDelayPan6, "FX-Delay-Pan6" },
        { P::fxDelayVolumeGain1, "FX-Delay-VolumeGain1" },
        { P::fxDelayVolumeGain2, "FX-Delay-VolumeGain2" },
        { P::fxDelayVolumeGain3, "FX-Delay-VolumeGain3" },
        { P::fxDelayVolumeGain4, "FX-Delay-VolumeGain4" },
        { P::fxDelayVolumeGain5, "FX-Delay-VolumeGain5" },
        { P::fxDelayVolumeGain6, "FX-Delay-VolumeGain6" },
        { P::fxDelayHighcutEnabled1, "FX-Delay-Highcut-Enabled1" },
        { P::fxDelayHighcutEnabled2, "FX-Delay-Highcut-Enabled2" },
        { P::fxDelayHighcutEnabled3, "FX-Delay-HighcutEnabled3" },
        { P::fxDelayHighcutEnabled4, "FX-Delay-HighcutEnabled4" },
        { P::fxDelayHighcutEnabled5, "FX-Delay-HighcutEnabled5" },
        { P::fxDelayHighcutEnabled6, "FX-Delay-HighcutEnabled6" },
        { P::fxDelayLowcutEnabled1, "FX-Delay-Lowcut-Enabled1" },
        { P::fxDelayLowcutEnabled2, "FX-Delay-Lowcut-Enabled2" },
        { P::fxDelayLowcutEnabled3, "FX-Delay-LowcutEnabled3" },
        { P::fxDelayLowcutEnabled4, "FX-Delay-LowcutEnabled4" },
        { P::fxDelayLowcutEnabled5, "FX-Delay-LowcutEnabled5" },
        { P::fxDelayLowcutEnabled6, "FX-Delay-LowcutEnabled6" },
        { P::fxDelayHighcutFreq1, "FX-Delay-Highcut-Freq1" },
        { P::fxDelayHighcutFreq2, "FX-Delay-Highcut-Freq2" },
        { P::fxDelayHighcutFreq3, "FX-Delay-HighcutFreq3" },
        { P::fxDelayHighcutFreq4, "FX-Delay-HighcutFreq4" },
        { P::fxDelayHighcutFreq5, "FX-Delay-HighcutFreq5" },
        { P::fxDelayHighcutFreq6, "FX-Delay-HighcutFreq6" },
        { P::fxDelayLowcutFreq1, "FX-Delay-Lowcut-Freq1" },
        { P::fxDelayLowcutFreq2, "FX-Delay-Lowcut-Freq2" },
        { P::fxDelayLowcutFreq3, "FX-Delay-LowcutFreq3" },
        { P::fxDelayLowcutFreq4, "FX-Delay-LowcutFreq4" },
        { P::fxDelayLowcutFreq5, "FX-Delay-LowcutFreq5" },
        { P::fxDelayLowcutFreq6, "FX-Delay-LowcutFreq6" },
        { P::fxReverbToggle, "FX-Reverb-Toggle" },
        { P::fxReverbBassGainEnabled, "FX-Reverb-BassGainEnabled" },
        { P::fxReverbTrebleGainEnabled, "FX-Reverb-TrebleGainEnabled" },
        { P::fxReverbIrType, "FX-Reverb-IRType" },
        { P::fxReverbSize, "FX-Reverb-Size" },
        { P::fxReverbPreDelay, "FX-Reverb-PreDelay" },
        { P::fxReverbBassGain, "FX-Reverb-BassGain" },
        { P::fxReverbTrebleGain, "FX-Reverb-TrebleGain" },
        { P::fxReverbVolumeGain, "FX-Reverb-VolumeGain" },
        { P::fxReverbSend, "FX-Reverb-Send" },
        { P::fxChannelEq1Toggle, "FX-ChannelEQ-1-Toggle" },
        { P::fxChannelEq1FilterType1, "FX-Channel-EQ-1-FilterType1" },
        { P::fxChannelEq1FilterType2, "FX-Channel-EQ-1-FilterType2" },
        { P::fxChannelEq1FilterType3, "FX-Channel-EQ-1-FilterType3" },
        { P::fxChannelEq1FilterType4, "FX-Channel-EQ-1-FilterType4" },
        { P::fxChannelEq1FilterType5, "FX-Channel-EQ-1-FilterType5" },
        { P::fxChannelEq1FilterType6, "FX-Channel-EQ-1-FilterType6" },
        { P::fxChannelEq1FilterType7, "FX-Channel-EQ-1-FilterType7" },
        { P::fxChannelEq1FilterType8, "FX-Channel-EQ-1-FilterType8" },
        { P::fxChannelEq1Freq1, "FX-ChannelEQ-1-Freq1" },
        { P::fxChannelEq1Freq2, "FX-ChannelEQ-1-Freq2" },
        { P::fxChannelEq1Freq3, "FX-ChannelEQ-1-Freq3" },
        { P::fxChannelEq1Freq4, "FX-ChannelEQ-1-Freq4" },
        { P::fxChannelEq1Freq5, "FX-ChannelEQ-1-Freq5" },
        { P::fxChannelEq1Freq6, "FX-ChannelEQ-1-Freq6" },
        { P::fxChannelEq1Freq7, "FX-ChannelEQ-1-Freq7" },
        { P::fxChannelEq1Freq8, "FX-ChannelEQ-1-Freq8" },
        { P::fxChannelEq1Q1, "FX-ChannelEQ-1-Q1" },
        { P::fxChannelEq1Q2, "FX-ChannelEQ-1-Q2" },
        { P::fxChannelEq1Q3, "FX-ChannelEQ-1-Q3" },
        { P::fxChannelEq1Q4, "FX-ChannelEQ-1-Q4" },
        { P::fxChannelEq1Q5, "FX-ChannelEQ-1-Q5" },
        { P::fxChannelEq1Q6, "FX-ChannelEQ-1-Q6" },
        { P::fxChannelEq1Q7, "FX-ChannelEQ-1-Q7" },
        { P::fxChannelEq1Q8, "FX-ChannelEQ-1-Q8" },
        { P::fxChannelEq1Gain1, "FX-ChannelEQ-1-Gain1" },
        { P::fxChannelEq1Gain2, "FX-ChannelEQ-1-Gain2" },
        { P::fxChannelEq1Gain3, "FX-ChannelEQ-1-Gain3" },
        { P::fxChannelEq1Gain4, "FX-ChannelEQ-1-Gain4" },
        { P::fxChannelEq1Gain5, "FX-ChannelEQ-1-Gain5" },
        { P::fxChannelEq1Gain6, "FX-ChannelEQ-1-Gain6" },
        { P::fxChannelEq1Gain7, "FX-ChannelEQ-1-Gain7" },
        { P::fxChannelEq1Gain8, "FX-ChannelEQ-1-Gain8" },
        { P::fxChannelEq1Order1, "FX-ChannelEQ-1-Order1" },
        { P::fxChannelEq1Order2, "FX-ChannelEQ-1-Order2" },
        { P::fxChannelEq1Order3, "FX-ChannelEQ-1-Order3" },
        { P::fxChannelEq1Order4, "FX-ChannelEQ-1-Order4" },
        { P::fxChannelEq1Order5, "FX-ChannelEQ-1-Order5" },
        { P::fxChannelEq1Order6, "FX-ChannelEQ-1-Order6" },
        { P::fxChannelEq1Order7, "FX-ChannelEQ-1-Order7" },
        { P::fxChannelEq1Order8, "FX-ChannelEQ-1-Order8" },
        { P::fxChannelEq1Activated1, "FX-ChannelEQ-1-Activated1" },
        { P::fxChannelEq1Activated2, "FX-ChannelEQ-1-Activated2" },
        { P::fxChannelEq1Activated3, "FX-ChannelEQ-1-Activated3" },
        { P::fxChannelEq1Activated4, "FX-ChannelEQ-1-Activated4" },
        { P::fxChannelEq1Activated5, "FX-ChannelEQ-1-Activated5" },
        { P::fxChannelEq1Activated6, "FX-ChannelEQ-1-Activated6" },
        { P::fxChannelEq1Activated7, "FX-ChannelEQ-1-Activated7" },
        { P::fxChannelEq1Activated8, "FX-ChannelEQ-1-Activated8" },
        { P::fxChannelEq1Enabled1, "FX-ChannelEQ-1-Enabled1" },
        { P::fxChannelEq1Enabled2, "FX-ChannelEQ-1-Enabled2" },
        { P::fxChannelEq1Enabled3, "FX-ChannelEQ-1-Enabled3" },
        { P::fxChannelEq1Enabled4, "FX-ChannelEQ-1-Enabled4" },
        { P::fxChannelEq1Enabled5, "FX-ChannelEQ-1-Enabled5" },
        { P::fxChannelEq1Enabled6, "FX-ChannelEQ-1-Enabled6" },
        { P::fxChannelEq1Enabled7, "FX-ChannelEQ-1-Enabled7" },
        { P::fxChannelEq1Enabled8, "FX-ChannelEQ-1-Enabled8" },
        { P::fxChannelEq1FreqEx1, "FX-ChannelEQ-1-Freq-Ex1" },
        { P::fxChannelEq1FreqEx2, "FX-ChannelEQ-1-Freq-Ex2" },
        { P::fxChannelEq1FreqEx3, "FX-ChannelEQ-1-Freq-Ex3" },
        { P::fxChannelEq1FreqEx4, "FX-ChannelEQ-1-Freq-Ex4" },
        { P::fxChannelEq1FreqEx5, "FX-ChannelEQ-1-Freq-Ex5" },
        { P::fxChannelEq1FreqEx6, "FX-ChannelEQ-1-Freq-Ex6" },
        { P::fxChannelEq1FreqEx7, "FX-ChannelEQ-1-Freq-Ex7" },
        { P::fxChannelEq1FreqEx8, "FX-ChannelEQ-1-Freq-Ex8" },
        { P::fxChannelEq2Toggle, "FX-ChannelEQ-2-Toggle" },
        { P::fxChannelEq2FilterType1, "FX-Channel-EQ-2-FilterType1" },
        { P::fxChannelEq2FilterType2, "FX-Channel-EQ-2-FilterType2" },
        { P::fxChannelEq2FilterType3, "FX-Channel-EQ-2-FilterType3" },
        { P::fxChannelEq2FilterType4, "FX-Channel-EQ-2-FilterType4" },
        { P::fxChannelEq2FilterType5, "FX-Channel-EQ-2-FilterType5" },
        { P::fxChannelEq2FilterType6, "FX-Channel-EQ-2-FilterType6" },
        { P::fxChannelEq2FilterType7, "FX-Channel-EQ-2-FilterType7" },
        { P::fxChannelEq2FilterType8, "FX-Channel-EQ-2-FilterType8" },
        { P::fxChannelEq2Freq1, "FX-ChannelEQ-2-Freq1" },
        { P::fxChannelEq2Freq2, "FX-ChannelEQ-2-Freq2" },
        { P::fxChannelEq2Freq3, "FX-ChannelEQ-2-Freq3" },
        { P::fxChannelEq2Freq4, "FX-ChannelEQ-2-Freq4" },
        { P::fxChannelEq2Freq5, "FX-ChannelEQ-2-Freq5" },
        { P::fxChannelEq2Freq6, "FX-ChannelEQ-2-Freq6" },
        { P::fxChannelEq2Freq7, "FX-ChannelEQ-2-Freq7" },
        { P::fxChannelEq2Freq8, "FX-ChannelEQ-2-Freq8" },
        { P::fxChannelEq2Q1, "FX-ChannelEQ-2-Q1" },
        { P::fxChannelEq2Q2, "FX-ChannelEQ-2-Q2" },
        { P::fxChannelEq2Q3, "FX-ChannelEQ-2-Q3" },
        { P::fxChannelEq2Q4, "FX-ChannelEQ-2-Q4" },
        { P::fxChannelEq2Q5, "FX-ChannelEQ-2-Q5" },
        { P::fxChannelEq2Q6, "FX-ChannelEQ-2-Q6" },
        { P::fxChannelEq2Q7, "FX-ChannelEQ-2-Q7" },
        { P::fxChannelEq2Q8, "FX-ChannelEQ-2-Q8" },
        { P::fxChannelEq2Gain1, "FX-ChannelEQ-2-Gain1" },
        { P::fxChannelEq2Gain2, "FX-ChannelEQ-2-Gain2" },
        { P::fxChannelEq2Gain3, "FX-ChannelEQ-2-Gain3" },
        { P::fxChannelEq2Gain4, "FX-ChannelEQ-2-Gain4" },
        { P::fxChannelEq2Gain5, "FX-ChannelEQ-2-Gain5" },
        { P::fxChannelEq2Gain6, "FX-ChannelEQ-2-Gain6" },
        { P::fxChannelEq2Gain7, "FX-ChannelEQ-2-Gain7" },
        { P::fxChannelEq2Gain8, "FX-ChannelEQ-2-Gain8" },
        { P::fxChannelEq2Order1, "FX-ChannelEQ-2-Order1" },
        { P::fxChannelEq2Order2, "FX-ChannelEQ-2-Order2" },
        { P::fxChannelEq2Order3, "FX-ChannelEQ-2-Order3" },
        { P::fxChannelEq2Order4, "FX-ChannelEQ-2-Order4" },
        { P::fxChannelEq2Order5, "FX-ChannelEQ-2-Order5" },
        { P::fxChannelEq2Order6, "FX-ChannelEQ-2-Order6" },
        { P::fxChannelEq2Order7, "FX-ChannelEQ-2-Order7" },
        { P::fxChannelEq2Order8, "FX-ChannelEQ-2-Order8" },
        { P::fxChannelEq2Activated1, "FX-ChannelEQ-2-Activated1" },
        { P::fxChannelEq2Activated2, "FX-ChannelEQ-2-Activated2" },
        { P::fxChannelEq2Activated3, "FX-ChannelEQ-2-Activated3" },
        { P::fxChannelEq2Activated4, "FX-ChannelEQ-2-Activated4" },
        { P::fxChannelEq2Activated5, "FX-ChannelEQ-2-Activated5" },
        { P::fxChannelEq2Activated6, "FX-ChannelEQ-2-Activated6" },
        { P::fxChannelEq2Activated7, "FX-ChannelEQ-2-Activated7" },
        { P::fxChannelEq2Activated8, "FX-ChannelEQ-2-Activated8" },
        { P::fxChannelEq2Enabled1, "FX-ChannelEQ-2-Enabled1" },
        { P::fxChannelEq2Enabled2, "FX-ChannelEQ-2-Enabled2" },
        { P::fxChannelEq2Enabled3, "FX-ChannelEQ-2-Enabled3" },
        { P::fxChannelEq2Enabled4, "FX-ChannelEQ-2-Enabled4" },
        { P::fxChannelEq2Enabled5, "FX-ChannelEQ-2-Enabled5" },
        { P::fxChannelEq2Enabled6, "FX-ChannelEQ-2-Enabled6" },
        { P::fxChannelEq2Enabled7, "FX-ChannelEQ-2-Enabled7" },
        { P::fxChannelEq2Enabled8, "FX-ChannelEQ-2-Enabled8" },
        { P::fxChannelEq2FreqEx1, "FX-ChannelEQ-2-Freq-Ex1" },
        { P::fxChannelEq2FreqEx2, "FX-ChannelEQ-2-Freq-Ex2" },
        { P::fxChannelEq2FreqEx3, "FX-ChannelEQ-2-Freq-Ex3" },
        { P::fxChannelEq2FreqEx4, "FX-ChannelEQ-2-Freq-Ex4" },
        { P::fxChannelEq2FreqEx5, "FX-ChannelEQ-2-Freq-Ex5" },
        { P::fxChannelEq2FreqEx6, "FX-ChannelEQ-2-Freq-Ex6" },
        { P::fxChannelEq2FreqEx7, "FX-ChannelEQ-2-Freq-Ex7" },
        { P::fxChannelEq2FreqEx8, "FX-ChannelEQ-2-Freq-Ex8" },
        { P::fxChannelEq3Toggle, "FX-ChannelEQ-3-Toggle" },
        { P::fxChannelEq3FilterType1, "FX-ChannelEQ-3-FilterType1" },
        { P::fxChannelEq3FilterType2, "FX-ChannelEQ-3-FilterType2" },
        { P::fxChannelEq3FilterType3, "FX-ChannelEQ-3-FilterType3" },
        { P::fxChannelEq3FilterType4, "FX-ChannelEQ-3-FilterType4" },
        { P::fxChannelEq3FilterType5, "FX-ChannelEQ-3-FilterType5" },
        { P::fxChannelEq3FilterType6, "FX-ChannelEQ-3-FilterType6" },
        { P::fxChannelEq3FilterType7, "FX-ChannelEQ-3-FilterType7" },
        { P::fxChannelEq3FilterType8, "FX-ChannelEQ-3-FilterType8" },
        { P::fxChannelEq3Freq1, "FX-ChannelEQ-3-Freq1" },
        { P::fxChannelEq3Freq2, "FX-ChannelEQ-3-Freq2" },
        { P::fxChannelEq3Freq3, "FX-ChannelEQ-3-Freq3" },
        { P::fxChannelEq3Freq4, "FX-ChannelEQ-3-Freq4" },
        { P::fxChannelEq3Freq5, "FX-ChannelEQ-3-Freq5" },
        { P::fxChannelEq3Freq6, "FX-ChannelEQ-3-Freq6" },
        { P::fxChannelEq3Freq7, "FX-ChannelEQ-3-Freq7" },
        { P::fxChannelEq3Freq8, "FX-ChannelEQ-3-Freq8" },
        { P::fxChannelEq3Q1, "FX-ChannelEQ-3-Q1" },
        { P::fxChannelEq3Q2, "FX-ChannelEQ-3-Q2" },
        { P::fxChannelEq3Q3, "FX-ChannelEQ-3-Q3" },
        { P::fxChannelEq3Q4, "FX-ChannelEQ-3-Q4" },
        { P::fxChannelEq3Q5, "FX-ChannelEQ-3-Q5" },
        { P::fxChannelEq3Q6, "FX-ChannelEQ-3-Q6" },
        { P::fxChannelEq3Q7, "FX-ChannelEQ-3-Q7" },
        { P::fxChannelEq3Q8, "FX-ChannelEQ-3-Q8" },
        { P::fxChannelEq3Gain1, "FX-ChannelEQ-3-Gain1" },
        { P::fxChannelEq3Gain2, "FX-ChannelEQ-3-Gain2" },
        { P::fxChannelEq3Gain3, "FX-ChannelEQ-3-Gain3" },
        { P::fxChannelEq3Gain4, "FX-ChannelEQ-3-Gain4" },
        { P::fxChannelEq3Gain5, "FX-ChannelEQ-3-Gain5" },
        { P::fxChannelEq3Gain6, "FX-ChannelEQ-3-Gain6" },
        { P::fxChannelEq3Gain7, "FX-ChannelEQ-3-Gain7" },
        { P::fxChannelEq3Gain8, "FX-ChannelEQ-3-Gain8" },
        { P::fxChannelEq3Order1, "FX-ChannelEQ-3-Order1" },
        { P::fxChannelEq3Order2, "FX-ChannelEQ-3-Order2" },
        { P::fxChannelEq3Order3, "FX-ChannelEQ-3-Order3" },
        { P::fxChannelEq3Order4, "FX-ChannelEQ-3-Order4" },
        { P::fxChannelEq3Order5, "FX-ChannelEQ-3-Order5" },
        { P::fxChannelEq3Order6, "FX-ChannelEQ-3-Order6" },
        { P::fxChannelEq3Order7, "FX-ChannelEQ-3-Order7" },
        { P::fxChannelEq3Order8, "FX-ChannelEQ-3-Order8" },
        { P::fxChannelEq3Activated1, "FX-ChannelEQ-3-Activated1" },
        { P::fxChannelEq3Activated2, "FX-ChannelEQ-3-Activated2" },
        { P::fxChannelEq3Activated3, "FX-ChannelEQ-3-Activated3" },
        { P::fxChannelEq3Activated4, "FX-ChannelEQ-3-Activated4" },
        { P::fxChannelEq3Activated5, "FX-ChannelEQ-3-Activated5" },
        { P::fxChannelEq3Activated6, "FX-ChannelEQ-3-Activated6" },
        { P::fxChannelEq3Activated7, "FX-ChannelEQ-3-Activated7" },
        { P::fxChannelEq3Activated8, "FX-ChannelEQ-3-Activated8" },
        { P::fxChannelEq3Enabled1, "FX-ChannelEQ-3-Enabled1" },
        { P::fxChannelEq3Enabled2, "FX-ChannelEQ-3-Enabled2" },
        { P::fxChannelEq3Enabled3, "FX-ChannelEQ-3-Enabled3" },
        { P::fxChannelEq3Enabled4, "FX-ChannelEQ-3-Enabled4" },
        { P::fxChannelEq3Enabled5, "FX-ChannelEQ-3-Enabled5" },
        { P::fxChannelEq3Enabled6, "FX-ChannelEQ-3-Enabled6" },
        { P::fxChannelEq3Enabled7, "FX-ChannelEQ-3-Enabled7" },
        { P::fxChannelEq3Enabled8, "FX-ChannelEQ-3-Enabled8" },
        { P::fxChannelEq3FreqEx1, "FX-ChannelEQ-3-Freq-Ex1" },
        { P::fxChannelEq3FreqEx2, "FX-ChannelEQ-3-Freq-Ex2" },
        { P::fxChannelEq3FreqEx3, "FX-ChannelEQ-3-Freq-Ex3" },
        { P::fxChannelEq3FreqEx4, "FX-ChannelEQ-3-Freq-Ex4" },
        { P::fxChannelEq3FreqEx5, "FX-ChannelEQ-3-Freq-Ex5" },
        { P::fxChannelEq3FreqEx6, "FX-ChannelEQ-3-Freq-Ex6" },
        { P::fxChannelEq3FreqEx7, "FX-ChannelEQ-3-Freq-Ex7" },
        { P::fxChannelEq3FreqEx8, "FX-ChannelEQ-3-Freq-Ex8" },
        { P::sBendMode, "S-Bend Mode" },
        { P::str4Tuner, "Str 4 Tuner" },
        { P::str3Tuner, "Str 3 Tuner" },
        { P::str2Tuner, "Str 2 Tuner" },
        { P::str1Tuner, "Str 1 Tuner" },
        { P::holdPedalTog, "Hold Pedal Tog" },
        { P::playMode, "Play Mode" },
        { P::autoLegato, "Auto Legato" },
        { P::bendRange, "Bend Range" },
        { P::polyBenderTog, "Poly Bender Tog" },
        { P::sModPitchRange, "S-Mod Pitch Range" },
        { P::sModVolumeRange, "S-Mod Volume Range" },
        { P::sModTime, "S-Mod Time" },
        { P::sAutoModToggle, "S-Auto Mod Toggle" },
        { P::cycleModeSwitch, "Cycle Mode Switch" },
        { P::cyclePlusTog, "Cycle Plus Tog" },
        { P::pedalNoiseTog, "Pedal Noise Tog" },
        { P::mCapoLogicSwitch, "M-Capo Logic Switch" },
        { P::mStartTime, "M-Start Time" },
        { P::mAttackTime, "M-Attack Time" },
        { P::mDecayTime, "M-Decay Time" },
        { P::mSustainDb, "M-Sustain DB" },
        { P::mReleaseTime, "M-Release Time" },
        { P::numHostParams, "Num Host Params" },
        { P::mMic2Solo, "M-Mic2 Solo" },
        { P::mMic3Solo, "M-Mic3 Solo" },
        { P::mDiSolo, "M-DI Solo" },
        { P::mMic2Mute, "M-Mic2 Mute" },
        { P::mMic3Mute, "M-Mic3 Mute" },
        { P::mDiMute, "M-DI Mute" },
        { P::rPlayToggle, "R-Play Toggle" },
        { P::rSyncHostPlaybackToggle, "R-Sync Host Playback Toggle" },
        { P::tPlayToggle, "T-Play Toggle" },
        { P::tPlaybackToggle, "T-Playback Toggle" },
        { P::tTrackIndex, "T-Track Index" },
        { P::masterTune, "Master Tune" },
        { P::maxVoices, "Max Voices" },
        { P::velSensitivity, "Vel Sensitivity" },
        { P::offVelocity, "Off Velocity" },
        { P::autoOffVelocity, "Auto Off Velocity" },
        { P::sModStartTime, "S-Mod Start Time" },
        { P::sModAttackTime, "S-Mod Attack Time" },
        { P::sModHoldTime, "S-Mod Hold Time" },
        { P::sModDecayTime, "S-Mod Decay Time" },
        { P::sModSustain, "S-Mod Sustain" },
    };
    // clang-format on
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // Makes sure that the table covers the whole list. Without it a parameter added at the end
    // could go unnamed and the loop would still pass. The cast gives both sides the same unsigned
    // type.
    ASSERT_EQ (std::size (named), (size_t) ZUNParameterList::kNumParameters);
    for (size_t i = 0; i < std::size (named); ++i)
    {
        // The pair is copied, which costs little as it holds an enumerator and a pointer to a
        // literal.
        const auto [id, name] = named[i];
        // Not fatal, so a shift is shown in full: with one entry inserted at 5, each later name
        // would be reported as off by one, and the first name printed shows where it began.
        EXPECT_EQ (paramIndex (id), (int) i) << name;
        auto* p = list.getParameter (id);
        ASSERT_NE (p, nullptr) << name;
        EXPECT_EQ (p->id, juce::String (name));
    }
}


// The display name is one string with line breaks: the title first, then the help text. These
// cases cover a starred help line, one without the star, an empty one and a parameter that has no
// help at all.
TEST_F (Catalogue, HelpTextsFollowTheDisplayNameOnTheirOwnLines)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    const struct
    {
        ParamId index;
        // Null and an empty string mean different things here: null skips the comparison, while ""
        // demands that the second line exists and is empty.
        const char* secondLine;
        // Counts the title as well, so 2 means one line of help and 1 means none.
        int lines;
    } cases[] = {
        { ParamId::mBuzzToggle, "*When toggled on, notes will be randomly buzzed depending on frequency.", 2 },
        { ParamId::cyclePlusTog, "When toggled on, more cycles will be available for each note.", 2 }, // the one without "*"
        { ParamId::mAttackTime, "", 2 },
        { ParamId::mMic1Vol, nullptr, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        // A line break at the very end still starts a new line, so a title followed by nothing but
        // a break gives two entries. That is the mAttackTime case.
        const auto lines = juce::StringArray::fromLines (list.getParameter (c.index)->displayName);
        // Fatal, so that a missing second line is reported as a wrong count and not as a text that
        // differs.
        ASSERT_EQ (lines.size(), c.lines);
        if (c.secondLine != nullptr)
        {
            EXPECT_EQ (lines[1], c.secondLine);
        }
    }
    // Handled outside the table because it has three help lines under its title, four lines in
    // all.
    const auto startTime = juce::StringArray::fromLines (list.getParameter (ParamId::mStartTime)->displayName);
    ASSERT_EQ (startTime.size(), 4);
    EXPECT_EQ (startTime[2], "*Set Start Time to 50ms and Track Delay of DAWs to 0ms for real-time playing.");
    // Starts at 1, as the title at 0 carries no star.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (startTime[i].startsWith ("*"));
}

// Letter case is ignored when an id is looked up, but hyphens are not. The filter types of channel
// EQ 1 are spelled Channel-EQ while those of channel EQ 3 are spelled ChannelEQ, so using the
// second form for EQ 1 finds nothing. The delay cut ids change their form between 2 and 3 in the
// same way.
TEST_F (Catalogue, IdsAreFoundInAnyLetterCaseAndOnlyAsSpelled)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    const struct
    {
        const char* id;
        // The position in the list, or -1 where no parameter may be found.
        int index;
    } cases[] = {
        { "FX-EQ-Freq1", 54 },
        { "fx-eq-freq1", 54 },
        { "FX-EQ-FREQ1", 54 },
        { "FX-ChannelEQ-3-FilterType1", 317 },
        { "FX-Channel-EQ-1-FilterType1", 187 },
        { "FX-ChannelEQ-1-FilterType1", -1 },
        { "FX-Delay-Highcut-Enabled2", 153 },
        { "FX-Delay-HighcutEnabled3", 154 },
        { "FX-Delay-HighcutEnabled2", -1 },
        { "FX-Delay-Lowcut-Freq2", 171 },
        { "FX-Delay-LowcutFreq3", 172 },
        { "FX-ChannelEQ-2-Q5", 272 },
        { "hold pedal tog", 386 },
        { "Num Host Params", 404 },
        { "", -1 },
    };
    // An empty id is among the cases and has to give -1 like any other unknown text, not the first
    // parameter.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (list.indexOfId (c.id), c.index);
        // Both lookups have to agree: where one gives an index, the other gives the parameter at
        // that index, and -1 goes with null.
        EXPECT_EQ (list.findParameter (c.id), c.index >= 0 ? list.getParameter (c.index) : nullptr);
    }
}

// Pins down what a newly built list holds before anything is loaded or learned, starting with
// which controller moves which parameter.
TEST_F (Catalogue, DefaultControllerMapAndListState)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // Maps a controller source to a parameter index. By the table of names above, pitch bend goes
    // to 17, M-Pitch Bend, and controller 1, the modulation wheel in MIDI, to 18, M-Vibrato.
    // Controllers 7 and 10 are volume and pan and go to 4 and 5; controller 64, the hold pedal,
    // goes to 386.
    std::map<int, int> expected {
        { KQParameterList::kSourcePitchBend, 17 },
        { KQParameterList::sourceOfController (1), 18 },
        { KQParameterList::sourceOfController (2), 12 },
        { KQParameterList::sourceOfController (7), 4 },
        { KQParameterList::sourceOfController (10), 5 },
        { KQParameterList::sourceOfController (64), 386 },
    };
    // Goes through all sources and not just the six expected ones, so an extra assignment is
    // caught as well.
    for (int source = 0; source < KQParameterList::kNumControllerSources; ++source)
    {
        SCOPED_TRACE (source);
        const auto it = expected.find (source);
        // A source without an entry in the map must hold -1, the mark for no parameter. Zero could
        // not serve as that mark, since it is the index of M-Mic 1 Vol.
        EXPECT_EQ (list.ccMap[(size_t) source].load(), it != expected.end() ? it->second : -1);
        // The saved map starts out empty throughout, even for the six sources that have a default
        // in the live map.
        EXPECT_EQ (list.savedCcMap[(size_t) source].load(), -1);
    }
    // No parameter is waiting for a controller yet.
    EXPECT_EQ (list.learnTarget.load(), -1);
    // Filling in the defaults during construction must not count as a change made to the state.
    EXPECT_FALSE (list.isModified());
    EXPECT_EQ (list.startPageName, "main");
    EXPECT_EQ (list.capoLogicCopy, 1);
    EXPECT_EQ (list.uiSettings.sampleSetupMark, 1);
    // Only the end of the path is compared, since the folder in front of it may differ between
    // machines; the path is printed if the check fails.
    EXPECT_TRUE (list.tabPath.endsWith ("Acoustic Bass Tab.gp")) << list.tabPath;
    EXPECT_TRUE (list.tunePath.isEmpty());
    EXPECT_TRUE (list.riffPath.isEmpty());
}

// Checks the preset managers in two ways: by their place in the list's own containers, and through
// the lookup by kind number.
TEST_F (Catalogue, PresetManagersByKindAndOrder)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    auto* global = list.getGlobalPresetManager();
    ASSERT_NE (global, nullptr);
    EXPECT_EQ (global->getManagerName(), "Presets");
    EXPECT_EQ (global->getWildcard(), "*.zevstate");
    EXPECT_EQ (global->getFileExtension(), "zevstate");

    // The size is a fatal check because the next lines read element 0.
    ASSERT_EQ (list.getSampleSetupPresetManagers().size(), 1u);
    EXPECT_EQ (list.getSampleSetupPresetManagers()[0]->getWildcard(), "*.ZEVFg");
    EXPECT_EQ (list.getSampleSetupPresetManagers()[0]->getKind(), 6);

    const auto& fx = list.getFxPresetManagers();
    ASSERT_EQ (fx.size(), 4u);
    // The rows follow the order of the container, which is not the order of the kinds: EQ has kind
    // 3 and comes before Echo with kind 2. Code that needs a certain effect should therefore ask
    // by kind and not use the kind as a position.
    const struct
    {
        const char* name;
        const char* pattern;
        int kind;
    } fxExpected[] = { { "FX-Comp", "*.fxcompstate", 1 }, { "FX-EQ", "*.fxeqstate", 3 },
                       { "FX-Echo", "*.fxechostate", 2 }, { "FX-Reverb", "*.fxreverbstate", 4 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (fx[i]->getManagerName(), fxExpected[i].name);
        EXPECT_EQ (fx[i]->getWildcard(), fxExpected[i].pattern);
        EXPECT_EQ (fx[i]->getKind(), fxExpected[i].kind);
        // Compares pointers, so the lookup has to return the very manager held in the container
        // and not another one with equal settings.
        EXPECT_EQ (list.getPresetManager (fxExpected[i].kind), fx[i].get());
    }

    auto* riff = list.getRiffPresetManager();
    ASSERT_NE (riff, nullptr);
    // This manager takes two file types, given here without a dot.
    EXPECT_EQ (riff->getExtensions(), juce::StringArray ({ "briff", "dorev" }));
    // The extension is matched without regard to letter case: DOREV in capitals is accepted, while
    // mid is not in the list and is refused.
    EXPECT_TRUE (riff->isPresetFile ("/x/Groove.DOREV"));
    EXPECT_FALSE (riff->isPresetFile ("/x/Groove.mid"));
    // Kind 0 is the global manager and 9 the riff manager. No manager has kind 5, although 4 and 6
    // are both in use, so callers must be ready for null from the lookup.
    EXPECT_EQ (list.getPresetManager (0), global);
    EXPECT_EQ (list.getPresetManager (9), riff);
    EXPECT_EQ (list.getPresetManager (5), nullptr);
}

// Follows each default along its whole way: from the fixture to the value stored in the parameter,
// to the value the list reports, and to the parameter that the host sees.
TEST_F (Catalogue, DefaultsApplyAndTheHostSeesTheAutomatableParametersUpTo403)
{
    size_t expectedHostCount = 0;
    // A host parameter is expected only where the row is automatable and the index is at most 403.
    // The rows from 404 on stay out whatever their flag says. The loop below uses the same
    // condition, and the two have to be kept in step.
    for (const auto& row : fixture)
        if (row.index <= 403 && row.flag ("automatable"))
            ++expectedHostCount;

    // Uses a complete processor and not a bare list as the other tests do, since the host's view
    // is read from the processor.
    Zev2AudioProcessor processor;
    auto& list = processor.getParameterList();
    const auto& hostParameters = processor.getParameters();
    // Fatal, because the loop takes one host parameter for each visible row. With equal counts the
    // index h stays within the array.
    ASSERT_EQ ((size_t) hostParameters.size(), expectedHostCount);

    // Position in the host's own numbering. It advances only on visible rows and so falls behind
    // the list index once a row has been left out. If index 2 were hidden, index 3 would be at
    // position 2 and still have the ID "3". The rows must therefore come in the order in which the
    // host parameters were created.
    int h = 0;
    for (const auto& row : fixture)
    {
        SCOPED_TRACE (row.index);
        auto* p = list.getParameter (row.index);
        if (row.index != 404) // never applied, not even stored
        {
            // The width is kept as a fraction; the list reads it back on the host's scale.
            const float stored = row.index == paramIndex (ParamId::mWidth) ? row.defaultValue / 100.0f : row.defaultValue;
            // Reads the value as the parameter stores it. A switch gives exactly 1 or 0, decided
            // by whether the default is above 0.5. The width is stored divided by 100, so a
            // default of 50 would be held as 0.5.
            EXPECT_EQ (p->getValueAsFloat(), row.kind == "bool" ? (row.defaultValue > 0.5f ? 1.0f : 0.0f) : stored);
            if (row.kind != "bool")
            {
                // The list's own getter gives the catalogue's scale again, so no exception for the
                // width is needed here: 0.5 in storage would read as 50.
                EXPECT_EQ (list.getParameterValue (row.index), row.defaultValue);
            }
        }

        const bool visible = row.index <= 403 && row.flag ("automatable");
        // Checked for hidden rows too, which must have no host parameter attached. Only after that
        // does the loop move on to the next row.
        EXPECT_EQ (p->hostParameter != nullptr, visible);
        if (! visible)
            continue;

        // Host numbering is the order of creation; the ID keeps the list index.
        auto* hp = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[h++]);
        // The cast gives null for an object of another type. A visible row has a host parameter,
        // so the comparison then fails and ends the test before hp is used.
        ASSERT_EQ (hp, p->hostParameter);
        EXPECT_EQ (hp->getParameterID(), juce::String (row.index));
        // The host is shown the id and not the display name, which may carry help lines. The
        // argument is the longest name accepted, and 100 leaves room for the ids in the table
        // above.
        EXPECT_EQ (hp->getName (100), row.id);
        // In JUCE a meta parameter is one that may change other parameters, and the host is told
        // so. All the visible ones are expected to say this.
        EXPECT_TRUE (hp->isMetaParameter());
        const auto& range = hp->getNormalisableRange();
        // For a switch the normalised default is simply 0 or 1, so it is compared directly and the
        // range checks below are skipped.
        if (row.kind == "bool")
        {
            EXPECT_EQ (hp->getDefaultValue(), row.defaultValue > 0.5f ? 1.0f : 0.0f);
            continue;
        }
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        // The host keeps the default as a fraction from 0 to 1. Converting it back to the real
        // scale can lose a little in rounding, so the comparison has a tolerance. It grows with
        // the value: 0.01001 for a default of 1000, while the fixed part still allows 0.00001 when
        // the default is 0.
        EXPECT_NEAR (range.convertFrom0to1 (hp->getDefaultValue()), row.defaultValue,
                     std::abs (row.defaultValue) * 1e-5f + 1e-5f);
        // Both sides are fractions from 0 to 1 here, so they can be compared exactly: a new
        // processor has to start with each of these parameters at its default.
        EXPECT_EQ (hp->getValue(), hp->getDefaultValue());
    }
}
