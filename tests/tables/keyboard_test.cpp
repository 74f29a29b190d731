/*
 * Checks the tables that turn a MIDI note into a key-switch id, a key colour, a drawing position
 * or the name of an open string. The expected zones and ids are written out independently here and
 * then compared over whole note ranges, so gaps count as much as entries. Key switches and colours
 * are also checked against each other: in mode 0 a key has a switch colour exactly when it has an
 * id. Inputs outside the tables are part of the contract and give an empty string or colour class
 * 5.
 */
#include "tables/KeyboardTables.h"
#include "tables/SharedVocabulary.h"
#include "tests/tables/TableExpect.h"

#include <map>

using zev::test::entriesOf;
using zev::test::tableIs;

TEST (KeyboardVocabulary, LanguagesSkinsLayers)
{
    EXPECT_TRUE (tableIs (entriesOf (kUiLanguages), { "English", "Chinese" }));
    // The position counts as well as the text, so swapping the two languages fails here.
    EXPECT_EQ (kUiLanguages.indexOf ("Chinese"), 1);
    EXPECT_TRUE (tableIs (entriesOf (kKeyboardSkinNames), { "Control Keys", "Seaboard Keys", "Dark Keys" }));
    EXPECT_TRUE (tableIs (entriesOf (kSampleLayerNames), { "Sustain", "Harmonic" }));
    EXPECT_TRUE (tableIs (entriesOf (kKeyboardArticulationAbbrevs), { "Sus", "NH", "DN", "SIO", "LS", "HP" }));
}

TEST (KeySwitchIds, EveryNoteOfTheRange)
{
    // Lists just the notes that have an id. The rest of 24 to 107, namely 30-33, 35-77 and
    // 104-106, must hold an empty string.
    const std::map<int, const char*> ids {
        { 24, "SusC_ZEV" },          { 25, "NHC" },               { 26, "PMC_ZEV" },           { 27, "SIOC" },
        { 28, "LSC" },               { 29, "HPC" },               { 34, "CapoForceC" },        { 78, "HitRimMuteC" },
        { 79, "HitTopPalmMuteC" },   { 80, "HitTopFingerMuteC" }, { 81, "HitTopOpenC" },       { 82, "HitRimOpenC" },
        { 83, "DescendingFourthC" }, { 84, "UnisonC" },           { 85, "DeadNoteSlapPopXC" }, { 86, "AscendingFifthC" },
        { 87, "NoteRepeaterC" },     { 88, "AscendingOctaveC" },  { 89, "Scratch1C" },         { 90, "BreathC" },
        { 91, "StringSlapC" },       { 92, "SlapLeftC" },         { 93, "SlapRightC" },        { 94, "FXSlide1C" },
        { 95, "FXSlide2C" },         { 96, "FXSlide3C" },         { 97, "FXSlide4C" },         { 98, "ManualBuzzC" },
        { 99, "AutoLegatoModeSwitchC" }, { 100, "StringForce4C" }, { 101, "StringForce3C" },   { 102, "StringForce2C" },
        { 103, "StringForce1C" },    { 107, "CapoLogicModeC" }
    };

    // One entry for each note from 24 to 107: 107 - 24 + 1 = 84. The size is asserted first
    // because the loop below indexes up to 83.
    ASSERT_EQ (kKeySwitchIdsByNote.size(), 84u);
    EXPECT_TRUE (kKeySwitchIdsByNoteMode1.empty());

    for (int note = 24; note <= 107; ++note)
    {
        // Looks the note up with find, so a note without an id yields the empty string. The table
        // index is note - 24: note 34 reads entry 10.
        const auto it = ids.find (note);
        const juce::String expected = it != ids.end() ? it->second : "";
        EXPECT_EQ (kKeySwitchIdsByNote[(size_t) (note - 24)], expected) << "note " << note;
    }
}

