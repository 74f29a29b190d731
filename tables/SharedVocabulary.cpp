/*
 * Builds the musical, controller and editor texts that are looked up by position. Most tables are
 * literal lists, but three are derived at start-up: the note names with an extra entry, the
 * controller names, and the controller keys made from those names. A derived table reads its
 * source while being built, so the source must stay defined above it in this file.
 */
#include "tables/SharedVocabulary.h"
#include "tables/TableInit.h"

const juce::StringArray kNoteNames ZEV_TABLE_INIT { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const juce::StringArray kOctaveOffsetNames ZEV_TABLE_INIT {
    "+0", "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8", "+9", "+10", "+11"
};

// The lambda works on a copy, so kNoteNames keeps its 12 entries while "--" becomes position 12
// here.
const juce::StringArray kNoteNamesWithNone ZEV_TABLE_INIT = []
{
    auto names = kNoteNames;
    names.add ("--");
    return names;
}();

const juce::String kPresetGenres[13] ZEV_TABLE_INIT {
    "Rock", "Pop", "Metal", "Jazz", "Blues", "Funk", "Folk", "R&B", "Country", "Alternative", "Classical",
    "Reggae", "Other"
};

// Runs from short to long, the reverse of kNoteValueNames, so positions cannot be passed between
// the two: "1/4" is 4 here and 2 there.
const juce::String kGridNoteValues[7] ZEV_TABLE_INIT { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" };

const juce::String kTimeSignatureNames[11] ZEV_TABLE_INIT {
    "2/4", "3/4", "4/4", "6/8", "4/4Tri", "3/4Tri", "5/4", "6/4", "7/4", "8/4", "8/4Tri"
};

// The triplets start at "1/2Tri", so a triplet is not a fixed distance from every straight value:
// "1/8" is 3 and "1/8Tri" is 10, while "1/1" and "1/128" have no triplet.
const juce::StringArray kNoteValueNames ZEV_TABLE_INIT {
    "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128",
    "1/2Tri", "1/4Tri", "1/8Tri", "1/16Tri", "1/32Tri", "1/64Tri"
};

// Position modulo 12 gives the root and position divided by 12 the mode: 21 is root 9, minor,
// "Am".
const juce::StringArray kKeyNames ZEV_TABLE_INIT {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
    "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm"
};

namespace
{
// Controllers with a name of their own; every other controller reads "<n>.Control".
constexpr std::pair<int, const char*> kNamedControllers[] = {
    { 0, "0.BankSel MSB" },        { 1, "1.Mod" },                 { 2, "2.Breath" },
    { 4, "4.Foot" },               { 5, "5.Portamento" },          { 6, "6.DataEnt MSB" },
    { 7, "7.Volume" },             { 8, "8.Balance" },             { 10, "10.Pan" },
    { 11, "11.Exp" },              { 16, "16.Gen Purp 1" },        { 17, "17.Gen Purp 2" },
    { 18, "18.Gen Purp 3" },       { 19, "19.Gen Purp 4" },        { 32, "32.BankSel LSB" },
    { 33, "33.Modulation LSB" },   { 34, "34.Breath LSB" },        { 36, "36.Foot LSB" },
    { 37, "37.Porta LSB" },        { 38, "38.DataEnt LSB" },       { 39, "39.Volume LSB" },
    { 40, "40.Balance LSB" },      { 42, "42.Pan LSB" },           { 43, "43.Expr LSB" },
    { 64, "64.Hold" },             { 65, "65.Porta On/Off" },      { 66, "66.Sostenuto" },
    { 67, "67.Soft Pedal" },       { 68, "68.Legato FS" },         { 69, "69.Hold 2" },
    { 70, "70.Dariv Var" },        { 71, "71.Harmonic" },          { 72, "72.Release Time" },
    { 73, "73.Attack Time" },      { 74, "74.Brightness" },        { 80, "80.Gen Purp 5" },
    { 81, "81.Gen Purp 6" },       { 82, "82.Gen Purp 7" },        { 83, "83.Gen Purp 8" },
    { 84, "84.Porta Ctrl" },       { 91, "91.ExtEff 1 Depth" },    { 92, "92.ExtEff 2 Depth" },
    { 93, "93.ExtEff 3 Depth" },   { 94, "94.ExtEff 4 Depth" },    { 95, "95.ExtEff 5 Depth" },
    { 96, "96.DataIncr" },         { 97, "97.DataDecr" },          { 98, "98.NRPN LSB" },
    { 99, "99.NRPN MSB" },         { 100, "100.RPN LSB" },         { 101, "101.RPN MSB" },
    { 120, "120.AllSndOff" },      { 121, "121.Reset Ctrl" },      { 122, "122.Local Ctrl" },
    { 123, "123.AllNoteOff" },     { 124, "124.Omni Mode Off" },   { 125, "125.Omni Mode On" },
    { 126, "126.Mono Mode On" },   { 127, "127.Poly Mode On" }
};

// Fills all 129 positions with "Bend" and generic names first, then overwrites the controllers
// that have their own name. Controller 3 stays "3.Control" at position 4, while controller 7
// becomes "7.Volume" at position 8.
juce::StringArray makeMidiCcNames()
{
    juce::StringArray names;
    names.add ("Bend");

    for (int cc = 0; cc < 128; ++cc)
        names.add (juce::String (cc) + ".Control");

    // The + 1 skips "Bend". The generic pass must have run already, because StringArray::set
    // appends when the index lies past the end, which would break the numbering.
    for (const auto& [cc, name] : kNamedControllers)
        names.set (cc + 1, name);

    return names;
}

juce::StringArray makeMidiCcKeys (const juce::StringArray& names)
{
    juce::StringArray keys;

    for (const auto& name : names)
        keys.add (name.removeCharacters (" /"));

    // Riff documents have always stored controller 70 under its general MIDI name.
    keys.set (71, "70.SoundVar");
    return keys;
}
}

const juce::StringArray kMidiCcNames ZEV_TABLE_INIT = makeMidiCcNames();
const juce::StringArray kMidiCcKeys ZEV_TABLE_INIT = makeMidiCcKeys (kMidiCcNames);

// Semitones above the root for degrees 0 to 6: degree 4 is 7, so on root G (7) it gives (7 + 7)
// mod 12 = 2, D.
const std::vector<int> kMajorScaleSteps ZEV_TABLE_INIT { 0, 2, 4, 5, 7, 9, 11 };

const juce::StringArray kStringAssignModeNames ZEV_TABLE_INIT { "None", "StringAssignment", "Channel" };
// Parallel to kStringAssignModeNames: position 1 is "StringAssignment" and "__RiffStrAss".
const juce::StringArray kStringAssignModeIds ZEV_TABLE_INIT { "__RiffNone", "__RiffStrAss", "__RiffChannel" };

const juce::String kRiffNoteDisplayIds[7] ZEV_TABLE_INIT {
    "__RiffFret", "__RiffPitch", "__RiffPitchFret", "__RiffVel", "__RiffOffVel", "__RiffDispPos", "__RiffDispNone"
};

const juce::String kRiffFileExtension ZEV_TABLE_INIT { ".briff" };
const juce::String kShortcutHintPrefix ZEV_TABLE_INIT { "(Ctrl + " };
// Has only the closing parenthesis; kShortcutHintPrefix supplies the opening one, and joined they
// read "(Ctrl + Backspace / Delete)".
const juce::String kDeleteKeyHint ZEV_TABLE_INIT { "Backspace / Delete)" };

const juce::StringArray kEditToolIds ZEV_TABLE_INIT {
    "__RiffSel", "__RiffMove", "__RiffMute", "__RiffDraw", "__RiffErase", "__RiffCopyMove", "__RiffLengthDrag",
    "__RiffSplit", "__RiffGlue"
};
