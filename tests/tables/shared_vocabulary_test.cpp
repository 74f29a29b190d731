/*
 * Pins the word lists that several parts of the program share: notes, keys, note values, MIDI
 * controllers, articulations and FX notes. Many of them are parallel tables, where the same index
 * has to mean the same thing in the name, abbreviation and id lists, so the tests check order as
 * strictly as text. The controller tests split the 128 numbers into named and plain ones and show
 * that together they cover the range. Later tests follow the links outwards, to the key-switch ids
 * and back from stored text to a position.
 */
#include "tables/KeyboardTables.h"
#include "tables/RiffNoteTables.h"
#include "tables/SharedVocabulary.h"
#include "tests/tables/TableExpect.h"

using zev::test::entriesOf;
using zev::test::tableIs;

TEST (SharedVocabulary, TablesHoldTheirEntriesInOrder)
{
    // The index is the pitch class, counted from C = 0, and other tables and tests rely on that.
    EXPECT_TRUE (tableIs (entriesOf (kNoteNames), { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }));
    EXPECT_TRUE (tableIs (entriesOf (kOctaveOffsetNames),
                          { "+0", "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8", "+9", "+10", "+11" }));
    EXPECT_TRUE (tableIs (entriesOf (kNoteNamesWithNone),
                          { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "--" }));
    EXPECT_TRUE (tableIs (entriesOf (kPresetGenres), { "Rock", "Pop", "Metal", "Jazz", "Blues", "Funk", "Folk", "R&B",
                                                       "Country", "Alternative", "Classical", "Reggae", "Other" }));
    EXPECT_TRUE (tableIs (entriesOf (kGridNoteValues), { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" }));
    EXPECT_TRUE (tableIs (entriesOf (kTimeSignatureNames),
                          { "2/4", "3/4", "4/4", "6/8", "4/4Tri", "3/4Tri", "5/4", "6/4", "7/4", "8/4", "8/4Tri" }));
    EXPECT_TRUE (tableIs (entriesOf (kNoteValueNames), { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128",
                                                         "1/2Tri", "1/4Tri", "1/8Tri", "1/16Tri", "1/32Tri", "1/64Tri" }));
    EXPECT_TRUE (tableIs (entriesOf (kKeyNames),
                          { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                            "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm" }));
    // Semitones above the root, so the values stay within 0 to 11 and work for any root.
    EXPECT_EQ (kMajorScaleSteps, (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_TRUE (tableIs (entriesOf (kStringAssignModeNames), { "None", "StringAssignment", "Channel" }));
    EXPECT_TRUE (tableIs (entriesOf (kStringAssignModeIds), { "__RiffNone", "__RiffStrAss", "__RiffChannel" }));
    EXPECT_TRUE (tableIs (entriesOf (kRiffNoteDisplayIds), { "__RiffFret", "__RiffPitch", "__RiffPitchFret", "__RiffVel",
                                                             "__RiffOffVel", "__RiffDispPos", "__RiffDispNone" }));
    EXPECT_TRUE (tableIs (entriesOf (kEditToolIds), { "__RiffSel", "__RiffMove", "__RiffMute", "__RiffDraw", "__RiffErase",
                                                      "__RiffCopyMove", "__RiffLengthDrag", "__RiffSplit", "__RiffGlue" }));
    EXPECT_EQ (kRiffFileExtension, ".briff");
    EXPECT_EQ (kDeleteKeyHint, "Backspace / Delete)");
}

TEST (SharedVocabulary, PositionsThatOtherCodeComputes)
{
    // Minor keys sit at 12 + root.
    for (int root = 0; root < 12; ++root)
    {
        // Ties the key list to the note list: root 1 gives "C#" at 1 and "C#m" at 13. A spelling
        // changed in one list alone fails here.
        EXPECT_EQ (kKeyNames[root], kNoteNames[root]);
        EXPECT_EQ (kKeyNames[12 + root], kNoteNames[root] + "m");
    }

    EXPECT_EQ (kKeyNames[13], "C#m");
    EXPECT_EQ (kKeyNames[23], "Bm");
    EXPECT_EQ (kNoteValueNames[7], "1/128");
    EXPECT_EQ (kNoteValueNames[13], "1/64Tri");
    // The entry for no note follows the twelve pitch classes, so indices 0 to 11 mean the same as
    // in kNoteNames.
    EXPECT_EQ (kNoteNamesWithNone[12], "--");

    EXPECT_EQ (kShortcutHintPrefix, "(Ctrl + ");
    // The eight characters include the trailing blank, so the key's name can be appended directly.
    EXPECT_EQ (kShortcutHintPrefix.length(), 8);
    EXPECT_TRUE (kShortcutHintPrefix.endsWithChar (' '));

    EXPECT_EQ (kStringAssignModeNames.indexOf ("Channel"), 2);
    EXPECT_EQ (kTimeSignatureNames[4], "4/4Tri");
}

//==============================================================================
namespace
{
// One row of expected values: the controller number, the name from the name table and the key from
// the key table. In the tables the row belongs at position cc + 1.
struct NamedController
{
    int cc;
    const char* name;
    const char* key;
};

// Controllers with their own name; the stored key of each is written out rather than derived.
constexpr NamedController kNamed[] = {
    { 0, "0.BankSel MSB", "0.BankSelMSB" },         { 1, "1.Mod", "1.Mod" },
    { 2, "2.Breath", "2.Breath" },                  { 4, "4.Foot", "4.Foot" },
    { 5, "5.Portamento", "5.Portamento" },          { 6, "6.DataEnt MSB", "6.DataEntMSB" },
    { 7, "7.Volume", "7.Volume" },                  { 8, "8.Balance", "8.Balance" },
    { 10, "10.Pan", "10.Pan" },                     { 11, "11.Exp", "11.Exp" },
    { 16, "16.Gen Purp 1", "16.GenPurp1" },         { 17, "17.Gen Purp 2", "17.GenPurp2" },
    { 18, "18.Gen Purp 3", "18.GenPurp3" },         { 19, "19.Gen Purp 4", "19.GenPurp4" },
    { 32, "32.BankSel LSB", "32.BankSelLSB" },      { 33, "33.Modulation LSB", "33.ModulationLSB" },
    { 34, "34.Breath LSB", "34.BreathLSB" },        { 36, "36.Foot LSB", "36.FootLSB" },
    { 37, "37.Porta LSB", "37.PortaLSB" },          { 38, "38.DataEnt LSB", "38.DataEntLSB" },
    { 39, "39.Volume LSB", "39.VolumeLSB" },        { 40, "40.Balance LSB", "40.BalanceLSB" },
    { 42, "42.Pan LSB", "42.PanLSB" },              { 43, "43.Expr LSB", "43.ExprLSB" },
    { 64, "64.Hold", "64.Hold" },                   { 65, "65.Porta On/Off", "65.PortaOnOff" },
    { 66, "66.Sostenuto", "66.Sostenuto" },         { 67, "67.Soft Pedal", "67.SoftPedal" },
    { 68, "68.Legato FS", "68.LegatoFS" },          { 69, "69.Hold 2", "69.Hold2" },
    { 70, "70.Dariv Var", "70.SoundVar" },          { 71, "71.Harmonic", "71.Harmonic" },
    { 72, "72.Release Time", "72.ReleaseTime" },    { 73, "73.Attack Time", "73.AttackTime" },
    { 74, "74.Brightness", "74.Brightness" },       { 80, "80.Gen Purp 5", "80.GenPurp5" },
    { 81, "81.Gen Purp 6", "81.GenPurp6" },         { 82, "82.Gen Purp 7", "82.GenPurp7" },
    { 83, "83.Gen Purp 8", "83.GenPurp8" },         { 84, "84.Porta Ctrl", "84.PortaCtrl" },
    { 91, "91.ExtEff 1 Depth", "91.ExtEff1Depth" }, { 92, "92.ExtEff 2 Depth", "92.ExtEff2Depth" },
    { 93, "93.ExtEff 3 Depth", "93.ExtEff3Depth" }, { 94, "94.ExtEff 4 Depth", "94.ExtEff4Depth" },
    { 95, "95.ExtEff 5 Depth", "95.ExtEff5Depth" }, { 96, "96.DataIncr", "96.DataIncr" },
    { 97, "97.DataDecr", "97.DataDecr" },           { 98, "98.NRPN LSB", "98.NRPNLSB" },
    { 99, "99.NRPN MSB", "99.NRPNMSB" },            { 100, "100.RPN LSB", "100.RPNLSB" },
    { 101, "101.RPN MSB", "101.RPNMSB" },           { 120, "120.AllSndOff", "120.AllSndOff" },
    { 121, "121.Reset Ctrl", "121.ResetCtrl" },     { 122, "122.Local Ctrl", "122.LocalCtrl" },
    { 123, "123.AllNoteOff", "123.AllNoteOff" },    { 124, "124.Omni Mode Off", "124.OmniModeOff" },
    { 125, "125.Omni Mode On", "125.OmniModeOn" },  { 126, "126.Mono Mode On", "126.MonoModeOn" },
    { 127, "127.Poly Mode On", "127.PolyModeOn" }
};

// Tells whether a controller has no name of its own and is listed as number plus ".Control". The
// ranges include both ends and add up to 69 numbers; kNamed has to hold the remaining 59. Giving a
// controller its own name means changing both places.
bool isPlainController (int cc)
{
    const auto in = [cc] (int a, int b) { return cc >= a && cc <= b; };
    return cc == 3 || cc == 9 || in (12, 15) || in (20, 31) || cc == 35 || cc == 41 || in (44, 63)
        || in (75, 79) || in (85, 90) || in (102, 119);
}
}

TEST (MidiControllerTables, EveryPositionHasTheNameAndKeyOfItsController)
{
    // 129 is the bend at position 0 plus 128 controllers, which is why controller cc is found at
    // cc + 1 throughout.
    ASSERT_EQ (kMidiCcNames.size(), 129);
    ASSERT_EQ (kMidiCcKeys.size(), 129);
    EXPECT_EQ (kMidiCcNames[0], "Bend");
    EXPECT_EQ (kMidiCcKeys[0], "Bend");

    int plain = 0;
    for (int cc = 0; cc < 128; ++cc)
    {
        SCOPED_TRACE ("controller " + std::to_string (cc));
        const auto& name = kMidiCcNames[cc + 1];
        // The dot belongs to the prefix: without it "1" would also match "10.Pan", and a shifted
        // table could slip through.
        EXPECT_TRUE (name.startsWith (juce::String (cc) + "."));

        if (isPlainController (cc))
        {
            ++plain;
            EXPECT_EQ (name, juce::String (cc) + ".Control");
            // ".Control" contains no blank or slash, so for plain controllers the key and the name
            // are the same text.
            EXPECT_EQ (kMidiCcKeys[cc + 1], name);
        }
    }
    // 2 single numbers, 4 for 12-15, 12 for 20-31, 2 more singles, 20 for 44-63, 5 for 75-79, 6
    // for 85-90 and 18 for 102-119 make 69. A range mistyped above changes this sum.
    EXPECT_EQ (plain, 69);

    for (const auto& c : kNamed)
    {
        SCOPED_TRACE (c.name);
        // No controller may be in both groups; otherwise the total below could reach 128 while
        // another number was left out.
        EXPECT_FALSE (isPlainController (c.cc));
        EXPECT_EQ (kMidiCcNames[c.cc + 1], c.name);
        EXPECT_EQ (kMidiCcKeys[c.cc + 1], c.key);
    }

    // 59 named and 69 plain make 128, so a controller added to or dropped from one group alone is
    // noticed.
    EXPECT_EQ ((int) std::size (kNamed) + plain, 128);
    EXPECT_EQ (kMidiCcNames[65], "64.Hold");
}

TEST (MidiControllerTables, KeysAreNamesWithoutBlanksAndSlashes)
{
    // Controller 70 is the one exception: its stored key keeps the general MIDI word.
    for (int position = 0; position < 129; ++position)
    {
        SCOPED_TRACE ("position " + std::to_string (position));
        // Takes out every blank and slash: "65.Porta On/Off" becomes "65.PortaOnOff".
        const auto derived = kMidiCcNames[position].removeCharacters (" /");

        // Position 71 is controller 70, because of the bend at the front. Name and key differ in
        // wording here, so a key must be read from its own table and cannot be derived from the
        // name.
        if (position == 71)
        {
            EXPECT_EQ (derived, "70.DarivVar");
            EXPECT_EQ (kMidiCcKeys[position], "70.SoundVar");
        }
        else
        {
            EXPECT_EQ (kMidiCcKeys[position], derived);
        }
    }

    EXPECT_EQ (kMidiCcKeys[66], "65.PortaOnOff");
    EXPECT_EQ (kMidiCcKeys.indexOf ("65.PortaOnOff"), 66);
}

TEST (MidiControllerTables, KeysFindTheirPositionAgain)
{
    // indexOf returns the first match, so getting the same position back for each key also proves
    // that the keys are unique. With a duplicate, the later position would come back as the
    // earlier one.
    for (int position = 0; position < 129; ++position)
        EXPECT_EQ (kMidiCcKeys.indexOf (kMidiCcKeys[position]), position) << kMidiCcKeys[position];
}

//==============================================================================
TEST (RiffNoteVocabulary, TablesHoldTheirEntriesInOrder)
{
    // Names, abbreviations and ids run in parallel: index 3 is "Palm Mute", "PM" and "__RiffPM".
    // Adding or moving an articulation means changing all three lists alike.
    EXPECT_TRUE (tableIs (entriesOf (kArticulationNames),
                          { "Sustain", "Accentuate", "Natural Harmonic", "Palm Mute", "Slide In" }));
    EXPECT_TRUE (tableIs (entriesOf (kArticulationAbbrevs), { "Sus", "Acc", "NH", "PM", "SI" }));
    EXPECT_TRUE (tableIs (entriesOf (kArticulationIds), { "__RiffSus", "__RiffAcc", "__RiffNH", "__RiffPM", "__RiffSI" }));
    // The fourteen FX kinds also have parallel name, abbreviation and id lists, and the order of
    // the kinds is tied to note numbers by a test further down.
    EXPECT_TRUE (tableIs (entriesOf (kFxNoteNames),
                          { "Hit Rim(mute)", "Hit Top(palm mute)", "Hit Top(finger mute)", "Hit Top(open)",
                            "Hit Rim(open)", "Scratch", "Breath", "String Slap", "Slap Left", "Slap Right",
                            "FX Slide 1", "FX Slide 2", "FX Slide 3", "FX Slide 4" }));
    EXPECT_TRUE (tableIs (entriesOf (kFxNoteAbbrevs), { "HRM", "HTPM", "HTFM", "HTO", "HRO", "Scr", "Br", "SS", "SL",
                                                        "SR", "FX1", "FX2", "FX3", "FX4" }));
    EXPECT_TRUE (tableIs (entriesOf (kFxNoteIds),
                          { "__RiffFxHTM", "__RiffFxHTPM", "__RiffFxHTFM", "__RiffFxHTO", "__RiffFxHR", "__RiffFxS1",
                            "__RiffFxBre", "__RiffFxSS", "__RiffFxSL", "__RiffFxSR", "__RiffFxFX1", "__RiffFxFX2",
                            "__RiffFxFX3", "__RiffFxFX4" }));
    // A shorter list with its own indices: "__RiffFxSL" is 5 here but 8 in the list of fourteen.
    // The ids are the same texts in both, but two abbreviations differ, "HTM" and "HR" here
    // against "HRM" and "HRO" there, so an abbreviation must be looked up in the list it came
    // from.
    EXPECT_TRUE (tableIs (entriesOf (kFxNoteAbbrevs7), { "HTM", "HTPM", "HTFM", "HTO", "HR", "SL", "SR" }));
    EXPECT_TRUE (tableIs (entriesOf (kFxNoteIds7), { "__RiffFxHTM", "__RiffFxHTPM", "__RiffFxHTFM", "__RiffFxHTO",
                                                     "__RiffFxHR", "__RiffFxSL", "__RiffFxSR" }));
    // Index 0 stands for no legato in both the name list and the id list, and the other two types
    // follow in the same order.
    EXPECT_TRUE (tableIs (entriesOf (kLegatoTypeNames), { "No Legato", "Legato Slide", "Hammer-On/Pull-Off" }));
    EXPECT_TRUE (tableIs (entriesOf (kLegatoTypeIds), { "__RiffNoLegato", "__RiffLegatoSlide", "__RiffLegatoHP" }));
    EXPECT_TRUE (tableIs (entriesOf (kLegatoExtraAbbrevs), { "SO", "BZ" }));
    EXPECT_TRUE (tableIs (entriesOf (kLegatoExtraIds), { "__RiffLegatoSO", "__RiffLegatoBZ" }));
}

TEST (RiffNoteVocabulary, FxKindsFollowTheFxKeySwitchNotes)
{
    // Kind k plays the sound of the k-th FX key (notes 78-82, then 89-97); the key-switch id
    // spells the kind's name without blanks and brackets.
    const int fxNotes[] = { 78, 79, 80, 81, 82, 89, 90, 91, 92, 93, 94, 95, 96, 97 };

    for (int kind = 0; kind < 14; ++kind)
    {
        // Lower case evens out the spelling: "Hit Top(palm mute)" becomes "hittoppalmmute", and
        // the id of note 79, "HitTopPalmMuteC", becomes "hittoppalmmutec".
        const auto spelled = kFxNoteNames[kind].removeCharacters (" ()").toLowerCase();
        const auto id = keySwitchIdForNote (fxNotes[kind], 0).toLowerCase();
        // Compares the beginning only, since the ids go on after the name: "Scratch" is matched by
        // "Scratch1C". Note 89 follows 82 directly in the list because 83 to 88 belong to no FX
        // kind.
        EXPECT_TRUE (id.startsWith (spelled)) << kFxNoteNames[kind] << " vs " << id;
    }

    EXPECT_EQ (kFxNoteAbbrevs[0], "HRM");
    EXPECT_EQ (kFxNoteIds[0], "__RiffFxHTM");
}

TEST (RiffNoteVocabulary, MetronomeSoundReadsBackFromItsAbbreviation)
{
    // The sound is the position in the list of seven. The match is exact, with no trimming and no
    // change of case, so "HR " and "hr" are unknown. Unknown text gives 0, the same as "HTM", so a
    // caller cannot tell the two apart; "HRO" from the longer list ends there as well.
    const struct { const char* stored; int sound; } cases[] = {
        { "HTM", 0 }, { "HTPM", 1 }, { "HTFM", 2 }, { "HTO", 3 }, { "HR", 4 }, { "SL", 5 }, { "SR", 6 },
        { "HRO", 0 }, { "hr", 0 }, { "", 0 }, { "HR ", 0 }
    };

    for (const auto& c : cases)
        EXPECT_EQ (metronomeSoundFromAbbrev (c.stored), c.sound) << '"' << c.stored << '"';

    // Round trip over the seven abbreviations. Sound 0 would pass through the fallback too, so it
    // is 1 to 6 that show the lookup working.
    for (int sound = 0; sound < 7; ++sound)
        EXPECT_EQ (metronomeSoundFromAbbrev (kFxNoteAbbrevs7[sound]), sound);
}