TEST (KeySwitchIds, LookupByNoteAndKeyboardMode)
{
    // Notes 23, 108 and -5 lie outside the table and must give an empty string, not a read out of
    // bounds. Modes 2 and 3 use the same ids as mode 0, while mode 1 has none, even for notes 24
    // and 107 that have one elsewhere.
    const struct { int note, mode; const char* id; } cases[] = {
        { 24, 0, "SusC_ZEV" }, { 107, 0, "CapoLogicModeC" }, { 104, 0, "" }, { 23, 0, "" }, { 108, 0, "" },
        { -5, 0, "" }, { 26, 2, "PMC_ZEV" }, { 34, 3, "CapoForceC" }, { 24, 1, "" }, { 107, 1, "" }
    };

    for (const auto& c : cases)
        EXPECT_EQ (keySwitchIdForNote (c.note, c.mode), c.id) << "note " << c.note << " mode " << c.mode;

    for (int note = 0; note < 128; ++note)
        EXPECT_TRUE (keySwitchIdForNote (note, 1).isEmpty()) << "note " << note;
}

//==============================================================================
TEST (KeyboardZones, MapShape)
{
    // The outer index is the keyboard mode. Each zone pairs a colour class with its note sets, and
    // mode 1 has no zones.
    ASSERT_EQ (kKeyboardZoneMap.size(), 4u);
    EXPECT_EQ (kKeyboardZoneMap[0].size(), 3u);
    EXPECT_TRUE (kKeyboardZoneMap[1].empty());
    ASSERT_EQ (kKeyboardZoneMap[2].size(), 1u);
    ASSERT_EQ (kKeyboardZoneMap[3].size(), 1u);

    // The zones of mode 0 are stored in the order 0, 3, 1, so a position in the list is not the
    // colour class.
    EXPECT_EQ (kKeyboardZoneMap[0][0].first, 0);
    EXPECT_EQ (kKeyboardZoneMap[0][1].first, 3);
    EXPECT_EQ (kKeyboardZoneMap[0][2].first, 1);
    EXPECT_EQ (kKeyboardZoneMap[2][0].first, 1);
    EXPECT_EQ (kKeyboardZoneMap[3][0], (KQKeyboardZone { 2, { { 40 } } }));
    // A set with one note stands for that key, a set with two for the range between them, both
    // ends included: { 24, 29 } covers 24, 25, 26, 27, 28 and 29.
    EXPECT_EQ (kKeyboardZoneMap[0][0].second, (std::set<std::set<int>> { { 24, 29 }, { 34 }, { 83, 88 }, { 98, 103 }, { 107 } }));
}

TEST (KeyboardZones, ModeZeroColoursEveryKey)
{
    // States the zones of mode 0 again as plain ranges, without reading the map. Keys in none of
    // them get 5, for example 30-33, 35-37 and 104-106.
    const auto expectedClass = [] (int key)
    {
        const auto in = [key] (int a, int b) { return key >= a && key <= b; };
        if (in (24, 29) || key == 34 || in (83, 88) || in (98, 103) || key == 107) return 0;
        if (in (78, 82) || in (89, 97)) return 3;
        if (in (38, 77)) return 1;
        return 5;
    };

    for (int key = 0; key < 128; ++key)
        EXPECT_EQ (keyboardColourClass (0, key, 0, 0), expectedClass (key)) << "key " << key;

    // Key switches sit exactly where the key-switch table has an id.
    for (int key = 24; key <= 107; ++key)
    {
        const int c = keyboardColourClass (0, key, 0, 0);
        // Compares two booleans, so it fails both for a switch colour without an id and for an id
        // without a switch colour. Key 60 has class 1 and no id, which agrees.
        EXPECT_EQ (c == 0 || c == 3, keySwitchIdForNote (key, 0).isNotEmpty()) << "key " << key;
    }
}

TEST (KeyboardZones, ColourRulesByMode)
{
    // Modes 2 and 3 take classes 0 and 3 from mode 0, as keys 24, 90 and 81 show; mode 3 also
    // takes class 1, mode 2 has its own from 40 to 74. In mode 3 the selected zone runs from 40 to
    // 40 + width and wins over the others: with width 12, key 52 is class 2 and 53 is class 1;
    // with width 40, key 80 is class 2 although mode 0 makes it 3. Unknown modes give 5.
    const struct { int mode, key, selected, width, colour; } cases[] = {
        { 0, 34, 0, 0, 0 }, { 0, 35, 0, 0, 5 }, { 0, 38, 0, 0, 1 }, { 0, 78, 0, 0, 3 }, { 0, 104, 0, 0, 5 },
        { 1, 24, 0, 0, 5 }, { 1, 60, 0, 0, 5 },
        { 2, 38, 0, 0, 5 },   // class 1 of mode 0 does not count
        { 2, 40, 0, 0, 1 }, { 2, 74, 0, 0, 1 }, { 2, 75, 0, 0, 5 }, { 2, 24, 0, 0, 0 }, { 2, 90, 0, 0, 3 },
        { 2, 40, 1, 0, 5 },   // a selection beyond the map holds no key
        { 2, 24, -1, 0, 0 },
        { 3, 40, 0, 12, 2 }, { 3, 52, 0, 12, 2 }, { 3, 53, 0, 12, 1 }, { 3, 39, 0, 12, 1 }, { 3, 30, 0, 12, 5 },
        { 3, 24, 0, 12, 0 }, { 3, 40, 0, 0, 2 }, { 3, 41, 0, 0, 1 }, { 3, 80, 0, 40, 2 }, { 3, 81, 0, 40, 3 },
        { 4, 40, 0, 0, 5 }, { -1, 40, 0, 0, 5 }
    };

    for (const auto& c : cases)
        EXPECT_EQ (keyboardColourClass (c.mode, c.key, c.selected, c.width), c.colour)
            << "mode " << c.mode << " key " << c.key << " selected " << c.selected << " width " << c.width;
}

TEST (KeyboardZones, NoteSetsOfOneAndTwoNotes)
{
    // Key 51 is inside although it is not listed, as it lies between 50 and 52. Keys 41 and 49 are
    // outside: separate sets are not joined into one range.
    const std::set<std::set<int>> sets { { 40 }, { 50, 52 } };
    const struct { int key; bool inside; } cases[] = {
        { 39, false }, { 40, true }, { 41, false }, { 49, false }, { 50, true }, { 51, true }, { 52, true }, { 53, false }
    };

    for (const auto& c : cases)
        EXPECT_EQ (keyboardZoneContains (sets, c.key), c.inside) << "key " << c.key;

    // Without any set no key is inside, so a mode without zones needs no special case in this
    // function.
    EXPECT_FALSE (keyboardZoneContains ({}, 40));
}

//==============================================================================
TEST (OnScreenKeyboard, KeyOffsets)
{
    // The index is the semitone within the octave. The two layouts differ by one unit, and just at
    // the five black keys: 11 against 12, 35 against 36, 71 against 72, 93 against 94 and 115
    // against 116.
    EXPECT_EQ (kKeyboardKeyOffsetsA, (std::vector<int> { 0, 11, 20, 35, 40, 60, 71, 80, 93, 100, 115, 120 }));
    EXPECT_EQ (kKeyboardKeyOffsetsB, (std::vector<int> { 0, 12, 20, 36, 40, 60, 72, 80, 94, 100, 116, 120 }));

    // White keys are 20 apart in both; each black key starts inside the white key below it.
    const int whites[] = { 0, 2, 4, 5, 7, 9, 11 };
    for (int i = 0; i < 7; ++i)
    {
        // The fifth white key, i = 4, is semitone 7, and its edge is 80 in both layouts.
        EXPECT_EQ (kKeyboardKeyOffsetsA[(size_t) whites[i]], 20 * i);
        EXPECT_EQ (kKeyboardKeyOffsetsB[(size_t) whites[i]], 20 * i);
    }
    // Black keys are never first or last in the octave, so the neighbours at black - 1 and black +
    // 1 exist.
    for (int black : { 1, 3, 6, 8, 10 })
        for (const auto* offsets : { &kKeyboardKeyOffsetsA, &kKeyboardKeyOffsetsB })
        {
            EXPECT_GT ((*offsets)[(size_t) black], (*offsets)[(size_t) black - 1]);
            EXPECT_LT ((*offsets)[(size_t) black], (*offsets)[(size_t) black + 1]);
        }
}

TEST (OnScreenKeyboard, LeftEdges)
{
    // An octave is 7 white keys of 20, so 140 wide. Note 61 is octave 5, semitone 1: 5 * 140 + 11
    // = 711. Note 127 is octave 10, semitone 7: 1400 + 80 = 1480.
    const struct { int note; const std::vector<int>* offsets; int edge; } cases[] = {
        { 61, &kKeyboardKeyOffsetsA, 711 }, { 61, &kKeyboardKeyOffsetsB, 712 },
        { 60, &kKeyboardKeyOffsetsA, 700 }, { 60, &kKeyboardKeyOffsetsB, 700 },
        { 0, &kKeyboardKeyOffsetsA, 0 },    { 11, &kKeyboardKeyOffsetsA, 120 },
        { 12, &kKeyboardKeyOffsetsA, 140 }, { 127, &kKeyboardKeyOffsetsB, 10 * 140 + 80 }
    };

    for (const auto& c : cases)
        EXPECT_EQ (keyboardKeyLeftEdge (c.note, *c.offsets), c.edge) << "note " << c.note;
}

TEST (OpenStrings, NamesByStringAndTuner)
{
    EXPECT_TRUE (tableIs (entriesOf (kOpenStringNames),
                          { "E1", "D#1", "D1", "A1", "G#1", "G1", "D2", "C#2", "C2", "G2", "F#2", "F2" }));

    // Names are grouped by string, three to each, for tuner 0, -1 and -2, which puts a name at 3 *
    // string - tuner: (0, -2) is entry 2, "D1", and (3, 0) is entry 9, "G2".
    EXPECT_EQ (openStringName (0, -2), "D1");
    EXPECT_EQ (openStringName (3, 0), "G2");
    EXPECT_EQ (openStringName (4, 0), "");
    EXPECT_EQ (openStringName (0, 1), "");
    // String and tuner each need their own range check. By position alone (0, -3) would land on
    // entry 3, the "A1" of the next string, and give a wrong name instead of none.
    EXPECT_EQ (openStringName (0, -3), "");
    EXPECT_EQ (openStringName (-1, 0), "");

    // Each name sounds the open string of standard tuning (E1 A1 D2 G2) lowered by the tuner value.
    const auto pitchOf = [] (const juce::String& name)
    {
        const auto octave = name.getTrailingIntValue();
        // Splits the name into note and octave: "D#1" becomes 12 * 1 + 3 = 15. Dropping a single
        // character assumes an octave of one digit. The scale has its own zero point, which is
        // fine as only differences between pitches matter here.
        return 12 * octave + kNoteNames.indexOf (name.dropLastCharacters (1));
    };
    // These come to 16, 21, 26 and 31, so neighbouring strings are five semitones apart.
    const int standard[] = { pitchOf ("E1"), pitchOf ("A1"), pitchOf ("D2"), pitchOf ("G2") };

    // For string 2 and tuner -2 the name is "C2", pitch 24, which is 26 - 2.
    for (int string = 0; string < 4; ++string)
        for (int tuner = 0; tuner >= -2; --tuner)
            EXPECT_EQ (pitchOf (openStringName (string, tuner)), standard[string] + tuner)
                << "string " << string << " tuner " << tuner;
}
